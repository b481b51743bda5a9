/*
 * Works out how many CPUs the process can use by taking the smaller of its affinity mask and its
 * cgroup quota. A quota that is missing or unreadable leaves the mask to decide, and the result is
 * at least 1.
 */
#include "util/cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace cbn::svc {

namespace {

// The whole text must be digits: "max", an empty text or trailing characters give nothing.
std::optional<std::size_t> parse_count(std::string_view text) {
  std::size_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::size_t affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  // hardware_concurrency may return 0 when it does not know, hence the floor of one.
  return std::max(1u, std::thread::hardware_concurrency());
}

// The quota of this process's own cgroup (v2 only; v1 hosts keep the mask).
std::optional<std::size_t> cgroup_cpus() {
  std::ifstream membership("/proc/self/cgroup");
  std::string line;
  while (std::getline(membership, line)) {
    // The v2 entry reads "0::/path"; what follows those three characters is the group's folder
    // under the mount.
    if (line.rfind("0::", 0) != 0) continue;
    std::ifstream limit("/sys/fs/cgroup" + line.substr(3) + "/cpu.max");
    std::string max_line;
    if (!std::getline(limit, max_line)) return std::nullopt;
    return cpus_from_cpu_max(max_line);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> cpus_from_cpu_max(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = parse_count(line.substr(0, space));
  const auto period = parse_count(line.substr(space + 1));
  if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
  // Rounds up: "150000 100000" gives 249999 / 100000 = 2.
  return std::max<std::size_t>(1, (*quota + *period - 1) / *period);
}

std::size_t usable_cpus() {
  const std::size_t mask = affinity_cpus();
  const auto quota = cgroup_cpus();
  return quota ? std::min(mask, *quota) : mask;
}

}  // namespace cbn::svc
