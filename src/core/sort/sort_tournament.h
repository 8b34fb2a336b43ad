#pragma once
// The tournament of a k-way merge (a tree of losers): finds the source whose current item comes
// first in about log2(k) comparisons per item taken, against about twice that for a heap. Every
// inner node keeps the loser of the match played there and the root's winner is kept apart; when
// the winner has moved on to its next item, only the matches on its path are played again.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ferrant {

// before(a, b): the current item of source a comes before that of source b; it must be a strict
// total order (ties broken, for instance by the source's number), so that the merge is stable.
template <class Before> class TTournament {
public:
    // live[i]: source i has a current item.
    TTournament(const std::vector<bool>& live, Before before)
        : k_(live.size()), before_(std::move(before)), done_(live.size()),
          nodes_(std::max<std::size_t>(1, k_)) {
        for (std::size_t i = 0; i < k_; ++i)
            done_[i] = !live[i];
        if (k_ > 0) nodes_[0] = play(1);
    }

    bool empty() const { return k_ == 0 || done_[nodes_[0]]; }
    // The source whose current item comes first (only when not empty).
    std::size_t winner() const { return nodes_[0]; }

    // After the winner has moved on to its next item, or has none left (finished).
    void replay(bool finished) {
        std::size_t w = nodes_[0];
        done_[w] = finished;
        for (std::size_t n = (w + k_) / 2; n >= 1; n /= 2)
            if (beats(nodes_[n], w)) std::swap(nodes_[n], w);
        nodes_[0] = w;
    }

private:
    bool beats(std::size_t a, std::size_t b) const { return !done_[a] && (done_[b] || before_(a, b)); }

    // Plays the matches below node n (leaves are k .. 2k-1) and returns their winner.
    std::size_t play(std::size_t n) {
        if (n >= k_) return n - k_;
        const std::size_t a = play(2 * n), b = play(2 * n + 1);
        const bool first = beats(a, b);
        nodes_[n] = first ? b : a;
        return first ? a : b;
    }

    std::size_t k_;
    Before before_;
    std::vector<bool> done_;
    std::vector<std::size_t> nodes_;
};

} // namespace ferrant
