#include "llama/api_keys.h"

#include "llama/origin.h"
#include "text/named_words.h"

namespace slots {

namespace {

bool usable_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxApiKey) return false;
  for (char c : key) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return false;
  }
  return true;
}

}  // namespace

std::string api_key_for(std::string_view keys, std::string_view endpoint) {
  const auto target = address_origin(endpoint);
  if (!target) return {};
  for (const text::NamedWord& word : text::named_words(keys)) {
    const std::string_view key = word.value;
    const auto origin = written_origin(word.name);
    if (!origin || !usable_key(key)) continue;
    if (*origin == *target) return std::string(key);
  }
  return {};
}

}  // namespace slots
