#include "llama/curl_fetcher.h"

#include <algorithm>
#include <cstdint>
#include <random>

#include "llama/api_keys.h"
#include "platform/platform.h"
#include "text/capture.h"
#include "text/number.h"

namespace slots {

namespace {

// A margin left of the call's time, to write the answer in.
constexpr std::chrono::milliseconds kAnswerMargin(1000);

// The variables curl may be given (see curl_environment).
constexpr const char* kCurlVariables[] = {
    "PATH",         "HOME",
    "CURL_HOME",    "XDG_CONFIG_HOME",
    "APPDATA",      "USERPROFILE",
    "SYSTEMROOT",   "WINDIR",
    "TEMP",         "TMP",
    "TMPDIR",       "LD_LIBRARY_PATH",
    "http_proxy",   "https_proxy",
    "HTTPS_PROXY",  "all_proxy",
    "ALL_PROXY",    "no_proxy",
    "NO_PROXY",     "SSL_CERT_FILE",
    "SSL_CERT_DIR", "CURL_CA_BUNDLE",
};

}  // namespace

CurlFetcher::CurlFetcher(std::string api_keys, std::vector<std::string> environment)
    : api_keys_(std::move(api_keys)),
      environment_(std::move(environment)),
      start_(std::chrono::steady_clock::now()) {}

std::chrono::milliseconds CurlFetcher::time_left() const {
  const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  // Never 0, which would mean no limit at all.
  return std::max(std::chrono::milliseconds(1), kCallLimit - kAnswerMargin - used);
}

std::vector<std::string> curl_environment(const platform::Environment& env) {
  std::vector<std::string> vars;
  for (const char* name : kCurlVariables) {
    if (platform::kWindows && std::string_view(name) == "http_proxy") continue;
    if (const char* value = env.get(name)) vars.push_back(std::string(name) + "=" + value);
  }
  return vars;
}

std::string too_large(std::size_t limit) {
  if (limit % (std::size_t{1} << 20) == 0) {
    return "answer larger than " + std::to_string(limit >> 20) + " MiB";
  }
  return "answer larger than " + std::to_string(limit >> 10) + " KiB";
}

std::size_t answer_limit(std::size_t count, std::size_t kept) {
  if (kept >= kCallAnswers || count == 0) return 0;
  const std::size_t share = (kCallAnswers - kept) / count;
  return std::min(kAnswerLimit, share - share % 1024);
}

Outcome curl_outcome(int code) {
  switch (code) {
    case 0:
      return Outcome::kAnswered;
    case 6:  // no such host
    case 7:  // no connection
      return Outcome::kDown;
    case 28:  // out of time
      return Outcome::kHung;
    case 63:  // over max-filesize
      return Outcome::kTooLarge;
    default:
      return Outcome::kFailed;
  }
}

namespace {

// The start of a curl command line for `endpoints` of one server. When the
// API keys hold one key for the origins of all of them, "-H @-" is added and
// `header` set to the line curl is to read on standard input.
std::vector<std::string> curl_command(std::string_view keys,
                                      const std::vector<std::string>& endpoints,
                                      std::string* header) {
  // curl is started directly, with each URL as one argument: no command
  // interpreter ever sees them, so nothing in them can be expanded or quoted
  // away.
  std::vector<std::string> argv = {std::string("curl") + platform::kExeSuffix, "-sk", "--max-time",
                                   "4"};
  header->clear();
  if (keys.empty() || endpoints.empty()) return argv;
  const std::string key = api_key_for(keys, endpoints.front());
  if (key.empty()) return argv;
  // curl sends the header to every URL of the run, so every one must be an
  // address the key belongs to.
  for (const std::string& endpoint : endpoints) {
    if (api_key_for(keys, endpoint) != key) return argv;
  }
  // "-H @-": curl reads header lines from its standard input, where neither
  // the process list nor the host's logs show them.
  *header = "Authorization: Bearer " + key + "\n";
  argv.push_back("-H");
  argv.push_back("@-");
  return argv;
}

// 32 hexadecimal digits from the system's random source; empty when there is
// none.
std::string random_boundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  try {
    std::random_device random;
    for (int word = 0; word < 4; ++word) {
      std::uint32_t bits = static_cast<std::uint32_t>(random());
      for (int digit = 0; digit < 8; ++digit, bits >>= 4) boundary += kHex[bits & 15];
    }
  } catch (...) {
    boundary.clear();
  }
  return boundary;
}

// Runs curl with `argv` (and `header` on its standard input) and reads its
// output whole. False when it could not be started.
bool run_curl(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& header, std::chrono::milliseconds limit, std::string* output,
              int* status, bool* timed_out) {
  platform::ChildProcess curl;
  if (!curl.start(argv, &env, limit, header.empty() ? nullptr : &header)) return false;
  *output = text::read_all([&curl](char* buffer, std::size_t n) { return curl.read(buffer, n); });
  *status = curl.finish();
  *timed_out = curl.timed_out();
  return true;
}

// The counts that follow the boundary on a transfer's line: "SIZE CODE EXIT",
// EXIT empty from a curl that does not know %{exitcode}.
struct LineCounts {
  std::uint64_t size = 0;
  std::uint64_t http_code = 0;
  std::uint64_t curl_code = 0;
};

bool read_counts(std::string_view text, LineCounts* counts) {
  const std::size_t first = text.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view size = text.substr(0, first);
  const std::string_view code = text.substr(first + 1, second - first - 1);
  const std::string_view exit = text.substr(second + 1);
  return size.size() <= 18 && text::read_unsigned(size, UINT64_MAX, &counts->size) &&
         code.size() >= 3 && text::read_unsigned(code, 999, &counts->http_code) &&
         (exit.empty() || text::read_unsigned(exit, 255, &counts->curl_code));
}

}  // namespace

Fetched CurlFetcher::fetch(const std::string& endpoint) {
  std::string header;
  std::vector<std::string> argv = curl_command(api_keys_, {endpoint}, &header);
  argv.push_back(endpoint);

  std::string output;
  int status = -1;
  bool timed_out = false;
  // The pipe's capture is this run's bound in bytes, and curl's --max-time
  // its bound in time.
  if (!run_curl(argv, environment_, header, std::chrono::milliseconds(0), &output, &status,
                &timed_out)) {
    return unanswered(Outcome::kNotStarted);
  }
  const Outcome outcome = curl_outcome(status);
  // curl -s writes the body whatever the HTTP status, and does not tell it.
  return outcome == Outcome::kAnswered ? answered(0, std::move(output)) : unanswered(outcome);
}

std::vector<Fetched> CurlFetcher::fetch_all(const std::vector<std::string>& endpoints) {
  const std::string boundary = random_boundary();
  if (boundary.empty())
    return std::vector<Fetched>(endpoints.size(), unanswered(Outcome::kNotStarted));
  std::string header;
  std::vector<std::string> argv = curl_command(api_keys_, endpoints, &header);
  argv.push_back("-w");
  argv.push_back(transfer_format(boundary));
  argv.insert(argv.end(), endpoints.begin(), endpoints.end());

  std::string output;
  int status = -1;
  bool timed_out = false;
  if (!run_curl(argv, environment_, header, time_left(), &output, &status, &timed_out)) {
    return std::vector<Fetched>(endpoints.size(), unanswered(Outcome::kNotStarted));
  }
  // A run stopped at the call's limit may have written some transfers whole;
  // none counts.
  if (timed_out) return std::vector<Fetched>(endpoints.size(), unanswered(Outcome::kHung));
  return split_transfers(output, boundary, endpoints.size());
}

std::string transfer_format(std::string_view boundary) {
  std::string format = "\\n";
  format.append(boundary);
  format.append(" %{size_download} %{http_code} %{exitcode}\\n");
  return format;
}

std::vector<Fetched> split_transfers(std::string_view output, std::string_view boundary,
                                     std::size_t count) {
  std::vector<Fetched> transfers(count);
  std::string mark = "\n";
  mark.append(boundary);
  mark.push_back(' ');
  std::size_t pos = 0;
  for (Fetched& transfer : transfers) {
    const std::size_t line = output.find(mark, pos);
    if (line == std::string_view::npos) break;  // this one and every later one failed
    const std::size_t fields = line + mark.size();
    const std::size_t end = output.find('\n', fields);
    if (end == std::string_view::npos) break;
    const std::size_t body_size = line - pos;
    const std::string_view body = output.substr(pos, body_size);
    pos = end + 1;
    LineCounts counts;
    if (!read_counts(output.substr(fields, end - fields), &counts)) continue;
    const Outcome outcome = curl_outcome(static_cast<int>(counts.curl_code));
    if (outcome != Outcome::kAnswered) {
      transfer = unanswered(outcome);
    } else if (counts.size == body_size && counts.http_code != 0) {
      transfer = answered(static_cast<int>(counts.http_code), std::string(body));
    }
  }
  return transfers;
}

}  // namespace slots
