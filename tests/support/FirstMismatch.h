#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>

// Counts the places 0..count-1 where same(i) is false and reports the first as a test failure, with what
// describe(out, i) writes about it; the rest are only counted, so that a fault over a long run prints one
// line. Returns the count, for the caller to expect 0.
template<typename Same, typename Describe> int64_t CountMismatches(size_t count, Same&& same, Describe&& describe)
{
    int64_t mismatches = 0;
    for (size_t i = 0; i < count; ++i) {
        if (same(i) || mismatches++ > 0)
            continue;
        std::ostringstream text;
        describe(text, i);
        ADD_FAILURE() << text.str();
    }
    return mismatches;
}
