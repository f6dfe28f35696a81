// What every call about one llama.cpp server shares: the fetch that answers
// its own failures, and the start and end of a successful answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "llama/counters.h"
#include "text/json_writer.h"
#include "text/output.h"

namespace slots {

/// Starts a successful answer about `endpoint`: the JSON header block and
/// {"ok":true,"source":"query","url":ENDPOINT,"updated_epoch":NOW (the
/// current time in seconds since 1970). The caller writes the other members
/// through `json`, then end_answer.
void begin_answer(text::Output& out, text::JsonWriter& json, const std::string& endpoint);

/// Closes the answer's object and ends its line.
void end_answer(text::Output& out, text::JsonWriter& json);

/// Fetches `endpoint`, answering the 502 itself when there is nothing to
/// classify: "failed to invoke curl" when the client cannot be started,
/// `unable` when it failed or brought one byte or less, unless the fetch
/// named its own failure (Fetched::failure); the endpoint is the envelope's
/// url. False when it answered.
bool fetch_or_reply(const Context& ctx, const std::string& endpoint, std::string_view unable,
                    text::Output& out, Fetched* fetched);

/// Fetches `endpoints` in one run for a call that answers for the first,
/// answering the 502 itself as fetch_or_reply does (`unable` when the first
/// transfer did not end well or brought one byte or less; the first endpoint
/// is the envelope's url). True with `*first` the first body without its
/// trailing white space; false when it answered.
bool fetch_all_or_reply(const Context& ctx, const std::vector<std::string>& endpoints,
                        std::string_view unable, text::Output& out, FetchedAll* fetched,
                        std::string* first);

/// The first transfer of `fetched` (a run of `endpoints`) as
/// fetch_all_or_reply takes it, answering the 502 itself when it did not end
/// well: the failure the fetch named, or `unable`. True with `*first` its
/// body without trailing white space.
bool first_or_reply(const FetchedAll& fetched, const std::vector<std::string>& endpoints,
                    std::string_view unable, text::Output& out, std::string* first);

/// Fetches `endpoint` as fetch_or_reply does; with `with_counters` (a call's
/// metrics=1), the /metrics of the server at `url` too, in the same run, as
/// fetch_all_or_reply does. True with `*body` the endpoint's body (trailing
/// white space cut) and `*counters` those that /metrics gave when it answered
/// 200 (none otherwise, or when not asked).
bool fetch_with_counters(const Context& ctx, const std::string& endpoint, std::string_view url,
                         bool with_counters, std::string_view unable, text::Output& out,
                         std::string* body, RequestCounters* counters);

}  // namespace slots
