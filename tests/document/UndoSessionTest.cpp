// A long painting session: a few hundred random strokes, layer commands and paper changes, then undo
// back to the start gives the first painting byte for byte, and redo to the end the last one; the
// history's scratch files are gone when it is cleared and when it is destroyed.

#include "UndoStepsSupport.h"

#include <canvas/LayerGeometry.h>

#include <filesystem>
#include <foundation/ResultCode.h>
#include <random>
#include <resources/ResourceIds.h>
#include <string>

namespace {

using undosteps::Cell;
using undosteps::Describe;
using undosteps::Fingerprint;
using undosteps::Painting;

constexpr int32_t kW = 100;
constexpr int32_t kH = 70;
constexpr int32_t kMaxLayers = 8;

// The session's random choices, from a fixed seed so that every run plays the same session.
class Session {
public:
    Session(Painting& p, uint32_t seed)
        : m_p(p)
        , m_random(seed)
    {
    }

    int32_t Pick(int32_t n) { return static_cast<int32_t>(m_random() % static_cast<uint32_t>(n)); }
    int32_t Layers() { return m_p.Stack()->GetCount(); }
    int32_t AnyLayer() { return Pick(Layers()); }

    void Stroke()
    {
        const int32_t x = Pick(kW);
        const int32_t y = Pick(kH);
        const vCRect rect { x - Pick(20), y - Pick(20), x + 1 + Pick(40), y + 1 + Pick(30) };
        // Drawn one by one: the order of a call's arguments is the compiler's choice, and the session must
        // be the same on every compiler.
        const auto colour = static_cast<uint32_t>(m_random());
        const auto thickness = static_cast<uint16_t>(m_random());
        const auto sheen = static_cast<uint8_t>(m_random());
        const auto metal = static_cast<uint8_t>(m_random());
        const PaintCell cell = Cell(colour, thickness, sheen, metal);
        const vCRect clipped { std::max(rect.left, 0), std::max(rect.top, 0),
            std::min(rect.right, m_p.m_canvas.GetWidth()), std::min(rect.bottom, m_p.m_canvas.GetHeight()) };
        m_p.Stroke(clipped, cell);
    }

    void Step()
    {
        const int32_t what = Pick(100);
        m_last = what;
        CLayerManager* stack = m_p.Stack();
        if (what < 45) {
            // Most of a session is painting, on the layer picked now and then.
            if (Pick(4) == 0)
                stack->SetCurrentLayer(AnyLayer());
            Stroke();
        } else if (what < 53) {
            if (Layers() < kMaxLayers) {
                // FIXME: text layers join the session once their own records keep their properties;
                // the placeholder text layer reads none back.
                const int32_t kinds[] = { 0, 0, -1, 1, 2 };
                m_p.Command(ResourceIds::kMsgLayerAdd, kinds[Pick(5)]);
            }
        } else if (what < 58) {
            m_p.Command(ResourceIds::kMsgLayerDelete, AnyLayer());
        } else if (what < 63) {
            // Any layer moves: a group start takes its group along, a marker moved alone leaves groups
            // nested out of order or without an end marker for the moves after it.
            LayerPairRecord record { AnyLayer(), 0, AnyLayer() };
            stack->MoveLayer(&record, true);
        } else if (what < 67) {
            LayerPairRecord record { AnyLayer(), 0, AnyLayer() };
            EXPECT_EQ(kResultOK, stack->MergeLayerDown(&record, true));
        } else if (what < 70) {
            const int32_t index = AnyLayer();
            if (Layers() < kMaxLayers && stack->GetLayerAt(index)->IsContentLayer()) {
                LayerPairRecord record { index, 0, AnyLayer() };
                EXPECT_EQ(kResultOK, stack->DuplicateLayer(&record, true));
            }
        } else if (what < 71) {
            EXPECT_EQ(kResultOK, stack->MergeAllLayers(true));
        } else if (what < 73) {
            EXPECT_EQ(kResultOK, stack->MergeGroup(AnyLayer(), true));
        } else if (what < 78) {
            const int32_t index = AnyLayer();
            const float opacity = static_cast<float>(Pick(256)) / 255.0f;
            m_p.SetValue(ResourceIds::kMsgLayerOpacity, index, opacity);
        } else if (what < 82) {
            const int32_t index = AnyLayer();
            const float value = Pick(5) == 0 ? -1.0f : static_cast<float>(Pick(2));
            m_p.SetValue(ResourceIds::kMsgLayerVisibility, index, value);
        } else if (what < 85) {
            m_p.Command(ResourceIds::kMsgLayerClear, AnyLayer());
        } else if (what < 95) {
            PaperChange();
        } else if (what < 97) {
            EXPECT_EQ(m_p.m_canvas.RotatePainting90(Pick(2), 1), kResultOK);
            EXPECT_EQ(kResultOK, m_p.m_history.OpenStore(m_p.m_canvas.GetWidth(), m_p.m_canvas.GetHeight()));
        } else {
            LayerResizeRecord request;
            request.newWidth = kW - 20 + Pick(40);
            request.newHeight = kH - 20 + Pick(40);
            request.scaled = Pick(2);
            request.offsetX = Pick(21) - 10;
            request.offsetY = Pick(21) - 10;
            EXPECT_EQ(m_p.m_canvas.ResizePainting(&request, 1), kResultOK);
            EXPECT_EQ(kResultOK, m_p.m_history.OpenStore(request.newWidth, request.newHeight));
        }
    }

    void PaperChange()
    {
        CLayerManager* stack = m_p.Stack();
        switch (Pick(3)) {
        case 0: {
            const float strength = static_cast<float>(Pick(101)) / 100.0f;
            EXPECT_EQ(kResultOK,
                stack->OnMessage(ResourceIds::kMsgPaperStrength, 0, reinterpret_cast<PXMsgWord>(&strength), 0, 1));
            break;
        }
        case 1: {
            const float scale = static_cast<float>(1 + Pick(100)) / 100.0f;
            EXPECT_EQ(
                kResultOK, stack->OnMessage(ResourceIds::kMsgPaperScale, 0, reinterpret_cast<PXMsgWord>(&scale), 0, 1));
            break;
        }
        default: {
            const vCRPoint offset { static_cast<float>(Pick(200) - 100), static_cast<float>(Pick(200) - 100) };
            EXPECT_EQ(kResultOK,
                stack->OnMessage(ResourceIds::kMsgPaperOffset, 0, reinterpret_cast<PXMsgWord>(&offset), 0, 1));
            break;
        }
        }
    }

    // The kind of the last change (the roll that chose it), for messages.
    int32_t m_last { 0 };

private:
    Painting& m_p;
    std::mt19937 m_random;
};

// Undoes (or redoes) until nothing is left; the number of calls.
int32_t Unwind(CHCRUndoManager& history, bool undo)
{
    int32_t calls = 0;
    while ((undo ? history.CanUndo() : history.CanRedo()) && calls < 100000) {
        EXPECT_EQ(history.UndoRedo(undo), kResultOK);
        ++calls;
    }
    return calls;
}

TEST(UndoSession, HundredsOfRandomChangesUndoToTheFirstPaintingAndRedoToTheLast)
{
    for (uint32_t seed : { 1u, 2u, 3u }) {
        SCOPED_TRACE(seed);
        Painting p(kW, kH);
        Session session(p, seed);
        // The first painting has paint, so that the undo to it is not an undo to nothing.
        session.Stroke();
        p.m_history.CloseHistory();
        ASSERT_EQ(p.m_history.StartDocument(p.m_canvas.GetWidth(), p.m_canvas.GetHeight(), &p.m_canvas), kResultOK);
        const std::string first = Describe(p.m_canvas);
        for (int32_t i = 0; i < 300; ++i)
            session.Step();
        const std::string last = Describe(p.m_canvas);
        ASSERT_FALSE(first == last);

        const int32_t undone = Unwind(p.m_history, true);
        EXPECT_GT(undone, 50);
        EXPECT_TRUE(Describe(p.m_canvas) == first) << "after " << undone << " undos";
        const int32_t redone = Unwind(p.m_history, false);
        EXPECT_TRUE(Describe(p.m_canvas) == last) << "after " << redone << " redos";
    }
}

TEST(UndoSession, EveryStepOfASessionUndoesAndRedoesOnItsOwn)
{
    // The same sessions, each change undone and redone at once: a fault shows at the change that
    // makes it, which the long unwind above cannot name.
    for (uint32_t seed : { 1u, 2u, 3u }) {
        SCOPED_TRACE(seed);
        Painting p(kW, kH);
        Session session(p, seed);
        for (int32_t i = 0; i < 300; ++i) {
            SCOPED_TRACE(i);
            const uint64_t before = Fingerprint(p.m_canvas);
            const int64_t position = p.m_history.GetStepPosition();
            const int32_t file = p.m_history.GetStepFileIndex();
            session.Step();
            const uint64_t after = Fingerprint(p.m_canvas);
            const bool recorded = position != p.m_history.GetStepPosition() || file != p.m_history.GetStepFileIndex()
                || p.m_history.IsSnapshotPending();
            if (!recorded) {
                ASSERT_EQ(before, after) << "change " << session.m_last << " changed the painting without a step";
                continue;
            }
            EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
            ASSERT_EQ(Fingerprint(p.m_canvas), before) << "undo of change " << session.m_last;
            EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
            ASSERT_EQ(Fingerprint(p.m_canvas), after) << "redo of change " << session.m_last;
        }
    }
}

TEST(UndoSession, TheScratchFilesGoWhenTheHistoryIsClearedAndWhenItIsDestroyed)
{
    Painting p(kW, kH);
    Session session(p, 7);
    for (int32_t i = 0; i < 60; ++i)
        session.Step();
    const std::string scratch = p.m_history.ScratchFolder().ToUTF8();
    auto files = [&] {
        int32_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch))
            n += entry.path().filename().string().rfind("PXU_", 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_GT(files(), 1);
    p.m_history.CloseHistory();
    EXPECT_EQ(files(), 0);

    {
        CHCRUndoManager history;
        ASSERT_EQ(history.StartDocument(kW, kH, &p.m_canvas), kResultOK);
        ASSERT_EQ(history.RecordRotate90(0), kResultOK);
        EXPECT_GT(files(), 0);
    }
    EXPECT_EQ(files(), 0);
}

} // namespace
