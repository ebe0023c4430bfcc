#include <screens/CPXiPhone_CanvasMessageReceiver.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_ColourPod.h>
#include <screens/PXiPhone_GestureSizingProxy.h>

#include <resources/ResourceIds.h>
#include <ui/views/CViewRuntime.h>

#include <cstring>

namespace {

// The brush size's tool property.
constexpr uint32_t kPropertyBrushSize = ResourceIds::kPropSize;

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

void CPXiPhone_CanvasMessageReceiver::SetScreen(PXiPhone_CanvasView* screen, CViewRuntime* runtime)
{
    m_screen = screen;
    m_runtime = runtime;
}

void CPXiPhone_CanvasMessageReceiver::OnMain(std::function<void(PXiPhone_CanvasView&)> call)
{
    if (std::this_thread::get_id() == m_mainThread) {
        call(*m_screen);
        return;
    }
    if (!m_runtime)
        return; // without a main queue a message from another thread cannot reach the screen safely
    std::weak_ptr<int> alive = m_alive;
    m_runtime->Post([this, alive, call = std::move(call)] {
        if (!alive.expired() && m_screen)
            call(*m_screen);
    });
}

int32_t CPXiPhone_CanvasMessageReceiver::OnMessage(
    uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t)
{
    if (!m_screen)
        return 0;
    switch (id) {
    case ResourceIds::kMsgStrokePoint: {
        if (!data)
            return 0;
        // Screen pixels become points for the pods' frames.
        const float x = Read<float>(data, 0);
        const float y = Read<float>(data, 1);
        OnMain([x, y](PXiPhone_CanvasView& screen) {
            const float scale = screen.ScreenScale() > 0 ? screen.ScreenScale() : 1.0f;
            screen.checkPodsOnDrag(vCPoint { static_cast<int32_t>(x / scale), static_cast<int32_t>(y / scale) });
        });
        return 0;
    }
    case ResourceIds::kMsgStrokeEnded:
        OnMain([](PXiPhone_CanvasView& screen) { screen.unhidePanesAfterDrag(); });
        return 0;
    case ResourceIds::kMsgSelectTool: {
        // The data word is the tool id itself.
        const auto tool = static_cast<int32_t>(data);
        OnMain([tool](PXiPhone_CanvasView& screen) { screen.setToolPodIcon(tool); });
        return 0;
    }
    case ResourceIds::kMsgProperty: {
        if (!data || Read<uint32_t>(data, 0) != kPropertyBrushSize)
            return 0;
        const float value = Read<float>(data, 1);
        OnMain([value](PXiPhone_CanvasView& screen) {
            if (screen.sizingProxy && screen.sizingProxy->Alpha() != 0.0f)
                screen.sizingProxy->updateProxyWithSize(value);
        });
        return 0;
    }
    case ResourceIds::kMsgColourAtPoint: {
        if (!sender || !data)
            return 0;
        // The point stays in screen pixels here: the screen divides it for the pip.
        const auto x = static_cast<float>(Read<int32_t>(sender, 0));
        const auto y = static_cast<float>(Read<int32_t>(sender, 1));
        const auto colour = Read<uint32_t>(data);
        OnMain([x, y, colour](PXiPhone_CanvasView& screen) { screen.colourSampledAtPoint(x, y, colour); });
        return 0;
    }
    case ResourceIds::kMsgHistoryChanged:
        OnMain([](PXiPhone_CanvasView& screen) { screen.updateUndoStateButtons(); });
        return 0;
    case ResourceIds::kMsgBrushSizePreview: {
        const bool show = data == 1 && extra == 0;
        OnMain([show](PXiPhone_CanvasView& screen) { screen.setBrushProxyVisibility(show); });
        return 0;
    }
    case ResourceIds::kMsgSamplingEnded:
        OnMain([](PXiPhone_CanvasView& screen) { screen.colourSamplingEnded(); });
        return 0;
    case ResourceIds::kMsgZoomReadout: {
        if (!data)
            return 0;
        const float value = Read<float>(data);
        OnMain([value](PXiPhone_CanvasView& screen) { screen.setCanvasSizeVisibility(value != -1.0f, value); });
        return 0;
    }
    case ResourceIds::kMsgToolbarShown: {
        const bool shown = data != 0;
        OnMain([shown](PXiPhone_CanvasView& screen) { screen.setToolbarVisibility(shown); });
        return 0;
    }
    case ResourceIds::kMsgCanvasPanes:
        if (data)
            OnMain([](PXiPhone_CanvasView& screen) { screen.doCanvasUIOpen(); });
        else
            OnMain([](PXiPhone_CanvasView& screen) { screen.doCanvasUIClose(); });
        return 0;
    case ResourceIds::kMsgScriptState: {
        const auto state = static_cast<int32_t>(data);
        OnMain([state](PXiPhone_CanvasView& screen) { screen.setRecordingIndicator(state); });
        return 0;
    }
    case ResourceIds::kMsgForegroundChanged:
        OnMain([](PXiPhone_CanvasView& screen) {
            if (screen.podColour)
                screen.podColour->SetNeedsDisplay();
        });
        return 0;
    default:
        return 0;
    }
}
