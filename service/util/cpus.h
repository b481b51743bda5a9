#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace cbn::svc {

// CPUs this process may run on: its affinity mask, cut down by a cgroup CPU
// quota when one is set. An instance pinned to two CPUs of eight sizes its
// threads for two.
std::size_t usable_cpus();

// The CPUs a cgroup v2 `cpu.max` line ("QUOTA PERIOD") allows, rounded up;
// nothing when unlimited ("max ...") or unreadable.
std::optional<std::size_t> cpus_from_cpu_max(std::string_view line);

}  // namespace cbn::svc
