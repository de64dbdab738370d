#include "app/start_up_resources.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace mistvale {
namespace {

std::string limitText(rlim_t limit) {
  return limit == RLIM_INFINITY ? std::string("unlimited") : std::to_string(limit);
}

// The descriptors the process has open, counted in /proc; none when that cannot be read (too
// few descriptors to open the folder is itself a shortage the limit check then finds).
std::size_t openDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  // The folder's own descriptor was counted.
  return count > 0 ? count - 1 : 0;
}

std::optional<std::string> fileDescriptorShortage(std::size_t needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  const std::size_t open = openDescriptors();
  const rlim_t wanted = static_cast<rlim_t>(open + needed);
  if (limit.rlim_cur >= wanted) return std::nullopt;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return std::nullopt;
  }
  return "too few file descriptors: the limit (ulimit -n) is " + limitText(limit.rlim_cur) +
         " with " + std::to_string(open) + " open; Mistvale needs " + std::to_string(needed) +
         " more";
}

std::optional<std::string> addressSpaceShortage(std::size_t neededMiB) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const rlim_t wanted = static_cast<rlim_t>(neededMiB) << 20;
  if (limit.rlim_cur >= wanted) return std::nullopt;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_AS, &raised) == 0) return std::nullopt;
  }
  return "too little address space: the limit (ulimit -v) is " +
         std::to_string(limit.rlim_cur >> 20) + " MiB; Mistvale needs " +
         std::to_string(neededMiB) + " MiB";
}

// Threads that wait together until released.
struct ThreadProbe {
  std::mutex mutex;
  std::condition_variable released;
  bool done = false;
};

void* waitForRelease(void* argument) {
  auto* probe = static_cast<ThreadProbe*>(argument);
  std::unique_lock lock(probe->mutex);
  probe->released.wait(lock, [probe] { return probe->done; });
  return nullptr;
}

// Starts `count` threads that run at the same time, as the application's will, then ends
// them: the process limit (ulimit -u, counted over all of the user's processes) or the
// address space for their stacks may refuse one.
std::optional<std::string> threadShortage(int count) {
  ThreadProbe probe;
  std::vector<pthread_t> started;
  started.reserve(static_cast<std::size_t>(count));
  int failure = 0;
  for (int i = 0; i < count && failure == 0; ++i) {
    pthread_t thread{};
    failure = ::pthread_create(&thread, nullptr, waitForRelease, &probe);
    if (failure == 0) started.push_back(thread);
  }
  {
    std::lock_guard lock(probe.mutex);
    probe.done = true;
  }
  probe.released.notify_all();
  for (const pthread_t thread : started)
    ::pthread_join(thread, nullptr);
  if (failure == 0) return std::nullopt;
  rlimit processes{};
  const bool processLimit =
      ::getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY;
  return "cannot start threads (" + std::string(std::strerror(failure)) + ") after " +
         std::to_string(started.size()) + " of " + std::to_string(count) +
         (processLimit ? "; the limit of processes and threads (ulimit -u) is " +
                             limitText(processes.rlim_cur)
                       : std::string());
}

}  // namespace

std::optional<std::string> startUpShortage(const StartUpNeeds& needs) {
  if (auto shortage = fileDescriptorShortage(needs.fileDescriptors)) return shortage;
  if (auto shortage = addressSpaceShortage(needs.addressSpaceMiB)) return shortage;
  return threadShortage(needs.threads);
}

}  // namespace mistvale
