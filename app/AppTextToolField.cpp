#include <app/AppTextToolField.h>

#include <app/CAppBase.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CBackdrop.h>
#include <widgets/CTxEdWidget.h>

#include <algorithm>
#include <cmath>

namespace {

struct FieldRecord {
    CBackdrop* backdrop { nullptr };
    CTxEdWidget* field { nullptr };
    CAppTextToolField listener;
};

FieldRecord& Record()
{
    static FieldRecord record;
    return record;
}

CAppBase* App()
{
    return dynamic_cast<CAppBase*>(GetGlobalApp());
}

// Whether the recorded field is still a child of the main backdrop (a backdrop made anew, or one that
// deleted its children, no longer holds it; the pointers are only compared).
bool FieldIsLive(const FieldRecord& record, CBackdrop* backdrop)
{
    if (!record.field || record.backdrop != backdrop)
        return false;
    for (int32_t i = 0; i < backdrop->GetChildCount(); ++i) {
        if (backdrop->GetChild(i) == record.field)
            return true;
    }
    return false;
}

// A white background of the field's size: the field draws its text over its image.
CImage* WhiteImage(int32_t width, int32_t height)
{
    auto* image = PXNew<CImage>(width, height);
    if (!image)
        return nullptr;
    CImNav nav(image);
    if (!image->IsValid() || !nav.IsLocked()) {
        PXDelete(image);
        return nullptr;
    }
    const uint32_t white = 0xFFFFFFFFu;
    nav.Fill(&white);
    return image;
}

CTxEdWidget* MakeField(CBackdrop* backdrop, float scale)
{
    auto* field = PXNew<CTxEdWidget>();
    if (!field)
        return nullptr;
    const int32_t width = std::max(
        1, std::min(static_cast<int32_t>(std::lround(CAppTextToolField::kWidth * scale)), backdrop->GetWidth()));
    const int32_t height = static_cast<int32_t>(std::lround(CAppTextToolField::kHeight * scale));
    (void)field->SetSize(width, height, 0); // a widget of that size cannot refuse it
    if (CImage* white = WhiteImage(width, height)) {
        // Without its white image the field still edits, its text drawn over the painting.
        if (field->SetImage(white, 0, 0) != 0)
            PXDelete(white);
    }
    (void)field->SetFontName(vCString(u"Helvetica"), 0, 0); // only the layout can fail, and it is redone on show
    (void)field->SetFontSize(static_cast<int32_t>(std::lround(CAppTextToolField::kFontSize * scale)), 1, 0);
    (void)field->SetPosition(
        (backdrop->GetWidth() - width) / 2, static_cast<int32_t>(std::lround(CAppTextToolField::kTop * scale)), 0);
    // Added at the front of the backdrop's children.
    if (backdrop->AddChild(field, 0) != 0) {
        PXDelete(field);
        return nullptr;
    }
    field->AddMessageMask(CWidget::kMaskKey, 1);
    return field;
}

} // namespace

int32_t CAppTextToolField::OnCommand(uint32_t id, PXMsgWord a, PXMsgWord, PXMsgWord)
{
    FieldRecord& record = Record();
    if (!record.field || a != reinterpret_cast<PXMsgWord>(record.field))
        return 0;
    if (id != CTxEdWidget::kMsgCommit && id != CTxEdWidget::kMsgCancel)
        return 0;
    if (CBackdrop::GetMainBackdrop() != record.backdrop || !FieldIsLive(record, record.backdrop))
        return 0;
    // Hiding leaves the text for listeners after this one: the text tool reads it at its commit.
    (void)record.field->SetVisible(0, 1); // hiding cannot fail; its redraw's trouble shows at the next draw
    record.backdrop->SetFocusChild(nullptr, nullptr, 1);
    // The listener stays: taking it off the list during the broadcast would skip the next listener.
    return 0;
}

CTxEdWidget* ProvideTextToolField()
{
    CBackdrop* backdrop = CBackdrop::GetMainBackdrop();
    if (!backdrop)
        return nullptr;
    FieldRecord& record = Record();
    if (!FieldIsLive(record, backdrop)) {
        CAppBase* app = App();
        record.field = MakeField(backdrop, app ? app->GetScreenScale() : 1.0f);
        record.backdrop = record.field ? backdrop : nullptr;
        if (!record.field)
            return nullptr;
    }
    // Listening to the application of the moment, once (a press is never inside a broadcast).
    if (CAppBase* app = App()) {
        app->RemoveMessageListener(&record.listener);
        if (app->AddMessageListener(&record.listener) != 0)
            return nullptr;
    }
    CTxEdWidget* field = record.field;
    const bool wasShown = field->IsVisible() != 0;
    if (field->SetVisible(1, 1) != 0)
        return nullptr;
    if (backdrop->GetFocusedWidget() == field)
        return field;
    // A hidden field takes the focus with its whole text selected, ready to be typed over; a shown one
    // that a press on the painting took the focus from gets it back with its caret where it was.
    const int32_t focused = wasShown ? field->CTxImWidget::RequestFocus(1) : field->RequestFocus(1);
    if (focused != 0)
        return nullptr;
    return field;
}

CTxEdWidget* GetTextToolField()
{
    FieldRecord& record = Record();
    CBackdrop* backdrop = CBackdrop::GetMainBackdrop();
    return backdrop && FieldIsLive(record, backdrop) ? record.field : nullptr;
}
