// The request of one run: what the host hands over on the command line and
// in the CGI variables, read once before anything answers it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace slots {

/// The most bytes of a parameter's decoded value a call is given; a longer
/// value reaches it cut.
inline constexpr std::size_t kParamLimit = 1023;
/// Limits of the parameters whose cut a caller can see.
inline constexpr std::size_t kUrlLimit = 511;  ///< `url`: echoed in answers and fetched
inline constexpr std::size_t kPwdLimit = 127;  ///< `pwd`: compared with the password

/// One request.
struct Request {
  /// The metadata line is asked for: the first argument is exactly "--meta",
  /// or QV_PLUGIN_META is set (whatever its value).
  bool meta = false;
  /// QUERY_STRING as the host set it, undecoded; empty when unset.
  std::string query_string;
  /// The parameters that choose the answer, decoded; empty when missing.
  std::string action;
  std::string format;
  /// The password route of the access check, cut to kPwdLimit, and whether
  /// the parameter was there at all (an empty value counts).
  std::string pwd;
  bool has_pwd = false;
  /// The credentials a request may carry in its headers; none when the host
  /// set no such variable.
  std::optional<std::string> x_bot_password;  ///< HTTP_X_BOT_PASSWORD
  std::optional<std::string> authorization;   ///< HTTP_AUTHORIZATION
  std::optional<std::string> referer;         ///< HTTP_REFERER

  /// The query's parameter `name`: its first occurrence, decoded, cut to
  /// `limit` bytes (at most kParamLimit); empty when missing.
  std::string param(std::string_view name, std::size_t limit = kParamLimit) const;
  /// The `url` parameter, cut to kUrlLimit.
  std::string url() const { return param("url", kUrlLimit); }
};

/// Reads the request from the arguments and `env`.
Request read_request(int argc, const char* const* argv, const platform::Environment& env);

}  // namespace slots
