// The interface manager's prompts: text in the application's text dialog, questions on the view layer.
#include <screens/CViewPromptHost.h>

#include <app/TextInputController.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CModalView.h>
#include <ui/views/CViewWindow.h>

namespace {

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

} // namespace

CViewPromptHost::CViewPromptHost(CViewWindow& window, CPX3UIManager& manager)
    : m_window(window)
    , m_manager(manager)
{
}

CViewPromptHost::~CViewPromptHost()
{
    // A text dialog still up answers nobody once this is gone.
    if (m_text) {
        if (TextInputController* dialog = TextInputController::GetPresented())
            dialog->setCallback(nullptr, nullptr, 0);
    }
}

int32_t CViewPromptHost::ShowText(
    const vCString& title, const vCString& initial, const vCString& suffix, bool numberPad)
{
    ShowTextInputDialog(&title, nullptr, &initial, &suffix, numberPad ? 1 : 0, &TextEntered, m_text.get(), 0, 0, 0);
    if (!TextInputController::GetPresented()) {
        m_text.reset();
        return kResultUnavailable; // no main view to show it in
    }
    return kResultOK;
}

int32_t CViewPromptHost::ShowTextInput(const CPX3TextInputRequest& request)
{
    if (m_text || TextInputController::GetPresented())
        return kResultNotFound;
    m_text = std::make_unique<TextAnswer>();
    m_text->host = this;
    m_text->layerPrompt = true;
    m_text->code = request.m_nCode;
    m_text->layer = request.m_nLayer;
    return ShowText(request.m_sTitle, request.m_sInitial, request.m_sSuffix, request.m_bNumberPad);
}

int32_t CViewPromptHost::ShowStringPrompt(const CPX3StringPromptSetup& setup)
{
    if (m_text || TextInputController::GetPresented())
        return kResultNotFound;
    auto copy = std::make_unique<CPX3StringPromptSetup>(
        setup.m_nA, setup.m_sText1, setup.m_nC, setup.m_sText2, setup.m_nD, setup.m_nE);
    copy->m_nPairB[0] = setup.m_nPairB[0];
    copy->m_nPairB[1] = setup.m_nPairB[1];
    copy->m_nF = setup.m_nF;
    if (int32_t r = copy->m_customData.CopyFrom(setup.m_customData))
        return r; // without its custom data the answer would reach nobody who asked
    m_text = std::make_unique<TextAnswer>();
    m_text->host = this;
    m_text->setup = std::move(copy);
    return ShowText(setup.m_sText1, setup.m_sText2, vCString(), false);
}

void CViewPromptHost::TextEntered(void* handler, uint32_t, vCString* text)
{
    auto* answer = static_cast<TextAnswer*>(handler);
    if (!answer || !answer->host || answer->host->m_text.get() != answer)
        return;
    // The answer is taken from the host first: a handler may open the next prompt.
    std::unique_ptr<TextAnswer> taken = std::move(answer->host->m_text);
    const vCString entered = text ? *text : vCString();
    CPX3UIManager& manager = taken->host->m_manager;
    if (taken->layerPrompt) {
        (void)manager.OnLayerPromptDone(taken->code, taken->layer, entered); // it tells its own failures
        return;
    }
    // Whoever asked among the interface objects takes the answer; nobody answering is no failure.
    (void)manager.OnMessage(ResourceIds::kMsgPromptAnswered, Word(taken->setup.get()), Word(&entered), 0, 1);
}

int32_t CViewPromptHost::ShowYesNo(const CPX3YesNoDialogSetup& setup)
{
    const vCString yes = setup.m_sYes.IsEmpty() ? m_manager.InterfaceText(ResourceIds::kTextYesAnswer) : setup.m_sYes;
    const vCString no = setup.m_sNo.IsEmpty() ? m_manager.InterfaceText(ResourceIds::kTextNoAnswer) : setup.m_sNo;
    const uint32_t yesMessage = setup.m_nYesMessage;
    const uint32_t noMessage = setup.m_nNoMessage;
    const auto data = static_cast<PXMsgWord>(setup.m_nAnswerData);
    ShowYesNoDialog(m_window, setup.m_sText1, setup.m_sText2, yes, no,
        m_manager.InterfaceText(ResourceIds::kTextCancelAnswer),
        [this, alive = std::weak_ptr<int>(m_alive), yesMessage, noMessage, data](QuestionAnswer answer) {
            if (alive.expired() || answer == QuestionAnswer::Cancel)
                return;
            const uint32_t message = answer == QuestionAnswer::Yes ? yesMessage : noMessage;
            if (message)
                (void)m_manager.OnMessage(message, 0, data, 0, 1); // the answer's receiver tells its failures
        });
    return kResultOK;
}
