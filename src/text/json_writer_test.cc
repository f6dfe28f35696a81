#include "text/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Commas go between the members and elements of each container, however
// deep, and never after a key or before a container's first item.
TEST(JsonWriter, PlacesTheCommas) {
  std::string sink;
  text::Output out(&sink);
  text::JsonWriter json(out);
  json.begin_object().key("ok").boolean(true).key("list").begin_array();
  json.begin_object().key("id").string("a\"b").end_object();
  json.begin_object().end_object();
  json.number(0.5).literal("[1,2]").begin_array().end_array();
  json.end_array().key("n").number(3).end_object();
  EXPECT_EQ(sink, R"({"ok":true,"list":[{"id":"a\"b"},{},0.5,[1,2],[]],"n":3})");
}

}  // namespace
