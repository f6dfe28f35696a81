/*
 * Implements a strict JSON cursor: next_kind peeks at the next value, and the read and skip
 * methods consume it and advance pos_. Any error goes through fail(), which sets failed_ so that
 * next_kind and at_end report nothing afterwards. Objects and arrays share read_items, which
 * counts depth_ and calls a callback that must consume each value, or skips each value when no
 * callback is given. read_string decodes strings into UTF-8 while skip_string only validates them,
 * and is_json_array uses the skipping path to check a whole text.
 */
#include "text/json_reader.h"

#include "text/ascii.h"

namespace text {

namespace {

// Encodes a code point of at most 0x10FFFF into 1 to 4 bytes; for example, 0xE9 gives C3 A9
// (0xC0|3, then 0x80|0x29).
void append_utf8(std::string* out, unsigned code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

constexpr std::size_t kNameLimit = 256;

}  // namespace

// Returns false so that callers can write return fail(); failed_ is never cleared, so the reader
// stays failed.
bool JsonReader::fail() {
  failed_ = true;
  return false;
}

void JsonReader::skip_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

char JsonReader::next_kind() {
  if (failed_) return 0;
  skip_space();
  if (pos_ >= text_.size()) return 0;
  const char c = text_[pos_];
  switch (c) {
    case '{':
    case '[':
    case '"':
    case 't':
    case 'f':
      return c;
    case 'n':
      // 'n' already means number, so null is reported as 'u'; a leading 'n' is only a guess that
      // literal("null") then confirms.
      return 'u';
    default:
      return (c == '-' || (c >= '0' && c <= '9')) ? 'n' : 0;
  }
}

bool JsonReader::literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) return fail();
  pos_ += word.size();
  return true;
}

bool JsonReader::number() {
  const std::size_t start = pos_;
  auto digits = [this]() {
    const std::size_t from = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ - from;
  };
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  // A leading zero takes no more digits, so in 012 only the 0 is read and the 1 is left for the
  // caller, whose next check then fails.
  if (pos_ < text_.size() && text_[pos_] == '0') {
    ++pos_;
  } else if (digits() == 0) {
    return fail();
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (digits() == 0) return fail();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (digits() == 0) return fail();
  }
  return pos_ > start;
}

bool JsonReader::hex4(unsigned* value) {
  if (pos_ + 4 > text_.size()) return fail();
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = text_[pos_++];
    const int digit = hex_value(c);
    if (digit < 0) return fail();
    v = (v << 4) | static_cast<unsigned>(digit);
  }
  *value = v;
  return true;
}

bool JsonReader::read_string(std::string* out, std::size_t limit, bool* cut) {
  if (out == nullptr) return skip_string();
  std::string* into = out;
  into->clear();
  if (cut != nullptr) *cut = false;
  if (next_kind() != '"') return fail();
  ++pos_;
  while (true) {
    if (pos_ >= text_.size()) return fail();
    const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '"') break;
    if (c < 0x20) return fail();
    if (c != '\\') {
      into->push_back(static_cast<char>(c));
      continue;
    }
    if (pos_ >= text_.size()) return fail();
    const char e = text_[pos_++];
    switch (e) {
      case '"':
      case '\\':
      case '/':
        into->push_back(e);
        break;
      case 'b':
        into->push_back('\b');
        break;
      case 'f':
        into->push_back('\f');
        break;
      case 'n':
        into->push_back('\n');
        break;
      case 'r':
        into->push_back('\r');
        break;
      case 't':
        into->push_back('\t');
        break;
      case 'u': {
        unsigned code = 0;
        if (!hex4(&code)) return false;
        if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
          const std::size_t mark = pos_;
          pos_ += 2;
          unsigned low = 0;
          if (!hex4(&low)) return false;
          if (low >= 0xDC00 && low < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else {
            pos_ = mark;  // not a pair: the second escape is read on its own
          }
        }
        // Any surrogate still standing alone here, high or low, becomes U+FFFD, so append_utf8
        // never writes a surrogate.
        if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
        append_utf8(into, code);
        break;
      }
      default:
        return fail();
    }
  }
  // The limit is applied only after the whole string has been read, so the cursor still ends past
  // the closing quote.
  if (into->size() > limit) {
    // Cut before a character that does not fit whole.
    std::size_t keep = limit;
    while (keep > 0 && (static_cast<unsigned char>((*into)[keep]) & 0xC0) == 0x80) --keep;
    into->resize(keep);
    if (cut != nullptr) *cut = true;
  }
  return true;
}

bool JsonReader::read_items(char open, const std::function<bool(std::string_view)>* item) {
  // Depth is checked before entering, so a container nested more than kMaxDepth levels fails with
  // depth_ unchanged.
  if (next_kind() != open || depth_ > kMaxDepth) return fail();
  const char close = open == '{' ? '}' : ']';
  ++pos_;
  ++depth_;
  bool ok = true;
  skip_space();
  if (pos_ < text_.size() && text_[pos_] == close) {
    ++pos_;
  } else {
    std::string name;
    for (;;) {
      // Without `item` the value is skipped, and so is its name, unkept.
      if (open == '{') {
        // Without a callback the name is only validated; with one, names longer than kNameLimit
        // come cut.
        if (!(item != nullptr ? read_string(&name, kNameLimit) : skip_string())) {
          ok = false;
          break;
        }
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] != ':') {
          ok = fail();
          break;
        }
        ++pos_;
      }
      // failed_ is checked too, because a callback may return true after a read inside it has
      // failed.
      if (!(item != nullptr ? (*item)(name) : skip_value()) || failed_) {
        ok = fail();
        break;
      }
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == close) {
        ++pos_;
        break;
      }
      if (pos_ >= text_.size() || text_[pos_] != ',') {
        ok = fail();
        break;
      }
      ++pos_;
    }
  }
  // Restored on every path, failure included.
  --depth_;
  return ok;
}

bool JsonReader::read_bool(bool* out) {
  const char kind = next_kind();
  if (kind != 't' && kind != 'f') return fail();
  *out = kind == 't';
  return literal(*out ? "true" : "false");
}

bool JsonReader::read_number(std::string_view* literal) {
  if (next_kind() != 'n') return fail();
  const std::size_t start = pos_;
  if (!number()) return false;
  *literal = text_.substr(start, pos_ - start);
  return true;
}

bool JsonReader::skip_string() {
  // What read_string accepts, checked without keeping anything: skipping is
  // most of what the calls do with an answer they pass on.
  if (next_kind() != '"') return fail();
  ++pos_;
  while (true) {
    if (pos_ >= text_.size()) return fail();
    const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '"') return true;
    if (c < 0x20) return fail();
    if (c != '\\') continue;
    if (pos_ >= text_.size()) return fail();
    const char e = text_[pos_++];
    // The four hex digits are checked but surrogates are not paired, which matches what
    // read_string accepts.
    if (e == 'u') {
      unsigned code = 0;
      if (!hex4(&code)) return false;
    } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
      return fail();
    }
  }
}

bool JsonReader::skip_value() {
  // Every value counts its enclosing containers, as the depth limit does.
  if (depth_ > kMaxDepth) return fail();
  const char kind = next_kind();
  switch (kind) {
    case '"':
      return read_string(nullptr);
    case 'n':
      return number();
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'u':
      return literal("null");
    case '{':
    case '[':
      return read_items(kind, nullptr);
    default:
      return fail();
  }
}

bool JsonReader::read_object(const std::function<bool(std::string_view name)>& member) {
  return read_items('{', &member);
}

bool JsonReader::read_array(const std::function<bool()>& element) {
  // Adapts the element callback to the named form that read_items takes; the name passed for array
  // items is always empty.
  const std::function<bool(std::string_view)> item = [&element](std::string_view) {
    return element();
  };
  return read_items('[', &item);
}

bool JsonReader::at_end() {
  if (failed_) return false;
  skip_space();
  return pos_ == text_.size();
}

bool is_json_array(std::string_view text) {
  JsonReader reader(text);
  // The first check accepts only an array, skip_value validates all of it, and at_end rejects
  // anything after it.
  return reader.next_kind() == '[' && reader.skip_value() && reader.at_end();
}

}  // namespace text
