// How a call reaches llama.cpp servers: the one seam between the program's
// rules and the HTTP client. A fetch says what happened in the program's
// terms (answered, down, hung, ...) and hands the body once, as the rules
// read it. Production fetches with curl (llama/curl_fetcher.h), whose codes
// stay there; tests answer from a table (tests/support/fake_fetcher.h).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace slots {

/// The bounds of one call, whatever the servers send and the query asks.
/// The most one answer of a run that fetches several endpoints keeps.
inline constexpr std::size_t kAnswerLimit = std::size_t{8} << 20;
/// The most all answers of one call keep, in memory and in the temporary
/// folder together.
inline constexpr std::size_t kCallAnswers = std::size_t{64} << 20;
/// The most endpoints one call fetches.
inline constexpr std::size_t kCallEndpoints = 256;
/// The most model endpoints one source asks for over all of its lists.
inline constexpr std::size_t kSourceModels = 64;
/// The longest any call fetches.
inline constexpr std::chrono::milliseconds kCallLimit(8000);

/// The failures the program names itself, when the call's own bounds or
/// means keep an endpoint from being fetched (Outcome::kOverLimits).
inline constexpr std::string_view kNoFolder = "no temporary folder for the answers";
inline constexpr std::string_view kTooManyEndpoints = "more than 256 endpoints in one call";
inline constexpr std::string_view kCallAnswersFull = "answers of this call over 64 MiB in all";

/// How the fetch of one endpoint ended.
enum class Outcome {
  kAnswered,    ///< a server answered: an HTTP status and the whole body
  kDown,        ///< no connection could be made (refused, unreachable, no such host)
  kHung,        ///< the connection was taken, but no answer came whole in time
  kTooLarge,    ///< the answer was larger than the run keeps of one (`failure` says how large)
  kNotStarted,  ///< the client could not be started
  kOverLimits,  ///< not fetched: the call's bounds or means ran out (`failure`: kNoFolder, ...)
  kFailed,      ///< anything else, or not known
};

/// What the fetch of one endpoint brought back.
struct Fetched {
  Outcome outcome = Outcome::kFailed;
  /// When answered: the server's HTTP status; 0 when the client does not
  /// tell it (Fetcher::fetch).
  int http_status = 0;
  /// When answered: the body without its trailing spaces, tabs, CR and LF
  /// (what is left to classify); empty otherwise.
  std::string body;
  /// kTooLarge and kOverLimits: the program's text for it; empty otherwise.
  std::string failure;

  bool answered() const { return outcome == Outcome::kAnswered; }
  /// Answered with HTTP status 200.
  bool answered_200() const { return answered() && http_status == 200; }
};

/// A server's answer: `http_status`, and `body` without its trailing white
/// space. Every Fetcher makes its answers with this.
Fetched answered(int http_status, std::string body);

/// A fetch that brought no answer, with the program's text for it
/// (`failure`, for kTooLarge and kOverLimits).
Fetched unanswered(Outcome outcome, std::string_view failure = {});

/// Fetches endpoints of llama.cpp servers. An endpoint is an address that
/// passed the address check, normalised for what is asked (/slots, /props,
/// ...). The API key of the endpoint's origin, when the host configured one,
/// goes with it.
///
/// Plan, then answer: the overview (fleet/overview_call.h) runs each
/// one-source call twice, first against a fetcher that records what is asked
/// and answers nothing (every fetch kFailed), then against the answers of
/// one run that fetched all of it at once. So a call the overview runs (the
/// props, slots and router calls) decides every endpoint it fetches before
/// any answer comes: it asks for everything in its first fetch, and never
/// fetches what depends on another fetch's answer. An endpoint that was not
/// planned is answered kFailed.
class Fetcher {
 public:
  virtual ~Fetcher() = default;

  /// One endpoint, within 4 seconds. Its answer's HTTP status is not told
  /// (0): a server's error answer counts as answered.
  virtual Fetched fetch(const std::string& endpoint) = 0;

  /// Several endpoints of one server in one run of the client, one after the
  /// other, each within 4 seconds, the whole run within what is left of
  /// kCallLimit: a transfer not whole by then counts as hung. One entry per
  /// endpoint, in order.
  virtual std::vector<Fetched> fetch_all(const std::vector<std::string>& endpoints) = 0;

  /// Many endpoints, of any servers, in one run of the client, all at once:
  /// each transfer has `limit` to answer, so the run takes about that long
  /// whatever the servers do (never past kCallLimit); a client that cannot
  /// fetch at once fetches one after the other in the same time, and what is
  /// not whole by then fails. Each answer keeps at most kAnswerLimit, fewer
  /// when the run has many (the call's answers keep kCallAnswers in all): a
  /// larger one is kTooLarge. A call fetches at most kCallEndpoints in all;
  /// past them every fetch is kOverLimits. One entry per endpoint, in order.
  virtual std::vector<Fetched> fetch_parallel(const std::vector<std::string>& endpoints,
                                              std::chrono::milliseconds limit) = 0;
};

}  // namespace slots
