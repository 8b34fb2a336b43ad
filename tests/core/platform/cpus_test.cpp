// The CPUs the process may use: the affinity mask of the calling thread, capped by the cgroup's
// CPU quota, never less than one.

#include "core/platform/cpus.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/sysinfo.h>

#include <thread>
#include <vector>

namespace ferrant::platform {
namespace {

TEST(Cpus, AQuotaGivesTheCpusItAllowsRoundedUp) {
    const struct {
        const char* text;
        std::optional<unsigned> cpus;
    } cases[] = {
        {"max 100000", std::nullopt}, {"100000 100000", 1u},      {"150000 100000", 2u},
        {"400000 100000", 4u},        {"1000 100000", 1u}, // a small share is still one CPU
        {"50000 50000", 1u},          {"", std::nullopt},         {"200000", std::nullopt},
        {"abc 100000", std::nullopt}, {"100000 0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cpusOfQuota(c.text), c.cpus);
    }
}

// Runs fn on a thread bound to the first n CPUs of the calling thread's mask (their count).
template <class TFn> unsigned onCpus(unsigned n, TFn fn) {
    unsigned bound = 0;
    std::thread t([&] {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < CPU_SETSIZE && bound < n; ++cpu)
            if (CPU_ISSET(cpu, &mine)) {
                CPU_SET(cpu, &set);
                ++bound;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        fn();
    });
    t.join();
    return bound;
}

TEST(Cpus, TheAffinityMaskBoundsTheUsableAndTheIdleCpus) {
    const unsigned all = usableCpus();
    EXPECT_GE(all, 1u);
    EXPECT_LE(all, static_cast<unsigned>(get_nprocs()));
    for (const unsigned n : {1u, 2u}) {
        unsigned seen = 0, idle = 0;
        const unsigned bound = onCpus(n, [&] {
            seen = usableCpus();
            idle = idleCpus();
        });
        SCOPED_TRACE(bound);
        EXPECT_EQ(seen, std::min(bound, all));
        EXPECT_LE(idle, seen);
    }
}

} // namespace
} // namespace ferrant::platform
