#include "core/platform/utf8_locale.h"

#include <locale.h>

namespace ferrant::platform {
namespace {

// Made once and kept for the life of the process: scopes on any thread share it.
locale_t utf8Locale() {
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr))
            l = ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

} // namespace

TUtf8LocaleScope::TUtf8LocaleScope() {
    locale_t loc = utf8Locale();
    if (loc != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(loc);
}

TUtf8LocaleScope::~TUtf8LocaleScope() {
    if (previous_ != nullptr) ::uselocale(static_cast<locale_t>(previous_));
}

} // namespace ferrant::platform
