#pragma once
// An environment variable set for one test or fixture, the old value put back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace ferrant::test {

// Sets an environment variable for the life of the object and puts the old value (or its
// absence) back afterwards. A null value (nullptr or std::nullopt) unsets the variable.
class TEnvVar {
public:
    TEnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    TEnvVar(const char* name, const std::optional<std::string>& value)
        : TEnvVar(name, value ? value->c_str() : nullptr) {}
    ~TEnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace ferrant::test
