#include "sessions/session_dir.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/bounded.h"

namespace slots {

namespace {

// An entry name in a file path keeps 200 characters. The sessions folder
// (a worktree of at most 767 characters and "/.velunora/sessions") and the
// session directory (that and a sid of at most 159) are never long enough to
// be cut.
constexpr std::size_t kEntryPart = 201;

// The modification time of `path` inside the open folder. The folder (at
// most 786 characters) always fits its 950, so the query goes through the
// open folder instead of walking its whole path again.
bool stamp_of(const platform::DirHandle& folder, const std::string& path, std::int64_t* stamp) {
  platform::FileStatus status;
  if (!folder.stat_at(path, &status)) return false;
  *stamp = status.mtime;
  return true;
}

}  // namespace

void find_session_dir(SessionRecord* record) {
  record->session_dir.clear();
  record->sid.clear();
  record->has_slots = false;
  if (record->worktree.empty()) return;

  std::string folder = text::str_copy(record->worktree, kWorktreeCapacity);
  folder += platform::kPathSep;
  folder += ".velunora";
  folder += platform::kPathSep;
  folder += "sessions";

  std::vector<platform::DirEntry> entries;
  if (!platform::list_dir(folder, &entries)) return;
  const platform::DirHandle open_folder(folder);

  std::string chosen;
  bool found = false;
  std::int64_t best = 0;
  for (const platform::DirEntry& entry : entries) {
    if (entry.name.empty() || entry.name[0] == '.' || !entry.is_dir) continue;
    // The entry's name is cut as a path is built.
    const std::string name = text::str_copy(entry.name, kEntryPart);
    std::int64_t stamp = 0;
    if (!stamp_of(open_folder, slots_json_path(name), &stamp) &&
        !stamp_of(open_folder, name + platform::kPathSep + "meta.json", &stamp)) {
      continue;
    }
    // ">=" lets the later of equally old candidates win.
    if (stamp >= best) {
      best = stamp;
      chosen = entry.name;
      found = true;
    }
  }
  if (!found) return;

  record->sid = text::str_copy(chosen, kSidCapacity);
  record->session_dir = folder;
  record->session_dir += platform::kPathSep;
  record->session_dir += record->sid;
  // Its slots.json is queried through the open folder too.
  platform::FileStatus status;
  record->has_slots =
      open_folder.stat_at(slots_json_path(record->sid), &status) && status.is_regular;
}

std::string slots_json_path(std::string_view session_dir) {
  std::string path(session_dir);
  path += platform::kPathSep;
  path += "slots.json";
  return path;
}

}  // namespace slots
