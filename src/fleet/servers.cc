#include "fleet/servers.h"

#include "context/request.h"
#include "llama/server_url.h"

namespace slots {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxServerName) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::vector<ConfiguredServer> parse_servers(std::string_view value) {
  std::vector<ConfiguredServer> servers;
  std::size_t pos = 0;
  while (pos < value.size() && servers.size() < kMaxServers) {
    while (pos < value.size() && is_space(value[pos])) ++pos;
    std::size_t end = pos;
    while (end < value.size() && !is_space(value[end])) ++end;
    const std::string_view entry = value.substr(pos, end - pos);
    pos = end;
    // The name ends at the first "=": a URL may hold "=" in its query.
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = entry.substr(0, eq);
    const std::string_view url = entry.substr(eq + 1);
    // A longer address would reach the server cut, as a typed one would.
    if (!valid_name(name) || url.size() > kUrlLimit || !valid_server_url(url)) continue;
    if (find_server(servers, name) != nullptr) continue;
    servers.push_back({std::string(name), std::string(url)});
  }
  return servers;
}

}  // namespace slots
