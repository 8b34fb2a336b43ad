#pragma once
// The name gate: the page's name patterns, compiled once per scan, tried on an entry's raw name
// before anything else is read about it. It answers exactly as the patterns do in easyFilter and
// extFilter; it is only faster for the common pattern form "*" followed by a plain ASCII text
// with a dot ("*.h", "*.tar.gz"), which becomes a folded suffix test.

#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

struct EasyPar;
struct ExtPar;

class TNameGate {
public:
    // The simple page's pattern (simple) or the extended page's file and excluded patterns.
    void prepare(bool simple, const EasyPar* easy, const ExtPar* ext);
    // True when some pattern matches name and (extended page) no excluded pattern does.
    bool passes(std::string_view name) const;

private:
    struct TPattern {
        std::string_view text; // as stored in the page record
        std::string suffix;    // folded literal after the leading "*", when suffixOnly
        bool suffixOnly = false;
        bool matches(std::string_view name) const;
    };
    static TPattern compile(std::string_view text);

    std::vector<TPattern> include_;
    std::vector<TPattern> exclude_;
};

} // namespace ferrant
