#include "sessions/user_folders.h"

namespace slots {

namespace {

// The most bytes of a base folder that the paths built on it start with.
constexpr std::size_t kBaseLimit = 460;

std::string cut_base(std::string base) {
  if (base.size() > kBaseLimit) base.resize(kBaseLimit);
  return base;
}

}  // namespace

std::string tmux_program() {
  return std::string("velunora-tmux") + platform::kExeSuffix;
}

std::string app_data_base(const Places& places) {
  if (!places.localappdata.empty()) return cut_base(places.localappdata);
  if (platform::kWindows) return {};
  if (!places.xdg_data_home.empty()) return cut_base(places.xdg_data_home);
  if (!places.home.empty()) return cut_base(places.home + "/.local/share");
  return {};
}

std::string default_tool_path(const Places& places) {
  // Windows builds it from the whole variable: only the finished path is cut,
  // to kToolPathLimit, by the caller. (The session root is built from a base
  // cut to kBaseLimit on both.)
  const std::string base = platform::kWindows ? places.localappdata : app_data_base(places);
  if (base.empty()) return {};
  return platform::join(base, "velunora", tmux_program());
}

std::string profile_base(const Places& places) {
  if (!places.userprofile.empty()) return cut_base(places.userprofile);
  if (platform::kWindows) return {};
  if (!places.home.empty()) return cut_base(places.home);
  return {};
}

}  // namespace slots
