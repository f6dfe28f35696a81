// The production Fetcher: curl, started directly from an argument vector.
// curl's exit codes are read here and nowhere else (curl_outcome).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/fetcher.h"
#include "platform/platform.h"

namespace slots {

/// Fetches with curl. `api_keys` is QV_LLAMA_API_KEYS as set (api_key_for);
/// `environment` is curl's whole environment (curl_environment). One object
/// serves one call: the call's bounds (kCallLimit from its making, and
/// kCallAnswers, kCallEndpoints) are counted in it.
class CurlFetcher : public Fetcher {
 public:
  CurlFetcher(std::string api_keys, std::vector<std::string> environment);

  /// Runs `curl -sk --max-time 4 ENDPOINT`. When the API keys hold one for
  /// the endpoint's origin, the command is `curl -sk --max-time 4 -H @-
  /// ENDPOINT` and the header line "Authorization: Bearer KEY" goes to curl's
  /// standard input, so the key is never on a command line. curl's exit code
  /// tells how it ended (curl_outcome); curl -s tells no HTTP status.
  Fetched fetch(const std::string& endpoint) override;

  /// `curl -sk --max-time 4 [-H @-] -w FORMAT ENDPOINT...`. FORMAT writes,
  /// after each transfer, a line holding a boundary drawn at random for the
  /// run (the server cannot guess it, so no body can fake one) with curl's
  /// counts of the transfer (transfer_format); the output is split at those
  /// lines (split_transfers). The key goes on standard input as for fetch,
  /// and only when every endpoint's origin has that same key: curl sends it
  /// with each of them. Every transfer is kNotStarted when the system gave no
  /// random bytes for the boundary, and kHung when the run was stopped at the
  /// call's limit.
  std::vector<Fetched> fetch_all(const std::vector<std::string>& endpoints) override;

  /// `curl -q -s -K -` (-q: no ~/.curlrc), the run described on standard
  /// input as a curl configuration (parallel_config): every endpoint at once,
  /// each body to a file of its own in a private folder that is gone when the
  /// call returns, and after each transfer a line telling how it ended
  /// (read_parallel_line). Each body is bounded twice: curl's max-filesize
  /// refuses an answer that declares a larger length, and the file size
  /// limit of the curl child fails the write of one that does not.
  /// The key of an endpoint's origin goes with that endpoint alone, in the
  /// configuration on standard input, never on a command line. A curl that
  /// cannot run transfers at once (before 7.66) ignores that part of the
  /// configuration and runs them one after the other.
  std::vector<Fetched> fetch_parallel(const std::vector<std::string>& endpoints,
                                      std::chrono::milliseconds limit) override;

 private:
  // What is left of the call's time for a run, less a margin to answer in.
  std::chrono::milliseconds time_left() const;

  std::string api_keys_;
  std::vector<std::string> environment_;
  std::chrono::steady_clock::time_point start_;
  std::size_t kept_ = 0;       // bytes of answers the call keeps so far
  std::size_t endpoints_ = 0;  // endpoints the call fetched so far
};

/// curl's environment: the variables of `env` that curl needs to run and to
/// reach the servers as the host set it up (the search path, the home and
/// configuration folders, the system's folders on Windows, the proxy and
/// certificate settings), and nothing else: never the access password, the
/// API keys or the request's own variables. On Windows, whose variable
/// names ignore case, `http_proxy` is left out, since a request's Proxy:
/// header arrives as HTTP_PROXY.
std::vector<std::string> curl_environment(const platform::Environment& env);

/// The failure of an answer over `limit` bytes: "answer larger than 8 MiB"
/// (or N KiB).
std::string too_large(std::size_t limit);

/// The most each answer of a run of `count` endpoints keeps when the call
/// keeps `kept` bytes already: kAnswerLimit, or an even share of what is
/// left of kCallAnswers (whole KiB); 0 when nothing is left.
std::size_t answer_limit(std::size_t count, std::size_t kept);

/// What curl's exit code says of a transfer: 0 answered, 6 and 7 down (no
/// such host, no connection), 28 hung (out of time), 63 too large (refused
/// for the length it declared, over max-filesize), anything else failed.
Outcome curl_outcome(int code);

/// The -w format of fetch_all for `boundary`: a line feed, the boundary,
/// then " %{size_download} %{http_code} %{exitcode}" and a line feed (curl
/// reads the "\n" escapes). A curl older than 7.75 leaves %{exitcode} empty,
/// which counts as no error.
std::string transfer_format(std::string_view boundary);

/// Splits what fetch_all's curl wrote into `count` transfers. A transfer's
/// line is the first line feed followed by the boundary and a blank after
/// where the previous transfer's line ended; what comes before it is the
/// body, which must have the size the line gives. A transfer is answered
/// when its line parses, its size matches, curl named no error for it and a
/// server answered (an HTTP status); else it is what curl's code says of it
/// (curl_outcome), or kFailed. A line that does not parse, or a size that
/// does not match, fails that transfer only; a missing line fails that
/// transfer and every later one.
std::vector<Fetched> split_transfers(std::string_view output, std::string_view boundary,
                                     std::size_t count);

/// The configuration of fetch_parallel's run: global "parallel",
/// "parallel-immediate" and "parallel-max", then for each endpoint i its url, its output
/// `folder`/i, "max-time" (`limit` in seconds), "max-filesize" (`answer_limit` bytes),
/// "insecure", the write-out line and, when `keys` hold one for its origin, its Authorization
/// header; the endpoints separated by "next". Values are quoted with backslash and quote escaped.
std::string parallel_config(const std::vector<std::string>& endpoints, std::string_view folder,
                            std::chrono::milliseconds limit, std::size_t answer_limit,
                            std::string_view keys);

/// How one transfer of fetch_parallel's run ended, from its line:
/// "HTTP_CODE EXIT TIME_PRETRANSFER SIZE FILE" (EXIT empty from a curl older than
/// 7.75). False when the line does not parse.
struct ParallelLine {
  std::size_t index = 0;  ///< the endpoint's, from FILE's last part
  int http_code = 0;
  int curl_code = -1;  ///< -1 when curl did not say
  /// A connection was there to send the request on, made for it or kept from
  /// an earlier transfer (TIME_PRETRANSFER above 0).
  bool connected = false;
  std::uint64_t size = 0;  ///< the bytes received
};
bool read_parallel_line(std::string_view line, ParallelLine* parsed);

/// A transfer from its line and the body read from its file (whole when
/// `whole`): answered when curl named no error (or did not say), a server
/// answered and the file holds every byte received. Otherwise how far it
/// got: down when no connection was there to send the request on, hung when
/// curl did not say why, else what curl's code says (curl_outcome). An
/// answer over `limit` bytes (by curl's count, or refused for its declared
/// length) is kTooLarge with too_large(limit).
Fetched transfer_of(const ParallelLine& line, std::string body, bool whole, std::size_t limit);

}  // namespace slots
