// The private folder's removal and the sweep of leftovers, in terms of the
// system files' calls.
#include "platform/private_folder.h"

#include <vector>

#include "platform/platform.h"

namespace platform::private_folder {

void remove(const std::string& path, bool only_numbered) {
  std::vector<DirEntry> entries;
  if (!list_dir(path, &entries)) return;
  const auto is_entry = [](const DirEntry& entry) {
    return entry.name != "." && entry.name != "..";
  };
  for (const DirEntry& entry : entries) {
    if (!only_numbered || !is_entry(entry)) continue;
    if (entry.is_dir || entry.name.find_first_not_of("0123456789") != std::string::npos) return;
  }
  for (const DirEntry& entry : entries) {
    if (is_entry(entry) && !entry.is_dir) remove_file(join(path, entry.name));
  }
  remove_dir(path);
}

void sweep(const std::string& base, std::string_view prefix, std::size_t random_length) {
  // The leftovers of runs that could not remove their own folder: a run
  // killed outright (SIGKILL, TerminateProcess) runs no code of its own.
  std::vector<DirEntry> entries;
  if (!list_dir(base, &entries)) return;
  const std::time_t stale = std::time(nullptr) - PrivateFolder::kLeftoverAge.count();
  for (const DirEntry& entry : entries) {
    if (!entry.is_dir || entry.name.size() != prefix.size() + random_length ||
        std::string_view(entry.name).substr(0, prefix.size()) != prefix) {
      continue;
    }
    const std::string path = join(base, entry.name);
    if (is_private(path, stale)) remove(path, true);
  }
}

}  // namespace platform::private_folder
