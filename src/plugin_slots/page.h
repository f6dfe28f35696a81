// The Slots Monitor page, built into the program from assets/page.
#pragma once

#include <array>
#include <string_view>

#include "text/output.h"

namespace slots {

/// The page's pieces in the order they are written, generated at build time
/// from the files under assets/page (cmake/embed_page.cmake).
extern const std::array<std::string_view, 10> kPagePieces;

/// Writes the page: its header lines (HTML, never cached) and the document,
/// the same bytes on every request, straight from constant text.
void write_page(text::Output& out);

}  // namespace slots
