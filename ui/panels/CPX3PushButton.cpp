/*
 * Runs a push button on top of an existing widget. Building hooks the pointer, right-button and
 * heartbeat callbacks, fits the label and icon, and takes a background that buttons of the same
 * pixel size share through the image pool. The highlight is the opacity of a gradient effect:
 * presses and enabling set m_highlightState and the CTimeStep in the widget's user slot 0, and the
 * heartbeat carries the value to the effect. State 1 holds the pressed value, 2 holds the rest
 * value, and 0 lets the value run back to rest. A static press lock keeps a press on one button
 * from lighting another.
 */
#include <ui/panels/CPX3PushButton.h>

#include <foundation/CResourcePool.h>
#include <foundation/CTimeStep.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ColourModels.h>
#include <imaging/Resample.h>
#include <imaging/SliceScale.h>
#include <resources/ResourceIds.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CImWidget.h>
#include <widgets/CMaskWidget.h>
#include <widgets/CTxWidget.h>
#include <widgets/CWidget.h>
#include <widgets/CWidgetEffectGradient.h>
#include <widgets/vCImageList8.h>

#include <string>

namespace {

constexpr uint32_t kGreyHighlight = 0xFFD0D0D0u;
constexpr uint32_t kGreyBlendMode = 5;
constexpr uint32_t kColourBlendMode = 27;
// Pixels of the button's width that the label must leave free; not multiplied by the screen scale.
constexpr int32_t kLabelMargin = 6;
constexpr int32_t kMaxShrinkSteps = 6;
// Tested before a step is taken, so a label at 18 that is still too wide goes down to 16.
constexpr float kSmallestShrinkSize = 18.0f;

} // namespace

CPX3PushButton::CPX3PushButton()
{
    m_kind = 6;
}

// The pool key is built from the pixel size, so 120 by 40 gives "CPX3PushButton_120x40" and a
// later button of that size finds the same picture.
vCString CPX3PushButton::BackgroundName(int32_t width, int32_t height)
{
    vCString name;
    // A name that cannot be made (no memory) is empty and matches no pooled picture.
    (void)name.SetFromUTF8("CPX3PushButton_" + std::to_string(width) + "x" + std::to_string(height));
    return name;
}

// Sizes are in points, not pixels. A wide button is matched by height alone and a tall one by
// width alone, because the three-slice scaling stretches the other direction. 0 means there is no
// style for the size.
uint32_t CPX3PushButton::StyleImageFor(bool wide, int32_t widthPoints, int32_t heightPoints, int32_t alternate)
{
    if (!wide)
        return widthPoints == 30 ? ResourceIds::kStylePushButtonTall30 : 0u;
    switch (heightPoints) {
    case 24:
        return ResourceIds::kStylePushButton24;
    case 30:
        return ResourceIds::kStylePushButton30;
    case 40:
        return alternate ? ResourceIds::kStylePushButton40Alternate : ResourceIds::kStylePushButton40;
    case 50:
        return ResourceIds::kStylePushButton50;
    case 60:
        return ResourceIds::kStylePushButton60;
    default:
        return 0u;
    }
}

// Smaller type gets a larger top, which keeps the shrunk text near the middle of the button. -1
// tells the caller to leave the label where it is.
int32_t CPX3PushButton::LabelTopForFontSize(int32_t pointSize)
{
    switch (pointSize) {
    case 18:
    case 20:
        return 18;
    case 22:
        return 16;
    case 24:
        return 14;
    case 26:
        return 12;
    case 28:
        return 10;
    default:
        return -1;
    }
}

// Needs m_pWidget to be set. A missing label or icon is no error; the result is that of the
// background, or out of memory when the fade record cannot be made.
int32_t CPX3PushButton::BuildWidgets(int32_t textId, int32_t a4)
{
    m_pWidget->Hooks().SetPointerHook(&CPX3PushButton::OnPointer, this);
    if (m_pWidget->GetMessageMask() & CWidget::kMaskRight)
        m_pWidget->Hooks().SetRightDownHook(&CPX3PushButton::OnRightButton, this);
    // Without a gradient effect on top there is no fade record and no heartbeat hook, and the
    // button works without a highlight.
    m_pEffect = dynamic_cast<CWidgetEffectGradient*>(m_pWidget->Effects().GetTopEffect(0));
    if (m_pEffect) {
        (void)m_pEffect->SetOpacity(0, 0); // cannot fail
        // Begins and ends at the rest value, so nothing fades until a highlight is set. Whatever
        // slot 0 held before is deleted first, so building again does not leave an old record
        // behind.
        auto* record = PXNew<CTimeStep>(m_restHighlight, m_restHighlight, m_stepValue, 1.0f, 1);
        if (!record)
            return kResultOutOfMemory;
        (void)m_pWidget->UserData().DeleteUserObject(0); // an empty slot answers 2
        (void)m_pWidget->UserData().SetUserObject(0, record); // slot 0 always stores
        m_pWidget->Hooks().SetHeartbeatHook(&CPX3PushButton::OnHeartbeat, this);
    }
    BuildLabel(textId, a4);
    BuildIcon(textId, a4);
    return UpdateBackgroundImage(0);
}

void CPX3PushButton::BuildLabel(int32_t textId, int32_t a4)
{
    auto* label = dynamic_cast<CTxWidget*>(m_pWidget->FindByID(kLabelId));
    if (!label)
        return;
    // With both arguments 0 the widget's own ID doubles as the text ID.
    const uint32_t id = (textId == 0 && a4 == 0) ? m_pWidget->GetID() : static_cast<uint32_t>(textId);
    vCString text = InterfaceText(id);
    // The string table's missing-text answer begins "%%": the label keeps its own text.
    if (!(text.Length() >= 2 && text[0] == u'%' && text[1] == u'%'))
        (void)label->SetText(text, 1, 0); // a text that cannot be set leaves the old one
    // The interface texts can carry a vertical shift for button labels; an empty text or one
    // beginning with "%" means none.
    const vCString offset = InterfaceText(kLabelOffsetText);
    if (offset.Length() > 0 && offset[0] != u'%') {
        if (const int32_t down = offset.ToInteger())
            (void)label->MoveBy(0, down, 0); // moving cannot fail
    }
    float size = label->GetPointSize();
    bool shrunk = false;
    // Each step takes 2 points off until the label fits, at most 12 in total: a label at 28 that
    // never fits ends at 16.
    for (int32_t step = 0; step < kMaxShrinkSteps; ++step) {
        if (label->GetWidth() <= m_pWidget->GetWidth() - kLabelMargin || size < kSmallestShrinkSize)
            break;
        size -= 2.0f;
        (void)label->SetPointSize(size, 1, 0); // a size that cannot be set keeps the label as it was
        shrunk = true;
    }
    // Sets an absolute top, so it replaces the shift applied above. A final size outside the
    // table, such as 16, keeps that shift.
    if (shrunk) {
        const int32_t top = LabelTopForFontSize(static_cast<int32_t>(size));
        if (top >= 0)
            (void)label->SetY(top, 0); // moving cannot fail
    }
    // Buttons 30 points high get their label 3 points lower, on top of any earlier placement. At
    // scale 2 that is a height of 60 pixels and a move of 6.
    const float scale = ScreenScale();
    if (m_pWidget->GetHeight() == RoundHalfAway(30.0f * scale))
        (void)label->MoveBy(0, RoundHalfAway(3.0f * scale), 0); // moving cannot fail
}

// Tries a mask list first, then a single 8-bit image, and hides the icon when neither can be used.
void CPX3PushButton::BuildIcon(int32_t textId, int32_t a4)
{
    auto* icon = dynamic_cast<CMaskWidget*>(m_pWidget->FindByID(kIconId));
    if (!icon)
        return;
    if (textId == 0 && a4 == 0) {
        (void)icon->SetVisible(0, 0); // hiding cannot fail
        return;
    }
    const auto id = static_cast<uint32_t>(textId);
    // An 8-bit image list of that id (shared through pool 0): the icon takes its first mask's size.
    if (vCImageList8* list = vCImageList8::FindOrLoadFromRes(id, nullptr, nullptr)) {
        CImage8* first = list->GetCount() > 0 ? list->GetAt(0) : nullptr;
        if (first && icon->SetSize(first->Width(), first->Height(), 0) == kResultOK
            && icon->SetMaskList(list) == kResultOK && icon->SelectMask(0, 0, 0) == kResultOK)
            return;
        (void)icon->SetVisible(0, 0); // hiding cannot fail
        return;
    }
    // Else an 8-bit image of that id, scaled into an icon no larger than the button or the image.
    CImage8* image = CImage8::CreateFromRes(id, nullptr, nullptr);
    if (!image) {
        (void)icon->SetVisible(0, 0); // hiding cannot fail
        return;
    }
    // Width and height are limited separately, so proportions may change: a 100 by 50 image on a
    // 60 by 60 button becomes 60 by 50.
    const int32_t width = std::min(m_pWidget->GetWidth(), image->Width());
    const int32_t height = std::min(m_pWidget->GetHeight(), image->Height());
    auto* scaled = PXNew<CImage8>(width, height);
    // The order matters: the icon is resized before it gets a mask of that size, and the first
    // failure skips the rest. The scaled image is deleted here unless the icon has accepted it.
    if (!scaled || !scaled->IsValid() || icon->SetSize(width, height, 0) != kResultOK
        || ScaleImage(scaled, image, ResampleFilter::Bilinear) != kResultOK
        || icon->SetMask(scaled, 0, 0) != kResultOK) {
        PXDelete(scaled);
        (void)icon->SetVisible(0, 0); // hiding cannot fail
    }
    PXDelete(image);
}

// Looks for a pooled picture of this size first and builds one only when there is none. No
// matching style, pool or source is not an error; the widget then keeps its present image.
int32_t CPX3PushButton::UpdateBackgroundImage(int32_t redraw)
{
    auto* widget = dynamic_cast<CImWidget*>(m_pWidget);
    if (!m_buildBackground || !widget)
        return kResultOK;
    const int32_t width = widget->GetWidth();
    const int32_t height = widget->GetHeight();
    m_wide = height <= width ? 1 : 0;
    const vCString name = BackgroundName(width, height);
    CResourcePool* pool = ImagePool();
    if (auto* shared = pool ? dynamic_cast<CImage*>(pool->FindByName(name)) : nullptr)
        return widget->SetImage(shared, 0, redraw);
    const float scale = ScreenScale();
    // Styles are chosen in points: at scale 2 a button of 240 by 80 pixels is 120 by 40 points and
    // takes a 40-point style.
    const uint32_t style = StyleImageFor(m_wide != 0, RoundHalfAway(static_cast<float>(width) / scale),
        RoundHalfAway(static_cast<float>(height) / scale), m_alternateStyle);
    if (style == 0 || !pool)
        return kResultOK;
    CImage* source = FetchStyleImage(style);
    if (!source)
        return kResultOK;
    auto* background = PXNew<CImage>(width, height);
    int32_t result = background && background->IsValid() ? kResultOK : kResultOutOfMemory;
    if (result == kResultOK)
        result = ScaleImageThreeSlice(
            background, source, m_wide ? SliceAxis::Horizontal : SliceAxis::Vertical, SliceFill::Stretch);
    // The shared background is kept compressed: its flat middle packs well and every button of the
    // size draws from it.
    if (result == kResultOK)
        result = background->Compress();
    // The name must be set before the picture joins the pool, or later lookups by name would miss
    // it.
    if (result == kResultOK) {
        background->SetName(name);
        result = pool->Add(background);
    }
    // Until the pool has accepted the background it belongs to this method, which must delete it
    // on failure. Afterwards it must not be deleted here, even if SetImage fails.
    if (result != kResultOK) {
        PXDelete(background);
        return result;
    }
    return widget->SetImage(background, 0, redraw);
}

int32_t CPX3PushButton::ResetHighlight()
{
    m_highlightState = 0;
    // Only the button that took the shared lock may release it.
    if (m_lockedByThis) {
        s_pressLock = 0;
        m_lockedByThis = 0;
    }
    if (CTimeStep* record = FadeRecord())
        record->JumpTo(m_restHighlight);
    if (m_pEffect)
        (void)m_pEffect->SetOpacity(0, 0); // cannot fail
    return kResultOK;
}

// Jumps to the value without a fade and holds it, since a nonzero state keeps the heartbeat from
// heading back to rest. With apply 0 the effect follows at the next heartbeat.
int32_t CPX3PushButton::SetHighlight(int32_t on, int32_t apply)
{
    CTimeStep* record = FadeRecord();
    if (!record)
        return kResultOK;
    m_highlightState = on ? 1 : 2;
    record->JumpTo(on ? m_pressedHighlight : m_restHighlight);
    if (apply && m_pEffect)
        (void)m_pEffect->SetOpacity(static_cast<uint32_t>(RoundHalfAway(record->GetCurrent())), 1); // cannot fail
    return kResultOK;
}

// Leaves the value alone; state 0 makes the heartbeat fade it from where it stands.
int32_t CPX3PushButton::EndHighlight()
{
    if (FadeRecord())
        m_highlightState = 0;
    return kResultOK;
}

int32_t CPX3PushButton::SetEnabled(int32_t enabled, int32_t apply, int32_t redraw)
{
    // An unchanged state returns here, so no redraw happens either, even if asked for.
    if (!m_pWidget || (m_pWidget->IsActive() != 0) == (enabled != 0))
        return kResultOK;
    m_pWidget->SetActive(enabled ? 1 : 0);
    if (enabled) {
        (void)m_pWidget->SetOpacity(255, 0); // cannot fail
        (void)EndHighlight();
    } else {
        (void)m_pWidget->SetOpacity(128, 0); // cannot fail
        (void)SetHighlight(0, apply);
    }
    if (redraw)
        (void)m_pWidget->Update(); // a failed redraw is repainted by the next one
    return kResultOK;
}

int32_t CPX3PushButton::IsEnabled() const
{
    return m_pWidget ? m_pWidget->IsActive() : 0;
}

int32_t CPX3PushButton::OnColourChanged(const uint32_t* packed, int32_t)
{
    if (!m_pEffect || !packed)
        return kResultOK;
    const uint32_t colour = *packed;
    float h = 0, l = 0, s = 0;
    RGBToHLS(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
        static_cast<float>(colour & 0xFF) / 255.0f, &h, &l, &s);
    // Weakly saturated or dark colours count as grey. 0xFF200000 is fully saturated, but its
    // lightness is about 0.06, so it gets the grey highlight.
    const bool grey = s < 0.2f || l < 0.2f;
    CGradient& gradient = m_pEffect->GetGradient();
    for (int32_t i = 0; i < gradient.GetPointCount(); ++i)
        gradient.SetPointColour(i, grey ? kGreyHighlight : colour);
    (void)m_pEffect->SetBlendMode(grey ? kGreyBlendMode : kColourBlendMode, 0); // both modes are valid
    if (CWidget* owner = m_pEffect->GetOwner())
        (void)owner->OnEffectChanged(m_pEffect, 0); // a failed redraw is repainted by the next one
    return kResultOK;
}

// The point size is not fitted again; that happens only in BuildLabel.
int32_t CPX3PushButton::SetLabelText(const vCString& text, int32_t redraw)
{
    auto* label = m_pWidget ? dynamic_cast<CTxWidget*>(m_pWidget->FindByID(kLabelId)) : nullptr;
    if (!label)
        return kResultOK;
    const int32_t result = label->SetText(text, 1, 0);
    if (redraw)
        (void)m_pWidget->Update(); // a failed redraw is repainted by the next one
    return result;
}

void CPX3PushButton::GetLabelText(vCString& out) const
{
    auto* label = m_pWidget ? dynamic_cast<CTxWidget*>(m_pWidget->FindByID(kLabelId)) : nullptr;
    out = label ? label->GetTextString() : vCString();
}

int32_t CPX3PushButton::OnPointer(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind)
{
    // Must be read and cleared before the owner is offered the event, because a handled event
    // returns early and would leave the lock set for the other buttons.
    auto* button = static_cast<CPX3PushButton*>(context);
    // The release that ends the locking press clears the lock, whatever the owner does with it.
    const bool endsLock = kind == 2 && button->m_lockedByThis;
    if (endsLock) {
        s_pressLock = 0;
        button->m_lockedByThis = 0;
    }
    if (button->OfferPointer(widget, handled, point, kind))
        return kResultOK;
    if (kind == 0) {
        // A press on a button whose highlight is already held takes the lock instead of lighting
        // it again. Until its release, presses on other buttons do not light them, and their
        // releases click without ending a highlight.
        if (button->m_highlightState != 0) {
            s_pressLock = 1;
            button->m_lockedByThis = 1;
        } else if (!s_pressLock) {
            (void)button->SetHighlight(1, 1);
        }
    } else if (kind == 2) {
        if (!s_pressLock)
            (void)button->EndHighlight();
        // Comes last, so the lock and highlight are settled before the click is acted on.
        button->ClickAt(widget, point);
    }
    return kResultOK;
}

int32_t CPX3PushButton::OnRightButton(void* context, CWidget* widget, intptr_t* handled, vCPoint point)
{
    static_cast<CPX3PushButton*>(context)->RightPress(widget, handled, point);
    return kResultOK;
}

int32_t CPX3PushButton::OnHeartbeat(void* context, CWidget*)
{
    auto* button = static_cast<CPX3PushButton*>(context);
    CTimeStep* record = button->FadeRecord();
    if (!record || !button->m_pEffect)
        return kResultOK;
    if (button->m_highlightState != 0) {
        const float value = record->IsRunning() ? record->Step() : record->GetCurrent();
        const uint32_t opacity = static_cast<uint32_t>(RoundHalfAway(value));
        if (opacity != button->m_pEffect->GetOpacity())
            (void)button->m_pEffect->SetOpacity(opacity, 0); // cannot fail
        return kResultOK;
    }
    // Once the end is the rest value this is skipped, and later beats only step the fade onward.
    if (record->GetEnd() != button->m_restHighlight)
        record->Retarget(button->m_restHighlight);
    const uint32_t opacity = static_cast<uint32_t>(RoundHalfAway(record->Step()));
    if (opacity != button->m_pEffect->GetOpacity())
        (void)button->m_pEffect->SetOpacity(opacity, 1); // cannot fail
    return kResultOK;
}
