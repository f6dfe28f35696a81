/*
 * Reads the few /props members the page watches into PropsFields and writes them back as JSON.
 * read_props walks only the top-level object and sends each first-seen name to take_bool,
 * take_number or take_string. Each keeps a value only when its JSON type matches and skips it
 * otherwise. Malformed or trailing text resets every field and fails. write_props writes only the
 * fields that were set.
 */
#include "llama/props_fields.h"

#include <cstdint>

#include "text/ascii.h"
#include "text/json_reader.h"
#include "text/number.h"

namespace slots {

namespace {

// A number literal longer than this is read past but not kept, which leaves total_slots empty.
constexpr std::size_t kMaxNumberText = 32;

// The value at the cursor into `field` when it is a boolean; skipped otherwise.
bool take_bool(text::JsonReader& json, std::optional<bool>* field) {
  if (json.next_kind() != 't' && json.next_kind() != 'f') return json.skip_value();
  bool value = false;
  if (!json.read_bool(&value)) return false;
  *field = value;
  return true;
}

bool take_string(text::JsonReader& json, std::optional<std::string>* field) {
  if (json.next_kind() != '"') return json.skip_value();
  std::string value;
  bool cut = false;
  if (!json.read_string(&value, kMaxPropsString, &cut)) return false;
  // A cut string, or one with control bytes, leaves the field unset instead of storing part of it,
  // and parsing still succeeds.
  if (!cut && !text::has_control(value)) *field = std::move(value);
  return true;
}

bool take_number(text::JsonReader& json, std::string* field) {
  if (json.next_kind() != 'n') return json.skip_value();
  std::string_view literal;
  if (!json.read_number(&literal)) return false;
  if (literal.size() <= kMaxNumberText) *field = std::string(literal);
  return true;
}

}  // namespace

std::size_t PropsFields::slot_count() const {
  std::uint64_t count = 0;
  // At most four characters, at most 9999: "2" gives 2, while "12345" gives 0 through the size
  // test alone.
  if (total_slots.size() > 4 || !text::read_unsigned(total_slots, 9999, &count)) return 0;
  return static_cast<std::size_t>(count);
}

bool read_props(std::string_view text, PropsFields* props) {
  *props = PropsFields();
  text::JsonReader json(text);
  bool ok = false;
  if (json.next_kind() != '{') {
    // A top-level value that is not an object is read past whole, so "[1,2]" succeeds with no
    // fields and writes {}.
    ok = json.skip_value();
  } else {
    // Each name is read once: a repeated member cannot replace the first.
    bool seen[6] = {};
    // first(i) is true only the first time it is called for index i, because it sets seen[i] as it
    // tests. It runs only after the name matches, so a second "total_slots" falls through to
    // skip_value.
    auto first = [&seen](int i) { return !seen[i] && (seen[i] = true); };
    ok = json.read_object([&](std::string_view name) {
      if (name == "is_sleeping" && first(0)) return take_bool(json, &props->is_sleeping);
      if (name == "total_slots" && first(1)) return take_number(json, &props->total_slots);
      if (name == "model_alias" && first(2)) return take_string(json, &props->model_alias);
      if (name == "build_info" && first(3)) return take_string(json, &props->build_info);
      if (name == "endpoint_metrics" && first(4)) {
        return take_bool(json, &props->endpoint_metrics);
      }
      if (name == "role" && first(5)) return take_string(json, &props->role);
      return json.skip_value();
    });
  }
  // Trailing text after a valid value, as in "{} x", also fails, and the fields already taken are
  // discarded.
  if (!ok || !json.at_end()) {
    *props = PropsFields();
    return false;
  }
  return true;
}

void write_props(text::JsonWriter& json, const PropsFields& props) {
  json.begin_object();
  if (props.is_sleeping) json.key("is_sleeping").boolean(*props.is_sleeping);
  if (!props.total_slots.empty()) json.key("total_slots").literal(props.total_slots);
  if (props.model_alias) json.key("model_alias").string(*props.model_alias);
  if (props.build_info) json.key("build_info").string(*props.build_info);
  if (props.endpoint_metrics) json.key("endpoint_metrics").boolean(*props.endpoint_metrics);
  if (props.role) json.key("role").string(*props.role);
  json.end_object();
}

}  // namespace slots
