/*
 * Hands out the indices below count from one shared atomic counter to at most `workers` threads,
 * each claiming the next index until none is left. `also` runs on the calling thread meanwhile,
 * and the caller does every job itself when no thread could be started.
 */
#include "fleet/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace slots {

void run_in_parallel(std::size_t count, std::size_t workers,
                     const std::function<void(std::size_t)>& job,
                     const std::function<void()>& also) {
  // Every post-increment claims a distinct index, so each job runs exactly once, whichever thread
  // claims it.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> threads;
  // No more threads than jobs; a count or worker limit of zero starts none.
  const std::size_t wanted = std::min(count, workers);
  threads.reserve(wanted);
  try {
    for (std::size_t i = 0; i < wanted; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: those started take the rest.
  }
  if (also) also();
  // Also reached when count is zero, where `work` claims index 0, finds it not below 0 and returns
  // at once.
  if (threads.empty()) work();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace slots
