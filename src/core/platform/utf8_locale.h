#pragma once
// A UTF-8 character set for the calling thread while an object of TUtf8LocaleScope lives.
// Libraries that convert names through the C library's current locale (libarchive turns the
// UTF-16 and UTF-8 names of archives into the locale's multibyte text) then hand out UTF-8,
// whatever locale the process runs in. Only this thread is affected; the previous locale of the
// thread comes back at the end of the scope.

namespace ferrant::platform {

class TUtf8LocaleScope {
public:
    TUtf8LocaleScope();
    ~TUtf8LocaleScope();
    TUtf8LocaleScope(const TUtf8LocaleScope&) = delete;
    TUtf8LocaleScope& operator=(const TUtf8LocaleScope&) = delete;

    // False when the system has no UTF-8 locale; the thread then keeps its own.
    bool active() const { return previous_ != nullptr; }

private:
    void* previous_ = nullptr;
};

} // namespace ferrant::platform
