#include "core/sort/sort_tournament.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace ferrant {
namespace {

// Merges the sources with the tournament; each item is (value, source) so that the order of ties
// shows.
std::vector<std::pair<int, std::size_t>> mergeAll(const std::vector<std::vector<int>>& sources) {
    std::vector<std::size_t> at(sources.size(), 0);
    std::vector<bool> live(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        live[i] = !sources[i].empty();
    TTournament tree(live, [&](std::size_t a, std::size_t b) {
        const int x = sources[a][at[a]], y = sources[b][at[b]];
        return x != y ? x < y : a < b;
    });
    std::vector<std::pair<int, std::size_t>> out;
    while (!tree.empty()) {
        const std::size_t w = tree.winner();
        out.emplace_back(sources[w][at[w]], w);
        tree.replay(++at[w] == sources[w].size());
    }
    return out;
}

// Every count of sources from none to more than a power of two, with empty sources among them,
// sources that end long before the others and many equal values: the result is the stable merge.
TEST(SortTournament, MergesLikeAStableSortOfAllSources) {
    std::mt19937 rng(3);
    for (std::size_t k = 0; k <= 9; ++k) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<std::vector<int>> sources(k);
            std::vector<std::pair<int, std::size_t>> want;
            for (std::size_t i = 0; i < k; ++i) {
                const std::size_t n = rng() % 4 == 0 ? 0 : rng() % (trial % 2 ? 3 : 40);
                for (std::size_t j = 0; j < n; ++j)
                    sources[i].push_back(static_cast<int>(rng() % 12));
                std::sort(sources[i].begin(), sources[i].end());
                for (int v : sources[i])
                    want.emplace_back(v, i);
            }
            std::stable_sort(want.begin(), want.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            EXPECT_EQ(mergeAll(sources), want) << k << " sources, trial " << trial;
        }
    }
}

} // namespace
} // namespace ferrant
