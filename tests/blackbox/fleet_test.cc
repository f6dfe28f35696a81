// The servers the host configures (QV_LLAMA_SERVERS): the servers call,
// server=NAME in the calls that fetch from a server, and the allow-list of
// QV_LLAMA_ADDRESSES=configured, with a stand-in curl that records each run.
#include <gtest/gtest.h>

#include "harness.h"
#include "stand_in_curl.h"

namespace {

using namespace testing_support;

constexpr std::string_view kNotAllowed = "address not allowed";

std::string servers_answer(const std::string& members) {
  return std::string(kJsonHeader) + "{\"ok\":true,\"servers\":" + members + "}\n";
}

TEST_F(StandInCurl, ServersCallListsTheConfiguredServers) {
  // 70 entries, of which the first 64 are listed.
  std::string many;
  std::string first64 = "[";
  for (int i = 0; i < 70; ++i) {
    const std::string n = std::to_string(i);
    many.append("s").append(n).append("=http://h:").append(n).append(" ");
    if (i >= 64) continue;
    first64.append(i == 0 ? "" : ",").append("{\"name\":\"s").append(n);
    first64.append("\",\"url\":\"http://h:").append(n).append("/slots\"}");
  }
  first64 += "]";
  const struct {
    const char* what;
    Env env;
    std::string expected;
  } cases[] = {
      {"unset", {}, servers_answer("[]")},
      {"empty", {{"QV_LLAMA_SERVERS", ""}}, servers_answer("[]")},
      {"in order, normalised; malformed entries and a repeated name skipped",
       {{"QV_LLAMA_SERVERS",
         "\tz=http://Z:1/v1/\r\nbad a=ftp://x =http://h b/c=http://h z=http://again "
         "r.1_-x=https://R/?model=m#f"}},
       servers_answer(R"([{"name":"z","url":"http://Z:1/slots"},)"
                      R"({"name":"r.1_-x","url":"https://R/slots?model=m#f"}])")},
      {"at most 64", {{"QV_LLAMA_SERVERS", many}}, servers_answer(first64)},
      {"only configured addresses",
       {{"QV_LLAMA_SERVERS", "a=http://a"}, {"QV_LLAMA_ADDRESSES", "configured"}},
       std::string(kJsonHeader) +
           R"({"ok":true,"servers":[{"name":"a","url":"http://a/slots"}],"addresses":"configured"})"
           "\n"},
      {"any other value of QV_LLAMA_ADDRESSES",
       {{"QV_LLAMA_SERVERS", "a=http://a"}, {"QV_LLAMA_ADDRESSES", "Configured"}},
       servers_answer(R"([{"name":"a","url":"http://a/slots"}])")},
  };
  for (const auto& c : cases) {
    const RunResult result = call("action=servers", "", 0, c.env);
    EXPECT_EQ(result.out, c.expected) << c.what;
    EXPECT_EQ(argv(), "") << c.what;
  }
  // The access check holds for it as for every call.
  EXPECT_EQ(call("action=servers", "", 0, {{"BOT_PASSWORD", "pw"}}).out,
            error_response("401 Unauthorized", "unauthorized"));
}

// server=NAME is the configured address given as url=: the same curl command
// line, the same key on its standard input, the same answer.
TEST_F(StandInCurl, ServerNameFetchesWhatItsAddressWould) {
  const std::string address = "http://Router:8080/v1?model=a";
  const Env env = {{"QV_LLAMA_SERVERS", "other=http://o:1 r=" + address},
                   {"QV_LLAMA_API_KEYS", "http://router:8080=k-1"}};
  const struct {
    const char* call;
    std::string body;
  } cases[] = {
      {"action=slots", fixture("slots-busy.json")},
      {"format=json", "{\"error\":{\"code\":400,\"message\":\"model is not loaded\"}}"},
      {"action=models", fixture("models-router.json")},
      {"action=props", fixture("props.json")},
  };
  for (const auto& c : cases) {
    const std::string by_url = mask_epoch(
        call(std::string(c.call) + "&url=" + percent_encode(address), c.body, 0, env).out);
    const std::string url_argv = argv();
    const std::string url_input = input();
    const std::string by_name =
        mask_epoch(call(std::string(c.call) + "&server=r", c.body, 0, env).out);
    EXPECT_EQ(by_name, by_url) << c.call;
    EXPECT_EQ(argv(), url_argv) << c.call;
    EXPECT_EQ(input(), url_input) << c.call;
    EXPECT_EQ(input(), "Authorization: Bearer k-1\n") << c.call;
    EXPECT_EQ(by_name.rfind(kJsonHeader, 0), 0u) << by_name;
  }
}

TEST_F(StandInCurl, UrlWinsOverServerAndServerOverId) {
  const Env env = {{"QV_LLAMA_SERVERS", "a=http://a:1 b=http://b:2/v1 bad=ftp://x"}};
  const std::string unknown = error_response("404 Not Found", "unknown server");
  const struct {
    std::string query;
    std::string fetched;   // the endpoint curl is given, or empty
    std::string expected;  // the answer when curl is not run
  } cases[] = {
      {"action=slots&server=a&url=http://x:3", "http://x:3/slots", ""},
      {"action=slots&url=http://x:3&server=nope", "http://x:3/slots", ""},
      {"action=slots&server=a&url=ftp://x", "",
       error_response("400 Bad Request", "invalid url (must be http:// or https://)", "ftp://x")},
      {"action=slots&id=web&server=b", "http://b:2/slots", ""},
      {"format=json&server=a&id=web", "http://a:1/slots", ""},
      {"action=models&server=b", "http://b:2/models", ""},
      {"action=props&server=b&metrics=0", "http://b:2/props", ""},
      {"action=slots&server=nope&id=web", "", unknown},
      {"action=slots&server=A", "", unknown},
      {"action=models&server=nope", "", unknown},
      {"action=props&server=nope", "", unknown},
      {"action=models&server=", "", error_response("400 Bad Request", "enter a llama.cpp URL")},
  };
  for (const auto& c : cases) {
    const RunResult result = call(c.query, "", 7, env);
    if (c.fetched.empty()) {
      EXPECT_EQ(result.out, c.expected) << c.query;
      EXPECT_EQ(argv(), "") << c.query;
    } else {
      EXPECT_EQ(argv(), "-sk\n--max-time\n4\n" + c.fetched + "\n") << c.query;
    }
  }
  // Without QV_LLAMA_SERVERS no name is known.
  EXPECT_EQ(call("action=slots&server=a").out, unknown);
}

// With QV_LLAMA_ADDRESSES=configured a typed address is fetched only for the
// origin of a configured server; any other starts no curl at all. (The
// comparison's cases are a unit table beside has_configured_origin.)
TEST_F(StandInCurl, OnlyConfiguredOriginsAreFetched) {
  const Env env = {{"QV_LLAMA_SERVERS", "a=http://Allowed:8080/v1 s=https://secure.example"},
                   {"QV_LLAMA_ADDRESSES", "configured"}};
  const struct {
    std::string url;
    std::string base;  // what the endpoint starts with when fetched; empty: refused
  } cases[] = {
      {"http://ALLOWED:8080/other", "http://ALLOWED:8080/other"},
      {"https://secure.example:443/v1", "https://secure.example:443"},
      {"http://evil:8080", ""},
      {"http://allowed:8080@evil", ""},
      {"http://169.254.169.254/latest", ""},
  };
  for (const char* call_name : {"slots", "models", "props"}) {
    for (const auto& c : cases) {
      const std::string query =
          std::string("action=") + call_name + "&url=" + percent_encode(c.url);
      const RunResult result = call(query, "", 7, env);
      if (c.base.empty()) {
        EXPECT_EQ(result.out, error_response("403 Forbidden", kNotAllowed, c.url)) << query;
        EXPECT_EQ(argv(), "") << "curl must not run for " << query;
      } else {
        EXPECT_EQ(argv(), "-sk\n--max-time\n4\n" + c.base + "/" + call_name + "\n") << query;
      }
    }
  }
  // The router call too: a refused address starts nothing.
  for (const auto& c : cases) {
    if (!c.base.empty()) continue;
    const std::string query = "action=router&models=m%2C&url=" + percent_encode(c.url);
    EXPECT_EQ(call(query, "", 7, env).out, error_response("403 Forbidden", kNotAllowed, c.url))
        << query;
    EXPECT_EQ(argv(), "") << "curl must not run for " << query;
  }
  // An address that is no address is still the 400; a name is not checked.
  EXPECT_EQ(call("action=slots&url=http://evil/%27", "", 0, env).out,
            error_response("400 Bad Request", "invalid url (must be http:// or https://)",
                           "http://evil/'"));
  call("action=props&server=s", "", 7, env);
  EXPECT_EQ(argv(), "-sk\n--max-time\n4\nhttps://secure.example/props\n");
  // No configured server: no typed address passes.
  EXPECT_EQ(call("action=slots&url=http://a:1", "", 7, {{"QV_LLAMA_ADDRESSES", "configured"}}).out,
            error_response("403 Forbidden", kNotAllowed, "http://a:1"));
  EXPECT_EQ(argv(), "");
  // Any other value, or none: every address as before.
  for (const char* value : {"any", "Configured", ""}) {
    call("action=slots&url=http://evil:8080", "", 7,
         {{"QV_LLAMA_SERVERS", "a=http://allowed:8080"}, {"QV_LLAMA_ADDRESSES", value}});
    EXPECT_EQ(argv(), "-sk\n--max-time\n4\nhttp://evil:8080/slots\n") << value;
  }
}

}  // namespace

namespace {

// The sessions answer carries the servers (and the allow-list's mode), so the
// page learns of them without a call of its own; with neither variable it is
// the plain list.
TEST(FleetInSessions, SessionsAnswerCarriesTheServers) {
  const Env no_tool = {{"QUERY_STRING", "action=sessions"}, {"VELUNORA_TMUX_BIN", "/absent"}};
  const auto with = [&](Env extra) {
    Env env = no_tool;
    for (const auto& [name, value] : extra) env[name] = value;
    return run_slots(env).out;
  };
  const std::string head = std::string(kJsonHeader) + "{\"ok\":true,\"sessions\":[]";
  EXPECT_EQ(with({}), head + "}\n");
  EXPECT_EQ(with({{"QV_LLAMA_SERVERS", "bad"}}), head + "}\n");
  EXPECT_EQ(with({{"QV_LLAMA_SERVERS", "a=http://h:1/v1"}}),
            head + ",\"servers\":[{\"name\":\"a\",\"url\":\"http://h:1/slots\"}]}\n");
  EXPECT_EQ(with({{"QV_LLAMA_SERVERS", "a=http://h:1"}, {"QV_LLAMA_ADDRESSES", "configured"}}),
            head +
                ",\"servers\":[{\"name\":\"a\",\"url\":\"http://h:1/slots\"}],"
                "\"addresses\":\"configured\"}\n");
}

}  // namespace
