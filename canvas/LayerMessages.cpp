/*
 * Converts blend modes to interface ids and back, using a mode's position in a table as its
 * number. Both pairs of functions share the same two templates, and an unknown id reads back as
 * mode 0, just like the table's first id.
 */
#include <canvas/LayerMessages.h>

#include <cstddef>

namespace {

// Above the int32_t maximum of 2147483647, so ids need an unsigned type.
constexpr uint32_t kTextBase = 3000000000u;

// Blend mode n -> interface id. Modes 0..25 run from 169 in order; 26 and 27 are paired with 196 and
// 195, the other way round.
constexpr uint32_t kBlendModeIds[] = {
    kTextBase + 169,
    kTextBase + 170,
    kTextBase + 171,
    kTextBase + 172,
    kTextBase + 173,
    kTextBase + 174,
    kTextBase + 175,
    kTextBase + 176,
    kTextBase + 177,
    kTextBase + 178,
    kTextBase + 179,
    kTextBase + 180,
    kTextBase + 181,
    kTextBase + 182,
    kTextBase + 183,
    kTextBase + 184,
    kTextBase + 185,
    kTextBase + 186,
    kTextBase + 187,
    kTextBase + 188,
    kTextBase + 189,
    kTextBase + 190,
    kTextBase + 191,
    kTextBase + 192,
    kTextBase + 193,
    kTextBase + 194,
    kTextBase + 196,
    kTextBase + 195,
};

constexpr uint32_t kBumpBlendModeIds[] = { kTextBase + 197, kTextBase + 198, kTextBase + 199 };

template<size_t N> uint32_t IdOf(const uint32_t (&table)[N], int32_t mode)
{
    return mode >= 0 && static_cast<size_t>(mode) < N ? table[mode] : table[0];
}

template<size_t N> int32_t ModeOf(const uint32_t (&table)[N], uint32_t id)
{
    // Searched rather than computed by subtraction, because the last two blend ids are swapped:
    // kTextBase + 195 is mode 27, not 26.
    for (size_t mode = 0; mode < N; ++mode) {
        if (table[mode] == id)
            return static_cast<int32_t>(mode);
    }
    return 0;
}

} // namespace

uint32_t LayerBlendModeToId(int32_t mode)
{
    return IdOf(kBlendModeIds, mode);
}

int32_t LayerBlendModeFromId(uint32_t id)
{
    return ModeOf(kBlendModeIds, id);
}

// Bump modes run 0..2; mode 3 gives kTextBase + 197, the id of mode 0.
uint32_t LayerBumpBlendModeToId(int32_t mode)
{
    return IdOf(kBumpBlendModeIds, mode);
}

int32_t LayerBumpBlendModeFromId(uint32_t id)
{
    return ModeOf(kBumpBlendModeIds, id);
}
