#pragma once

// One pointer sample: eight 32-bit words in this order. Positions are pixels of the view the event came
// from. Pressure is 0..1, or one of the two markers below. The window hands each pointer event's sample
// to the root backdrop it dispatches the event into (CBackdrop::SetPointerSample), so the position and
// pressure travel with the event to whatever the event drives (the canvas's strokes).
struct CPenSample {
    // The device gave no pressure (every touch on this platform).
    static constexpr float kNoPressure = -1000.0f;
    // The sample has been used; a mapped read gives pressure 0 until the next event.
    static constexpr float kStalePressure = -2000.0f;

    float x { 0 };
    float y { 0 };
    float pressure { kNoPressure };
    float stylus1 { 1.0f };
    float stylus2 { 0 };
    float stylus3 { 0 };
    float stylus4 { 0 };
    float stylus5 { 1.0f };

    friend bool operator==(const CPenSample&, const CPenSample&) = default;
};
