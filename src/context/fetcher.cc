/*
 * Builds the Fetched values every fetcher returns: a server's answer with its status and a body
 * trimmed of trailing white space, or an unanswered outcome with its text.
 */
#include "context/fetcher.h"

namespace slots {

Fetched answered(int http_status, std::string body) {
  while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\n' ||
                           body.back() == '\r')) {
    body.pop_back();
  }
  Fetched fetched;
  fetched.outcome = Outcome::kAnswered;
  fetched.http_status = http_status;
  fetched.body = std::move(body);
  return fetched;
}

Fetched unanswered(Outcome outcome, std::string_view failure) {
  Fetched fetched;
  fetched.outcome = outcome;
  fetched.failure = failure;
  return fetched;
}

}  // namespace slots
