// Reading a session's slots.json whole, up to the read limit.
#pragma once

#include <string>

#include "text/capture.h"

namespace slots {

/// Opens `path` for binary reading and reads it whole with text::read_all: a
/// file longer than text::kReadLimit yields its first kReadLimit bytes. A
/// read error ends the reading with what was read. False when the file
/// cannot be opened; `bytes` is then empty.
bool read_slots_file(const std::string& path, std::string* bytes);

}  // namespace slots
