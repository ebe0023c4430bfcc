#pragma once

#include <foundation/ResultCode.h>
#include <widgets/CPenSample.h>

#include <cstdint>

// The application's record of the latest pointer sample. The touch glue writes a sample before every
// event it hands to a window (and hands the same sample with the event to the window's root backdrop,
// where the canvas's strokes read it: see MapSample). It also keeps two words that other parts set and nothing on this
// platform reads: the drag-loop word (set by the canvas when it begins its drag loops) and the text-focus word (set by
// text-edit widgets on focus). Threads: main thread only (touch events, widget callbacks and the code they drive); no
// locks. Ownership: one per application, made by CAppBase::StartServices and deleted by the application object.
class CPenInput {
public:
    CPenInput() { Reset(); }
    CPenInput(const CPenInput&) = delete;
    CPenInput& operator=(const CPenInput&) = delete;

    // Current sample := {0, 0, no pressure, 1, 0, 0, 0, 1}; both words := 0.
    void Reset();
    // Start-up and shut-down hooks; there is no device to open on this platform. Open returns 0.
    [[nodiscard]] int32_t Open() { return kResultOK; }
    void Close() { }

    // Copies all eight words into the current sample.
    void SetSample(const CPenSample* sample);
    const CPenSample& GetSample() const { return m_sample; }
    // out := the current sample with its pressure mapped through the pressure curve. Returns 1 when the
    // device gave no pressure (out.pressure is then the curve's mid value k), else 0 (out.pressure is the
    // mapped pressure, 0 for anything not above 0, and out.stylus3 is 0). The current sample is not
    // changed.
    int32_t GetMappedSample(CPenSample* out) const;
    // The same mapping of any sample (an event's own, as the canvas's strokes read it): out := in with
    // its pressure mapped through the process-wide pressure curve; 1 when in has no pressure, else 0.
    static int32_t MapSample(const CPenSample& in, CPenSample* out);
    // Marks the current pressure as used: a mapped read before the next event gives pressure 0.
    void MarkPressureStale() { m_sample.pressure = CPenSample::kStalePressure; }

    void SetTextFocusFlag(int32_t value) { m_textFocus = value; }
    int32_t GetTextFocusFlag() const { return m_textFocus; }
    void SetDragLoopFlag(int32_t value) { m_dragLoop = value; }
    int32_t GetDragLoopFlag() const { return m_dragLoop; }

    // The curve's mid value for parameters a and b (each taken as 0..1): k = a / ((1 - a) (1 / b - 2) + 1);
    // 0.5 for a = b = 0.5, larger for a larger b, 1 for b = 1. Where the formula has no value (a = 0 with
    // b = 1 is 0 / 0; a = 1 with b = 0 is 1 / (0 x infinity + 1)) it gives the value along b = 1 and
    // a = 1, which is 1.
    static float CurveMidValue(float a, float b);

private:
    CPenSample m_sample;
    int32_t m_dragLoop { 0 };
    int32_t m_textFocus { 0 };
};

// The two parameters of the pressure curve, process-wide, both 0.5 at start. The canvas sets A at the
// start of every painting tool's stroke; the backbone's pressure message and the settings reader set B.
// Values are limited to 0..1 (a value that is not a number counts as 0.5). Main thread only.
float GetPressureCurveA();
float GetPressureCurveB();
void SetPressureCurveA(float value);
void SetPressureCurveB(float value);

// The application's pen input; null before CAppBase::StartServices or without an application object.
CPenInput* GetPenInput();
// Whether the pointer button is still held: the application's answer, which is always false on this
// platform, so loops that poll the button while dragging end after their first pass.
bool IsPointerButtonDown();
