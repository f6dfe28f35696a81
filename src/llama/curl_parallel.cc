// fetch_parallel: one curl run for many endpoints, all at once. Each body
// goes to a file of its own, since the transfers' bytes would interleave on
// one output; curl's standard output carries only one line per transfer,
// written as it ends, that tells which file and how it ended.
#include <cstdio>
#include <string>
#include <vector>

#include "llama/api_keys.h"
#include "llama/curl_fetcher.h"
#include "platform/platform.h"
#include "text/capture.h"
#include "text/number.h"

namespace slots {

namespace {

// The most transfers curl runs at once: every endpoint a call may fetch, so
// that none waits for another and the run ends within its transfers' time.
constexpr std::size_t kParallelMax = kCallEndpoints;
// How long past its transfers' time a run may take before it is stopped.
constexpr std::chrono::milliseconds kRunSlack(2000);

constexpr std::string_view kWriteOut =
    "%{http_code} %{exitcode} %{time_pretransfer} %{size_download} %{filename_effective}\\n";

// A configuration value in double quotes: the backslash and the quote
// escaped as curl's configuration files read them.
std::string quoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string seconds(std::chrono::milliseconds limit) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(limit.count() / 1000),
                static_cast<long long>(limit.count() % 1000));
  return text;
}

// A field of the line before the next blank, removed from `line`.
std::string_view take_field(std::string_view* line) {
  const std::size_t blank = line->find(' ');
  const std::string_view field = line->substr(0, blank);
  line->remove_prefix(blank == std::string_view::npos ? line->size() : blank + 1);
  return field;
}

}  // namespace

std::string parallel_config(const std::vector<std::string>& endpoints, std::string_view folder,
                            std::chrono::milliseconds limit, std::size_t answer_limit,
                            std::string_view keys) {
  // Each transfer on a connection of its own at once: waiting to share one
  // with another transfer to the same server would make it wait for that
  // one, and a server that never answers would hold every other.
  std::string config =
      "parallel\nparallel-immediate\nparallel-max = " + std::to_string(kParallelMax) + "\n";
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    if (i > 0) config += "next\n";
    config += "url = " + quoted(endpoints[i]) + "\n";
    config += "output = " + quoted(platform::join(folder, std::to_string(i))) + "\n";
    config += "max-time = " + seconds(limit) + "\n";
    config += "max-filesize = " + std::to_string(answer_limit) + "\ninsecure\n";
    config += "write-out = \"" + std::string(kWriteOut) + "\"\n";
    const std::string key = keys.empty() ? std::string() : api_key_for(keys, endpoints[i]);
    if (!key.empty()) config += "header = " + quoted("Authorization: Bearer " + key) + "\n";
  }
  return config;
}

bool read_parallel_line(std::string_view line, ParallelLine* parsed) {
  std::uint64_t http = 0;
  std::uint64_t exit = 0;
  std::uint64_t index = 0;
  const std::string_view code = take_field(&line);
  const std::string_view exit_text = take_field(&line);
  const std::string_view connect = take_field(&line);
  const std::string_view size = take_field(&line);
  // The file is the rest (a temporary folder's path may hold blanks); its
  // last part is the endpoint's index.
  const std::size_t sep = line.find_last_of("/\\");
  const std::string_view name = sep == std::string_view::npos ? line : line.substr(sep + 1);
  if (!text::read_unsigned(code, 999, &http) ||
      !(exit_text.empty() || text::read_unsigned(exit_text, 255, &exit)) ||
      !text::read_unsigned(size, UINT64_MAX, &parsed->size) ||
      !text::read_unsigned(name, 1u << 20, &index) || connect.empty()) {
    return false;
  }
  parsed->index = static_cast<std::size_t>(index);
  parsed->http_code = static_cast<int>(http);
  parsed->curl_code = exit_text.empty() ? -1 : static_cast<int>(exit);
  // "0.000000" when no connection was there to send the request on; any
  // other digit is a time (a reused connection has no time of connecting,
  // but a time until the request went out).
  parsed->connected = connect.find_first_of("123456789") != std::string_view::npos;
  return true;
}

Fetched transfer_of(const ParallelLine& line, std::string body, bool whole, std::size_t limit) {
  // Past the limit the file holds what fitted and curl failed the write, or
  // curl refused the answer for the length it declared.
  if (line.size > limit || curl_outcome(line.curl_code) == Outcome::kTooLarge) {
    return unanswered(Outcome::kTooLarge, too_large(limit));
  }
  if (line.curl_code <= 0 && line.http_code != 0 && whole) {
    return answered(line.http_code, std::move(body));
  }
  if (!line.connected) return unanswered(Outcome::kDown);
  // A curl that does not say why: the connection was there, the answer not.
  if (line.curl_code == -1) return unanswered(Outcome::kHung);
  const Outcome outcome = curl_outcome(line.curl_code);
  return unanswered(outcome == Outcome::kAnswered ? Outcome::kFailed : outcome);
}

std::vector<Fetched> CurlFetcher::fetch_parallel(const std::vector<std::string>& endpoints,
                                                 std::chrono::milliseconds limit) {
  const auto all = [&endpoints](Outcome outcome, std::string_view failure = {}) {
    return std::vector<Fetched>(endpoints.size(), unanswered(outcome, failure));
  };
  if (endpoints.empty()) return {};
  if (endpoints_ + endpoints.size() > kCallEndpoints)
    return all(Outcome::kOverLimits, kTooManyEndpoints);
  endpoints_ += endpoints.size();
  const std::size_t each = answer_limit(endpoints.size(), kept_);
  if (each == 0) return all(Outcome::kOverLimits, kCallAnswersFull);
  // Room for every answer at its limit: the call's answers never fill the
  // folder's file system.
  const platform::PrivateFolder folder(static_cast<std::uint64_t>(each) * endpoints.size());
  if (folder.path().empty()) return all(Outcome::kOverLimits, kNoFolder);
  const std::string config = parallel_config(endpoints, folder.path(), limit, each, api_keys_);
  const std::vector<std::string> argv = {std::string("curl") + platform::kExeSuffix, "-q", "-s",
                                         "-K", "-"};
  // A curl that cannot run the transfers at once runs them one after the
  // other in the same time: those not done by then fail.
  const auto run_limit = std::min(limit + kRunSlack, time_left());
  platform::ChildProcess curl;
  if (!curl.start(argv, &environment_, run_limit, &config, each)) return all(Outcome::kNotStarted);
  const std::string lines =
      text::read_all([&curl](char* buffer, std::size_t n) { return curl.read(buffer, n); });
  curl.finish();

  // A transfer without its line (curl stopped before it ended) failed.
  std::vector<Fetched> fetched(endpoints.size());
  std::vector<bool> seen(endpoints.size(), false);
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    ParallelLine line;
    if (read_parallel_line(std::string_view(lines).substr(start, end - start), &line) &&
        line.index < endpoints.size() && !seen[line.index]) {
      seen[line.index] = true;
      std::string body;
      folder.take(std::to_string(line.index), each, &body);
      const std::size_t received = body.size();
      const bool whole = received == line.size;
      fetched[line.index] = transfer_of(line, std::move(body), whole, each);
      if (fetched[line.index].answered()) kept_ += received;
    }
    start = end + 1;
  }
  return fetched;
}

}  // namespace slots
