#include "harness.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/platform.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace testing_support {

namespace {

// Where a stand-in finds the run's settings (see run_program).
constexpr const char* kSettingsFile = "stand-in.env";
const char kPathListSep = platform::kWindows ? ';' : ':';

}  // namespace

// Tries random suffixes until create_directory reports that it made a new directory, so two
// TempDir objects never share one.
TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() / ("slots-test-" + std::to_string(rd()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

// Every error goes into ec, so the destructor never throws; the walk stops at the first error.
TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable again first, so tests may remove permissions.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::str(const std::string& relative) const {
  // An empty relative gives the directory itself, because appending an empty path would add a
  // trailing separator.
  return relative.empty() ? path_.string() : (path_ / relative).make_preferred().string();
}

void write_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // The file is opened in binary mode and truncated, so it ends up holding exactly `bytes` with no
  // line-ending translation.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  // If the file could not be opened, nothing is inserted and the result stays empty.
  content << file.rdbuf();
  return content.str();
}

void set_mtime(const fs::path& path, std::int64_t seconds) {
#ifdef _WIN32
  // The C runtime, and so std::filesystem, opens the path as a file and
  // cannot stamp a directory.
  HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD error = ERROR_SUCCESS;
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    // 100-nanosecond ticks since 1601.
    const std::int64_t ticks = (seconds + 11644473600LL) * 10000000LL;
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Only the last-write time changes; the creation and access times are passed as null and keep
    // their values.
    if (!SetFileTime(handle, nullptr, nullptr, &time)) error = GetLastError();
    CloseHandle(handle);
  }
  if (error != ERROR_SUCCESS) {
    throw fs::filesystem_error("cannot set file time", path,
                               std::error_code(static_cast<int>(error), std::system_category()));
  }
#else
  const auto since_epoch = std::chrono::seconds(seconds);
  const auto system_time = std::chrono::system_clock::time_point(since_epoch);
  // from_sys converts the time, because file_clock and system_clock need not share an epoch.
  fs::last_write_time(path, std::chrono::file_clock::from_sys(system_time));
#endif
}

std::string fixture(const std::string& name) {
  return read_file(fs::path(SLOTS_FIXTURES_DIR) / name);
}

RunResult run_slots(const Env& env, const std::vector<std::string>& args) {
  return run_program(SLOTS_EXE, env, args);
}

std::string slots_path() {
  return SLOTS_EXE;
}

RunResult run_program(const std::string& program, const Env& env,
                      const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> vars;
  // These strings are the child's whole environment, one NAME=value each.
  for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
  // The program gives curl only the variables curl needs: a stand-in curl
  // finds the run's settings in the file beside it instead.
  std::string settings;
  for (const auto& [name, value] : env) {
    if (name.starts_with("STAND_IN_")) settings += name + "=" + value + "\n";
  }
  const auto path = env.find("PATH");
  std::string_view dirs = path != env.end() ? std::string_view(path->second) : std::string_view();
  while (!dirs.empty()) {
    const fs::path dir(dirs.substr(0, dirs.find(kPathListSep)));
    // Drops the entry and its separator; min stops the last entry from overrunning. Example:
    // "a:bb" gives "a", then "bb", then an empty view.
    dirs.remove_prefix(std::min(dirs.size(), dir.native().size() + 1));
    // Only existing settings files are rewritten. Each run replaces the previous run's settings,
    // with empty text if this run has no STAND_IN_ variables.
    if (fs::exists(dir / kSettingsFile)) write_file(dir / kSettingsFile, settings);
  }
  RunResult result;
  platform::ChildProcess child;
  // If the child cannot start, the result keeps exit_code -1 and empty output.
  if (!child.start(argv, &vars, limit)) return result;
  char buffer[65536];
  for (;;) {
    const std::size_t n = child.read(buffer, sizeof buffer);
    result.out.append(buffer, n);
    // The loop stops at the first read that fills less than the whole buffer.
    if (n < sizeof buffer) break;
  }
  result.exit_code = child.finish();
  result.timed_out = child.timed_out();
  return result;
}

std::string stand_in_path() {
  return STAND_IN_EXE;
}

std::string install_stand_in(const fs::path& dir, const std::string& name) {
  const fs::path source = stand_in_path();
  fs::path target = dir / (name + source.extension().string());
  fs::create_directories(dir);
  // Creates the settings file that run_program rewrites at each run for directories on PATH.
  write_file(dir / kSettingsFile, "");
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  return target.make_preferred().string();
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Other control characters and DEL are dropped, not escaped. Bytes of 128 and up pass
        // through unchanged, so UTF-8 stays as it is.
        if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
    }
  }
  return out + "\"";
}

std::string error_response(std::string_view status, std::string_view message,
                           std::string_view url) {
  std::string out = "Status: " + std::string(status) + "\r\n" + std::string(kJsonHeader) +
                    "{\"ok\":false,\"error\":" + json_string(message);
  if (!url.empty()) out += ",\"url\":" + json_string(url);
  return out + "}\n";
}

// Only the first key is masked. Example: {"updated_epoch":17,"x":1} stores 17 and returns
// {"updated_epoch":EPOCH,"x":1}. With no digits after the key, it stores -1 and still inserts
// EPOCH.
std::string mask_epoch(const std::string& text, long long* epoch) {
  const std::string key = "\"updated_epoch\":";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return text;
  std::size_t end = at + key.size();
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  const std::string digits = text.substr(at + key.size(), end - at - key.size());
  if (epoch != nullptr) *epoch = digits.empty() ? -1 : std::stoll(digits);
  return text.substr(0, at + key.size()) + "EPOCH" + text.substr(end);
}

std::string mask_epochs(const std::string& text) {
  const std::string key = "\"updated_epoch\":";
  std::string masked;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(key, from)) != std::string::npos;) {
    const std::size_t digits = at + key.size();
    masked.append(text, from, digits - from).append("EPOCH");
    // If the digits run to the end, find_first_not_of returns npos. min turns that into
    // text.size(), so the final append adds nothing.
    from = std::min(text.find_first_not_of("0123456789", digits), text.size());
  }
  return masked.append(text, from);
}

}  // namespace testing_support
