#include "sessions/session_dir.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace slots {

namespace {

// Status of "<folder>/<entry>/<file>", the entry name cut to kEntryNameLimit,
// queried through the open folder instead of walking its whole path again.
bool stamp_of(const platform::DirHandle& folder, const std::string& entry, const char* file,
              std::int64_t* stamp) {
  platform::FileStatus status;
  if (!folder.stat_at(platform::join(entry.substr(0, kEntryNameLimit), file), &status)) {
    return false;
  }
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
    if (!stamp_of(open_folder, entry.name, "slots.json", &stamp) &&
        !stamp_of(open_folder, entry.name, "meta.json", &stamp)) {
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
      open_folder.stat_at(platform::join(record->sid, "slots.json"), &status) && status.is_regular;
}

}  // namespace slots
