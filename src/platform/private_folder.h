// What a private folder does the same on every system: removing one, and
// finding the leftovers of runs killed outright. The system files make the
// folders and give the three calls below.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace platform::private_folder {

/// Empties the folder `path` and removes it. With `only_numbered`, a folder
/// holding anything but files named by numbers (what a run puts there)
/// stays as it is.
void remove(const std::string& path, bool only_numbered);

/// Removes the folders in `base` named `prefix` and `random_length` more
/// characters that are private (is_private) and untouched since before
/// PrivateFolder::kLeftoverAge, when they hold only numbered files.
void sweep(const std::string& base, std::string_view prefix, std::size_t random_length);

// Given by the system files.
bool remove_file(const std::string& path);
bool remove_dir(const std::string& path);
/// True when `path` is a folder (not a link to one) made the way a private
/// folder is, modified before `before`.
bool is_private(const std::string& path, std::time_t before);

}  // namespace platform::private_folder
