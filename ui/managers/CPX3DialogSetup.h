#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>

#include <cstdint>

// The values a caller attaches to a prompt or a popup so that the code receiving the answer knows which
// command asked and about which layer.
struct CPX3StringPromptCustomData {
    uint32_t m_nId { 0 };
    int64_t m_nValue { 0 };
};

// The custom data of one prompt or popup, in the order the caller added it.
class CPX3PromptCustomDataList {
public:
    // Appends a value: 0, or 5 when the list cannot grow (it stays as it was).
    [[nodiscard]] int32_t Add(uint32_t id, int64_t value);
    // The first record with that id, or null.
    const CPX3StringPromptCustomData* Find(uint32_t id) const;
    int32_t GetCount() const { return m_records.GetCount(); }
    void Clear() { m_records.Truncate(0); }
    // Replaces the records by a copy of the other list's: 0, or 5 (then only some were copied).
    [[nodiscard]] int32_t CopyFrom(const CPX3PromptCustomDataList& other);

private:
    vCArray<CPX3StringPromptCustomData> m_records;
};

// The setup of a one-line text prompt ("CID_ShowStringPrompt"): the title (text 1), a second text,
// the numbers the callers fill, and the custom data handed back with the answer.
struct CPX3StringPromptSetup {
    CPX3StringPromptSetup(int32_t a = 99, const vCString& title = vCString(), int32_t c = -1,
        const vCString& second = vCString(), int32_t d = -1, int32_t e = 0);

    int32_t m_nA;
    int32_t m_nPairB[2] { -1, -1 };
    vCString m_sText1;
    int32_t m_nC;
    vCString m_sText2;
    int32_t m_nD;
    int32_t m_nE;
    CPX3PromptCustomDataList m_customData;
    int32_t m_nF { 0 };
};

// The setup of a yes/no question ("CID_ShowYesNoDialog"): the question (text 1), a second text, the
// numbers the callers fill (D, E and F name the answers' texts where set), and the custom data.
struct CPX3YesNoDialogSetup {
    int32_t m_nA { -1 };
    int32_t m_nB { -1 };
    int32_t m_nC { -1 };
    vCString m_sText1;
    vCString m_sText2;
    int32_t m_nD { -1 };
    int32_t m_nE { -1 };
    int32_t m_nF { -1 };
    int32_t m_nG { 0 };
    int32_t m_nH { 0 };
    CPX3PromptCustomDataList m_customData;
    // The interface messages the answers send (0: that answer sends nothing) and their data word.
    uint32_t m_nYesMessage { 0 };
    uint32_t m_nNoMessage { 0 };
    int64_t m_nAnswerData { 0 };
    // The answers' button texts (empty: the dialog's own "Yes" and "No").
    vCString m_sYes;
    vCString m_sNo;
};

// The first custom value with that id in the setup a dialog answered with, or null (also for no setup).
const CPX3StringPromptCustomData* FindDialogResultField(const CPX3StringPromptSetup* setup, uint32_t id);
const CPX3StringPromptCustomData* FindDialogResultField(const CPX3YesNoDialogSetup* setup, uint32_t id);

// A request for the text-input dialog of the layer prompts: the title, the initial text, a text shown
// after the field, whether the number pad is wanted, and the completion (a four-character code and the
// layer) that the answer carries back to CPX3UIManager::OnLayerPromptDone.
struct CPX3TextInputRequest {
    vCString m_sTitle;
    vCString m_sInitial;
    vCString m_sSuffix;
    bool m_bNumberPad { false };
    uint32_t m_nCode { 0 };
    int32_t m_nLayer { -1 };
};

// Where the interface manager shows its prompts and questions: the view layer's dialogs, handed in by
// whoever builds the screens (the manager includes nothing above itself). Each Show returns 0 once the
// dialog is up (the answer comes later), or a failure code when it cannot be shown.
// Threads: main thread. Not owned by the interface manager.
class CPX3PromptHost {
public:
    virtual ~CPX3PromptHost() = default;
    // The answer arrives as CPX3UIManager::OnLayerPromptDone (code, layer, text); cancel sends nothing.
    [[nodiscard]] virtual int32_t ShowTextInput(const CPX3TextInputRequest& request) = 0;
    // The answer arrives as the interface message MsgPromptAnswered (data: the text; sender: a copy of
    // the setup, alive for the message only); cancel sends nothing.
    [[nodiscard]] virtual int32_t ShowStringPrompt(const CPX3StringPromptSetup& setup) = 0;
    // The answer arrives as the interface message the setup's m_nYesMessage or m_nNoMessage names,
    // with m_nAnswerData as data; cancel sends nothing.
    [[nodiscard]] virtual int32_t ShowYesNo(const CPX3YesNoDialogSetup& setup) = 0;
};

// The four-character completion codes of the layer prompts.
constexpr uint32_t kPromptLayerName = 0x6C796E6Du; // 'lynm'
constexpr uint32_t kPromptLayerOpacity = 0x6C6F7063u; // 'lopc'
