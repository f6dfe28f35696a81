// Win32 side of the platform layer.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
// The C runtime's own headers, after windows.h.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "platform/private_folder.h"

namespace platform {

const char kPathSep = '\\';
const char* const kExeSuffix = ".exe";
const bool kWindows = true;

void prepare_stdout() {
  // Text mode would turn every "\n" into "\r\n" and stop nothing else; the
  // answers must leave byte for byte.
  _setmode(_fileno(stdout), _O_BINARY);
}

bool stat_path(const std::string& path, FileStatus* status) {
  struct _stat64 st;
  if (_stat64(path.c_str(), &st) != 0) return false;
  status->is_dir = (st.st_mode & _S_IFMT) == _S_IFDIR;
  status->is_regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  status->mtime = static_cast<std::int64_t>(st.st_mtime);
  return true;
}

std::FILE* open_for_reading(const std::string& path) {
  // fopen does not share deletion, so while a publisher renames a new file
  // over this one the open fails with a sharing violation; sharing all three
  // lets both go through.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // Only a file on disk is read: a pipe or a device could block for ever.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) _close(fd);
  return file;
}

bool path_exists(const std::string& path) {
  return _access(path.c_str(), 0) == 0;
}

// Windows resolves each path whole; the handle only remembers the folder.
DirHandle::DirHandle(const std::string& dir) : dir_(dir) {}

DirHandle::~DirHandle() = default;

bool DirHandle::stat_at(const std::string& relative, FileStatus* status) const {
  return stat_path(join(dir_, relative), status);
}

bool list_dir(const std::string& dir, std::vector<DirEntry>* entries) {
  entries->clear();
  std::string pattern = dir;
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/')) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // Only an existing directory without a single entry (a drive's empty
    // root) reports "file not found".
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    DirEntry entry;
    entry.name = found.cFileName;
    entry.is_dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries->push_back(std::move(entry));
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

namespace private_folder {

bool remove_file(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0;
}

bool remove_dir(const std::string& path) {
  return RemoveDirectoryA(path.c_str()) != 0;
}

namespace {

// Whether `sid` is the account this program runs as, or the owner the system
// gives what this program makes (the Administrators group for an elevated
// administrator): the owner of a folder a run made.
bool is_own(PSID sid) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool own = false;
  for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
    PSID candidate = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    own = own || EqualSid(sid, candidate);
  }
  CloseHandle(token);
  return own;
}

}  // namespace

bool is_private(const std::string& path, std::time_t before) {
  // A service's temporary folder (C:\Windows\Temp) admits every local user:
  // a junction or link named like a private folder would lead the removal
  // into another folder, and a folder of another account is not this run's
  // to empty. The name itself is opened, never what it points to, and every
  // check reads that one handle.
  HANDLE folder =
      CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const bool ours = GetFileInformationByHandle(folder, &info) &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                    GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                    nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                    owner != nullptr && is_own(owner);
  if (descriptor != nullptr) LocalFree(descriptor);
  CloseHandle(folder);
  if (!ours) return false;
  // 100-nanosecond ticks since 1601-01-01; 11644473600 s before 1970.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000) - 11644473600 < before;
}

}  // namespace private_folder

PrivateFolder::PrivateFolder(std::uint64_t) {
  char base[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) return;
  std::string dir(base, length);
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  // A host ends a program with TerminateProcess, which nothing can catch:
  // the folders of runs so ended are removed here.
  private_folder::sweep(dir, "slots-", 8);
  // The user's temporary folder admits the user alone; a folder made in it
  // inherits that. A name taken already is drawn again.
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[24];
    std::snprintf(name, sizeof name, "\\slots-%08x", static_cast<unsigned>(random()));
    const std::string candidate = dir + name;
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

PrivateFolder::~PrivateFolder() {
  if (!path_.empty()) private_folder::remove(path_, false);
}

bool PrivateFolder::take(const std::string& name, std::size_t limit, std::string* bytes) const {
  bytes->clear();
  if (path_.empty()) return false;
  const std::string file = join(path_, name);
  std::FILE* handle = open_for_reading(file);
  if (handle == nullptr) return false;
  // One allocation of the file's size, at most one byte past the limit (so
  // that a longer file shows): the body is read once, here.
  const long long size = _filelengthi64(_fileno(handle));
  bytes->resize(static_cast<std::size_t>(
      std::min<unsigned long long>(size < 0 ? 0 : static_cast<unsigned long long>(size),
                                   static_cast<unsigned long long>(limit) + 1)));
  bytes->resize(std::fread(bytes->data(), 1, bytes->size(), handle));
  std::fclose(handle);
  private_folder::remove_file(file);
  return true;
}

}  // namespace platform
