#include "slots/session_slots.h"

#include <string>

#include "sessions/session_dir.h"
#include "sessions/session_listing.h"
#include "slots/slots_file.h"

namespace slots {

namespace {

constexpr std::string_view kNotFound = "404 Not Found";
constexpr std::string_view kNoSession = "session not found on this node";
constexpr std::string_view kNoSlotsFile =
    "no slots.json for this session (not using llama.cpp slots publisher)";

}  // namespace

void reply_session_slots(const Context& ctx, std::string_view id, text::Output& out) {
  const std::string session_dir = find_session(ctx.config.places, id);
  if (session_dir.empty()) {
    text::reply_json_err(out, kNotFound, kNoSession);
    return;
  }
  relay_slots_file(session_dir, out);
}

void relay_slots_file(const std::string& session_dir, text::Output& out) {
  std::string bytes;
  // An empty file or a single byte is no slot data.
  if (!read_slots_file(slots_json_path(session_dir), &bytes) || bytes.size() < 2) {
    text::reply_json_err(out, kNotFound, kNoSlotsFile);
    return;
  }
  // Relayed as read: not parsed, trimmed or wrapped, NUL bytes included.
  out.raw(text::kJsonHeader);
  out.raw(bytes);
  if (bytes.back() != '\n') out.raw("\n");
}

}  // namespace slots
