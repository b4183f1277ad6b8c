#pragma once

#include <cstdlib>
#include <string>

/** Sets an environment variable (or removes it, for a null value) for the scope and restores the
    old value afterwards. Only for tests that run no other thread meanwhile. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToUse, const char* value) : name (nameToUse)
    {
        if (const char* old = std::getenv (name)) { hadValue = true; oldValue = old; }
        if (value != nullptr) ::setenv (name, value, 1); else ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (hadValue) ::setenv (name, oldValue.c_str(), 1); else ::unsetenv (name);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    const char* name;
    bool hadValue = false;
    std::string oldValue;
};
