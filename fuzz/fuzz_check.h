// A property of a fuzz target that must hold for every input: a failure stops the run with the input kept.
#pragma once

inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
