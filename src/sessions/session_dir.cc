#include "sessions/session_dir.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace slots {

namespace {

// The modification time of `path` inside the open folder, queried through
// the folder instead of walking its whole path again.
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

  const std::string folder =
      platform::join(record->worktree.substr(0, kWorktreeLimit), ".velunora", "sessions");

  std::vector<platform::DirEntry> entries;
  if (!platform::list_dir(folder, &entries)) return;
  const platform::DirHandle open_folder(folder);

  std::string chosen;
  bool found = false;
  std::int64_t best = 0;
  for (const platform::DirEntry& entry : entries) {
    if (entry.name.empty() || entry.name[0] == '.' || !entry.is_dir) continue;
    std::int64_t stamp = 0;
    // The entry's name is cut to kEntryNameLimit as a path is built.
    const std::string name = entry.name.substr(0, kEntryNameLimit);
    if (!stamp_of(open_folder, slots_json_path(name), &stamp) &&
        !stamp_of(open_folder, platform::join(name, "meta.json"), &stamp)) {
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

  record->sid = chosen.substr(0, kSidLimit);
  record->session_dir = platform::join(folder, record->sid);
  // Its slots.json is queried through the open folder too.
  platform::FileStatus status;
  record->has_slots =
      open_folder.stat_at(slots_json_path(record->sid), &status) && status.is_regular;
}

std::string slots_json_path(std::string_view session_dir) {
  return platform::join(session_dir, "slots.json");
}

}  // namespace slots
