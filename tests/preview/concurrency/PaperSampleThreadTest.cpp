// The paper sample drawn on a document job's thread, as the new-painting screen draws its previews,
// while the main thread goes on reading the painting's colour and the pen curve (the colour pod, a
// stroke's start): the sample changes nothing of the backbone, sends nothing to the interface and
// leaves the pen curve alone from its thread, and draws what it draws on the main thread. Run under
// ThreadSanitizer (label concurrency): a sample that set the backbone's colour or metallic value, or
// the pen curve, from its thread would race the main thread's reads of them.

#include <preview/CProxyCanvas.h>

#include <app/CPenInput.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CPX3Renderer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/preview/PreviewTestSupport.h>
#include <tests/support/PrivateHomeFixture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A message target that keeps a foreground colour record and a metallic value, as the backbone does,
// and counts the messages from any thread but the one that made it: all of them, and those that set.
class ColourTarget : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        if (std::this_thread::get_id() != m_main) {
            ++offThread;
            offThreadSets += set != 0;
        }
        auto* floats = reinterpret_cast<float*>(data);
        if (!floats)
            return 0;
        const size_t size = id == ResourceIds::kMsgForegroundColour ? sizeof(m_colour)
            : id == ResourceIds::kMsgMetallicValue                  ? sizeof(float)
                                                                    : 0;
        float* value = id == ResourceIds::kMsgMetallicValue ? &m_metallic : m_colour;
        if (size != 0) {
            if (set)
                std::memcpy(value, floats, size);
            else
                std::memcpy(floats, value, size);
        }
        return 0;
    }
    std::atomic<int32_t> offThread { 0 };
    std::atomic<int32_t> offThreadSets { 0 };

private:
    const std::thread::id m_main { std::this_thread::get_id() };
    float m_colour[7] { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1.0f };
    float m_metallic { 0.3f };
};

class PaperSampleThread : public homefixture::PrivateHomeFixture {
protected:
    void SetUp() override
    {
        PrivateHomeFixture::SetUp();
        SetBackboneTarget(&m_backbone);
        SetUITarget(&m_ui);
        ASSERT_NO_FATAL_FAILURE(previewtest::StartPreview(m_renderer, m_preview));
    }
    void TearDown() override
    {
        SetUITarget(nullptr);
        SetBackboneTarget(nullptr);
        PrivateHomeFixture::TearDown();
    }
    std::vector<uint32_t> Sample()
    {
        m_preview.PrepareSampleLayer();
        if (m_preview.RenderPaperSample({ 104.0f, 0.0f }, CProxyCanvas::kPaperSampleColour, kCurveB) != kResultOK)
            return {};
        CImNav nav(m_preview.GetCompositeImage(), nullptr);
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < nav.Height(); ++y)
            pixels.insert(pixels.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
        return pixels;
    }

    static constexpr float kCurveB = 0.7f;
    ColourTarget m_backbone;
    ColourTarget m_ui;
    CPX3Renderer m_renderer;
    CProxyCanvas m_preview { &m_renderer };
};

TEST_F(PaperSampleThread, AJobsSampleLeavesTheMainThreadsColourAndCurveAlone)
{
    const std::vector<uint32_t> expected = Sample();
    ASSERT_FALSE(expected.empty());

    std::atomic<bool> done { false };
    std::vector<std::vector<uint32_t>> got;
    std::thread job([&] {
        for (int32_t round = 0; round < 3; ++round)
            got.push_back(Sample());
        done = true;
    });
    // The main thread meanwhile reads what the colour pod and a stroke's start read.
    vCCmdTarget pod;
    float colour[7] = {};
    float metallic = 0.0f;
    float curve = 0.0f;
    while (!done) {
        (void)pod.QueryBackbone(ResourceIds::kMsgForegroundColour, 0, reinterpret_cast<PXMsgWord>(colour), 0);
        (void)pod.QueryBackbone(ResourceIds::kMsgMetallicValue, 0, reinterpret_cast<PXMsgWord>(&metallic), 0);
        curve += GetPressureCurveA() + GetPressureCurveB();
        std::this_thread::yield();
    }
    job.join();

    EXPECT_EQ(m_backbone.offThreadSets.load(), 0);
    EXPECT_EQ(m_ui.offThread.load(), 0);
    EXPECT_GT(curve, 0.0f);
    ASSERT_EQ(got.size(), 3u);
    for (const std::vector<uint32_t>& pixels : got)
        EXPECT_TRUE(pixels == expected);
}

} // namespace
