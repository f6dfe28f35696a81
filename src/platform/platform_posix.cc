// POSIX side of the platform layer.
#include "platform/platform.h"
#include "platform/private_folder.h"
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

namespace private_folder {

bool remove_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool remove_dir(const std::string& path) {
  return ::rmdir(path.c_str()) == 0;
}

bool is_private(const std::string& path, std::time_t before) {
  // This user's, closed to everyone else, as mkdtemp makes it.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0 && st.st_mtime < before;
}

}  // namespace private_folder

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
  private_folder::sweep(base, "slots.", 6);
  // mkdtemp makes the folder with a name no other process has, for its owner
  // alone (mode 0700).
  std::string pattern = base + "/slots.XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  if (!path_.empty()) private_folder::remove(path_, false);
  termination::leave_folder();
}

}  // namespace platform
