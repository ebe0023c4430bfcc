/*
 * Turns a time in seconds into a generator's two starting words, with the clock read kept apart
 * from the arithmetic so that equal seconds give equal states.
 */
#include <imaging/RandomState.h>

#include <host/HostTime.h>

#include <type_traits>

static_assert(std::is_trivial_v<RandomState> && std::is_standard_layout_v<RandomState>,
    "RandomState must stay plain data so process-wide states are zeroed before start-up");
static_assert(sizeof(RandomState) == 8);

void SeedRandomState(RandomState* state)
{
    if (!state)
        return;
    // Only the low 32 bits of the calendar time take part.
    SeedRandomStateFromTime(state, static_cast<uint32_t>(host::WallClockSeconds()));
}

void SeedRandomStateFromTime(RandomState* state, uint32_t seconds)
{
    if (!state)
        return;
    RandomState scratch { seconds, 0 };
    // Drawn in separate statements because the order decides which word each output fills.
    uint32_t first = scratch.Next();
    uint32_t second = scratch.Next();
    state->z = second & 0xFFFFu;
    state->w = first & 0xFFFFu;
}
