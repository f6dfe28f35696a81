// A stand-in for an outside command (curl, the multiplexer tool) in tests.
// It does what the test asks through environment variables:
//   STAND_IN_ARGV    file to write the received arguments to, one per line
//   STAND_IN_STDIN   file to write what arrived on standard input to
//   STAND_IN_STDOUT  file whose bytes are written to standard output
//   STAND_IN_REPEAT  with STAND_IN_STDOUT: write the file this many times
//   STAND_IN_SLEEP_MS  milliseconds to sleep before exiting (after writing)
//   STAND_IN_EXIT    exit code (default 0; 23 when standard output failed)
//   STAND_IN_ENV     file to write the received environment to, one
//                    NAME=value a line
//   STAND_IN_PAGES   a folder: act as curl run with -w FORMAT and URLs, or
//                    with -K - and a configuration on standard input (url,
//                    output, write-out and header of each transfer, "next"
//                    between them). Each URL is answered from the file named
//                    "HOST_SEGMENT" or else "SEGMENT", SEGMENT being the last
//                    segment of its path (query and fragment cut); a file
//                    that holds "!down" is a refused connection (curl's 7),
//                    "!hung" one that never answers (28), no file a 404. The
//                    body goes to the transfer's output file, or standard
//                    output, followed by the write-out with %{size_download},
//                    %{http_code}, %{exitcode}, %{time_pretransfer} and
//                    %{filename_effective} filled in and "\n" as a line feed
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"

#ifdef _WIN32
char** const& kEnviron = _environ;
#else
extern "C" char** environ;
char** const& kEnviron = environ;
#endif

namespace {

// curl's exit code for output it could not write.
constexpr int kWriteError = 23;

// The settings of the run: the environment's, else those that the tests'
// harness left in "stand-in.env" beside a stand-in on the search path (the
// program gives curl none of its own variables).
std::map<std::string, std::string> settings_file() {
  std::map<std::string, std::string> settings;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  const char sep = platform::kWindows ? ';' : ':';
  while (!dirs.empty()) {
    const std::string dir(dirs.substr(0, dirs.find(sep)));
    dirs.remove_prefix(std::min(dirs.size(), dir.size() + 1));
    std::ifstream in(platform::join(dir, "stand-in.env"), std::ios::binary);
    if (!in) continue;
    for (std::string line; std::getline(in, line);) {
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    break;
  }
  return settings;
}

const char* setting(const char* name) {
  static const std::map<std::string, std::string> file = settings_file();
  if (const char* value = std::getenv(name)) return value;
  const auto it = file.find(name);
  return it != file.end() ? it->second.c_str() : nullptr;
}

const char* env_or(const char* name, const char* fallback) {
  const char* value = setting(name);
  return value != nullptr ? value : fallback;
}

// One transfer as STAND_IN_PAGES answers it.
struct Page {
  std::string body;
  std::string http_code = "200";
  std::string exit_code = "0";
  std::string time_pretransfer = "0.000100";
};

std::string read_all(std::istream& in) {
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Page page_for(const std::string& folder, std::string url) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t authority = url.find("://") + 3;
  const std::string host_port = url.substr(authority, url.find('/', authority) - authority);
  const std::string host = host_port.substr(0, host_port.rfind(':'));
  const std::string segment = url.substr(url.rfind('/') + 1);
  Page page;
  for (const std::string& name : {host + "_" + segment, segment}) {
    std::ifstream in(platform::join(folder, name), std::ios::binary);
    if (!in) continue;
    page.body = read_all(in);
    if (page.body == "!down" || page.body == "!hung") {
      const bool down = page.body == "!down";
      page = Page{"", "000", down ? "7" : "28", down ? "0.000000" : "0.000100"};
    }
    return page;
  }
  page.body = "not found";
  page.http_code = "404";
  return page;
}

// FORMAT with the transfer's counts filled in.
std::string write_out(std::string format, const Page& page, const std::string& file) {
  const auto fill = [&format](const std::string& key, const std::string& value) {
    for (std::size_t at = format.find(key); at != std::string::npos; at = format.find(key, at)) {
      format.replace(at, key.size(), value);
      at += value.size();
    }
  };
  fill("%{size_download}", std::to_string(page.body.size()));
  fill("%{http_code}", page.http_code);
  fill("%{exitcode}", page.exit_code);
  fill("%{time_pretransfer}", page.time_pretransfer);
  fill("%{filename_effective}", file);
  fill("\\n", "\n");
  return format;
}

// A configuration value: in quotes with backslash escapes, or bare.
std::string config_value(std::string value) {
  if (value.empty() || value[0] != '"') return value;
  std::string out;
  for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char escaped = value[++i];
      out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
      continue;
    }
    out += value[i];
  }
  return out;
}

// The curl run of STAND_IN_PAGES: every URL answered from the folder.
int serve_pages(const std::string& folder, int argc, char** argv, const std::string& input) {
  struct Transfer {
    std::string url, output, format;
  };
  std::vector<Transfer> transfers;
  bool from_config = false;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "-K" && std::string(argv[i + 1]) == "-") from_config = true;
  }
  if (from_config) {
    Transfer next;
    std::istringstream lines(input);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t eq = line.find(" = ");
      const std::string key = line.substr(0, eq);
      const std::string value = eq == std::string::npos ? "" : config_value(line.substr(eq + 3));
      if (key == "url") next.url = value;
      if (key == "output") next.output = value;
      if (key == "write-out") next.format = value;
      if (key == "next") {
        transfers.push_back(next);
        next = Transfer();
      }
    }
    if (!next.url.empty()) transfers.push_back(next);
  } else {
    std::string format;
    for (int i = 1; i + 1 < argc; ++i) {
      if (std::string(argv[i]) == "-w") format = argv[i + 1];
    }
    for (int i = 1; i < argc; ++i) {
      const std::string url = argv[i];
      if (url.find("://") != std::string::npos) transfers.push_back({url, "", format});
    }
  }
  for (const Transfer& t : transfers) {
    const Page page = page_for(folder, t.url);
    if (!t.output.empty()) {
      if (page.exit_code == "0") std::ofstream(t.output, std::ios::binary) << page.body;
    } else {
      std::fwrite(page.body.data(), 1, page.body.size(), stdout);
    }
    const std::string line = write_out(t.format, page, t.output);
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return std::fflush(stdout) != 0 ? kWriteError : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The bytes asked for leave unchanged, on Windows too.
  platform::prepare_stdout();
  if (const char* argv_file = setting("STAND_IN_ARGV")) {
    std::ofstream out(argv_file, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }
  if (const char* env_file = setting("STAND_IN_ENV")) {
    std::ofstream out(env_file, std::ios::binary | std::ios::trunc);
    for (char** var = kEnviron; *var != nullptr; ++var) out << *var << '\n';
  }
  std::string input;
  if (setting("STAND_IN_STDIN") != nullptr || setting("STAND_IN_PAGES") != nullptr) {
    std::ios::sync_with_stdio(false);
    input = read_all(std::cin);
  }
  if (const char* stdin_file = setting("STAND_IN_STDIN")) {
    std::ofstream(stdin_file, std::ios::binary | std::ios::trunc) << input;
  }
  if (const char* pages = setting("STAND_IN_PAGES")) {
    return serve_pages(pages, argc, argv, input);
  }
  if (const char* stdout_file = setting("STAND_IN_STDOUT")) {
    std::ifstream in(stdout_file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long repeat = std::strtol(env_or("STAND_IN_REPEAT", "1"), nullptr, 10);
    bool written = true;
    for (long i = 0; i < repeat && written; ++i) {
      written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    }
    // A reader that went away ends the run as it ends curl's: with its write
    // error (the broken pipe's signal is ignored, as curl ignores it).
    if (std::fflush(stdout) != 0 || !written) return kWriteError;
  }
  const long sleep_ms = std::strtol(env_or("STAND_IN_SLEEP_MS", "0"), nullptr, 10);
  if (sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
  return static_cast<int>(std::strtol(env_or("STAND_IN_EXIT", "0"), nullptr, 10));
}
