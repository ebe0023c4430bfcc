#pragma once

#include <cstdint>

// The memory one load of outside data may claim, the same for every decoder and reader: a picture's
// pixels and the decoder's working memory, a string file read whole, a source file read by the
// resource compiler. Sizes announced by a file are checked against it before anything is allocated,
// so a few hostile bytes cannot make a load claim gigabytes, and the fuzz harnesses need no limits of
// their own. 256 MiB holds an 8192 x 8192 picture at 32 bits.
// Threads: a LoadBudget belongs to one load on one thread.
namespace host {

constexpr int64_t kLoadBudgetBytes = int64_t { 256 } << 20;

// What is left of one load's budget; each allocation a reader makes from announced sizes is taken
// from it first.
class LoadBudget {
public:
    // False (and nothing taken) when bytes is negative or more than what is left.
    bool Take(int64_t bytes)
    {
        if (bytes < 0 || bytes > m_left)
            return false;
        m_left -= bytes;
        return true;
    }
    int64_t Left() const { return m_left; }

private:
    int64_t m_left { kLoadBudgetBytes };
};

// Whether one allocation of bytes fits a fresh load's budget.
constexpr bool WithinLoadBudget(int64_t bytes)
{
    return bytes >= 0 && bytes <= kLoadBudgetBytes;
}

} // namespace host
