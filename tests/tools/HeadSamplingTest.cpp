// The head against the paint cells: head records turned into cells, and the pick-up that reads the
// cells under the dab edge at the head's 120 positions.

#include "ToolTestSupport.h"

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>
#include <vector>

namespace {

// A tool that picks up paint and keeps what the base hands to AbsorbCell.
class CPickUpTool : public CTestTool {
public:
    int32_t PicksUpPaint() override { return picksUp; }
    void BeforeHeadUpdate() override { ++beforeCount; }
    void AbsorbCell(CHeadRecord* record, const PaintCell* cell) override
    {
        absorbed.emplace_back(static_cast<int32_t>(record - m_CurHead.m_aHeadCells), *cell);
        record->colour = cell->colour;
    }
    int32_t picksUp { 1 };
    int32_t beforeCount { 0 };
    std::vector<std::pair<int32_t, PaintCell>> absorbed;
};

constexpr PaintCell kBase { 0xFF336699u, 40, 0x20, 7 };
constexpr PaintCell kMark { 0x80FF0000u, 900, 0x81, 200 };

// A 300 x 200 layer: rows 20 and 21 from column 10 to 140 hold kBase, cell (50, 20) holds kMark.
class PickUpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(map.SetSize(300, 200), 0);
        CPaintCellNav nav(&map, nullptr);
        for (int32_t y = 20; y <= 21; ++y) {
            for (int32_t x = 10; x <= 140; ++x)
                nav.WriteCellAt(x, y, &kBase);
        }
        nav.WriteCellAt(50, 20, &kMark);
    }

    void SetEdge(CToolBase& tool, float x1, float y1, float x2, float y2);

    CPaintCellMap map;
};

void PickUpFixture::SetEdge(CToolBase& tool, float x1, float y1, float x2, float y2)
{
    auto& pick = static_cast<CPickUpTool&>(tool);
    pick.m_CurHead.edge[0] = x1;
    pick.m_CurHead.edge[1] = y1;
    pick.m_CurHead.edge[2] = x2;
    pick.m_CurHead.edge[3] = y2;
}

PaintCell Mixed(
    const PaintCell& c00, const PaintCell& c10, const PaintCell& c01, const PaintCell& c11, uint32_t fx, uint32_t fy)
{
    PaintCell out {};
    PaintCellBilinear(&out, &c00, &c10, &c01, &c11, fx, fy);
    return out;
}

// A test's stream of draws: the top 28 bits of a 32-bit linear congruential sequence from its seed.
struct Draws {
    uint32_t state;
    uint32_t operator()()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 4;
    }
};

} // namespace

TEST(HeadSampling, SampleHeadMakesACellAndKeepsItsFlag)
{
    CTestTool tool;
    for (CHeadRecord& r : tool.m_CurHead.m_aHeadCells)
        r = CHeadRecord { 0xFF2080C0u, (7u << 16) | 5u, 0x83, 0x1FF };
    for (uint8_t flag : { 0, 1 }) {
        PaintCell cell { 0, 0, flag, 0 };
        float a = 0;
        // Point case: t = 1 mixes by 255 / 256 (c + ((d - c) x 255 + 127) / 256), so metal 0x1FF
        // comes out as 0x1FD before its low byte is taken.
        tool.SampleHead(&cell, &a, 1.0f, 0.25f, 120);
        EXPECT_EQ(cell, (PaintCell { 0xFF2080C0u, 5, static_cast<uint8_t>(0x82 | flag), 0xFD }));
        // The window mixes by t itself.
        PaintCell wide { 0, 0, flag, 0 };
        tool.SampleHead(&wide, &a, 1.0f, 0.5f, 30);
        EXPECT_EQ(wide, (PaintCell { 0xFF2080C0u, 5, static_cast<uint8_t>(0x82 | flag), 0xFF }));
    }
    // An empty head gives an empty cell, flag kept.
    CTestTool empty;
    PaintCell cell { 0x12345678u, 9, 0x7F, 3 };
    float a = 1;
    empty.SampleHead(&cell, &a, 0.5f, 0.5f, 120);
    EXPECT_EQ(cell, (PaintCell { 0, 0, 1, 0 }));
    empty.SampleHead(&cell, &a, 0.5f, 0.5f, 10);
    EXPECT_EQ(cell, (PaintCell { 0, 0, 1, 0 }));
}

TEST(HeadSampling, TheRunningSumsSampleWhatTheVisitedWindowSamples)
{
    // Dab jobs sample the head tables through their running sums; every other caller visits the window
    // position by position. Over random tables (a third of the records transparent, deposits up to
    // 4095 and loads in the high bits), positions, widths from the fine to the coarse window and mixes
    // between the tables, the two give the same record and profile value bit for bit.
    CTestTool tool;
    Draws next { 99u };
    for (int32_t round = 0; round < 40; ++round) {
        for (CHeadState* head : { &tool.m_PrevHead, &tool.m_CurHead }) {
            for (CHeadRecord& r : head->m_aHeadCells) {
                const uint32_t alpha = next() % 3 == 0 ? 0 : next() % 256;
                r = CHeadRecord { (alpha << 24) | (next() & 0xFFFFFF), (next() % 4096) | ((next() & 0xFFFF) << 16),
                    next() % 256, next() % 256 };
            }
        }
        for (CProfilePair& p : tool.m_aHeadProfile)
            p = { static_cast<float>(next() % 10000) / 9999.0f, static_cast<float>(next() % 10000) / 9999.0f };
        for (int32_t sample = 0; sample < 200; ++sample) {
            const float position = static_cast<float>(next() % 100001) / 100000.0f;
            const float width = 1.0f + static_cast<float>(next() % 20000) / 100.0f;
            const float t = static_cast<float>(next() % 1001) / 1000.0f;
            CHeadRecord visited, summed;
            float visitedA = 0, summedA = 0;
            tool.m_DabWork.headSumsReady = false;
            tool.SampleHeadRecord(&visited, &visitedA, t, position, width);
            tool.BuildHeadSums();
            tool.SampleHeadRecord(&summed, &summedA, t, position, width);
            tool.m_DabWork.headSumsReady = false;
            ASSERT_EQ(visited, summed) << round << " " << position << " " << width << " " << t;
            ASSERT_EQ(visitedA, summedA) << round << " " << position << " " << width << " " << t;
        }
    }
}

TEST(HeadSampling, RunningSumsFollowAnyChangeToEitherTable)
{
    // The running sums are remade only for a table that changed since they were made. After one word
    // of one record of either table changes (each word, at the first, a middle and the last record, by
    // a bit that shows in the window's mean, or by a record left transparent), cells sampled through the new sums equal
    // cells sampled by visiting the window, at coarse and fine widths and with both tables in the mix.
    CTestTool tool;
    Draws next { 5u };
    for (CHeadState* head : { &tool.m_PrevHead, &tool.m_CurHead }) {
        for (CHeadRecord& r : head->m_aHeadCells)
            r = CHeadRecord { 0x80000000u | (next() & 0xFFFFFF), (next() % 4096) | ((next() & 0xFFFF) << 16),
                next() % 256, next() % 256 };
    }
    for (CProfilePair& p : tool.m_aHeadProfile)
        p = { 0.5f, 0.25f };
    struct Change {
        const char* what;
        uint32_t CHeadRecord::*word;
        uint32_t flip;
    };
    const Change changes[] = {
        { "colour", &CHeadRecord::colour, 0x00800000u }, { "thickness", &CHeadRecord::thickness, 0x800u },
        { "sheen", &CHeadRecord::sheen, 0x80u }, { "metal", &CHeadRecord::metal, 0x80u },
        { "alpha gone", &CHeadRecord::colour, 0x80000000u }, // last: a transparent record adds nothing
    };
    const float places[][2] = { { 0.5f, 4.0f }, { 0.0f, 30.0f }, { 1.0f, 12.0f }, { 0.3f, 200.0f } };
    tool.BuildHeadSums();
    for (CHeadState* head : { &tool.m_PrevHead, &tool.m_CurHead }) {
        for (int32_t record : { 0, 61, kHeadCells - 1 }) {
            for (const Change& change : changes) {
                head->m_aHeadCells[record].*change.word ^= change.flip;
                tool.BuildHeadSums();
                for (const auto& place : places) {
                    for (float t : { 0.0f, 0.4f, 1.0f }) {
                        CHeadRecord summed, visited;
                        float summedA = 0, visitedA = 0;
                        tool.SampleHeadRecord(&summed, &summedA, t, place[0], place[1]);
                        tool.m_DabWork.headSumsReady = false;
                        tool.SampleHeadRecord(&visited, &visitedA, t, place[0], place[1]);
                        tool.m_DabWork.headSumsReady = true;
                        ASSERT_EQ(summed, visited) << change.what << " at record " << record << ", place " << place[0]
                                                   << " " << place[1] << ", t " << t;
                        ASSERT_EQ(summedA, visitedA);
                    }
                }
            }
        }
    }
    tool.m_DabWork.headSumsReady = false;
}

TEST_F(PickUpFixture, PicksUpAtTheHeadPositionsAlongTheEdge)
{
    for (int32_t reversed : { 0, 1 }) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        CPickUpTool tool;
        tool.SetHeadReversed(reversed);
        for (CHeadRecord& r : tool.m_CurHead.m_aHeadCells)
            r = CHeadRecord { 0x11111111u, 1, 2, 3 };
        // Position i at (10.5 + i, 20.25): fractions 128 and 64.
        SetEdge(tool, 10.5f, 20.25f, 130.5f, 20.25f);
        CPaintCellNav nav(&map, nullptr);
        tool.PickUpFromCanvas(&nav);
        ASSERT_EQ(tool.absorbed.size(), 120u);
        for (int32_t i = 0; i < 120; ++i) {
            const int32_t x = 10 + i;
            const PaintCell c00 = x == 50 ? kMark : kBase;
            const PaintCell c10 = x + 1 == 50 ? kMark : kBase;
            const PaintCell expected = Mixed(c00, c10, kBase, kBase, 128, 64);
            ASSERT_EQ(tool.absorbed[static_cast<size_t>(i)].first, reversed ? 119 - i : i) << i;
            ASSERT_EQ(tool.absorbed[static_cast<size_t>(i)].second, expected) << i;
        }
        // The head before the pick-up became the previous head.
        for (const CHeadRecord& r : tool.m_PrevHead.m_aHeadCells)
            ASSERT_EQ(r, (CHeadRecord { 0x11111111u, 1, 2, 3 }));
    }
}

TEST(HeadSampling, PickUpMixesEvenAndUnevenCellsAlike)
{
    // Cells in blocks of 2 x 2, neighbouring blocks different: a transparent cell with a colour left in
    // it, two that share a colour but not thickness, sheen or metal, a flagged half-alpha cell, a
    // faint one and an empty one. Edges along rows inside the blocks and across their edges, at
    // fractions 0, 64, 128 and 192, take four equal cells at some positions and mixed ones at others:
    // every absorbed cell is the bilinear mix of its four cells.
    const PaintCell kinds[] = {
        { 0, 0, 0, 0 },
        { 0x00FF8040u, 7, 0x81, 9 },
        { 0xFF204060u, 65535, 0xFF, 255 },
        { 0xFF204060u, 100, 0x40, 3 },
        { 0x80C0C0C0u, 300, 0x01, 0 },
        { 0x01010101u, 1, 0x80, 1 },
    };
    constexpr int32_t kWidth = 64, kHeight = 16;
    PaintCell cells[kHeight][kWidth];
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(kWidth, kHeight), 0);
    {
        CPaintCellNav nav(&map, nullptr);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                cells[y][x] = kinds[(x / 2 + 4 * (y / 2)) % 6];
                nav.WriteCellAt(x, y, &cells[y][x]);
            }
        }
    }
    for (float y : { 4.0f, 4.5f, 5.5f, 6.75f }) {
        CPickUpTool tool;
        // Position i at (2 + i / 4, y).
        tool.m_CurHead.edge[0] = 2.0f;
        tool.m_CurHead.edge[1] = y;
        tool.m_CurHead.edge[2] = 32.0f;
        tool.m_CurHead.edge[3] = y;
        CPaintCellNav nav(&map, nullptr);
        tool.PickUpFromCanvas(&nav);
        ASSERT_EQ(tool.absorbed.size(), 120u);
        const int32_t cy = static_cast<int32_t>(y);
        const uint32_t fy = static_cast<uint32_t>((y - static_cast<float>(cy)) * 256.0f);
        for (int32_t i = 0; i < 120; ++i) {
            const int32_t cx = 2 + i / 4;
            const uint32_t fx = static_cast<uint32_t>(i % 4) * 64;
            const PaintCell expected
                = Mixed(cells[cy][cx], cells[cy][cx + 1], cells[cy + 1][cx], cells[cy + 1][cx + 1], fx, fy);
            ASSERT_EQ(tool.absorbed[static_cast<size_t>(i)].second, expected) << "row " << y << ", position " << i;
        }
    }
}

TEST(HeadSampling, PickUpReadsTheFourCellsUnderEveryPositionWhicheverWayTheEdgeRuns)
{
    // Every cell different, a missing tile on the right (read as empty cells). Edges along rows and
    // columns both ways, diagonals and steep lines, positions closer than a cell, about a cell and
    // further apart, across the tiles' edges at 128: every record gets the mix of the four cells under
    // its position, however the positions step from one four to the next.
    constexpr int32_t kWidth = 300, kHeight = 260;
    std::vector<PaintCell> cells(static_cast<size_t>(kWidth * kHeight));
    auto at = [&](int32_t x, int32_t y) -> PaintCell& { return cells[static_cast<size_t>(y * kWidth + x)]; };
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(kWidth, kHeight), 0);
    {
        CPaintCellNav nav(&map, nullptr);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                if (x >= 256 && y < 128)
                    continue;
                const uint32_t h = static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u;
                at(x, y) = PaintCell { h | 0x01000000u, static_cast<uint16_t>(h >> 7), static_cast<uint8_t>(h >> 3),
                    static_cast<uint8_t>(h >> 19) };
                nav.WriteCellAt(x, y, &at(x, y));
            }
        }
    }
    const float edges[][4] = { { 100.3f, 50.6f, 160.9f, 50.6f }, { 160.9f, 50.6f, 100.3f, 50.6f },
        { 120.2f, 10.7f, 120.2f, 140.1f }, { 120.2f, 140.1f, 120.2f, 10.7f }, { 90.5f, 90.5f, 150.25f, 150.75f },
        { 150.25f, 150.75f, 90.5f, 90.5f }, { 200.1f, 20.3f, 130.8f, 90.9f }, { 230.4f, 60.2f, 290.6f, 100.8f },
        { 10.0f, 10.0f, 290.0f, 250.0f }, { 140.7f, 5.2f, 135.1f, 250.9f }, { 125.5f, 126.5f, 131.5f, 129.0f } };
    for (const auto& edge : edges) {
        SCOPED_TRACE(testing::Message() << edge[0] << "," << edge[1] << " - " << edge[2] << "," << edge[3]);
        CPickUpTool tool;
        tool.m_CurHead.edge[0] = edge[0];
        tool.m_CurHead.edge[1] = edge[1];
        tool.m_CurHead.edge[2] = edge[2];
        tool.m_CurHead.edge[3] = edge[3];
        CPaintCellNav nav(&map, nullptr);
        tool.PickUpFromCanvas(&nav);
        ASSERT_EQ(tool.absorbed.size(), 120u);
        const float dx = edge[2] - edge[0], dy = edge[3] - edge[1];
        for (int32_t i = 0; i < 120; ++i) {
            const float px = edge[0] + dx * static_cast<float>(i) / 120.0f;
            const float py = edge[1] + dy * static_cast<float>(i) / 120.0f;
            const int32_t cx = static_cast<int32_t>(px), cy = static_cast<int32_t>(py);
            const uint32_t fx = static_cast<uint32_t>(static_cast<int32_t>(px * 256.0f) & 0xFF);
            const uint32_t fy = static_cast<uint32_t>(static_cast<int32_t>(py * 256.0f) & 0xFF);
            const PaintCell expected = Mixed(at(cx, cy), at(cx + 1, cy), at(cx, cy + 1), at(cx + 1, cy + 1), fx, fy);
            ASSERT_EQ(tool.absorbed[static_cast<size_t>(i)].second, expected) << "position " << i;
        }
    }
}

TEST_F(PickUpFixture, EdgesThatPickUpNothingOrPartly)
{
    // Missing tiles read as empty cells: a point between painted and unpainted cells mixes with 0.
    CPickUpTool tool;
    SetEdge(tool, 140.0f, 20.0f, 260.0f, 20.0f);
    {
        CPaintCellNav nav(&map, nullptr);
        tool.PickUpFromCanvas(&nav);
    }
    ASSERT_EQ(tool.absorbed.size(), 120u);
    EXPECT_EQ(tool.absorbed[0].second, Mixed(kBase, PaintCell {}, kBase, PaintCell {}, 0, 0));
    EXPECT_EQ(tool.absorbed[60].second, PaintCell {});

    // The last column and row cannot be read whole: those points are skipped.
    struct Case {
        float x1, y1, x2, y2;
        size_t taken;
    };
    const Case cases[] = {
        { 290.0f, 50.0f, 300.0f, 50.0f, 108 }, // x = 290 + i / 12 reaches 299 at i = 108
        { 50.0f, 190.0f, 50.0f, 202.0f, 90 }, // y = 190 + i / 10 reaches 199 at i = 90
        { -5.0f, 30.0f, 7.0f, 30.0f, 70 }, // x = -5 + i / 10 is below 0 for i < 50
        { 20.0f, 20.0f, 21.0f, 20.0f, 0 }, // shorter than 1.001: nothing read
        { 20.0f, 20.0f, 20.0f, 20.0f, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        CPickUpTool edge;
        edge.m_CurHead.m_aHeadCells[3] = CHeadRecord { 0xFF000000u, 0, 0, 0 };
        SetEdge(edge, c.x1, c.y1, c.x2, c.y2);
        CPaintCellNav nav(&map, nullptr);
        edge.PickUpFromCanvas(&nav);
        EXPECT_EQ(edge.absorbed.size(), c.taken);
        EXPECT_EQ(edge.m_PrevHead.m_aHeadCells[3].colour, 0xFF000000u) << "the head is kept as the previous one";
    }
    // Without a navigator only the copy happens.
    CPickUpTool none;
    none.m_CurHead.m_aHeadCells[0].colour = 5;
    none.PickUpFromCanvas(nullptr);
    EXPECT_EQ(none.m_PrevHead.m_aHeadCells[0].colour, 5u);
}

TEST_F(PickUpFixture, UpdateHeadFromCanvasPicksUpOnlyForToolsThatDo)
{
    CPickUpTool still;
    still.picksUp = 0;
    SetEdge(still, 10.5f, 20.25f, 130.5f, 20.25f);
    CPaintCellNav nav(&map, nullptr);
    still.m_CurHead.m_aHeadCells[0].colour = 9;
    still.UpdateHeadFromCanvas(&nav);
    EXPECT_EQ(still.beforeCount, 1);
    EXPECT_TRUE(still.absorbed.empty());
    EXPECT_EQ(still.m_PrevHead.m_aHeadCells[0].colour, 0u);

    CPickUpTool picking;
    SetEdge(picking, 10.5f, 20.25f, 130.5f, 20.25f);
    picking.UpdateHeadFromCanvas(&nav);
    EXPECT_EQ(picking.beforeCount, 1);
    EXPECT_EQ(picking.absorbed.size(), 120u);
    // Smoothed after the pick-up: record 40 took the marked cell's colour, and its neighbours
    // pulled it toward theirs.
    const CHeadRecord marked = picking.m_CurHead.m_aHeadCells[40];
    EXPECT_NE(marked.colour, picking.absorbed[40].second.colour);
    EXPECT_EQ(picking.m_CurHead.m_aHeadCells[80].colour, kBase.colour);
}

TEST(HeadSampling, APlaceKeptForTheNextCellIsTheSamplersOwnAndThisDabsOwn)
{
    // While a dab's running sums are ready, the last place across the head a thread resolved is kept
    // for the next cell at the same place. Two tools with their own tables take turns at the same
    // places, cells repeat a place with other mixes (as the cells of a row along the stroke do), and
    // between dabs one tool's tables change while its places stay: every record and profile value is
    // the one sampling position by position gives, so a place is never taken from another tool's or
    // an earlier dab's tables.
    CTestTool tools[2];
    Draws next { 7u };
    auto fill = [&](CTestTool& tool) {
        for (CHeadState* head : { &tool.m_PrevHead, &tool.m_CurHead }) {
            for (CHeadRecord& r : head->m_aHeadCells) {
                const uint32_t alpha = next() % 4 == 0 ? 0 : next() % 256;
                r = CHeadRecord { (alpha << 24) | (next() & 0xFFFFFF), (next() % 4096) | ((next() & 0xFFFF) << 16),
                    next() % 256, next() % 256 };
            }
        }
        for (CProfilePair& p : tool.m_aHeadProfile)
            p = { static_cast<float>(next() % 10000) / 9999.0f, static_cast<float>(next() % 10000) / 9999.0f };
        tool.BuildHeadSums();
    };
    // Places from the coarse window to point sampling, each sampled by a run of cells.
    const float places[][2]
        = { { 0.5f, 16.0f }, { 0.25f, 64.0f }, { 0.0f, 30.0f }, { 0.93f, 256.0f }, { 0.5f, 256.0f }, { 1.0f, 7.5f } };
    for (int32_t dab = 0; dab < 6; ++dab) {
        fill(tools[dab == 0 ? 0 : dab % 2]);
        if (dab == 0)
            fill(tools[1]);
        for (const auto& place : places) {
            for (int32_t cell = 0; cell < 12; ++cell) {
                CTestTool& tool = tools[cell % 3 == 0 ? 1 : 0];
                const float t = static_cast<float>(next() % 1001) / 1000.0f;
                CHeadRecord kept, visited;
                float keptA = 0, visitedA = 0;
                tool.SampleHeadRecord(&kept, &keptA, t, place[0], place[1]);
                tool.m_DabWork.headSumsReady = false;
                tool.SampleHeadRecord(&visited, &visitedA, t, place[0], place[1]);
                tool.m_DabWork.headSumsReady = true;
                ASSERT_EQ(kept, visited) << dab << " " << place[0] << " " << place[1] << " " << t;
                ASSERT_EQ(keptA, visitedA) << dab << " " << place[0] << " " << place[1] << " " << t;
            }
        }
    }
}

TEST(HeadSampling, ARunOfCellsSamplesWhatEachCellSamplesAlone)
{
    // A run of cells resolves each place once for the cells that share it. Over random tables, runs mix
    // cells that repeat a place (the same position and width, other mixes), that change only the width
    // or only the position, and that sit at 0 and -0: every record and profile value is the one the cell
    // sampled alone gets, with the running sums ready and without.
    CTestTool tool;
    Draws next { 31u };
    const float positions[] = { 0.0f, -0.0f, 0.3f, 0.3f, 0.71f, 1.0f };
    const float widths[] = { 7.5f, 16.0f, 64.0f, 119.0f, 200.0f };
    for (int32_t round = 0; round < 20; ++round) {
        for (CHeadState* head : { &tool.m_PrevHead, &tool.m_CurHead }) {
            for (CHeadRecord& r : head->m_aHeadCells) {
                const uint32_t alpha = next() % 3 == 0 ? 0 : next() % 256;
                r = CHeadRecord { (alpha << 24) | (next() & 0xFFFFFF), (next() % 4096) | ((next() & 0xFFFF) << 16),
                    next() % 256, next() % 256 };
            }
        }
        for (CProfilePair& p : tool.m_aHeadProfile)
            p = { static_cast<float>(next() % 10000) / 9999.0f, static_cast<float>(next() % 10000) / 9999.0f };
        constexpr int32_t kCells = 40;
        float t[kCells], position[kCells], width[kCells];
        for (int32_t i = 0; i < kCells; ++i) {
            // Runs of one to four cells at a place.
            const bool same = i > 0 && next() % 4 != 0;
            t[i] = static_cast<float>(next() % 1201) / 1000.0f - 0.1f;
            position[i] = same ? position[i - 1] : positions[next() % 6];
            width[i] = same ? width[i - 1] : widths[next() % 5];
        }
        for (bool sums : { false, true }) {
            if (sums)
                tool.BuildHeadSums();
            CHeadRecord runRecords[kCells];
            float runA[kCells];
            tool.SampleHeadRecords(runRecords, runA, t, position, width, kCells);
            tool.m_DabWork.headSumsReady = false;
            for (int32_t i = 0; i < kCells; ++i) {
                CHeadRecord alone;
                float aloneA = 0;
                tool.SampleHeadRecord(&alone, &aloneA, t[i], position[i], width[i]);
                ASSERT_EQ(runRecords[i], alone) << round << " " << i << " " << sums;
                ASSERT_EQ(runA[i], aloneA) << round << " " << i << " " << sums;
            }
        }
    }
}

TEST(HeadSampling, RowsAtTheSamePlacesDabAfterDabSampleWhatEachCellSamplesAlone)
{
    // A steady stroke's rows sample the head at the same places dab after dab, and a thread keeps each window
    // place's span, profile value and the current table's values for the next dab, where that table is
    // mostly the previous one. Over dabs that pick paint up (the current table becomes the previous one and
    // takes new records, or keeps its records, so that both tables are alike and share their sums), that
    // change nothing, that give paint off alone (the loads change, which no window reads, so the tables
    // keep their sums), that change only the deposits, that load both tables anew, whose profile stays for a while
    // and then changes, with two tools taking turns (each with its own head) and one place taken at another
    // width now and then: every record and profile value of a run is the one its cell sampled alone, position
    // by position, gets.
    CTestTool tools[2];
    Draws next { 11u };
    auto fillTable = [&](CHeadState* head) {
        for (CHeadRecord& r : head->m_aHeadCells) {
            const uint32_t alpha = next() % 4 == 0 ? 0 : next() % 256;
            r = CHeadRecord { (alpha << 24) | (next() & 0xFFFFFF), (next() % 4096) | ((next() & 0xFFFF) << 16),
                next() % 256, next() % 256 };
        }
    };
    auto fillProfile = [&](CTestTool& tool) {
        for (CProfilePair& p : tool.m_aHeadProfile)
            p = { static_cast<float>(next() % 10000) / 9999.0f, static_cast<float>(next() % 10000) / 9999.0f };
    };
    for (CTestTool& tool : tools) {
        fillTable(&tool.m_PrevHead);
        fillTable(&tool.m_CurHead);
        fillProfile(tool);
    }
    constexpr int32_t kRows = 24, kCells = 3;
    for (int32_t dab = 0; dab < 16; ++dab) {
        CTestTool& tool = tools[dab % 4 == 3 ? 1 : 0];
        if (dab % 5 == 4) {
            fillTable(&tool.m_PrevHead);
            fillTable(&tool.m_CurHead);
        } else if (dab % 5 != 2) {
            // A pick-up: the current table becomes the previous one (and at two dabs keeps its records); at
            // others the current table gives paint off alone (new loads), or changes only its deposits.
            std::copy_n(tool.m_CurHead.m_aHeadCells, kHeadCells, tool.m_PrevHead.m_aHeadCells);
            if (dab % 4 == 1) {
                for (CHeadRecord& r : tool.m_CurHead.m_aHeadCells)
                    r.thickness = (r.thickness & 0xFFFF) | ((next() & 0xFFFF) << 16);
            } else if (dab % 6 == 3) {
                for (CHeadRecord& r : tool.m_CurHead.m_aHeadCells)
                    r.thickness = (r.thickness & 0xFFFF0000u) | (next() % 4096);
            } else if (dab % 7 != 6) {
                fillTable(&tool.m_CurHead);
            }
        }
        if (dab == 8 || dab == 12)
            fillProfile(tool);
        tool.BuildHeadSums();
        // The rows of a dab 24 cells wide, a few cells each; in odd dabs row 5 is taken at another width.
        for (int32_t row = 0; row < kRows; ++row) {
            const float position = (static_cast<float>(row) + 0.5f) / static_cast<float>(kRows);
            const float width = row == 5 && dab % 2 == 1 ? 40.0f : 24.0f;
            float t[kCells], positions[kCells], widths[kCells], runA[kCells];
            for (int32_t i = 0; i < kCells; ++i) {
                t[i] = static_cast<float>(next() % 1001) / 1000.0f;
                positions[i] = position;
                widths[i] = width;
            }
            CHeadRecord runRecords[kCells];
            tool.SampleHeadRecords(runRecords, runA, t, positions, widths, kCells);
            tool.m_DabWork.headSumsReady = false;
            for (int32_t i = 0; i < kCells; ++i) {
                CHeadRecord alone;
                float aloneA = 0;
                tool.SampleHeadRecord(&alone, &aloneA, t[i], position, width);
                ASSERT_EQ(runRecords[i], alone) << dab << " " << row << " " << i;
                ASSERT_EQ(runA[i], aloneA) << dab << " " << row << " " << i;
            }
            tool.m_DabWork.headSumsReady = true;
        }
    }
}

TEST(HeadSampling, PointColoursAreTheColoursEachCellSamplesAlone)
{
    // Where point sampling reads the head (120 / width at most 1, or NaN), the colours of a run at one
    // place are the colours of the records each cell samples alone, at every mix (below 0, above 1, NaN)
    // and every place across the head, over tables whose four corners are all transparent, share one
    // alpha (the integer mix) or differ (the weighted mix); a window place answers false and writes
    // nothing.
    CTestTool tool;
    Draws next { 77u };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float widths[] = { 120.0f, 120.5f, 200.0f, 256.0f, 1e6f, std::numeric_limits<float>::infinity(), nan };
    constexpr int32_t kCells = 300;
    float t[kCells];
    for (int32_t i = 0; i < kCells; ++i)
        t[i] = i == 0 ? nan : static_cast<float>(i - 20) / 256.0f;
    for (int32_t alphas = 0; alphas < 3; ++alphas) {
        for (CHeadState* head : { &tool.m_PrevHead, &tool.m_CurHead }) {
            for (CHeadRecord& r : head->m_aHeadCells) {
                const uint32_t alpha = alphas == 0 ? 0 : (alphas == 1 ? 200 : next() % 256);
                r = CHeadRecord { (alpha << 24) | (next() & 0xFFFFFF), next() % 4096, next() % 256, next() % 256 };
            }
        }
        for (CProfilePair& p : tool.m_aHeadProfile)
            p = { static_cast<float>(next() % 10000) / 9999.0f, 0 };
        for (float width : widths) {
            for (int32_t k = -2; k <= 514; ++k) {
                const float position = k == -2 ? nan : (k == -1 ? -0.0f : static_cast<float>(k) / 512.0f);
                uint32_t colours[kCells];
                float a = -1;
                ASSERT_TRUE(tool.SampleHeadPointColours(colours, &a, t, kCells, position, width));
                for (int32_t i = 0; i < kCells; ++i) {
                    CHeadRecord alone;
                    float aloneA = 0;
                    tool.SampleHeadRecord(&alone, &aloneA, t[i], position, width);
                    ASSERT_EQ(colours[i], alone.colour) << alphas << " " << width << " " << position << " " << t[i];
                    ASSERT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(aloneA)) << width << " " << position;
                }
            }
        }
        for (float width : { 119.9f, 64.0f, 1.0f }) {
            uint32_t colour = 0x12345678u;
            float a = -1;
            EXPECT_FALSE(tool.SampleHeadPointColours(&colour, &a, t, 1, 0.5f, width));
            EXPECT_EQ(colour, 0x12345678u);
            EXPECT_EQ(a, -1.0f);
        }
    }
}

TEST(HeadSampling, ColoursAtAnyPlaceAreTheColoursEachCellSamplesAlone)
{
    // The colours of a run at one place, window or point, are the colours of the records each cell
    // samples alone, and the profile value the one it gets, with the running sums ready and without:
    // over tables that are each without paint, of drawn alphas (a third transparent) or opaque, so that
    // windows meet both tables, either and neither; widths from the whole head to a few positions and
    // the point's edge; places across and outside the head; mixes below 0, above 1 and NaN.
    CTestTool tool;
    Draws next { 4903u };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float widths[] = { 0.0f, 0.5f, 1.0f, 1.5f, 7.5f, 16.0f, 30.0f, 64.0f, 100.0f, 119.9f, 120.0f, 256.0f };
    constexpr int32_t kCells = 40;
    float t[kCells];
    for (int32_t i = 0; i < kCells; ++i)
        t[i] = i == 0 ? nan : static_cast<float>(i - 5) / 29.0f;
    for (int32_t kinds = 0; kinds < 9; ++kinds) {
        const int32_t kind[2] = { kinds / 3, kinds % 3 };
        for (int32_t table = 0; table < 2; ++table) {
            CHeadState* head = table == 0 ? &tool.m_PrevHead : &tool.m_CurHead;
            for (CHeadRecord& r : head->m_aHeadCells) {
                const uint32_t drawn = next() % 3 == 0 ? 0 : next() % 256;
                const uint32_t alpha = kind[table] == 0 ? 0 : (kind[table] == 1 ? drawn : 255);
                r = CHeadRecord { (alpha << 24) | (next() & 0xFFFFFF), (next() % 4096) | ((next() & 0xFFFF) << 16),
                    next() % 256, next() % 256 };
            }
        }
        for (CProfilePair& p : tool.m_aHeadProfile)
            p = { static_cast<float>(next() % 10000) / 9999.0f, 0 };
        for (bool sums : { false, true }) {
            if (sums)
                tool.BuildHeadSums();
            for (float width : widths) {
                for (int32_t k = -2; k <= 66; ++k) {
                    const float position = k == -2 ? nan : static_cast<float>(k) / 64.0f;
                    uint32_t colours[kCells];
                    float a = -1;
                    tool.SampleHeadColours(colours, &a, t, kCells, position, width);
                    for (int32_t i = 0; i < kCells; ++i) {
                        CHeadRecord alone;
                        float aloneA = 0;
                        tool.SampleHeadRecord(&alone, &aloneA, t[i], position, width);
                        ASSERT_EQ(colours[i], alone.colour)
                            << kinds << " " << sums << " " << width << " " << position << " " << t[i];
                        ASSERT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(aloneA))
                            << kinds << " " << sums << " " << width << " " << position;
                    }
                }
            }
            tool.m_DabWork.headSumsReady = false;
        }
    }
}
