/*
 * Turns numbered program messages into calls on the canvas screen, made on the main thread.
 * OnMessage looks the id up in a fixed table, and the body found there unpacks the message words
 * into plain values and gives OnMain a function that carries them. OnMain runs that function at
 * once on the main thread and otherwise posts it to the runtime's queue. Memory the words point to
 * is read before OnMessage returns, never from the queue. SetScreen has to supply a screen first:
 * until then messages are ignored, as are ids without a table row.
 */
#include <screens/CPXiPhone_CanvasMessageReceiver.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_ColourPod.h>
#include <screens/PXiPhone_GestureSizingProxy.h>

#include <resources/ResourceIds.h>
#include <ui/views/CViewRuntime.h>

#include <algorithm>
#include <cstring>

namespace {

// The brush size's tool property.
constexpr uint32_t kPropertyBrushSize = ResourceIds::kPropSize;

// Treats the word as the address of an array of T and copies one element out, which works for any
// alignment. The index counts elements, so Read<float>(word, 1) starts at byte 4. A zero word
// gives a zero value; the length behind the address cannot be checked, so the caller must know the
// message's layout.
template<typename T> T Read(PXMsgWord word, size_t index = 0)
{
    T value {};
    if (word)
        std::memcpy(&value, reinterpret_cast<const char*>(word) + index * sizeof(T), sizeof(T));
    return value;
}

} // namespace

CPXiPhone_CanvasMessageReceiver::CPXiPhone_CanvasMessageReceiver(CPX3UIManager* manager)
    : CPX3UIBaseObject(manager)
{
}

CPXiPhone_CanvasMessageReceiver::~CPXiPhone_CanvasMessageReceiver() = default;

// Passing null for the screen makes OnMessage ignore what follows and drops calls still waiting in
// the queue, which look at m_screen when they run.
void CPXiPhone_CanvasMessageReceiver::SetScreen(PXiPhone_CanvasView* screen, CViewRuntime* runtime)
{
    m_screen = screen;
    m_runtime = runtime;
}

// Needs m_screen to be set, which OnMessage checks before it runs a body. On the main thread the
// call is finished on return; from another thread it happens some time later.
void CPXiPhone_CanvasMessageReceiver::OnMain(std::function<void(PXiPhone_CanvasView&)> call)
{
    if (std::this_thread::get_id() == m_mainThread) {
        call(*m_screen);
        return;
    }
    if (!m_runtime)
        return; // without a main queue a message from another thread cannot reach the screen safely
    // The receiver may be destroyed while the call waits, so the weak pointer is tested before any
    // member is touched. The screen is fetched at that time too, so a screen set in between gets
    // the call.
    std::weak_ptr<int> alive = m_alive;
    m_runtime->Post([this, alive, call = std::move(call)] {
        if (!alive.expired() && m_screen)
            call(*m_screen);
    });
}

// The messages the screen takes: each row of the table names a message and the body that reads its
// values and hands the screen's operation to the main thread.
struct CPXiPhone_CanvasMessageReceiver::ScreenMessages {
    // The words of one message.
    struct Words {
        // Depending on the message a word is the address of values or a value itself, so zero can
        // mean missing data in one body and a real value in another.
        PXMsgWord sender;
        PXMsgWord data;
        PXMsgWord extra;
    };
    using Body = void (*)(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words);
    struct Row {
        uint32_t id;
        Body body;
    };

    static const Row kRows[];
    static const Row* Find(uint32_t id);

    static void StrokePoint(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words)
    {
        if (!words.data)
            return;
        // Screen pixels become points for the pods' frames.
        const float x = Read<float>(words.data, 0);
        const float y = Read<float>(words.data, 1);
        receiver.OnMain([x, y](PXiPhone_CanvasView& screen) {
            // The scale is read inside the call because the screen is touched on the main thread
            // only. A scale of zero or less counts as 1. At scale 2 the pixel 301, 150 becomes
            // 150, 75, as the cast drops the fraction.
            const float scale = screen.ScreenScale() > 0 ? screen.ScreenScale() : 1.0f;
            screen.checkPodsOnDrag(vCPoint { static_cast<int32_t>(x / scale), static_cast<int32_t>(y / scale) });
        });
    }

    static void StrokeEnded(CPXiPhone_CanvasMessageReceiver& receiver, const Words&)
    {
        receiver.OnMain([](PXiPhone_CanvasView& screen) { screen.unhidePanesAfterDrag(); });
    }

    static void SelectTool(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words)
    {
        // The data word is the tool id itself.
        const auto tool = static_cast<int32_t>(words.data);
        receiver.OnMain([tool](PXiPhone_CanvasView& screen) { screen.setToolPodIcon(tool); });
    }

    static void Property(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words)
    {
        // The data is a property id followed by a float, four bytes each. Changes of other
        // properties end here without a call to the screen.
        if (!words.data || Read<uint32_t>(words.data, 0) != kPropertyBrushSize)
            return;
        const float value = Read<float>(words.data, 1);
        receiver.OnMain([value](PXiPhone_CanvasView& screen) {
            // The proxy is updated only while it is visible, and that is decided when the call
            // runs, not when the message came.
            if (screen.sizingProxy && screen.sizingProxy->Alpha() != 0.0f)
                screen.sizingProxy->updateProxyWithSize(value);
        });
    }

    static void ColourAtPoint(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words)
    {
        // Here the sender word is an address as well, that of two integers for the point, while
        // the data word leads to the colour. Both are needed.
        if (!words.sender || !words.data)
            return;
        // The point stays in screen pixels here: the screen divides it for the pip.
        const auto x = static_cast<float>(Read<int32_t>(words.sender, 0));
        const auto y = static_cast<float>(Read<int32_t>(words.sender, 1));
        const auto colour = Read<uint32_t>(words.data);
        receiver.OnMain([x, y, colour](PXiPhone_CanvasView& screen) { screen.colourSampledAtPoint(x, y, colour); });
    }

    static void HistoryChanged(CPXiPhone_CanvasMessageReceiver& receiver, const Words&)
    {
        receiver.OnMain([](PXiPhone_CanvasView& screen) { screen.updateUndoStateButtons(); });
    }

    static void BrushSizePreview(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words)
    {
        // Just the pair 1 and 0 shows the preview; 1 with a nonzero extra hides it, as does any
        // other data value.
        const bool show = words.data == 1 && words.extra == 0;
        receiver.OnMain([show](PXiPhone_CanvasView& screen) { screen.setBrushProxyVisibility(show); });
    }

    static void SamplingEnded(CPXiPhone_CanvasMessageReceiver& receiver, const Words&)
    {
        receiver.OnMain([](PXiPhone_CanvasView& screen) { screen.colourSamplingEnded(); });
    }

    static void ZoomReadout(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words)
    {
        if (!words.data)
            return;
        const float value = Read<float>(words.data);
        // A value of exactly -1 hides the readout; 1.5 shows it with 1.5. The value is passed on
        // in both cases.
        receiver.OnMain(
            [value](PXiPhone_CanvasView& screen) { screen.setCanvasSizeVisibility(value != -1.0f, value); });
    }

    static void ToolbarShown(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words)
    {
        const bool shown = words.data != 0;
        receiver.OnMain([shown](PXiPhone_CanvasView& screen) { screen.setToolbarVisibility(shown); });
    }

    static void CanvasPanes(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words)
    {
        // The word acts as a plain switch: nonzero opens the panes, zero closes them.
        if (words.data)
            receiver.OnMain([](PXiPhone_CanvasView& screen) { screen.doCanvasUIOpen(); });
        else
            receiver.OnMain([](PXiPhone_CanvasView& screen) { screen.doCanvasUIClose(); });
    }

    static void ScriptState(CPXiPhone_CanvasMessageReceiver& receiver, const Words& words)
    {
        const auto state = static_cast<int32_t>(words.data);
        receiver.OnMain([state](PXiPhone_CanvasView& screen) { screen.setRecordingIndicator(state); });
    }

    static void ForegroundChanged(CPXiPhone_CanvasMessageReceiver& receiver, const Words&)
    {
        // The message's words are not used: the pod is merely marked to be drawn again, if the
        // screen has one.
        receiver.OnMain([](PXiPhone_CanvasView& screen) {
            if (screen.podColour)
                screen.podColour->SetNeedsDisplay();
        });
    }
};

// A new message needs a body above and a row here. An id should stand once, as Find stops at the
// first row that has it.
const CPXiPhone_CanvasMessageReceiver::ScreenMessages::Row CPXiPhone_CanvasMessageReceiver::ScreenMessages::kRows[] = {
    { ResourceIds::kMsgStrokePoint, StrokePoint },
    { ResourceIds::kMsgStrokeEnded, StrokeEnded },
    { ResourceIds::kMsgSelectTool, SelectTool },
    { ResourceIds::kMsgProperty, Property },
    { ResourceIds::kMsgColourAtPoint, ColourAtPoint },
    { ResourceIds::kMsgHistoryChanged, HistoryChanged },
    { ResourceIds::kMsgBrushSizePreview, BrushSizePreview },
    { ResourceIds::kMsgSamplingEnded, SamplingEnded },
    { ResourceIds::kMsgZoomReadout, ZoomReadout },
    { ResourceIds::kMsgToolbarShown, ToolbarShown },
    { ResourceIds::kMsgCanvasPanes, CanvasPanes },
    { ResourceIds::kMsgScriptState, ScriptState },
    { ResourceIds::kMsgForegroundChanged, ForegroundChanged },
};

const CPXiPhone_CanvasMessageReceiver::ScreenMessages::Row* CPXiPhone_CanvasMessageReceiver::ScreenMessages::Find(
    uint32_t id)
{
    const auto found = std::find_if(std::begin(kRows), std::end(kRows), [id](const Row& row) { return row.id == id; });
    return found == std::end(kRows) ? nullptr : found;
}

int32_t CPXiPhone_CanvasMessageReceiver::OnMessage(
    uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t)
{
    // This test also covers OnMain's direct path, which uses the screen without looking again.
    if (!m_screen)
        return 0;
    if (const ScreenMessages::Row* row = ScreenMessages::Find(id))
        row->body(*this, ScreenMessages::Words { sender, data, extra });
    // The answer is 0 whether or not a row was found, so the sender cannot tell if the screen took
    // the message.
    return 0;
}
