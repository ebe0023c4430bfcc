#include <screens/PXiPhone_TraceView.h>

#include <screens/PXiPhone_HelpPage.h>
#include <screens/PickedPictures.h>

#include <canvas/CCanvas.h>
#include <canvas/CTracingManager.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/Resample.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CSegmentedControl.h>
#include <ui/views/CSlider.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>
#include <ui/views/ViewImages.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr const char16_t* kLayoutName = u"PXiPhone_TraceView";
constexpr const char16_t* kHelpPageName = u"PXiPhone_HelpTrace";

// A view's alpha goes to target only when it is not there already (exact comparison), so a view that
// is already shown or hidden starts no fade.
void FadeTo(CView* view, float target)
{
    if (view && view->Alpha() != target)
        view->SetAlpha(target);
}

// Rounds half away from zero.
int32_t RoundAway(double value)
{
    return static_cast<int32_t>(value < 0 ? value - 0.5 : value + 0.5);
}

} // namespace

PXiPhone_TraceView::PXiPhone_TraceView(CPX3UIManager* manager, CPlatformServices* services, vCStream* layout)
    : m_manager(manager)
    , m_services(services)
    , m_layout(layout)
{
}

PXiPhone_TraceView::~PXiPhone_TraceView() = default;

CViewRuntime* PXiPhone_TraceView::Runtime()
{
    return IsViewLoaded() ? View()->Runtime() : nullptr;
}

CView* PXiPhone_TraceView::LoadView()
{
    vCFile file;
    vCStream* layout = m_layout;
    if (!layout && vCFile::OpenAppRelative(&file, vCString(kTraceLayoutFile), vCFile::kModeRead, 0) == kResultOK)
        layout = &file;
    CView* root = layout ? LoadLayout(kLayoutName, layout) : nullptr;
    if (!root) {
        m_layoutProblems = "the layout is missing";
        TellScreenProblem(kResultCreateFailure, "The tracing screen's layout is missing from the bundle.");
        return CViewController::LoadView();
    }
    CLayoutBinding binding;
    binding.Outlet("bRemove", &bRemove);
    binding.Outlet("bLoad", &bLoad);
    binding.Outlet("bPhoto", &bPhoto);
    binding.Outlet("bHelp", &bHelp);
    binding.Outlet("bBack", &bBack);
    binding.Outlet("imCanvas", &imCanvas);
    binding.Outlet("imPreview", &imPreview);
    binding.Outlet("imEyeOff", &imEyeOff);
    binding.Outlet("imEyeOn", &imEyeOn);
    binding.Outlet("sOpacity", &sOpacity);
    binding.Outlet("scAspect", &scAspect);
    binding.Action("doClearTracingImage", [this](CControl&, uint32_t) { doClearTracingImage(); });
    binding.Action("doLoadTracingImage", [this](CControl&, uint32_t) { doLoadTracingImage(); });
    binding.Action("doTakeTracingPhoto", [this](CControl&, uint32_t) { doTakeTracingPhoto(); });
    binding.Action("doSetTraceScaleMode", [this](CControl&, uint32_t) { doSetTraceScaleMode(); });
    binding.Action("doOpacitySliderChange", [this](CControl&, uint32_t) { doOpacitySliderChange(); });
    binding.Action("doHelp", [this](CControl&, uint32_t) { doHelp(); });
    binding.Action("doBack", [this](CControl&, uint32_t) { doBack(); });
    if (binding.Bind(root, &m_layoutProblems) != kResultOK)
        TellScreenProblem(kResultCreateFailure, "The tracing screen's layout is incomplete: " + m_layoutProblems);
    return root;
}

void PXiPhone_TraceView::ViewDidLoad()
{
    const bool camera = m_services && m_services->HasCamera();
    if (!camera) {
        // No camera: the load button takes the middle of the place the two buttons share.
        if (bLoad) {
            const vCRect frame = bLoad->Frame();
            bLoad->SetFrame(MakeRect(frame.left, frame.top + frame.Height() / 2, frame.Width(), frame.Height()));
        }
        if (bPhoto) {
            bPhoto->SetAlpha(0);
            bPhoto->SetUserInteractionEnabled(false);
        }
    }
    // The bar buttons are laid out with the screen; the bar shows them, and this screen owns them.
    if (bHelp)
        SetRightBarButton(static_cast<CButton*>(bHelp->TakeFromSuperview()));
    if (bBack)
        SetLeftBarButton(static_cast<CButton*>(bBack->TakeFromSuperview()));
    if (imEyeOff)
        imEyeOff->SetImage(ViewImageNamed("PXIP_EyeInvisDark"));
    if (imEyeOn)
        imEyeOn->SetImage(ViewImageNamed("PXIP_EyeVisDark"));
    if (sOpacity)
        sOpacity->SetRange(0.0f, 1.0f);
    setPreviewFromStoredImage();
}

void PXiPhone_TraceView::ViewWillAppear(bool)
{
    (void)View(); // a screen being pushed is told before its view is first made
    updateUIForTracingImageState(false);
    if (m_manager)
        SetTitle(m_manager->InterfaceText(ResourceIds::kTextTracingTitle));
    if (CNavigationController* navigation = NavigationController())
        navigation->SetBarHidden(false);
    if (!m_manager)
        return;
    float opacity = 0.0f;
    if (Ask(ResourceIds::kMsgTracingOpacity, &opacity) && sOpacity)
        sOpacity->SetValue(opacity);
    int32_t mode = kModeFit;
    if (Ask(ResourceIds::kMsgTracingMode, &mode) && scAspect && mode >= kModeStretch && mode <= kModeCover)
        scAspect->SetSelectedSegment(mode); // the engine's other modes (placed by hand) select none
}

bool PXiPhone_TraceView::Ask(uint32_t id, void* data) const
{
    if (!m_manager)
        return false;
    (void)m_manager->QueryBackbone(id, 0, reinterpret_cast<PXMsgWord>(data), 0); // the answer is in data
    return true;
}

CImage* PXiPhone_TraceView::StoredImage() const
{
    // Whether there is a picture is asked as a flag; the picture is the current canvas's.
    int32_t has = 0;
    if (!Ask(ResourceIds::kMsgTracingExists, &has) || !has)
        return nullptr;
    CCanvas* canvas = nullptr;
    (void)Ask(ResourceIds::kMsgCurrentCanvas, &canvas);
    return canvas ? canvas->GetTracingManager()->GetImage() : nullptr;
}

// --- The controls follow the picture. ---

void PXiPhone_TraceView::updateUIForTracingImageState(bool animated)
{
    if (!m_manager)
        return;
    int32_t answer = 0;
    (void)Ask(ResourceIds::kMsgTracingExists, &answer);
    const bool has = answer != 0;
    CViewRuntime* runtime = animated ? Runtime() : nullptr;
    if (runtime) {
        runtime->BeginAnimations("tracing");
        runtime->SetAnimationDuration(kFadeSeconds);
    }
    updateRemoveTracingButton(has);
    updateLoadTracingButton(has);
    updateImagePreview(has);
    const float alpha = has ? 1.0f : 0.0f;
    if (sOpacity) {
        sOpacity->SetEnabled(has);
        sOpacity->SetAlpha(alpha);
    }
    if (scAspect) {
        scAspect->SetEnabled(has);
        scAspect->SetAlpha(alpha);
    }
    if (imEyeOff)
        imEyeOff->SetAlpha(alpha);
    if (imEyeOn)
        imEyeOn->SetAlpha(alpha);
    if (runtime)
        runtime->CommitAnimations();
}

void PXiPhone_TraceView::updateRemoveTracingButton(bool has)
{
    FadeTo(bRemove, has ? 1.0f : 0.0f);
}

void PXiPhone_TraceView::updateLoadTracingButton(bool has)
{
    if (has) {
        FadeTo(bLoad, 0.0f);
        FadeTo(bPhoto, 0.0f);
        return;
    }
    FadeTo(bLoad, 1.0f);
    if (m_services && m_services->HasCamera())
        FadeTo(bPhoto, 1.0f);
}

void PXiPhone_TraceView::updateImagePreview(bool has)
{
    if (!has) {
        FadeTo(imPreview, 0.0f);
        return;
    }
    // The preview shows at half the tracing opacity, as the picture shows over the painting.
    float opacity = 1.0f;
    (void)Ask(ResourceIds::kMsgTracingOpacity, &opacity);
    FadeTo(imPreview, std::clamp(opacity, 0.0f, 1.0f) * 0.5f);
}

// --- Loading and removing. ---

void PXiPhone_TraceView::doLoadTracingImage()
{
    loadTracingImage(0);
}

void PXiPhone_TraceView::doTakeTracingPhoto()
{
    loadTracingImage(1);
}

void PXiPhone_TraceView::loadTracingImage(int32_t source)
{
    if (source != 0) {
        TellScreenProblem(kResultUnavailable, "There is no camera to take a photo with; load a picture instead.");
        return;
    }
    CViewWindow* window = View()->Window();
    if (!window || !m_manager)
        return;
    const vCRect at = bLoad ? bLoad->Frame() : MakeRect(0, 0, 1, 1);
    const vCPoint corner = bLoad && bLoad->Superview()
        ? bLoad->Superview()->ConvertTo(vCPoint { at.left, at.top }, window)
        : vCPoint { at.left, at.top };
    ShowPictureList(*window, m_services ? m_services->PickerImages() : std::vector<std::string> {},
        m_manager->InterfaceText(ResourceIds::kTextTracingPickTitle),
        m_manager->InterfaceText(ResourceIds::kTextCancel), MakeRect(corner.x, corner.y, at.Width(), at.Height()),
        m_alive, [this](const std::string& path) { (void)loadTracingPicture(path); });
}

int32_t PXiPhone_TraceView::loadTracingPicture(const std::string& path)
{
    if (!m_manager)
        return kResultUnavailable;
    // The tracing manager deletes the pictures it takes with delete.
    auto* image = new (std::nothrow) CImage;
    if (!image)
        return kResultOutOfMemory;
    const int32_t result = LoadPickedPicture(path, kPictureSide, *image);
    if (result != kResultOK) {
        delete image;
        return result; // told
    }
    // The tracing manager answers 1 when it took the picture; otherwise it is still ours.
    if (m_manager->NotifyBackbone(ResourceIds::kMsgTracingImage, 0, reinterpret_cast<PXMsgWord>(image), 0) != 1) {
        delete image;
        TellScreenProblem(kResultUnavailable, path + " could not be made the tracing image.");
        return kResultUnavailable;
    }
    (void)m_manager->NotifyBackbone(ResourceIds::kMsgTracingVisible, 0, 1, 0);
    ShowPreviewOf(image);
    // The controls follow as they do when the screen comes back from a picker.
    updateUIForTracingImageState(false);
    return kResultOK;
}

void PXiPhone_TraceView::doClearTracingImage()
{
    if (!m_manager)
        return;
    // A menu command: its argument is not used.
    (void)m_manager->ExecuteCommand(
        ResourceIds::kCmdClearTracingImage, reinterpret_cast<PXMsgWord>(m_manager), 0, nullptr, 0);
    updateUIForTracingImageState(true);
}

// --- Opacity and scale mode. ---

void PXiPhone_TraceView::doOpacitySliderChange()
{
    if (!m_manager || !sOpacity)
        return;
    float value = sOpacity->Value();
    (void)m_manager->NotifyBackbone(ResourceIds::kMsgTracingOpacity, 0, reinterpret_cast<PXMsgWord>(&value), 0);
    if (imPreview)
        imPreview->SetAlpha(value * 0.5f);
}

void PXiPhone_TraceView::doSetTraceScaleMode()
{
    if (!m_manager || !scAspect)
        return;
    const int32_t segment = scAspect->SelectedSegment();
    int32_t mode = segment >= kModeStretch && segment <= kModeCover ? segment : kModeStretch;
    (void)m_manager->NotifyBackbone(ResourceIds::kMsgTracingMode, 0, reinterpret_cast<PXMsgWord>(&mode), 0);
    if (imPreview)
        imPreview->SetFrame(getPreviewFrame(nullptr));
}

// --- The preview. ---

vCRect PXiPhone_TraceView::PreviewFrame(
    int32_t boxWidth, int32_t boxHeight, int32_t imageWidth, int32_t imageHeight, int32_t mode)
{
    const vCRect box = MakeRect(0, 0, boxWidth, boxHeight);
    if (imageWidth <= 0 || imageHeight <= 0)
        return vCRect { 0, 0, 0, 0 };
    if (mode == kModeCover) {
        // The picture covers the whole box, centred, overflowing on one axis: the larger of the two
        // ratios, each side rounded half away from zero; the halvings truncate toward zero.
        const float rW = static_cast<float>(boxWidth) / static_cast<float>(imageWidth);
        const float rH = static_cast<float>(boxHeight) / static_cast<float>(imageHeight);
        const float r = std::max(rW, rH);
        const int32_t w = RoundAway(static_cast<double>(static_cast<float>(imageWidth) * r));
        const int32_t h = RoundAway(static_cast<double>(static_cast<float>(imageHeight) * r));
        const int32_t left = ((box.left + box.right) >> 1) - w / 2;
        const int32_t top = ((box.top + box.bottom) >> 1) - h / 2;
        return vCRect { left, top, left + w, top + h };
    }
    if (mode == kModeFit) {
        vCRect out {};
        FitRectCentred(out, MakeRect(0, 0, imageWidth, imageHeight), box);
        return out;
    }
    return box; // stretched over the box
}

vCRect PXiPhone_TraceView::getPreviewFrame(const CImage* image) const
{
    if (!m_manager || !imCanvas)
        return vCRect { 0, 0, 0, 0 };
    if (!image)
        image = StoredImage();
    if (!image)
        return vCRect { 0, 0, 0, 0 };
    int32_t mode = -1;
    (void)Ask(ResourceIds::kMsgTracingMode, &mode);
    const vCRect box = imCanvas->Frame();
    return PreviewFrame(box.Width(), box.Height(), image->Width(), image->Height(), mode);
}

void PXiPhone_TraceView::setPreviewFromStoredImage()
{
    if (!m_manager)
        return;
    if (CImage* image = StoredImage())
        ShowPreviewOf(image);
}

void PXiPhone_TraceView::ShowPreviewOf(CImage* image)
{
    if (!imPreview || !image)
        return;
    const vCRect frame = getPreviewFrame(image);
    imPreview->SetFrame(frame);
    if (frame.Width() <= 0 || frame.Height() <= 0)
        return;
    // The copy is made at the frame's size, but never larger than twice the box on a side: a very long,
    // thin picture covering the box would otherwise ask for a huge image. The view stretches it over the
    // frame.
    const vCRect box = imCanvas->Frame();
    const int32_t width = std::min(frame.Width(), std::max(box.Width(), 1) * 2);
    const int32_t height = std::min(frame.Height(), std::max(box.Height(), 1) * 2);
    auto* copy = PXNew<CImage>(width, height);
    if (!copy)
        return;
    if (!copy->HasBuffer() || ScaleImage(copy, image, ResampleFilter::Bilinear) != kResultOK) {
        PXDelete(copy);
        return;
    }
    imPreview->SetImage(AdoptViewImage(copy));
}

// --- Leaving. ---

void PXiPhone_TraceView::doHelp()
{
    if (CNavigationController* navigation = NavigationController())
        (void)navigation->Push(std::make_unique<PXiPhone_HelpPage>(vCString(kHelpPageName)), NavigationAnimation::Flip);
}

void PXiPhone_TraceView::doBack()
{
    if (CNavigationController* navigation = NavigationController())
        (void)navigation->Pop(NavigationAnimation::Flip);
}
