#pragma once
// The CPUs the process may use. A pool sized from every CPU of the machine loses most of its time
// under taskset, a cgroup CPU limit or a busy machine: its threads wait for each other's turns.

#include <optional>
#include <string_view>

namespace ferrant::platform {

// The CPUs of the calling thread's affinity mask, fewer where the cgroup of the process, or one
// above it, caps its CPU time (cpu.max: a quota of 150 ms per 100 ms is 2 CPUs). At least 1.
unsigned usableCpus();

// Of the usable CPUs, those no runnable thread of the machine waits for just now (the caller
// counted as not running). A thread that runs out of work waits for more without sleeping only
// where this leaves a core to the threads that bring it.
unsigned idleCpus();

// The CPUs a cgroup's cpu.max text allows ("max 100000": no cap, nullopt; "150000 100000": 2),
// rounded up, at least 1; nullopt too for text that is not of that form.
std::optional<unsigned> cpusOfQuota(std::string_view cpuMax);

} // namespace ferrant::platform
