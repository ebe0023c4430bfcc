#pragma once

#include <cstddef>
#include <cstdint>

// The headset stylus's signal, decoded one input buffer at a time. The stylus speaks through a headset
// microphone: the period of its tone encodes the pressure and the tone's peak level says which of its two
// buttons is held. Decoding is a pure function of the buffers handed in and the decoder state, so it is
// tested with synthetic tones and timed without a device.
// Threads: a StylusDecoderState belongs to the one thread that decodes (the audio thread); nothing here
// locks or allocates. Ownership: the caller owns the state.

// Button states: no button, the first button, the second button.
constexpr int32_t kStylusNoButton = 0;
constexpr int32_t kStylusButton1 = 1;
constexpr int32_t kStylusButton2 = 2;
// No button state waiting for confirmation.
constexpr int32_t kStylusNoPendingState = -1;
// Buffer levels averaged per button window.
constexpr uint32_t kStylusWindowLevels = 2;

// What one pass over a buffer measured. Samples are scaled by 1000 before measuring.
struct StylusBufferMeasure {
    // The largest scaled magnitude among the samples scanned (the scan stops with the second estimate).
    float level { 0.0f };
    // Period estimates in samples (twice the distance between consecutive zero crossings); up to two.
    int32_t estimateCount { 0 };
    double estimates[2] { 0.0, 0.0 };
};

// The decoder's state between buffers: the current window of levels, the confirmed and pending button
// states, and the latest pressure (0 to 255).
struct StylusDecoderState {
    float levels[kStylusWindowLevels] { 0.0f, 0.0f };
    uint32_t levelCount { 0 };
    int32_t buttonState { kStylusNoButton };
    int32_t pendingState { kStylusNoPendingState };
    int32_t pressure { 0 };
};

// What one buffer changed.
struct StylusBufferResult {
    StylusBufferMeasure measure;
    // True when this buffer confirmed a new button state (state.buttonState holds it).
    bool buttonChanged { false };
};

// One pass over count samples: the peak scaled level and up to two period estimates from the linearly
// interpolated zero crossings.
StylusBufferMeasure MeasureStylusBuffer(const float* samples, size_t count);

// The pressure two period estimates give, or current when they are not consistent (fewer than two, more
// than 4 samples apart, or a zero period); always clamped to 0..255.
int32_t StylusPressureFromEstimates(const StylusBufferMeasure& measure, int32_t current);

// Decodes one buffer into state: pressure from the periods, and the buffer's level into the button window;
// a full window is judged and a button change needs two consecutive windows that agree.
StylusBufferResult DecodeStylusBuffer(StylusDecoderState& state, const float* samples, size_t count);
