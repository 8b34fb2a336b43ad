#include "core/platform/locale.h"

#include "core/platform/oledate.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace ferrant::platform {

void initLocale() {
    std::setlocale(LC_ALL, "");
    // Without TZ the C library looks at /etc/localtime again on every local-time conversion (a
    // stat per archive member or file date); naming the same zone file lets it keep what it read.
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    localTimeZoneChanged();
}

std::string thousandsSeparator() {
    const std::lconv* lc = std::localeconv();
    return lc && lc->thousands_sep ? std::string(lc->thousands_sep) : std::string();
}

std::string decimalSeparator() {
    const std::lconv* lc = std::localeconv();
    return lc && lc->decimal_point && *lc->decimal_point ? std::string(lc->decimal_point) : std::string(".");
}

std::string shortDateFormat() {
    const char* f = ::nl_langinfo(D_FMT);
    return f && *f ? std::string(f) : std::string("%m/%d/%y");
}

std::string widenYear(const std::string& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        const char c = pattern[++i];
        if (c == 'y')
            out += "%Y";
        else if (c == 'D')
            out += "%m/%d/%Y";
        else
            out += '%', out += c;
    }
    return out;
}

std::string shownDateFormat() {
    return widenYear(shortDateFormat());
}

std::string timeFormat() {
    const char* f = ::nl_langinfo(T_FMT);
    return f && *f ? std::string(f) : std::string("%H:%M:%S");
}

} // namespace ferrant::platform
