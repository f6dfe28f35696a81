// The production Fetcher: curl, started directly from an argument vector.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "context/fetcher.h"

namespace slots {

/// Fetches with curl. `api_keys` is QV_LLAMA_API_KEYS as set (api_key_for).
class CurlFetcher : public Fetcher {
 public:
  explicit CurlFetcher(std::string api_keys) : api_keys_(std::move(api_keys)) {}

  /// Runs `curl -sk --max-time 4 ENDPOINT`. When the API keys hold one for
  /// the endpoint's origin, the command is `curl -sk --max-time 4 -H @-
  /// ENDPOINT` and the header line "Authorization: Bearer KEY" goes to curl's
  /// standard input, so the key is never on a command line.
  Fetched fetch(const std::string& endpoint) override;

  /// `curl -sk --max-time 4 [-H @-] -w FORMAT ENDPOINT...`. FORMAT writes,
  /// after each transfer, a line holding a boundary drawn at random for the
  /// run (the server cannot guess it, so no body can fake one) with curl's
  /// counts of the transfer (transfer_format); the output is split at those
  /// lines (split_transfers). The key goes on standard input as for fetch,
  /// and only when every endpoint's origin has that same key: curl sends it
  /// with each of them. No transfer counts when the system gave no random
  /// bytes for the boundary.
  FetchedAll fetch_all(const std::vector<std::string>& endpoints,
                       std::chrono::milliseconds limit) override;

 private:
  std::string api_keys_;
};

/// `text` without its trailing spaces, tabs, line feeds and carriage returns:
/// what is left of a fetched body to classify.
std::string_view trim_trailing_space(std::string_view text);

/// The -w format of fetch_all for `boundary`: a line feed, the boundary,
/// then " %{size_download} %{http_code} %{exitcode}" and a line feed (curl
/// reads the "\n" escapes). A curl older than 7.75 leaves %{exitcode} empty,
/// which counts as no error.
std::string transfer_format(std::string_view boundary);

/// Splits what fetch_all's curl wrote into `count` transfers. A transfer's
/// line is the first line feed followed by the boundary and a blank after
/// where the previous transfer's line ended; what comes before it is the
/// body, which must have the size the line gives. A transfer is ok when its
/// line parses, its size matches, curl named no error for it and a server
/// answered (an HTTP status). A line that does not parse, or a size that
/// does not match, fails that transfer only; a missing line fails that
/// transfer and every later one.
std::vector<Transfer> split_transfers(std::string_view output, std::string_view boundary,
                                      std::size_t count);

}  // namespace slots
