/*
 * Computes both gamma tables as inverse power curves, in one static block shared by all callers.
 */
#include <foundation/GammaTables.h>

#include <cmath>

namespace {

constexpr double kExponent = 1.7;

// Round half away from zero; the arguments are never negative here.
uint32_t RoundPositive(double v)
{
    return static_cast<uint32_t>(v + 0.5);
}

GammaTables BuildGammaTables()
{
    GammaTables tables {};
    // Input 128 gives 1268.8, stored as 1269; input 1 gives 0.33, stored as 0, so 1 does not
    // survive a round trip.
    for (uint32_t i = 0; i < 256; ++i)
        tables.to12[i] = static_cast<uint16_t>(RoundPositive(std::pow(i / 255.0, kExponent) * 4095.0));
    for (uint32_t i = 0; i < 4096; ++i)
        tables.to8[i] = static_cast<uint8_t>(RoundPositive(std::pow(i / 4095.0, 1.0 / kExponent) * 255.0));
    return tables;
}

} // namespace

const GammaTables& GetGammaTables()
{
    static const GammaTables tables = BuildGammaTables();
    return tables;
}
