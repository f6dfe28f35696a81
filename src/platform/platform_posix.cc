// POSIX side of the platform layer.
#include "platform/platform.h"
#include "platform/termination.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {

const char kPathSep = '/';
const char* const kExeSuffix = "";
const bool kWindows = false;

void prepare_stdout() {
  // A host that closes standard output early (the client went away) would
  // otherwise end the program with SIGPIPE; the write just fails instead, and
  // the exit status stays 0. Children get the default back at their start.
  ::signal(SIGPIPE, SIG_IGN);
}

bool stat_path(const std::string& path, FileStatus* status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  status->is_dir = S_ISDIR(st.st_mode);
  status->is_regular = S_ISREG(st.st_mode);
  status->mtime = static_cast<std::int64_t>(st.st_mtime);
  return true;
}

std::FILE* open_for_reading(const std::string& path) {
  // Opened without waiting and kept only when it is a regular file: a named
  // pipe or a device at that path would otherwise block the request for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}

bool path_exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

DirHandle::DirHandle(const std::string& dir) : dir_(dir) {
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

DirHandle::~DirHandle() {
  if (fd_ >= 0) ::close(static_cast<int>(fd_));
}

bool DirHandle::stat_at(const std::string& relative, FileStatus* status) const {
  if (fd_ < 0) return stat_path(dir_ + kPathSep + relative, status);
  struct stat st;
  if (::fstatat(static_cast<int>(fd_), relative.c_str(), &st, 0) != 0) return false;
  status->is_dir = S_ISDIR(st.st_mode);
  status->is_regular = S_ISREG(st.st_mode);
  status->mtime = static_cast<std::int64_t>(st.st_mtime);
  return true;
}

bool list_dir(const std::string& dir, std::vector<DirEntry>* entries) {
  entries->clear();
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return false;
  std::string path = dir;
  path.push_back('/');
  const std::size_t prefix = path.size();
  while (const dirent* ent = ::readdir(handle)) {
    DirEntry entry;
    entry.name = ent->d_name;
    // The entry type saves a status query; links and unknown types are
    // resolved with stat, which follows links as the directory test must.
    if (ent->d_type == DT_DIR) {
      entry.is_dir = true;
    } else if (ent->d_type == DT_LNK || ent->d_type == DT_UNKNOWN) {
      path.resize(prefix);
      path += entry.name;
      struct stat st;
      entry.is_dir = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries->push_back(std::move(entry));
  }
  ::closedir(handle);
  // Byte order keeps listings and tie-breaks the same on every file system.
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return true;
}

namespace {

constexpr char kFolderPrefix[] = "slots.";
constexpr std::size_t kFolderNameLength = sizeof kFolderPrefix - 1 + 6;  // mkdtemp's six

// Empties a private folder and removes it. With `only_numbered`, a folder
// holding anything but files named by numbers (what a run puts there) stays.
void remove_private(const std::string& path, bool only_numbered) {
  std::vector<DirEntry> entries;
  if (!list_dir(path, &entries)) return;
  for (const DirEntry& entry : entries) {
    if (!only_numbered || entry.name == "." || entry.name == "..") continue;
    if (entry.is_dir || entry.name.find_first_not_of("0123456789") != std::string::npos) return;
  }
  for (const DirEntry& entry : entries) {
    if (entry.name != "." && entry.name != "..") ::unlink((path + "/" + entry.name).c_str());
  }
  ::rmdir(path.c_str());
}

// Removes the private folders of runs that were killed outright (SIGKILL
// cannot be caught) and so never removed their own: folders of this user,
// closed to others, untouched for longer than any run lasts.
void sweep_leftovers(const std::string& base) {
  std::vector<DirEntry> entries;
  if (!list_dir(base, &entries)) return;
  const std::time_t stale = std::time(nullptr) - PrivateFolder::kLeftoverAge.count();
  for (const DirEntry& entry : entries) {
    if (!entry.is_dir || entry.name.size() != kFolderNameLength ||
        entry.name.compare(0, sizeof kFolderPrefix - 1, kFolderPrefix) != 0) {
      continue;
    }
    const std::string path = base + "/" + entry.name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0 && st.st_mtime < stale) {
      remove_private(path, true);
    }
  }
}

}  // namespace

PrivateFolder::PrivateFolder() {
  // Counted before it exists: a termination signal from here on waits until
  // the folder is gone again.
  termination::enter_folder();
  // Without TMPDIR, the memory file system where there is one: the files
  // live for a moment, and a disk's journal would make each cost more than
  // the transfer that wrote it.
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && tmp[0] != '\0' ? tmp
                     : is_dir("/dev/shm")             ? "/dev/shm"
                                                      : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  sweep_leftovers(base);
  // mkdtemp makes the folder with a name no other process has, for its owner
  // alone (mode 0700).
  std::string pattern = base + "/" + kFolderPrefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  if (!path_.empty()) remove_private(path_, false);
  termination::leave_folder();
}

}  // namespace platform
