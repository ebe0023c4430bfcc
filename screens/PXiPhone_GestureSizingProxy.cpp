/*
 * Fills a small view with a picture of one brush dab and a percentage below it. prepareForShow
 * asks the manager for the current tool and size, hands the tool to the preview canvas and passes
 * the size to updateProxyWithSize, which writes the label and has renderSizeProxy draw the dab.
 * The canvas view must be set beforehand; without it these calls return and change nothing.
 */
#include <screens/PXiPhone_GestureSizingProxy.h>

#include <screens/PXiPhone_CanvasView.h>

#include <foundation/Rounding.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>

#include <string>

namespace {

constexpr int32_t kLabelHeight = 24;

} // namespace

PXiPhone_GestureSizingProxy::PXiPhone_GestureSizingProxy()
{
    SetType(kType);
    m_brushProxy = AddNewSubview<CImageView>();
    m_brushProxy->SetContentMode(ContentMode::Centre);
    m_brushProxy->SetUserInteractionEnabled(false);
    m_sizeLabel = AddNewSubview<CLabel>();
    m_sizeLabel->SetAlignment(TextAlignment::Centre);
    m_sizeLabel->SetUserInteractionEnabled(false);
    SetUserInteractionEnabled(false);
}

void PXiPhone_GestureSizingProxy::LayoutSubviews()
{
    const vCRect bounds = Bounds();
    // The label keeps a fixed strip at the bottom and the picture gets the rest: in bounds of 100
    // by 124 the picture is 100 by 100 and the label starts at y 100.
    m_brushProxy->SetFrame(MakeRect(0, 0, bounds.Width(), bounds.Height() - kLabelHeight));
    m_sizeLabel->SetFrame(MakeRect(0, bounds.Height() - kLabelHeight, bounds.Width(), kLabelHeight));
}

vCString PXiPhone_GestureSizingProxy::PercentText(float size)
{
    vCString text;
    // Short of memory the label is left empty.
    (void)text.SetFromUTF8(std::to_string(RoundHalfAway(size * 100.0f)) + "%");
    return text;
}

void PXiPhone_GestureSizingProxy::prepareForShow()
{
    if (!m_canvasView || !m_canvasView->Manager() || !m_canvasView->getProxyCanvas())
        return;
    CPX3UIManager* manager = m_canvasView->Manager();
    int32_t tool = 0;
    (void)manager->QueryBackbone(ResourceIds::kMsgCurrentToolId, 0, reinterpret_cast<PXMsgWord>(&tool), 0);
    // The preview canvas paints with the painting's tool.
    m_canvasView->getProxyCanvas()->SelectTool(tool);
    // The query gets this record's address: property says which value is wanted and the answer is
    // read from value, which stays 0 if nothing is written.
    struct {
        uint32_t property;
        float value;
    } record { ResourceIds::kPropSize, 0.0f };
    (void)manager->QueryBackbone(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&record), 0);
    updateProxyWithSize(record.value);
}

void PXiPhone_GestureSizingProxy::updateProxyWithSize(float size)
{
    if (!m_canvasView || !m_canvasView->Manager())
        return;
    m_sizeLabel->SetText(PercentText(size));
    const float scale = m_canvasView->ScreenScale();
    const float k = scale > 0 ? 1.0f / scale : 1.0f;
    // A scale of 1, or one that is not positive, gives exactly 1, so the tool's size needs no
    // change around the render.
    if (k == 1.0f) {
        renderSizeProxy();
        return;
    }
    // The dab shows the size the painting sees on this screen: the tool's size in points, for the
    // render only.
    CToolBase* tool = nullptr;
    (void)m_canvasView->Manager()->QueryBackbone(
        ResourceIds::kMsgCurrentTool, 0, reinterpret_cast<PXMsgWord>(&tool), 0);
    // At a screen scale of 2 a size of 0.5 is rendered as 0.25, then the tool is set to 0.5 again.
    // The label above already shows the undivided 50%.
    if (tool)
        tool->SetSize(size * k);
    renderSizeProxy();
    if (tool)
        tool->SetSize(size);
}

void PXiPhone_GestureSizingProxy::renderSizeProxy()
{
    PXiPhone_PreviewCanvas* canvas = m_canvasView ? m_canvasView->getProxyCanvas() : nullptr;
    if (!canvas)
        return;
    ViewImage dab;
    if (canvas->RenderBrushSizePreview(&dab) != 0 || !dab)
        return; // the previous picture stays
    m_brushProxy->SetImage(std::move(dab));
}
