#include <app/TextInputController.h>

#include <app/VantorMainViewBase.h>
#include <foundation/vCMemory.h>
#include <host/HostRunLoop.h>

namespace {

TextInputController*& PresentedSlot()
{
    static TextInputController* presented = nullptr;
    return presented;
}

// The caller's two further words of the last dialog opened.
PXMsgWord gDialogWord1 = 0;
PXMsgWord gDialogWord2 = 0;

} // namespace

TextInputController::TextInputController(host::RunLoop* loop)
    : m_view(host::Rect { 0, 0, kPanelWidth, kPanelHeight })
    , m_loop(loop)
{
    m_view.SetBackgroundColor({ 0.93f, 0.93f, 0.93f, 1.0f });
}

TextInputController::~TextInputController()
{
    if (m_loop)
        m_loop->CancelPreviousPerformRequests(this);
    if (PresentedSlot() == this)
        PresentedSlot() = nullptr;
}

void TextInputController::ResignFirstResponder()
{
    if (!m_firstResponder)
        return;
    m_firstResponder = false;
    textEditEnd();
}

void TextInputController::setCallback(TextInputCallback callback, void* handler, uint32_t id)
{
    m_tProc = callback;
    m_pHandler = handler;
    m_nID = id;
}

bool TextInputController::textFieldShouldReturn()
{
    ResignFirstResponder();
    return false;
}

void TextInputController::textEditEnd()
{
    if (m_ending)
        return;
    m_ending = true;
    m_firstResponder = false;
    m_view.RemoveFromSuperview();
    m_view.SetTransform(host::Affine::Scaling(kFadeScale, kFadeScale));
    if (m_loop)
        m_loop->PerformAfterDelay(this, kFadeSeconds, [this] { fadeAnimationDidStop(); });
    else
        fadeAnimationDidStop();
}

void TextInputController::fadeAnimationDidStop()
{
    m_view.SetTransform(host::Affine::Identity());
    vCString text = m_text;
    if (PresentedSlot() == this)
        PresentedSlot() = nullptr;
    if (m_tProc)
        m_tProc(m_pHandler, m_nID, &text);
    PXDelete(this);
}

TextInputController* TextInputController::GetPresented()
{
    return PresentedSlot();
}

void ShowTextInputDialog(const vCString* title, const vCString* prefix, const vCString* text, const vCString* postfix,
    int32_t numeric, TextInputCallback callback, void* handler, uint32_t id, PXMsgWord extra1, PXMsgWord extra2)
{
    VantorMainViewBase* main = GetMainViewController();
    if (!main)
        return;
    VantorView* mainView = main->GetView();
    auto* controller = PXNew<TextInputController>(mainView->GetRunLoop());
    if (!controller)
        return;
    gDialogWord1 = extra1;
    gDialogWord2 = extra2;
    PresentedSlot() = controller;
    host::View* view = controller->GetView();
    const host::Rect bounds = mainView->Bounds();
    view->SetCenter({ bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 });
    mainView->AddSubview(view);
    if (title)
        controller->labelTitle() = *title;
    if (prefix)
        controller->labelPrefixText() = *prefix;
    if (text)
        controller->textEdit() = *text;
    if (postfix)
        controller->labelPostfixText() = *postfix;
    controller->setCallback(callback, handler, id);
    controller->SetKeyboardType(
        numeric != 0 ? TextInputController::kKeyboardNumberPad : TextInputController::kKeyboardDefault);
    controller->BecomeFirstResponder();
}
