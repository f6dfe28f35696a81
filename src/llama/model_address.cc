/*
 * Builds the address of one model on a router. percent_encode turns a model id into text that can
 * sit in a query, and model_address adds "model=" with that encoded id to a URL's query, ahead of
 * any fragment.
 */
#include "llama/model_address.h"

#include "text/ascii.h"

namespace slots {

std::string percent_encode(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (text::is_unreserved(c)) {
      encoded += c;
    } else {
      encoded += '%';
      // Each escaped byte becomes its high nibble, then its low nibble, as upper-case hex: byte
      // 0xE9 gives "%E9".
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

std::string model_address(std::string_view url, std::string_view encoded) {
  const std::size_t hash = url.find('#');
  const std::string_view base = url.substr(0, hash);
  std::string address(base);
  address += base.find('?') == std::string_view::npos ? "?model=" : "&model=";
  address += encoded;
  if (hash != std::string_view::npos) address += url.substr(hash);
  return address;
}

}  // namespace slots
