// JSON written through an Output with its commas placed by the writer, so
// that no answer places them by hand.
#pragma once

#include <string_view>
#include <vector>

#include "text/output.h"

namespace text {

/// Writes JSON values through an Output. Inside an object or an array, every
/// member or element after the first is preceded by a comma; nothing else is
/// added or checked (the caller opens and closes in order, and gives each
/// member a key). Strings are written as Output::json_str writes them.
class JsonWriter {
 public:
  explicit JsonWriter(Output& out) : out_(out) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  /// The member's name and its colon; its value is written next.
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  JsonWriter& boolean(bool value);
  /// format_number of a finite `value`.
  JsonWriter& number(double value);
  /// A value that is JSON text already (a number as it was read, an array
  /// relayed as a server sent it), written as it is.
  JsonWriter& literal(std::string_view json);

 private:
  // The comma before a value, unless it is the first of its container or
  // follows its key.
  void next_value();
  JsonWriter& open(std::string_view bracket);
  JsonWriter& close(std::string_view bracket);

  Output& out_;
  std::vector<bool> has_items_;  // one per container being written
  bool after_key_ = false;
};

}  // namespace text
