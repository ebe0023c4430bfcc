#pragma once

#include <cstdint>

// The message ids the interface manager sends and answers that no library below it names already
// (the backbone's own ids, such as undo, redo and the tool messages, are CHCRBackbone's).
namespace UIMsg {

// Save-question answers (data: what was to happen next: 0 quit, 1 open, 3 import).
constexpr uint32_t kSavePromptSave = 0xFF00001Cu;
constexpr uint32_t kSavePromptDiscard = 0xFF00001Du;
constexpr uint32_t kSavePromptWriteSettingsAgain = 0xFF00001Eu;
// A canvas touch (data: a point of two floats in pixels) and its end.
constexpr uint32_t kCanvasTouch = 0xFF00000Fu;
constexpr uint32_t kCanvasTouchEnded = 0xFF000011u;
// A text prompt was answered (data: the entered text; sender: the dialog setup).
constexpr uint32_t kPromptAnswered = 0xFF00105Eu;
// Option words: a notice sets the word from data, a query writes it to data.
constexpr uint32_t kOptionInkServices = 0xFF001077u;
constexpr uint32_t kOptionPen = 0xFF001078u;
constexpr uint32_t kOptionSwatchNames = 0xFF00110Eu;
constexpr uint32_t kOptionA = 0xFF001121u;
constexpr uint32_t kOptionB = 0xFF001122u;
// The interface tint (a packed colour; alpha forced opaque when set).
constexpr uint32_t kInterfaceTint = 0xFF001120u;
// A colour the interface manager itself announces, relayed to the backbone as its foreground colour.
constexpr uint32_t kColourFromInterface = 0xFF00110Fu;
// The current tool's preset collection forgets its current item.
constexpr uint32_t kForgetCurrentPreset = 0xFF001110u;
// The yes/no question.
constexpr uint32_t kAskYesNo = 0xFF001139u;
// Sent to every interface object when the tool changes: data points to {radio group, chosen command}.
constexpr uint32_t kRadioGroupChoice = 0xFF0010E8u;
// The interface is closing (a notice to the interface target at shut-down, data 0).
constexpr uint32_t kInterfaceClosing = 0xFF0010E9u;
// Told to the backbone before a command runs: data 1, or 0 for the document commands.
constexpr uint32_t kCommandStart = 0xFF001136u;

} // namespace UIMsg
