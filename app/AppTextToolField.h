#pragma once

#include <foundation/vCCmdTarget.h>

#include <cstdint>

class CTxEdWidget;

// The field the text tool edits its text in while the interface has no text panel of its own: a
// one-line text-edit field across the top of the main backdrop (kWidth points wide at most, kTop points
// down, the interface font at kFontSize points, black on white). A text-tool press on a text layer asks
// for it (ProvideTextToolField): it is made on first use in the main backdrop of the moment (again when
// that backdrop is replaced), shown in front and given the focus unless it has it (a field that was
// hidden with its whole text selected; one still shown, whose focus a press on the painting took, with
// its caret where it was). Its Return (commit) or Escape (cancel) hides it and takes the focus away
// again, after the text tool has seen the broadcast; the field stays, empty of focus, for the next
// press.
// Threads: main thread only.
// Ownership: the main backdrop owns the field (a child widget); the process-wide record here only
// points to it, and listens to the broadcasts of the application that last asked for the field.
class CAppTextToolField : public vCCmdTarget {
public:
    static constexpr float kWidth = 400;
    static constexpr float kHeight = 30;
    static constexpr float kTop = 16;
    static constexpr int32_t kFontSize = 16;

    // Hides the field on its commit or cancel. Always 0, so the other listeners see them too.
    int32_t OnCommand(uint32_t id, PXMsgWord a, PXMsgWord b, PXMsgWord c) override;
};

// The text tool's field in the main backdrop, shown and focused; null without a main backdrop or when the
// field cannot be made.
CTxEdWidget* ProvideTextToolField();
// The field as it is (made by an earlier ProvideTextToolField for the current main backdrop), or null.
// Process-wide by design: there is one main backdrop, so one text-tool field; the record is made on
// first use and kept to exit.
CTxEdWidget* GetTextToolField();
