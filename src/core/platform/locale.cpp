#include "core/platform/locale.h"

#include <clocale>
#include <langinfo.h>

namespace ferrant::platform {

void initLocale() {
    std::setlocale(LC_ALL, "");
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

std::string timeFormat() {
    const char* f = ::nl_langinfo(T_FMT);
    return f && *f ? std::string(f) : std::string("%H:%M:%S");
}

} // namespace ferrant::platform
