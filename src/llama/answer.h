// What every call about one llama.cpp server shares: the texts of its
// failures, the reading of a fetch that answers its own failures, a /slots
// answer's rule, and the start and end of a successful answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "llama/counters.h"
#include "text/json_writer.h"
#include "text/output.h"

namespace slots {

/// The status of every answer about a server that failed.
inline constexpr std::string_view kBadGateway = "502 Bad Gateway";

/// "unable to fetch PATH from llama.cpp server": no answer came from the
/// server's PATH ("/props", "/slots", ...), or one of one byte or less.
std::string unable_to_fetch(std::string_view path);

/// "unexpected non-JSON response from PATH": what PATH answered is not what
/// the call reads.
std::string not_json(std::string_view path);

/// Answers the 502 Bad Gateway with `message` about `endpoint`.
void reply_bad_gateway(text::Output& out, std::string_view message, std::string_view endpoint);

/// True when `fetched` (of a server's `path`) is an answer of more than one
/// byte, the least there is to classify. Otherwise false with `*error` why:
/// "failed to invoke curl" when the client could not be started, the text
/// the fetch named (too large, no temporary folder, ...), or
/// unable_to_fetch(path).
bool answer_or_error(const Fetched& fetched, std::string_view path, std::string* error);

/// answer_or_error, answering the 502 with the error about `endpoint` when
/// false.
bool answer_or_reply(const Fetched& fetched, std::string_view path, std::string_view endpoint,
                     text::Output& out);

/// Fetches `endpoint` (the server's `path`) and takes it as answer_or_reply
/// does; with `with_counters` (a call's metrics=1), the /metrics of the server
/// at `url` too, in the same run. True with `*body` the endpoint's body and
/// `*counters` those that /metrics gave when it answered 200 (none otherwise,
/// or when not asked).
bool fetch_with_counters(const Context& ctx, const std::string& endpoint, std::string_view path,
                         std::string_view url, bool with_counters, text::Output& out,
                         std::string* body, RequestCounters* counters);

/// What a server's /slots answer (more than one byte) holds.
enum class SlotsAnswer {
  kArray,    ///< a whole JSON array, up to an embedded NUL byte
  kObject,   ///< an object: the server's own (an error, or what it chose to say)
  kNotJson,  ///< anything else, an array that is not whole JSON included
};

/// Reads `body` as SlotsAnswer says; for kArray, `*array` is the array. Only
/// a whole JSON array may go inside the program's own JSON, so that no server
/// text becomes a key of it.
SlotsAnswer read_slots_answer(std::string_view body, std::string_view* array);

/// Starts a successful answer about `endpoint`: the JSON header block and
/// {"ok":true,"source":"query","url":ENDPOINT,"updated_epoch":NOW (the
/// current time in seconds since 1970). The caller writes the other members
/// through `json`, then end_answer.
void begin_answer(text::Output& out, text::JsonWriter& json, const std::string& endpoint);

/// Closes the answer's object and ends its line.
void end_answer(text::Output& out, text::JsonWriter& json);

}  // namespace slots
