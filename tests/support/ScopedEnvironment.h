#pragma once

// Sets (or unsets) an environment variable for as long as the object lives,
// and puts back what was there before however the scope ends -- also when an
// assertion returns from the test early.

#include <cstdlib>
#include <optional>
#include <string>

#include <stdlib.h>

namespace vx40::test
{

class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variable, const std::optional<std::string>& value)
        : name (variable)
    {
        if (const char* old = std::getenv (name))
            saved = old;

        set (value);
    }

    ~ScopedEnvironment()   { set (saved); }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    void set (const std::optional<std::string>& value) const
    {
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

} // namespace vx40::test
