#include "llama/address.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_fetcher.h"
#include "harness.h"

namespace {

using slots::Needs;
using testing_support::error_response;

// The server the last call was run with; "none" when no call ran.
std::string g_called_with;

void record_call(const slots::Context& ctx, text::Output& out) {
  g_called_with = ctx.server;
  out.raw("called");
}

// What each need checks before the call: the call runs only once the check
// passed, with the address it accepted, and a failure is answered in its
// place.
TEST(RunCall, ChecksWhatTheCallNeedsOnce) {
  const std::string kNotAllowed =
      error_response("403 Forbidden", "address not allowed", "http://b");
  const std::string kNoServer = error_response("400 Bad Request", "enter a llama.cpp URL");
  const struct {
    Needs needs;
    std::string query;
    std::string answer;
    std::string server;
  } cases[] = {
      {Needs::kServer, "url=http://a:1/v1", "called", "http://a:1/v1"},
      {Needs::kServer, "server=gpu", "called", "http://a:1"},
      {Needs::kServer, "url=http://a:1&server=cpu", "called", "http://a:1"},
      {Needs::kServer, "url=http://b", kNotAllowed, "none"},
      {Needs::kServer, "url=ftp://a",
       error_response("400 Bad Request", "invalid url (must be http:// or https://)", "ftp://a"),
       "none"},
      {Needs::kServer, "server=cpu", error_response("404 Not Found", "unknown server"), "none"},
      {Needs::kServer, "id=s", kNoServer, "none"},
      {Needs::kServerOrSession, "url=http://a:1", "called", "http://a:1"},
      {Needs::kServerOrSession, "url=http://b", kNotAllowed, "none"},
      {Needs::kServerOrSession, "id=s", "called", ""},
      {Needs::kHost, "url=ftp://a", "called", ""},
  };
  slots::Config config;
  config.servers = slots::parse_servers("gpu=http://a:1");
  config.only_configured_addresses = true;
  for (const auto& c : cases) {
    g_called_with = "none";
    testing_support::FakeFetcher fetcher;
    slots::Request request;
    request.query_string = c.query;
    std::string written;
    text::Output out(&written);
    slots::run_call(c.needs, record_call, {request, config, fetcher}, out);
    EXPECT_EQ(written, c.answer) << c.query;
    EXPECT_EQ(g_called_with, c.server) << c.query;
  }
}

// The allow-list compares origins as the API keys do: scheme and host in any
// case, the default port written or not, the path and query left aside, and
// the host being the one curl connects to (after any user information).
TEST(ConfiguredOrigin, ComparesWhatCurlConnectsTo) {
  const auto servers = slots::parse_servers(
      "a=http://Allowed:8080/v1 s=https://secure.example/x?model=m u=http://me:pw@plain/");
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://allowed:8080/slots", true},
      {"http://ALLOWED:8080/other/path?model=b#f", true},
      {"HTTP://allowed:08080", true},
      {"http://someone@allowed:8080/", true},
      {"https://secure.example:443/slots", true},
      {"https://SECURE.example", true},
      {"http://plain:80/slots", true},
      // Another port, scheme or host.
      {"http://allowed/slots", false},
      {"http://allowed:80", false},
      {"https://allowed:8080", false},
      {"http://secure.example", false},
      {"http://allowed.evil:8080", false},
      {"http://evil.allowed:8080", false},
      {"http://allowed:8080.evil", false},
      // Whatever stands before "@" is not the host; after "/", "?" or "#"
      // it is not the authority.
      {"http://allowed:8080@evil", false},
      {"http://allowed:8080@evil:8080", false},
      {"http://me:pw@evil/", false},
      {"http://evil:8080/@allowed:8080", false},
      {"http://evil:8080?@allowed:8080", false},
      {"http://evil:8080#@allowed:8080", false},
      {"http://", false},
      {"ftp://allowed:8080", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slots::has_configured_origin(servers, c.url), c.allowed) << c.url;
  }
  EXPECT_FALSE(slots::has_configured_origin({}, "http://allowed:8080"));
  // A configured address whose origin does not parse allows nothing.
  EXPECT_FALSE(slots::has_configured_origin(slots::parse_servers("e=http://"), "http://"));
}

}  // namespace
