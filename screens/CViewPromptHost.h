#pragma once

#include <ui/managers/CPX3DialogSetup.h>

#include <foundation/vCString.h>

#include <cstdint>
#include <memory>

class CPX3UIManager;
class CViewWindow;

// The interface manager's prompts in the running program: the layer prompts and the string prompt in the
// application's text dialog (the keyboard types into it; the text left when the editing ends is the
// answer), the yes/no questions in the view layer's yes/no dialog over the view window, with a cancel
// button that answers nothing.
// Answers: a layer prompt's to CPX3UIManager::OnLayerPromptDone; a string prompt's as the interface
// message MsgPromptAnswered with the text (sender: the kept copy of its setup); a question's yes or no
// as the interface message its setup names, with its answer data.
// Threads: main thread only. Ownership: made by the program with the view window and the interface
// manager, which both outlive it; handed to the manager (which does not own it) and taken back before
// this goes. One text dialog shows at a time: a second text prompt while one is up is refused (2).
class CViewPromptHost : public CPX3PromptHost {
public:
    CViewPromptHost(CViewWindow& window, CPX3UIManager& manager);
    ~CViewPromptHost() override;
    CViewPromptHost(const CViewPromptHost&) = delete;
    CViewPromptHost& operator=(const CViewPromptHost&) = delete;

    [[nodiscard]] int32_t ShowTextInput(const CPX3TextInputRequest& request) override;
    [[nodiscard]] int32_t ShowStringPrompt(const CPX3StringPromptSetup& setup) override;
    [[nodiscard]] int32_t ShowYesNo(const CPX3YesNoDialogSetup& setup) override;

private:
    // What the text dialog being shown answers.
    struct TextAnswer {
        CViewPromptHost* host { nullptr };
        bool layerPrompt { false };
        uint32_t code { 0 };
        int32_t layer { -1 };
        std::unique_ptr<CPX3StringPromptSetup> setup;
    };
    static void TextEntered(void* handler, uint32_t id, vCString* text);
    int32_t ShowText(const vCString& title, const vCString& initial, const vCString& suffix, bool numberPad);

    CViewWindow& m_window;
    CPX3UIManager& m_manager;
    std::unique_ptr<TextAnswer> m_text;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};
