#include "sessions/tmux_tool.h"

#include <vector>

#include "sessions/user_folders.h"

namespace slots {

namespace {

std::string resolve_tmux_path(const Places& places) {
  if (!places.tmux_bin.empty()) return places.tmux_bin.substr(0, kToolPathLimit);
  const std::string installed = default_tool_path(places).substr(0, kToolPathLimit);
  if (!installed.empty() && platform::path_exists(installed)) return installed;
  return tmux_program();
}

}  // namespace

const std::string& tmux_path(const Places& places) {
  // The one piece of state that outlives a call: resolved once per process.
  static const std::string path = resolve_tmux_path(places);
  return path;
}

std::string run_tmux_listing(const std::string& path, std::chrono::milliseconds limit) {
  platform::ChildProcess tool;
  const std::vector<std::string> argv = {path, "--list", "--output-json"};
  if (!tool.start(argv, nullptr, limit)) return {};
  std::string listing =
      text::read_all([&tool](char* buffer, std::size_t n) { return tool.read(buffer, n); });
  tool.finish();
  // A tool that had to be killed may have printed half a listing; none of it
  // is trusted.
  if (tool.timed_out()) return {};
  return listing;
}

}  // namespace slots
