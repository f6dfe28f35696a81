// A Fetcher that answers from a table, so the rules of the calls about
// servers are tested in-process, without curl, a server or any process.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "context/fetcher.h"
#include "llama/address.h"
#include "text/output.h"

namespace testing_support {

/// What happens at one endpoint: a server's answer (its HTTP status and
/// body), or how the fetch failed (`outcome`, with the program's text for
/// kTooLarge and kOverLimits).
struct Reply {
  int http_code = 200;
  std::string body;
  slots::Outcome outcome = slots::Outcome::kAnswered;
  std::string failure = {};
};

/// Answers each endpoint from the table; an endpoint not in it is down.
/// Records every run, so a test can tell what was asked, and in which run.
/// Safe to use from several threads.
class FakeFetcher : public slots::Fetcher {
 public:
  /// Answers `endpoint` with `reply` from now on.
  void set(const std::string& endpoint, Reply reply) {
    const std::lock_guard<std::mutex> lock(mutex_);
    replies_[endpoint] = std::move(reply);
  }

  /// The endpoints of each run, in the order asked.
  std::vector<std::vector<std::string>> runs() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
  }

  /// True when any run asked for an endpoint that contains `part`.
  bool asked_for(std::string_view part) const {
    for (const auto& run : runs()) {
      for (const std::string& endpoint : run) {
        if (endpoint.find(part) != std::string::npos) return true;
      }
    }
    return false;
  }

  /// As curl's run of one endpoint, which does not tell the HTTP status.
  slots::Fetched fetch(const std::string& endpoint) override {
    slots::Fetched fetched = std::move(record({endpoint}).front());
    if (fetched.answered()) fetched.http_status = 0;
    return fetched;
  }

  std::vector<slots::Fetched> fetch_all(const std::vector<std::string>& endpoints) override {
    return record(endpoints);
  }

  std::vector<slots::Fetched> fetch_parallel(const std::vector<std::string>& endpoints,
                                             std::chrono::milliseconds) override {
    return record(endpoints);
  }

 private:
  std::vector<slots::Fetched> record(const std::vector<std::string>& endpoints) {
    const std::lock_guard<std::mutex> lock(mutex_);
    runs_.push_back(endpoints);
    std::vector<slots::Fetched> fetched;
    for (const std::string& endpoint : endpoints) {
      const auto it = replies_.find(endpoint);
      const Reply reply = it != replies_.end() ? it->second : Reply{0, "", slots::Outcome::kDown};
      fetched.push_back(reply.outcome == slots::Outcome::kAnswered
                            ? slots::answered(reply.http_code, reply.body)
                            : slots::unanswered(reply.outcome, reply.failure));
    }
    return fetched;
  }

  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::vector<std::string>> runs_;
};

/// Runs the call `handler` for QUERY_STRING `query` with `config` and
/// `fetcher`, in-process, and returns what it wrote.
inline std::string run_call(void (*handler)(const slots::Context&, text::Output&),
                            const std::string& query, const slots::Config& config,
                            slots::Fetcher& fetcher) {
  slots::Request request;
  request.query_string = query;
  std::string written;
  text::Output out(&written);
  handler({request, config, fetcher}, out);
  return written;
}

/// Like run_call, with what the call `needs` checked first, as the routing
/// table runs it.
inline std::string run_routed(slots::Needs needs,
                              void (*handler)(const slots::Context&, text::Output&),
                              const std::string& query, const slots::Config& config,
                              slots::Fetcher& fetcher) {
  slots::Request request;
  request.query_string = query;
  std::string written;
  text::Output out(&written);
  slots::run_call(needs, handler, {request, config, fetcher}, out);
  return written;
}

}  // namespace testing_support
