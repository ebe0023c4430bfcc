// A layer stack composited in bands on 1, 2 and 8 threads gives the same rows: paint layers in a
// dissolve and a multiply mode inside a group, the group's rows in the markers' band records. Run
// under ThreadSanitizer (label concurrency): the band records must not race when bands grow them.

#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CPaintCellNav.h>

#include <host/HostFolders.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <foundation/ResultCode.h>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 96;

// Stack, bottom up: a paint layer, the group end, a dissolve layer, a multiply layer, the group start.
class Stack {
public:
    Stack()
    {
        m_end.SetType(kLayerTypeGroupEnd);
        m_start.SetType(kLayerTypeGroupOpen);
        m_start.SetOpacity(0.8f);
        m_start.SetBlendMode(10);
        for (CLayerBase* marker : { &m_end, &m_start })
            EXPECT_EQ(kResultOK, marker->SetSize(kWidth, kHeight));
        LayerGroupState inGroup { 0, 0, 1, 4, 1.0f, 1, 1 };
        m_end.SetGroupState(&inGroup);
        Paint(m_base, 0, 0xFF);
        Paint(m_dissolve, 9, 0x90);
        Paint(m_multiply, 7, 0xE0);
        m_dissolve.SetOpacity(0.6f);
        m_dissolve.SetGroupState(&inGroup);
        m_multiply.SetGroupState(&inGroup);
        m_layers = { &m_base, &m_end, &m_dissolve, &m_multiply, &m_start };
    }

    // Rows [top, bottom) of band b.
    void CompositeBand(int32_t band, int32_t top, int32_t bottom, std::vector<uint32_t>& out)
    {
        for (int32_t y = top; y < bottom; ++y) {
            uint32_t* row = &out[static_cast<size_t>(y) * kWidth];
            for (int32_t x = 0; x < kWidth; ++x)
                row[x] = 0xFFFFFFFFu;
            float m = 1.0f;
            for (int32_t i = 0; i < static_cast<int32_t>(m_layers.size()); ++i) {
                CLayerBase* layer = m_layers[static_cast<size_t>(i)];
                if (layer->IsContentLayer())
                    static_cast<CLayer*>(layer)->CompositeOnto(i, 0, kWidth, y, row, m);
                else
                    layer->CompositeGroupMarkerRow(band, m_layers.data(), 5, i, 0, kWidth, y, &row, &m);
            }
        }
    }

    std::vector<uint32_t> Composite(int32_t threads, bool sizeAhead)
    {
        std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
        if (sizeAhead) {
            for (CLayerBase* layer : m_layers)
                EXPECT_EQ(layer->EnsureBandRecords(threads), kResultOK);
        }
        std::vector<std::thread> jobs;
        for (int32_t b = 0; b < threads; ++b) {
            int32_t top = kHeight * b / threads;
            int32_t bottom = kHeight * (b + 1) / threads;
            jobs.emplace_back([this, b, top, bottom, &out] { CompositeBand(b, top, bottom, out); });
        }
        for (std::thread& job : jobs)
            job.join();
        return out;
    }

private:
    static void Paint(CLayer& layer, int32_t mode, uint32_t alpha)
    {
        ASSERT_EQ(layer.SetSize(kWidth, kHeight), 0);
        layer.SetBlendMode(mode);
        CPaintCellNav nav(layer.GetCellMap(), nullptr);
        for (int32_t y = 0; y < kHeight; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t colour = alpha << 24 | static_cast<uint32_t>((x * 5 + mode * 40) & 0xFF) << 16
                    | static_cast<uint32_t>((y * 3) & 0xFF) << 8 | static_cast<uint32_t>((x ^ y) & 0xFF);
                PaintCell cell { (x + y) % 7 == 0 ? 0u : colour, 0, 0, 0 };
                nav.WriteCell(&cell);
            }
        }
    }

    CLayer m_base;
    CLayerBase m_end;
    CLayer m_dissolve;
    CLayer m_multiply;
    CLayerBase m_start;
    std::vector<CLayerBase*> m_layers;
};

class LayerThreads : public ::testing::Test {
protected:
    void SetUp() override { host::SetHomeOverride(m_home.Path()); }
    void TearDown() override { host::SetHomeOverride(""); }
    TempDir m_home;
};

TEST_F(LayerThreads, BandsGiveTheSameRowsOnEveryThreadCount)
{
    Stack stack;
    const std::vector<uint32_t> one = stack.Composite(1, true);
    EXPECT_EQ(stack.Composite(2, true), one);
    EXPECT_EQ(stack.Composite(8, true), one);
}

TEST_F(LayerThreads, BandsThatGrowTheirOwnRecordsDoNotRace)
{
    // Fresh stacks: no record sized ahead, so each band job grows its own record while the others
    // read theirs.
    Stack reference;
    const std::vector<uint32_t> one = reference.Composite(1, false);
    Stack eight;
    EXPECT_EQ(eight.Composite(8, false), one);
}

} // namespace
