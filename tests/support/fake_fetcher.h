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
#include "text/output.h"

namespace testing_support {

/// What a server answers at one endpoint: its HTTP status and body, or the
/// client's error (curl's exit code, e.g. 7 no connection, 28 too slow).
struct Reply {
  int http_code = 200;
  std::string body;
  int curl_code = 0;
};

/// Answers each endpoint from the table; an endpoint not in it cannot be
/// connected to (curl's 7). Records every run, so a test can tell what was
/// asked, and in which run. Safe to use from several threads.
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

  slots::Fetched fetch(const std::string& endpoint) override {
    const Reply reply = record({endpoint}).front();
    slots::Fetched fetched;
    fetched.started = true;
    fetched.status = reply.curl_code;
    // curl -s prints the body whatever the HTTP status; the fetch cuts its
    // trailing white space.
    fetched.body = reply.body;
    while (!fetched.body.empty() &&
           std::string_view(" \t\r\n").find(fetched.body.back()) != std::string_view::npos) {
      fetched.body.pop_back();
    }
    return fetched;
  }

  slots::FetchedAll fetch_all(const std::vector<std::string>& endpoints) override {
    return transfers(endpoints);
  }

  /// Like fetch_all; curl's 6 and 7 are "down", 28 "hung".
  slots::FetchedAll fetch_parallel(const std::vector<std::string>& endpoints,
                                   std::chrono::milliseconds) override {
    return transfers(endpoints);
  }

 private:
  slots::FetchedAll transfers(const std::vector<std::string>& endpoints) {
    slots::FetchedAll fetched;
    fetched.started = true;
    fetched.status = 0;
    for (const Reply& reply : record(endpoints)) {
      slots::Transfer transfer;
      transfer.ok = reply.curl_code == 0 && reply.http_code != 0;
      transfer.http_code = reply.http_code;
      transfer.curl_code = reply.curl_code;
      if (transfer.ok) {
        transfer.body = reply.body;
        transfer.reach = slots::Reach::kAnswered;
      } else if (reply.curl_code == 6 || reply.curl_code == 7) {
        transfer.reach = slots::Reach::kDown;
      } else if (reply.curl_code == 28) {
        transfer.reach = slots::Reach::kHung;
      }
      fetched.transfers.push_back(transfer);
      if (reply.curl_code != 0) fetched.status = reply.curl_code;
    }
    return fetched;
  }

  std::vector<Reply> record(const std::vector<std::string>& endpoints) {
    const std::lock_guard<std::mutex> lock(mutex_);
    runs_.push_back(endpoints);
    std::vector<Reply> replies;
    for (const std::string& endpoint : endpoints) {
      const auto it = replies_.find(endpoint);
      replies.push_back(it != replies_.end() ? it->second : Reply{0, "", 7});
    }
    return replies;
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

}  // namespace testing_support
