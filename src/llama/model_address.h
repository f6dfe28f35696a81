// The address of one model of a llama.cpp router.
#pragma once

#include <string>
#include <string_view>

namespace slots {

/// `id` percent-encoded: every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper
/// case hex), so that it adds nothing else to a query.
std::string percent_encode(std::string_view id);

/// `url` with "model=ENCODED" added to its query (started with "?" when the
/// part before any "#" has none, else "&"), before its fragment.
/// `encoded` must be percent-encoded already.
std::string model_address(std::string_view url, std::string_view encoded);

}  // namespace slots
