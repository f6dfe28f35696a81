// The text test every llama.cpp server address passes before the program
// fetches it or takes it from the host's configuration.
#pragma once

#include <string_view>

namespace text {

/// True when `url` starts with "http://" or "https://" (case-sensitive) and
/// every byte is an ASCII letter or digit or one of ":/.-_~%?&#=+@,". Nothing
/// that could be read as quoting or expansion by any command line passes.
bool valid_server_url(std::string_view url);

}  // namespace text
