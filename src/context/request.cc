/*
 * Reads the request once from argv and the environment: the meta flag, the undecoded query, its
 * action, format and pwd, and three header variables as optional strings; param decodes any other
 * parameter when asked.
 */
#include "context/request.h"

#include <algorithm>
#include <cstring>

#include "text/query.h"

namespace slots {

std::string Request::param(std::string_view name, std::size_t limit) const {
  std::string value;
  // A larger caller limit is lowered: param("url", 4096) still keeps at most 1023 bytes.
  text::get_query_val(query_string, name, std::min(limit, kParamLimit), &value);
  return value;
}

Request read_request(int argc, const char* const* argv, const platform::Environment& env) {
  Request request;
  request.meta =
      (argc > 1 && std::strcmp(argv[1], "--meta") == 0) || env.get("QV_PLUGIN_META") != nullptr;
  if (const char* query = env.get("QUERY_STRING")) request.query_string = query;
  request.action = request.param("action");
  request.format = request.param("format");
  request.has_pwd = text::get_query_val(request.query_string, "pwd", kPwdLimit, &request.pwd);
  // An unset variable gives nullopt, so an absent header differs from one set empty.
  const auto header = [&env](const char* name) -> std::optional<std::string> {
    const char* value = env.get(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  request.x_bot_password = header("HTTP_X_BOT_PASSWORD");
  request.authorization = header("HTTP_AUTHORIZATION");
  request.referer = header("HTTP_REFERER");
  return request;
}

}  // namespace slots
