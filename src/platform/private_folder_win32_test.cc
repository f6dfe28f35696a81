// What the sweep of leftover private folders takes for its own on Windows: a
// temporary folder every local user may write may hold junctions named like
// its folders.
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/private_folder.h"

namespace {

using namespace testing_support;
using platform::private_folder::is_private;

// Stamps `path` itself, not what a link leads to, `age` seconds ago.
void age_entry(const std::string& path, std::int64_t age) {
  HANDLE handle =
      CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
  const std::int64_t ticks = (std::time(nullptr) - age + 11644473600LL) * 10000000LL;
  FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &time)) << path;
  CloseHandle(handle);
}

// Makes `link` a junction (a mount point, which any user may make) to the
// folder `target`; false where the file system makes none.
bool make_junction(const std::string& link, const fs::path& target) {
  if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
  HANDLE handle = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The target's NT path, then an empty name to show, each ending in a null.
  const std::wstring nt = L"\\??\\" + target.wstring();
  const WORD bytes = static_cast<WORD>(nt.size() * sizeof(wchar_t));
  // IO_REPARSE_TAG_MOUNT_POINT, the length of what follows this 8-byte
  // header, and the offsets and lengths of the two names.
  std::vector<WORD> data = {3, 0xa000, static_cast<WORD>(12 + bytes), 0,
                            0, bytes,  static_cast<WORD>(bytes + 2),  0};
  data.insert(data.end(), nt.begin(), nt.end());
  data.resize(data.size() + 2);
  DWORD returned = 0;
  const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(),
                                    static_cast<DWORD>(data.size() * sizeof(WORD)), nullptr, 0,
                                    &returned, nullptr);
  CloseHandle(handle);
  return made;
}

TEST(PrivateFolderWin32, TakesAFolderMadeLikeItsOwnOnlyOnceOldEnough) {
  TempDir dir;
  const std::string folder = dir.str("slots-0000dead");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_TRUE(is_private(folder, std::time(nullptr) + 3600));
  EXPECT_FALSE(is_private(folder, std::time(nullptr) - 3600));
}

TEST(PrivateFolderWin32, SweepFollowsNoJunction) {
  TempDir dir;
  write_file(dir.path() / "elsewhere" / "0", "{}");
  write_file(dir.path() / "tmp" / "slots-0000beef" / "0", "{}");
  const std::string link = dir.str("tmp/slots-0000dead");
  if (!make_junction(link, dir.path() / "elsewhere")) {
    GTEST_SKIP() << "this file system makes no junctions (Wine answers ERROR_NOT_SUPPORTED)";
  }
  for (const char* entry : {"elsewhere", "tmp/slots-0000dead", "tmp/slots-0000beef"}) {
    age_entry(dir.str(entry), 7200);
  }
  EXPECT_FALSE(is_private(link, std::time(nullptr) + 3600));
  platform::private_folder::sweep(dir.str("tmp"), "slots-", 8);
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere" / "0"));
  EXPECT_NE(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(fs::exists(dir.path() / "tmp" / "slots-0000beef"));  // a leftover of ours
  RemoveDirectoryA(link.c_str());
}

}  // namespace
