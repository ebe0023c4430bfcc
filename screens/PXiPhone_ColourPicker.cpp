/*
 * Builds a panel of colour controls from a layout and keeps them in step with the colour held by
 * the engine. Make loads and binds the views, then fills them, and PrepareForShow later sizes the
 * panel and reads the colour again before it is seen. Colour is read by Ask and spread to the
 * views by colourChanged, while the tracing switch goes out by Tell and is then read back. Drags
 * that began on the pod arrive in window coordinates, and a hit test hands them to the view under
 * the finger. A view may be absent from the layout, so the outlets are tested for null before use.
 */
#include <screens/PXiPhone_ColourPicker.h>

#include <screens/PXiPhone_ColourPickerPips.h>
#include <screens/PXiPhone_ColourPickerRing.h>
#include <screens/PXiPhone_ColourPickerSquare.h>
#include <screens/PXiPhone_ColourPod.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCFile.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/ViewImages.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char16_t* kLayoutName = u"PXiPhone_ColourPicker";
constexpr const char16_t* kLayoutFile = u"Resources:ColourPicker.vrf";
// The current colour as three floats H, L, S: a form of the foreground colour's messages.
constexpr uint32_t kMsgColourHLS = ResourceIds::kMsgForegroundColour + 2;

void TellPainter(int32_t code, const std::string& text)
{
    vCString message;
    (void)message.SetFromUTF8(text); // short of memory the text is empty; the code stays
    ReportFailure(code, message);
}

// A value for an integer conversion: NaN as 0, clamped to 0..1.
float Unit(float v)
{
    // NaN is the one value unequal to itself. std::clamp would let it through, and converting NaN
    // to an integer is undefined.
    return v == v ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

} // namespace

// The comparison is also false for NaN, so a NaN scale becomes 1 just as 0.5 does.
PXiPhone_ColourPicker::PXiPhone_ColourPicker(CPX3UIManager* manager, float scale)
    : m_manager(manager)
    , m_scale(scale >= 1.0f ? scale : 1.0f)
{
    // Touches on the panel's empty parts (beside its body) go on to the canvas.
    SetPassesEmptyTouches(true);
}

PXiPhone_ColourPicker* PXiPhone_ColourPicker::Make(CPX3UIManager* manager, float scale, vCStream* layout)
{
    auto* picker = PXNew<PXiPhone_ColourPicker>(manager, scale);
    if (!picker) {
        TellPainter(kResultOutOfMemory, "The colour picker could not be made.");
        return nullptr;
    }
    // LoadView has already told the painter why it failed, so the half-made panel is just deleted
    // here.
    if (!picker->LoadView(layout)) {
        PXDelete(picker);
        return nullptr;
    }
    picker->ViewDidLoad();
    return picker;
}

bool PXiPhone_ColourPicker::LoadView(vCStream* layout)
{
    vCFile file;
    // The file is declared outside this test because layout may point at it until LoadLayout has
    // finished reading. A stream given by the caller wins, and the bundle is then not opened.
    if (!layout && vCFile::OpenAppRelative(&file, vCString(kLayoutFile), vCFile::kModeRead, 0) == kResultOK)
        layout = &file;
    CView* root = layout ? LoadLayout(kLayoutName, layout) : nullptr;
    if (!root) {
        TellPainter(kResultCreateFailure, "The colour picker's layout is missing from the bundle.");
        return false;
    }
    // The panel takes over the position and size the layout gave its root; the root then fills the
    // panel from the panel's own bounds. In the other order the root's offset would be lost before
    // the panel had copied it.
    SetFrame(root->Frame());
    root->SetFrame(Bounds());
    root->SetPassesEmptyTouches(true);
    AddSubview(root);
    m_content = root;

    // The calls below register names with the addresses to fill; Bind then matches them against
    // the loaded views.
    CLayoutBinding binding;
    binding.Outlet("lsPicker", &lsPicker);
    binding.Outlet("hPicker", &hPicker);
    binding.Outlet("controlContainer", &controlContainer);
    for (int32_t i = 0; i < kSwatchCount; ++i) {
        static constexpr const char* kNames[kSwatchCount]
            = { "pr1", "pr2", "pr3", "pr4", "pr5", "pr6", "pr7", "pr8", "pr9", "pr10" };
        binding.Outlet(kNames[i], &swatches[i]);
    }
    binding.Outlet("colourPip", &colourPip);
    binding.Outlet("oldPip", &oldPip);
    binding.Outlet("dragPip", &dragPip);
    binding.Outlet("labelH", &labelH);
    binding.Outlet("labelL", &labelL);
    binding.Outlet("labelS", &labelS);
    binding.Outlet("traceOnPane", &traceOnPane);
    binding.Outlet("traceOffButton", &traceOffButton);
    binding.Action("autoColourStateSelected", [this](CControl& sender, uint32_t) { autoColourStateSelected(sender); });
    binding.Action("closePane", [this](CControl&, uint32_t) { closePane(); });
    // A missing part is reported but is no failure: the panel is still returned, with that outlet
    // null.
    if (binding.Bind(root, &m_layoutProblems) != kResultOK)
        TellPainter(kResultCreateFailure, "The colour picker's layout is incomplete: " + m_layoutProblems);
    return true;
}

void PXiPhone_ColourPicker::ViewDidLoad()
{
    const C3RPoint colour = CurrentOrWhite();
    m_hideOnDragEnd = false;
    // The cast drops any fraction, so a scale of 2.5 asks for the images of scale 2.
    const auto scale = static_cast<int32_t>(m_scale);
    // The images come before the pips and swatches are set up, because those are handed this
    // picker and draw with its images.
    m_imPipAlpha = ViewImageNamed("PXIP_CurrentColPip", scale);
    m_imDragPipAlpha = ViewImageNamed("PXIP_SampleDragPip", scale);
    m_imSwatch = ViewImageNamed("PXIP_ColorSwatch", scale);
    m_imSwatchFull = ViewImageNamed("PXIP_ColorSwatchFilled", scale);
    m_imSwatchAlpha = ViewImageNamed("PXIP_ColorSwatchAlpha", scale);

    for (PXiPhone_ColourPip* pip : { colourPip, oldPip }) {
        if (pip)
            pip->InitPipForPicker(this, colour);
    }
    if (dragPip) {
        dragPip->SetDragPip(true);
        dragPip->InitPipForPicker(this, colour);
        dragPip->SetAlpha(0.0f);
        dragPip->SetUserInteractionEnabled(false); // it follows the finger; the views under it take the touch
    }

    // The swatches show the global list's first entries; an entry that is missing or has alpha 0 is
    // empty.
    CPX3SwatchManager* swatchManager = m_manager ? m_manager->GetSwatches() : nullptr;
    vCArray<CPX3SwatchInfo*>* list = swatchManager ? swatchManager->GetSwatchList(CPX3SwatchManager::kGlobal) : nullptr;
    for (int32_t k = 0; k < kSwatchCount; ++k) {
        if (!swatches[k])
            continue;
        // A red of -1 marks the swatch as empty and stays in place unless a usable entry is found
        // below.
        C3RPoint rgb { -1.0f, -1.0f, -1.0f };
        const CPX3SwatchInfo* entry = list && k < list->GetCount() ? (*list)[k] : nullptr;
        // The top byte is alpha, so this test passes for any alpha of 1 or more. The alpha is then
        // dropped: 0x80FF8000 gives red 1.0, green about 0.502 and blue 0. Swatches take RGB here,
        // while the pips take HLS.
        if (entry && entry->m_colour >= 0x01000000u) {
            rgb = C3RPoint { static_cast<float>((entry->m_colour >> 16) & 0xFF) / 255.0f,
                static_cast<float>((entry->m_colour >> 8) & 0xFF) / 255.0f,
                static_cast<float>(entry->m_colour & 0xFF) / 255.0f };
        }
        swatches[k]->InitSwatchForPicker(this, rgb);
    }

    const ViewImage indicator = ViewImageNamed("PXIP_PickerIndicator", scale);
    if (lsPicker) {
        lsPicker->SetPicker(this);
        lsPicker->InitPicker();
        lsPicker->Indicator()->SetImage(indicator);
    }
    if (hPicker) {
        hPicker->SetPicker(this);
        hPicker->SetAlphaImage(ViewImageNamed("PXIP_HPicker", scale), scale);
        hPicker->Indicator()->SetImage(indicator);
    }
    // Both controls start hidden; PrepareForShow decides which one appears once it has asked about
    // the tracing image.
    for (CView* control : { traceOnPane, traceOffButton }) {
        if (control)
            control->SetAlpha(0.0f);
    }
}

int32_t PXiPhone_ColourPicker::Ask(uint32_t id, void* data) const
{
    if (!m_manager)
        return kResultUnavailable;
    // The data pointer travels as a message word, so it must point at storage of the type that the
    // message expects, alive for the whole call.
    return m_manager->QueryBackbone(id, reinterpret_cast<PXMsgWord>(m_manager), reinterpret_cast<PXMsgWord>(data), 0);
}

int32_t PXiPhone_ColourPicker::Tell(uint32_t id, void* data) const
{
    if (!m_manager)
        return kResultUnavailable;
    return m_manager->NotifyBackbone(id, reinterpret_cast<PXMsgWord>(m_manager), reinterpret_cast<PXMsgWord>(data), 0);
}

C3RPoint PXiPhone_ColourPicker::CurrentOrWhite() const
{
    float hls[3] = { 1.0f, 1.0f, 1.0f };
    // On failure the array is ignored, even if it was partly written. A lightness of 1 is white
    // whatever the hue and saturation.
    if (Ask(kMsgColourHLS, hls) != kResultOK)
        return C3RPoint { 1.0f, 1.0f, 1.0f };
    return C3RPoint { hls[0], hls[1], hls[2] };
}

void PXiPhone_ColourPicker::PrepareForShow(bool hasToolbar, int32_t toolbarHeight)
{
    // The panel takes its superview's full height; its body sits at the bottom, above a shown toolbar.
    const vCRect frame = Frame();
    const int32_t height = Superview() ? Superview()->Frame().Height() : frame.Height();
    SetFrame(MakeRect(frame.left, frame.top, frame.Width(), height));
    if (m_content)
        m_content->SetFrame(Bounds());
    if (controlContainer) {
        const vCRect body = controlContainer->Frame();
        // With a height of 480, a toolbar of 44 and a body of 200, the top is 236; without the
        // toolbar it is 280.
        const int32_t top = hasToolbar ? height - toolbarHeight - body.Height() : height - body.Height();
        controlContainer->SetFrame(MakeRect(body.left, top, body.Width(), body.Height()));
    }
    const C3RPoint colour = CurrentOrWhite();
    updateTraceControlsAnimated(false);
    colourChanged(colour);
    // colourChanged leaves the old pip alone, so after this line it keeps the opening colour for
    // comparison while the current pip follows each change.
    if (oldPip)
        oldPip->UpdatePipColour(colour, true);
}

// Only redraws the panel and sends nothing to the engine, so a caller that picks a new colour has
// to Tell the engine as well.
void PXiPhone_ColourPicker::colourChanged(const C3RPoint& hls)
{
    updateHLSLabels(hls);
    if (lsPicker)
        lsPicker->SetColour(hls);
    if (hPicker)
        hPicker->SetColour(hls);
    if (colourPip)
        colourPip->UpdatePipColour(hls, true);
}

vCString PXiPhone_ColourPicker::PercentText(const char* prefix, float value)
{
    // Unit keeps the number within 0 to 100, so 0.504 prints as 50% and 1.7 as 100%. Hue is shown
    // as a percentage of a full turn.
    char text[32];
    (void)std::snprintf(text, sizeof(text), "%s: %d%%", prefix, RoundHalfAway(Unit(value) * 100.0f));
    vCString out;
    (void)out.SetFromUTF8(text); // ASCII: always converts
    return out;
}

uint32_t PXiPhone_ColourPicker::PackedFromHLS(const C3RPoint& hls)
{
    uint32_t packed = 0xFF000000u;
    SetPackedColourFromHLS(&packed, Unit(hls.x), Unit(hls.y), Unit(hls.z));
    // The mask clears the alpha byte, so the result compares equal to another plain RGB value.
    return packed & 0x00FFFFFFu;
}

void PXiPhone_ColourPicker::updateHLSLabels(const C3RPoint& hls)
{
    if (labelH)
        labelH->SetText(PercentText("H", hls.x));
    if (labelL)
        labelL->SetText(PercentText("L", hls.y));
    if (labelS)
        labelS->SetText(PercentText("S", hls.z));
}

void PXiPhone_ColourPicker::updateTraceControlsAnimated(bool animated)
{
    if (!m_manager)
        return;
    int32_t autoPick = 0;
    (void)Ask(ResourceIds::kMsgTracingAuto, &autoPick); // unanswered: off
    PXMsgWord tracing = 0;
    (void)Ask(ResourceIds::kMsgTracingExists, &tracing); // unanswered: no tracing image
    // A null runtime stands both for a change without animation and for a panel that has none; the
    // alphas below are then set at once.
    CViewRuntime* runtime = animated ? Runtime() : nullptr;
    if (runtime)
        runtime->BeginAnimations("trace controls");
    // At most one control shows. With a tracing image, a state of 1 shows the pane and any other
    // state the button; without an image both are at 0.
    if (traceOnPane)
        traceOnPane->SetAlpha(tracing != 0 && autoPick == 1 ? 1.0f : 0.0f);
    if (traceOffButton)
        traceOffButton->SetAlpha(tracing != 0 && autoPick != 1 ? 1.0f : 0.0f);
    if (runtime)
        runtime->CommitAnimations();
}

void PXiPhone_ColourPicker::autoColourStateSelected(const CView& sender)
{
    if (!m_manager)
        return;
    uint32_t on = sender.Tag() == kAutoOffTag ? 0u : 1u;
    (void)Tell(ResourceIds::kMsgTracingAuto, &on); // a canvas without a tracing image keeps its state
    // The state is asked for again instead of being taken from the value just sent, so the
    // controls show what the engine really holds if it refused the change.
    updateTraceControlsAnimated(true);
}

void PXiPhone_ColourPicker::closePane()
{
    // An alpha of exactly 0 counts as closed, which keeps a second call from starting another
    // animation. Closing changes the alpha alone; the panel stays in its superview.
    if (Alpha() == 0.0f)
        return;
    CViewRuntime* runtime = Runtime();
    if (runtime)
        runtime->BeginAnimations("close colour picker");
    SetAlpha(0.0f);
    if (runtime)
        runtime->CommitAnimations();
}

// The hit test is repeated for each move, so a finger sliding from the ring to the square starts
// driving the square.
void PXiPhone_ColourPicker::PodTouchesMoved(vCPoint windowPoint)
{
    const vCPoint local = ConvertFrom(windowPoint, nullptr);
    CView* hit = HitTestView(local);
    if (!hit)
        return;
    // Matching the pointer as well as the tag proves that the outlet is bound, so it can be used
    // without a null test.
    if (hit->Tag() == kRingTag && hit == hPicker)
        hPicker->TouchesMoved(hPicker->ConvertFrom(local, this));
    else if (hit->Tag() == kSquareTag && hit == lsPicker)
        lsPicker->TouchesMoved(lsPicker->ConvertFrom(local, this));
}

void PXiPhone_ColourPicker::PodTouchesEnded(vCPoint windowPoint)
{
    // A release on the colour pod is the end of a tap (the platform may report a move that does not
    // move), never of a drag away from it: the panel the tap opened stays.
    if (CView* screen = Superview()) {
        // The test runs from the superview, since the pod is not part of this panel. A hit on
        // nothing gives null, and the cast passes null through as no pod.
        if (dynamic_cast<PXiPhone_ColourPod*>(screen->HitTestView(screen->ConvertFrom(windowPoint, nullptr))))
            return;
    }
    const vCPoint local = ConvertFrom(windowPoint, nullptr);
    CView* hit = HitTestView(local);
    // Tag 0 stands for no view hit. It matches none of the cases below, so such a release goes
    // straight to the closing test.
    const int32_t tag = hit ? hit->Tag() : 0;
    if (tag == kKeepOpenTag)
        return; // released on the panel's body: it stays, whatever the drag asked
    if (tag == kAutoOffTag || tag == kAutoOnTag) {
        autoColourStateSelected(*hit);
    } else if (tag == kOldPipTag
        || (tag >= PXiPhone_ColourSwatch::kFirstTag && tag < PXiPhone_ColourSwatch::kFirstTag + kSwatchCount)) {
        // The swatch or old pip handles the release as if it had been touched directly, with the
        // point in its own coordinates.
        hit->TouchesEnded(hit->ConvertFrom(local, this));
    }
    // A release on the ring or square also ends up here: its colour was already followed during
    // the moves, so only the closing is left.
    if (m_hideOnDragEnd)
        closePane();
}
