#include "sessions/session_roots.h"

#include "sessions/user_folders.h"

namespace slots {

namespace {

// Appends "<base>/<first>/sessions" when the base is known and the folder is
// a directory.
void add_under_base(const std::string& base, const char* folder, std::vector<std::string>* roots) {
  if (base.empty()) return;
  const std::string candidate = platform::join(base, folder, "sessions");
  if (platform::is_dir(candidate)) roots->push_back(candidate.substr(0, kRootLimit));
}

}  // namespace

std::vector<std::string> collect_default_roots(const Places& places) {
  std::vector<std::string> roots;
  roots.reserve(3);
  if (platform::is_dir(places.sessions_dir)) {
    roots.push_back(places.sessions_dir.substr(0, kRootLimit));
  }
  add_under_base(app_data_base(places), "velunora", &roots);
  add_under_base(profile_base(places), ".velunora", &roots);
  return roots;
}

}  // namespace slots
