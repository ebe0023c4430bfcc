/*
 * Default behaviour for canvas roles that nobody fills, where it takes more than an inline body.
 * HostOrDefaults gives callers an overlay that ignores their requests, so they can use the role
 * without a null test. The texture and symmetry defaults are virtual base methods, which a derived
 * host may replace.
 */
#include <canvas/CanvasHosts.h>

#include <canvas/CCanvas.h>
#include <canvas/LayerTransformHost.h>
#include <foundation/StencilHooks.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>

namespace {

// The program's overlay as a canvas without one sees it: none is showing, nothing is its sender, and a
// target handed to it is never called.
class NoTransformOverlay final : public CTransformOverlayHost {
public:
    void AttachOverlay(CWidget*, CImage*, CImage*) override { }
    int32_t OnOverlayMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override { return 0; }
    int32_t IsOverlayShowing() override { return 0; }
    void ShowOverlay(int32_t, int32_t) override { }
    void RefreshOverlay() override { }
    CWidget* GetOverlayWidget() override { return nullptr; }
    int32_t IsOverlaySender(PXMsgWord) override { return 0; }
    void EndCurrentTransform(int32_t) override { }
    void StartTransform(CXFormInfo*, XFormApplyProc, void*, int64_t) override { }
    void EndTransform(void*, int32_t) override { }
    void DropTarget(void*) override { }
};

} // namespace

template<> CTransformOverlayHost& HostOrDefaults<CTransformOverlayHost>(CTransformOverlayHost* role)
{
    // Built on the first call, even when role is given, and shared from then on; it has no fields,
    // so nothing carries over between canvases.
    static NoTransformOverlay defaults;
    return role ? *role : defaults;
}

int32_t CCanvasFillHost::SetFillTexture(CImage* image, const vCString&)
{
    PXDelete(image); // no texture-fill manager keeps it
    return kResultUnavailable;
}

int32_t CCanvasSymmetryHost::BeginSymmetryStroke(CCanvas* canvas, const CStrokePoint&)
{
    if (canvas && canvas->GetViewWidget())
        SymmetryBeginStrokeStub();
    return kResultOK;
}

int32_t CCanvasSymmetryHost::GetSymmetryPoints(CCanvas* canvas, const CStrokePoint&, std::vector<vCRPoint>* out)
{
    // Emptied before either return, so points from an earlier sample don't survive even when the
    // stub answers with a failure.
    if (out)
        out->clear();
    if (canvas && canvas->GetViewWidget())
        return SymmetryPointsStub();
    return kResultOK;
}
