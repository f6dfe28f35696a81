// Work on several sources at once.
#pragma once

#include <cstddef>
#include <functional>

namespace slots {

/// Runs `job(i)` for every i below `count`, on up to `workers` threads at a
/// time, each thread taking the next i until none is left; returns when all
/// have run. `also` runs on the calling thread meanwhile. When no thread can
/// be started, the calling thread runs every job after `also`.
void run_in_parallel(std::size_t count, std::size_t workers,
                     const std::function<void(std::size_t)>& job,
                     const std::function<void()>& also);

}  // namespace slots
