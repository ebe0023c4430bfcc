#include <foundation/SinCosTable.h>

#include <cmath>
#include <numbers>

namespace {

// 2pi in single precision, and the constants of t = angle x 63992 / 50.265484 (= angle x 7999 / 2pi,
// written with 8 x 7999 and 16pi).
constexpr float kTwoPiF = 6.2831855f;
constexpr float kPositionNumerator = 63992.0f;
constexpr float kPositionDenominator = 50.265484f;

struct Table {
    SinCosEntry entries[kSinCosTableEntries];
};

Table MakeTable()
{
    Table table {};
    for (int32_t i = 0; i < kSinCosTableEntries; ++i) {
        // The angle in single precision, its sine and cosine in double precision, stored as floats.
        float angle = static_cast<float>(i) * kTwoPiF / static_cast<float>(kSinCosStepsPerTurn);
        table.entries[i].sin = static_cast<float>(std::sin(static_cast<double>(angle)));
        table.entries[i].cos = static_cast<float>(std::cos(static_cast<double>(angle)));
    }
    return table;
}

} // namespace

const SinCosEntry* SinCosTable()
{
    static const Table table = MakeTable();
    return table.entries;
}

void BuildSinCosTable()
{
    (void)SinCosTable();
}

SinCosPosition SinCosTablePosition(double angle)
{
    float a = static_cast<float>(std::fmod(angle, 2.0 * std::numbers::pi));
    for (int n = 0; n < 2 && a < 0.0f; ++n)
        a += kTwoPiF;
    float t = a * kPositionNumerator / kPositionDenominator;
    // A non-finite angle gives NaN; it and anything outside the table fall back to the nearest end
    // instead of indexing outside it.
    if (!(t >= 0.0f))
        return { 0, 0.0f };
    if (t >= static_cast<float>(kSinCosStepsPerTurn + 1))
        return { kSinCosStepsPerTurn, 1.0f };
    int32_t i = static_cast<int32_t>(t);
    return { i, t - static_cast<float>(i) };
}

void LookupSinCos(double angle, float& sinOut, float& cosOut)
{
    const SinCosEntry* table = SinCosTable();
    SinCosPosition pos = SinCosTablePosition(angle);
    const SinCosEntry& e0 = table[pos.index];
    const SinCosEntry& e1 = table[pos.index + 1];
    sinOut = e0.sin + pos.fraction * (e1.sin - e0.sin);
    cosOut = e0.cos + pos.fraction * (e1.cos - e0.cos);
}
