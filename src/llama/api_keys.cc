#include "llama/api_keys.h"

#include "llama/origin.h"
#include "text/ascii.h"
#include "text/named_words.h"

namespace slots {

namespace {

bool usable_key(std::string_view key) {
  return !key.empty() && key.size() <= kMaxApiKey && !text::has_control(key);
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
