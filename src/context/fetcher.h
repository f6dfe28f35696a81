// How a call reaches llama.cpp servers: the one seam between the program's
// rules and the HTTP client. Production fetches with curl (llama/curl_fetcher.h);
// tests answer from a table (tests/support/fake_fetcher.h).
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

/// The failures the program names itself (the client's own failures are
/// the calls' "unable to fetch" texts).
inline constexpr std::string_view kNoFolder = "no temporary folder for the answers";
inline constexpr std::string_view kTooManyEndpoints = "more than 256 endpoints in one call";
inline constexpr std::string_view kCallAnswersFull = "answers of this call over 64 MiB in all";

/// What one fetch of one endpoint brought back.
struct Fetched {
  bool started = false;  ///< false when the client could not be started at all
  int status = -1;       ///< the client's exit code (curl's: 0 whatever the HTTP status)
  std::string body;      ///< what it received, trailing spaces, tabs, CR and LF cut
  /// Why nothing usable came, when the program knows better than the client
  /// (too large an answer, no temporary folder); empty otherwise.
  std::string failure;

  /// True when there is something to classify: the client ended with 0 and
  /// left more than one byte.
  bool usable() const { return started && status == 0 && body.size() > 1; }
};

/// How far a transfer got.
enum class Reach {
  kAnswered,  ///< a server answered in time
  kDown,      ///< no connection could be made (refused, unreachable, no such host)
  kHung,      ///< the connection was taken, but no answer came whole in time
  kFailed,    ///< anything else, or not known
};

/// One transfer of a fetch of several endpoints.
struct Transfer {
  /// True when the transfer is known to have ended well: a server answered
  /// (an HTTP status) and the body arrived whole. Otherwise the body is empty.
  bool ok = false;
  int http_code = 0;             ///< the server's HTTP status; 0 when none came
  std::string body;              ///< the bytes as received (nothing cut)
  Reach reach = Reach::kFailed;  ///< kAnswered exactly when ok
  int curl_code = -1;            ///< the client's code for it; 0 when ok, -1 when not known
  /// Why it failed, when the program knows better than the client (see
  /// Fetched::failure); empty otherwise.
  std::string failure;
};

/// What a fetch of several endpoints brought back.
struct FetchedAll {
  bool started = false;             ///< false when the client could not be started
  int status = -1;                  ///< the client's exit code
  std::vector<Transfer> transfers;  ///< one per endpoint, in order
  /// Why the client was not started, when it was for want of something the
  /// program needs (a temporary folder); empty otherwise.
  std::string failure;
};

/// Fetches endpoints of llama.cpp servers. An endpoint is an address that
/// passed the address check, normalised for what is asked (/slots, /props,
/// ...). The API key of the endpoint's origin, when the host configured one,
/// goes with it.
class Fetcher {
 public:
  virtual ~Fetcher() = default;

  /// One endpoint, within 4 seconds.
  virtual Fetched fetch(const std::string& endpoint) = 0;

  /// Several endpoints of one server in one run of the client, one after the
  /// other, each within 4 seconds, the whole run within what is left of
  /// kCallLimit: a transfer not whole by then counts as failed. `transfers`
  /// always has one entry per endpoint.
  virtual FetchedAll fetch_all(const std::vector<std::string>& endpoints) = 0;

  /// Many endpoints, of any servers, in one run of the client, all at once:
  /// each transfer has `limit` to answer, so the run takes about that long
  /// whatever the servers do (never past kCallLimit); a client that cannot
  /// fetch at once fetches one after the other in the same time, and what is
  /// not whole by then fails. Each transfer tells how far it got. Each answer
  /// keeps at most kAnswerLimit, fewer when the run has many (the call's
  /// answers keep kCallAnswers in all): a larger one fails with its own
  /// failure. A call fetches at most kCallEndpoints in all; past them every
  /// transfer fails. `transfers` always has one entry per endpoint.
  virtual FetchedAll fetch_parallel(const std::vector<std::string>& endpoints,
                                    std::chrono::milliseconds limit) = 0;
};

}  // namespace slots
