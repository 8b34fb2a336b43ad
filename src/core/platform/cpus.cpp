#include "core/platform/cpus.h"

#include <sched.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>
#include <string>

namespace ferrant::platform {
namespace {

std::string firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

unsigned affinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<unsigned>(std::max(1, get_nprocs()));
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The path of the process's cgroup in the hierarchy whose /proc/self/cgroup line has the
// controller list controllers ("" for the unified one), or nullopt.
std::optional<std::string> cgroupPath(std::string_view controllers) {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t a = line.find(':');
        const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string_view list = std::string_view(line).substr(a + 1, b - a - 1);
        if (list == controllers) return line.substr(b + 1);
    }
    return std::nullopt;
}

// The tightest cap of the cgroup path below root and of every cgroup above it (a parent's cap
// binds its children), each read by capOf(folder).
template <class TCapOf>
std::optional<unsigned> tightestCap(const std::string& root, const std::string& path, TCapOf capOf) {
    std::string dir = root + path;
    while (dir.size() > root.size() && dir.back() == '/')
        dir.pop_back();
    std::optional<unsigned> cap;
    for (;;) {
        if (const std::optional<unsigned> n = capOf(dir)) cap = cap ? std::min(*cap, *n) : *n;
        if (dir.size() <= root.size()) break;
        dir.resize(dir.rfind('/'));
    }
    return cap;
}

std::optional<unsigned> minOf(std::optional<unsigned> a, std::optional<unsigned> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The cap of the unified hierarchy (cpu.max; at /sys/fs/cgroup, or at its unified folder on a
// machine that mounts both), and of the older cpu controller (cpu.cfs_quota_us, -1 for none).
std::optional<unsigned> cgroupCpus() {
    std::optional<unsigned> cap;
    if (const std::optional<std::string> path = cgroupPath("")) {
        const auto v2 = [](const std::string& dir) { return cpusOfQuota(firstLineOf(dir + "/cpu.max")); };
        cap =
            minOf(tightestCap("/sys/fs/cgroup", *path, v2), tightestCap("/sys/fs/cgroup/unified", *path, v2));
    }
    for (const char* controllers : {"cpu", "cpu,cpuacct", "cpuacct,cpu"}) {
        const std::optional<std::string> path = cgroupPath(controllers);
        if (!path) continue;
        const auto v1 = [](const std::string& dir) {
            const std::string quota = firstLineOf(dir + "/cpu.cfs_quota_us");
            if (quota.empty() || quota[0] == '-') return std::optional<unsigned>();
            return cpusOfQuota(quota + " " + firstLineOf(dir + "/cpu.cfs_period_us"));
        };
        cap = minOf(cap, tightestCap(std::string("/sys/fs/cgroup/") + controllers, *path, v1));
    }
    return cap;
}

// The machine's runnable threads now (the fourth field of /proc/loadavg, "running/total"), or 0
// when unknown. A few bytes to read, so that a walk can ask again while it runs.
unsigned runnableNow() {
    const std::string line = firstLineOf("/proc/loadavg");
    std::size_t at = 0;
    for (int spaces = 0; spaces < 3; ++spaces) {
        at = line.find(' ', at);
        if (at == std::string::npos) return 0;
        ++at;
    }
    unsigned n = 0;
    std::from_chars(line.data() + at, line.data() + line.size(), n);
    return n;
}

} // namespace

std::optional<unsigned> cpusOfQuota(std::string_view cpuMax) {
    const std::size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view quota = cpuMax.substr(0, space);
    const std::string_view period = cpuMax.substr(space + 1);
    unsigned long long p = 0;
    const auto pr = std::from_chars(period.data(), period.data() + period.size(), p);
    if (pr.ec != std::errc() || p == 0) return std::nullopt;
    if (quota == "max") return std::nullopt;
    unsigned long long q = 0;
    const auto qr = std::from_chars(quota.data(), quota.data() + quota.size(), q);
    if (qr.ec != std::errc() || qr.ptr != quota.data() + quota.size()) return std::nullopt;
    return static_cast<unsigned>(std::max<unsigned long long>(1, (q + p - 1) / p));
}

// The cgroup's cap, read again at most once a second: pools are sized often (a walk per start
// folder), and the cap seldom changes.
static std::optional<unsigned> cgroupCpusNow() {
    static std::atomic<std::int64_t> readAt{std::numeric_limits<std::int64_t>::min()};
    static std::atomic<unsigned> cap{0}; // 0: none
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t last = readAt.load(std::memory_order_acquire);
    if (last == std::numeric_limits<std::int64_t>::min() || now - last >= 1000) {
        cap.store(cgroupCpus().value_or(0), std::memory_order_relaxed);
        readAt.store(now, std::memory_order_release);
    }
    const unsigned n = cap.load(std::memory_order_relaxed);
    return n > 0 ? std::optional<unsigned>(n) : std::nullopt;
}

unsigned usableCpus() {
    const unsigned cpus = affinityCpus();
    const std::optional<unsigned> cap = cgroupCpusNow();
    return cap ? std::max(1u, std::min(cpus, *cap)) : cpus;
}

unsigned idleCpus() {
    const unsigned usable = usableCpus();
    const unsigned online = static_cast<unsigned>(std::max(1, get_nprocs()));
    const unsigned running = runnableNow();
    const unsigned others = running > 0 ? running - 1 : 0;
    const unsigned idle = online > others ? online - others : 0;
    return std::min(usable, idle);
}

} // namespace ferrant::platform
