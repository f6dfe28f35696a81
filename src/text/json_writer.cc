/*
 * Writes JSON through an Output, keeping one flag per open container to say whether it holds an
 * item yet. Each item first calls next_value, which puts a comma before every item but the first;
 * after_key_ lets the value that follows a key skip that comma.
 */
#include "text/json_writer.h"

#include "text/number.h"

namespace text {

void JsonWriter::next_value() {
  // The key's own call to next_value has already placed any comma this member needs.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_.raw(",");
  has_items_.back() = true;
}

JsonWriter& JsonWriter::open(std::string_view bracket) {
  next_value();
  out_.raw(bracket);
  has_items_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::close(std::string_view bracket) {
  if (!has_items_.empty()) has_items_.pop_back();
  out_.raw(bracket);
  return *this;
}

JsonWriter& JsonWriter::begin_object() {
  return open("{");
}

JsonWriter& JsonWriter::end_object() {
  return close("}");
}

JsonWriter& JsonWriter::begin_array() {
  return open("[");
}

JsonWriter& JsonWriter::end_array() {
  return close("]");
}

JsonWriter& JsonWriter::key(std::string_view name) {
  next_value();
  out_.json_str(name);
  out_.raw(":");
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  next_value();
  out_.json_str(text);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  return literal(value ? "true" : "false");
}

JsonWriter& JsonWriter::number(double value) {
  return literal(format_number(value));
}

JsonWriter& JsonWriter::literal(std::string_view json) {
  next_value();
  out_.raw(json);
  return *this;
}

}  // namespace text
