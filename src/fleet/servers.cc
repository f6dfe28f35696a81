#include "fleet/servers.h"

#include "context/request.h"
#include "llama/server_url.h"
#include "text/ascii.h"
#include "text/named_words.h"

namespace slots {

namespace {

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxServerName) return false;
  for (const char c : name) {
    const bool ok = text::is_alnum(c) || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::vector<ConfiguredServer> parse_servers(std::string_view value) {
  std::vector<ConfiguredServer> servers;
  for (const text::NamedWord& word : text::named_words(value)) {
    if (servers.size() == kMaxServers) break;
    // A longer address would reach the server cut, as a typed one would.
    if (!valid_name(word.name) || word.value.size() > kUrlLimit || !valid_server_url(word.value)) {
      continue;
    }
    if (find_server(servers, word.name) != nullptr) continue;
    servers.push_back({std::string(word.name), std::string(word.value)});
  }
  return servers;
}

}  // namespace slots
