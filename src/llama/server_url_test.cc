/*
 * Checks, case by case, how slots_endpoint, props_endpoint and metrics_endpoint turn an accepted
 * address into the URL that is fetched. Trailing slashes and one "/v1" or "/slots" are handled on
 * the path alone, the query and fragment follow it unchanged, and autoload=false is added when the
 * query names a model and sets no autoload.
 */
#include "llama/server_url.h"

#include <gtest/gtest.h>

namespace {

TEST(SlotsEndpoint, NormalisesTheAddress) {
  const std::string b = "http://srv:80";
  const struct {
    std::string url;
    std::string normalised;
  } cases[] = {
      {b, b + "/slots"},
      {b + "/", b + "/slots"},
      {b + "///", b + "/slots"},
      {b + "/v1", b + "/slots"},
      {b + "/v1/", b + "/slots"},
      {b + "/slots", b + "/slots"},
      {b + "/slots/", b + "/slots"},
      {b + "/v1/slots", b + "/v1/slots"},
      {b + "/api/v1", b + "/api/slots"},
      {b + "//v1", b + "//slots"},
      {b + "/V1", b + "/V1/slots"},
      {b + "/Slots", b + "/Slots/slots"},
      {"http://", "http:/slots"},
      {"https://h/v1/v1", "https://h/v1/slots"},
      // A query or fragment stays after the completed path.
      {b + "/slots?x=1", b + "/slots?x=1"},
      {b + "?x=1", b + "/slots?x=1"},
      {b + "/v1/?x=1", b + "/slots?x=1"},
      {b + "#f", b + "/slots#f"},
      {b + "/?#", b + "/slots?#"},
      {b + "?x=/slots", b + "/slots?x=/slots"},
      // A router's model is asked for without loading it, unless the
      // address says otherwise.
      {b + "?model=a", b + "/slots?model=a&autoload=false"},
      {b + "/slots?model=a/b#f", b + "/slots?model=a/b&autoload=false#f"},
      {b + "?x=1&model=", b + "/slots?x=1&model=&autoload=false"},
      {b + "?model=a&autoload=true", b + "/slots?model=a&autoload=true"},
      {b + "?autoload&model=a", b + "/slots?autoload&model=a"},
      {b + "?models=a&xmodel=b", b + "/slots?models=a&xmodel=b"},
      {b + "#?model=a", b + "/slots#?model=a"},
  };
  // Each failure names the address that produced it.
  for (const auto& c : cases) EXPECT_EQ(slots::slots_endpoint(c.url), c.normalised) << c.url;
}

TEST(PropsEndpoint, ReplacesTheLastPathPieceAndNeverLoadsAModel) {
  const std::string b = "http://srv:80";
  // The path loses its trailing slashes, then "/slots", then "/v1", in that order: "/v1/slots"
  // ends at the root, while "/slots/v1" keeps its "/slots".
  const struct {
    std::string url;
    std::string props;
  } cases[] = {
      {b, b + "/props"},
      {b + "//", b + "/props"},
      {b + "/v1/", b + "/props"},
      {b + "/slots/", b + "/props"},
      {b + "/v1/slots", b + "/props"},
      {b + "/slots/v1", b + "/slots/props"},
      {b + "/api/v1?x=1#f", b + "/api/props?x=1#f"},
      {b + "?model=a", b + "/props?model=a&autoload=false"},
      {b + "/slots?model=a#f", b + "/props?model=a&autoload=false#f"},
      {b + "?model=a&autoload=true", b + "/props?model=a&autoload=true"},
      {b + "#?model=a", b + "/props#?model=a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slots::props_endpoint(c.url), c.props) << c.url;
    // /metrics sits beside /props, under the same rule.
    std::string metrics = c.props;
    // The first "/props" is the appended path piece, since the base holds none, and six is its
    // length.
    metrics.replace(metrics.find("/props"), 6, "/metrics");
    EXPECT_EQ(slots::metrics_endpoint(c.url), metrics) << c.url;
  }
}

}  // namespace
