// POSIX side of the platform layer.
#include "platform/platform.h"
#include "platform/termination.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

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
  if (fd_ < 0) return stat_path(join(dir_, relative), status);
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

constexpr std::string_view kFolderPrefix = "slots.";
constexpr std::size_t kFolderRandom = 6;

// Opens the folder `name` of the folder `base` held open, without following
// a link in its place.
int open_folder_at(int base, const char* name) {
  return ::openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in the folder held open as `fd` ("." and ".." left out).
std::vector<std::string> names_in(int fd) {
  std::vector<std::string> names;
  const int own = ::dup(fd);
  if (own < 0) return names;
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    ::close(own);
    return names;
  }
  while (const dirent* ent = ::readdir(dir)) {
    const std::string_view name = ent->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes the files of the folder held open as `fd`, then the folder, which is
// `name` in `base`. With `only_numbered`, a folder holding anything but
// numbered files that are not folders (what a run puts there) stays as it is.
// Everything goes through the handles: a link put in place of the folder or
// of a file is never followed.
void remove_folder(int base, const char* name, int fd, bool only_numbered) {
  const std::vector<std::string> names = names_in(fd);
  if (only_numbered) {
    for (const std::string& entry : names) {
      struct stat st;
      if (entry.find_first_not_of("0123456789") != std::string::npos ||
          ::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
        return;
      }
    }
  }
  for (const std::string& entry : names) ::unlinkat(fd, entry.c_str(), 0);
  ::unlinkat(base, name, AT_REMOVEDIR);
}

// Removes, from the folder held open as `base`, the folders of runs that could
// not remove their own: a run killed outright (SIGKILL) runs no code of its
// own. Only folders named as ours, that are folders and not links to one, of
// this user, closed to everyone else (as mkdtemp makes them) and untouched for
// PrivateFolder::kLeftoverAge.
void sweep(int base) {
  const std::time_t stale = std::time(nullptr) - PrivateFolder::kLeftoverAge.count();
  for (const std::string& name : names_in(base)) {
    if (name.size() != kFolderPrefix.size() + kFolderRandom || !name.starts_with(kFolderPrefix)) {
      continue;
    }
    const int fd = open_folder_at(base, name.c_str());
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_mtime < stale) {
      remove_folder(base, name.c_str(), fd, true);
    }
    ::close(fd);
  }
}

// Where a folder may be made, in order: the memory file system, whose files
// live for a moment (a disk's journal would make each cost more than the
// transfer that wrote it); then TMPDIR; then /tmp.
std::vector<std::string> folder_bases() {
  std::vector<std::string> bases = {"/dev/shm"};
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] != '\0') bases.emplace_back(tmp);
  bases.emplace_back("/tmp");
  for (std::string& base : bases) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
  }
  return bases;
}

}  // namespace

PrivateFolder::PrivateFolder(std::uint64_t room) {
  // Counted before it exists: a termination signal from here on waits until
  // the folder is gone again.
  termination::enter_folder();
  std::vector<std::string> tried;
  for (const std::string& base : folder_bases()) {
    if (std::find(tried.begin(), tried.end(), base) != tried.end()) continue;
    tried.push_back(base);
    const int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) continue;
    // A folder without room for the answers would fail every transfer that
    // writes there; the next place may have it.
    struct statvfs space;
    if (room > 0 && (::fstatvfs(base_fd, &space) != 0 ||
                     static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < room)) {
      ::close(base_fd);
      continue;
    }
    sweep(base_fd);
    // mkdtemp makes the folder with a name no other process has, for its
    // owner alone (mode 0700); it is then held open and checked to be that.
    std::string pattern = base + "/" + std::string(kFolderPrefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      const std::string name = pattern.substr(base.size() + 1);
      const int fd = open_folder_at(base_fd, name.c_str());
      struct stat st;
      if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
        path_ = pattern;
        name_ = name;
        fd_ = fd;
        base_fd_ = base_fd;
        return;
      }
      if (fd >= 0) ::close(fd);
    }
    ::close(base_fd);
  }
}

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0) {
    remove_folder(static_cast<int>(base_fd_), name_.c_str(), static_cast<int>(fd_), false);
    ::close(static_cast<int>(fd_));
    ::close(static_cast<int>(base_fd_));
  }
  termination::leave_folder();
}

bool PrivateFolder::take(const std::string& name, std::size_t limit, std::string* bytes) const {
  bytes->clear();
  if (fd_ < 0) return false;
  const int fd =
      ::openat(static_cast<int>(fd_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (read) {
    // One allocation of the size the file has (at most `limit` and one byte
    // more, so that a longer file shows): the body is read once, here.
    bytes->resize(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), limit + 1));
    std::size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
  }
  ::close(fd);
  // Gone at once: what the call keeps is in memory or in the folder, never
  // in both.
  ::unlinkat(static_cast<int>(fd_), name.c_str(), 0);
  return read;
}

}  // namespace platform
