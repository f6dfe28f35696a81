/*
 * Tests read_slot_numbers in two ways. One test copies each case's slot from a shared table into a
 * one-element array, parses it, and compares every figure, spelled as text, with the table's. The
 * other checks both accepted input shapes, the defaults for ids, and failure on a wrong shape or
 * on trailing text.
 */
#include "slots/slot_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "text/json_reader.h"
#include "text/json_writer.h"
#include "text/number.h"

namespace {

using slots::SlotNumbers;

// A figure as the case table writes it.
std::string figure(double v) {
  // NaN and the infinities have no JSON form, so they get the spellings the table uses; for
  // example, 0/0 gives "NaN".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return text::format_number(v);
}

// The value at the cursor written again as JSON of the same meaning.
bool copy_value(text::JsonReader& json, text::JsonWriter& out) {
  // Recurses through objects and arrays; a number's literal is copied as written, so 1e3 stays 1e3
  // rather than becoming 1000.
  switch (json.next_kind()) {
    case '{':
      out.begin_object();
      if (!json.read_object([&](std::string_view name) {
            out.key(name);
            return copy_value(json, out);
          })) {
        return false;
      }
      out.end_object();
      return true;
    case '[':
      out.begin_array();
      if (!json.read_array([&] { return copy_value(json, out); })) return false;
      out.end_array();
      return true;
    case '"': {
      std::string value;
      if (!json.read_string(&value)) return false;
      out.string(value);
      return true;
    }
    case 't':
    case 'f': {
      bool value = false;
      if (!json.read_bool(&value)) return false;
      out.boolean(value);
      return true;
    }
    case 'u':
      out.literal("null");
      return json.skip_value();
    default: {
      std::string_view literal;
      if (!json.read_number(&literal)) return false;
      out.literal(literal);
      return true;
    }
  }
}

// The case table that the page's own test reads too (tests/cases): the
// figures of each slot must be the page's.
TEST(SlotNumbers, TheFiguresOfThePage) {
  const std::string table =
      testing_support::read_file(std::string(SLOTS_CASES_DIR) + "/slot_figures.json");
  ASSERT_FALSE(table.empty());
  // A figure as the table writes it: a number, "NaN", "Infinity", null (a
  // speed not sent) or a boolean.
  const auto read_figure = [](text::JsonReader& json, std::string* shown) {
    std::string raw;
    text::Output out(&raw);
    text::JsonWriter writer(out);
    if (!copy_value(json, writer)) return false;
    *shown = raw == "null" ? "none" : raw.front() == '"' ? raw.substr(1, raw.size() - 2) : raw;
    return true;
  };
  text::JsonReader json(table);
  std::size_t count = 0;
  const bool ok = json.read_object([&](std::string_view name) {
    if (name != "cases") return json.skip_value();
    return json.read_array([&] {
      std::string what;
      // The slot object is written inside an opening bracket that is closed below, so
      // read_slot_numbers sees the bare-array shape with one element.
      std::string array = "[";
      text::Output array_out(&array);
      text::JsonWriter slot(array_out);
      std::map<std::string, std::string> expected;
      const bool read = json.read_object([&](std::string_view member) {
        if (member == "what") return json.read_string(&what);
        if (member == "slot") return copy_value(json, slot);
        // Any other member is taken to be the object of expected figures, keyed by figure name.
        return json.read_object([&](std::string_view figure) {
          return read_figure(json, &expected[std::string(figure)]);
        });
      });
      std::vector<SlotNumbers> slots;
      array.push_back(']');
      EXPECT_TRUE(slots::read_slot_numbers(array, &slots)) << what;
      // Without exactly one slot there is nothing to compare, so this case gives false to the
      // table reading.
      if (slots.size() != 1) return false;
      const SlotNumbers& s = slots[0];
      // tg and pp are optional; when absent they show as "none", the same word read_figure gives
      // for null.
      const std::map<std::string, std::string> got = {{"busy", s.processing ? "true" : "false"},
                                                      {"n_ctx", figure(s.n_ctx)},
                                                      {"used", figure(s.used)},
                                                      {"prompt", figure(s.prompt)},
                                                      {"cached", figure(s.cached)},
                                                      {"decoded", figure(s.decoded)},
                                                      {"tg", s.tg ? figure(*s.tg) : "none"},
                                                      {"pp", s.pp ? figure(*s.pp) : "none"}};
      EXPECT_EQ(got, expected) << what;
      ++count;
      return read;
    });
  });
  EXPECT_TRUE(ok && json.at_end());
  // Requiring at least 10 cases catches a table that parses but holds almost nothing.
  EXPECT_GE(count, 10u);
}

TEST(SlotNumbers, TheSlotsArrayOfEitherSchema) {
  const struct {
    std::string json;
    bool ok;
    std::string ids;  // the slots' ids, joined by ','
  } cases[] = {
      {R"([{"id":0},7,"x",null,{"id":1}])", true, "0,1"},
      {R"({"updated_epoch":1,"slots":[{"id":4},{"n_ctx":1}],"x":{"slots":5}})", true, "4,1"},
      {R"({"slots":{"id":0}})", false, ""},
      {R"({"error":{"code":501,"message":"no slots"}})", false, ""},
      {R"([{"id":0}] trailing)", false, ""},
  };
  for (const auto& c : cases) {
    // The output starts with one stale slot, so every case also checks that it is cleared; failing
    // cases expect no ids.
    std::vector<SlotNumbers> slots = {SlotNumbers{}};
    EXPECT_EQ(slots::read_slot_numbers(c.json, &slots), c.ok) << c.json;
    std::string ids;
    // In the first case the skipped 7, "x" and null leave "0,1"; in the object case the second
    // slot has no id and takes its index, 1, giving "4,1".
    for (const SlotNumbers& s : slots) ids += (ids.empty() ? "" : ",") + s.id;
    EXPECT_EQ(ids, c.ids) << c.json;
  }
}

}  // namespace
