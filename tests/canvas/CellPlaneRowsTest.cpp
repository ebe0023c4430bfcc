// The cells a layer's read builds from its five decoded record rows: every form writes, for each cell,
// the colour word, the thickness, the flag's bit 0 under the sheen's bits 1 to 7 and the metal, exactly
// the cells asked for, wherever the destination row starts.

#include <canvas/CPaintCellMapPlaneRows.h>

#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The decoded planes of a row of kCells cells: every sheen byte with the flag's bit 0 both clear and set
// (and the flag's other bits set at random), every metal byte, the ends of the colour and thickness
// ranges, the rest random.
class Planes {
public:
    static constexpr int32_t kCells = 1024;

    Planes()
        : m_colour(kCells)
        , m_thickness(kCells)
        , m_flag(kCells)
        , m_sheen(kCells)
        , m_metal(kCells)
    {
        std::mt19937 random(71);
        for (int32_t i = 0; i < kCells; ++i) {
            m_colour[i] = i % 5 == 0 ? 0xFFFFFFFFu : i % 5 == 1 ? 0u : static_cast<uint32_t>(random());
            m_thickness[i] = i % 7 == 0 ? uint16_t { 0xFFFF }
                : i % 7 == 1            ? uint16_t { 0 }
                                        : static_cast<uint16_t>(random());
            m_flag[i] = static_cast<uint16_t>((random() & 0xFFFEu) | ((i >> 8) & 1));
            m_sheen[i] = static_cast<uint8_t>(i);
            m_metal[i] = static_cast<uint8_t>(255 - i);
        }
    }
    DecodedRow Row()
    {
        return DecodedRow { m_colour.data(), m_thickness.data(), m_flag.data(), m_sheen.data(), m_metal.data() };
    }
    // The cell x as the reader makes it, field by field.
    PaintCell Expected(int32_t x) const
    {
        return PaintCell { m_colour[x], m_thickness[x],
            static_cast<uint8_t>((m_flag[x] & PaintCell::kFlagBit) | (m_sheen[x] & PaintCell::kSheenMask)),
            m_metal[x] };
    }

private:
    std::vector<uint32_t> m_colour;
    std::vector<uint16_t> m_thickness;
    std::vector<uint16_t> m_flag;
    std::vector<uint8_t> m_sheen;
    std::vector<uint8_t> m_metal;
};

std::vector<SimdForms> FormsToCheck()
{
    std::vector<SimdForms> forms { SimdForms::Baseline };
    if (ProcessorRunsAVX2())
        forms.push_back(SimdForms::AVX2);
    return forms;
}

// Each form builds cells [x, x + n) at a destination 0 to 64 bytes past a 64-byte boundary (so cells
// that start on every alignment a store may need, and at 4 bytes, off a cell's 8): the bytes of the
// cells, and nothing before or after them.
TEST(CellPlaneRows, EveryFormBuildsExactlyTheCellsAskedForAtEveryAlignment)
{
    Planes planes;
    const DecodedRow row = planes.Row();
    constexpr uint8_t kUntouched = 0xA5;
    struct Stretch {
        int32_t x;
        int32_t n;
    };
    std::vector<Stretch> stretches;
    for (int32_t n = 0; n <= 40; ++n)
        stretches.push_back({ 3 * n, n });
    for (int32_t x : { 0, 1, 128, 255, 512, 896 })
        stretches.push_back({ x, 128 });
    stretches.push_back({ 0, Planes::kCells });
    for (SimdForms forms : FormsToCheck()) {
        for (const Stretch& s : stretches) {
            for (int32_t offset = 0; offset <= 64; offset += 4) {
                constexpr size_t kPad = 128;
                alignas(64) static uint8_t buffer[kPad + Planes::kCells * sizeof(PaintCell) + kPad];
                std::memset(buffer, kUntouched, sizeof(buffer));
                std::vector<PaintCell> scratch(static_cast<size_t>(s.n) + 1);
                auto* to = reinterpret_cast<PaintCell*>(buffer + kPad - 64 + offset);
                cellplanes::StreamBuiltCells(forms, to, row, s.x, s.n, scratch.data());
                cellplanes::FinishStreamedCells();
                const uint8_t* first = reinterpret_cast<const uint8_t*>(to);
                const uint8_t* end = first + static_cast<size_t>(s.n) * sizeof(PaintCell);
                for (const uint8_t* p = buffer; p < first; ++p)
                    ASSERT_EQ(*p, kUntouched) << "before the cells; form " << static_cast<int>(forms) << " x " << s.x
                                              << " n " << s.n << " offset " << offset;
                for (const uint8_t* p = end; p < buffer + sizeof(buffer); ++p)
                    ASSERT_EQ(*p, kUntouched) << "after the cells; form " << static_cast<int>(forms) << " x " << s.x
                                              << " n " << s.n << " offset " << offset;
                for (int32_t i = 0; i < s.n; ++i) {
                    PaintCell got;
                    std::memcpy(&got, first + static_cast<size_t>(i) * sizeof(PaintCell), sizeof(got));
                    ASSERT_EQ(got, planes.Expected(s.x + i)) << "cell " << i << "; form " << static_cast<int>(forms)
                                                             << " x " << s.x << " n " << s.n << " offset " << offset;
                }
            }
        }
    }
}

} // namespace
