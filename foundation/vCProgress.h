#pragma once

#include <foundation/CTimer.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCString.h>

#include <cstdint>

// The progress reporter of a long operation (loading or saving a painting, layer work, undo, script
// playback). The operation makes one on the stack and feeds it its progress; the reporter turns that
// into broadcast messages for whatever interface shows it: begin at construction, show at the first
// report 200 ms later, updates at most every 50 ms after that (the fraction scaled to 0..16777215), and
// end at destruction. A listener cancels by answering begin or show with non-zero: from then on every
// report returns 4. A non-zero answer to an update is passed back to the caller without cancelling.
// While it exists the cursor state is pushed and the pointer shows the busy shape.
// Threads: reports come from whichever thread runs the operation, but the messages reach widgets and
// the cursor belongs to the interface, so only a reporter used on the main thread talks to the
// application. Used on any other thread (a background save, for example) it keeps its count and its
// timing but broadcasts nothing and leaves the cursor alone, as a silent reporter does.
// Ownership: a local object of the function that runs the operation.
class vCProgress : public vCBaseObject {
public:
    enum : uint32_t {
        kMessageBegin = 0xF1000300,
        kMessageShow = 0xF1000301,
        kMessageUpdate = 0xF1000302,
        kMessageEnd = 0xF1000303,
    };
    // A mode in which no message is broadcast (and no listener can cancel).
    static constexpr int32_t kModeSilent = 2;
    static constexpr uint32_t kUpdateIntervalMs = 50;
    static constexpr uint32_t kShowDelayMs = 200;
    // The busy pointer shape shown while a reporter exists.
    static constexpr int32_t kBusyPointerShape = 2;
    // A fraction of 1.0 is broadcast as this value.
    static constexpr double kFractionScale = 16777215.0;

    vCProgress(int32_t total, const vCString& title, int32_t mode);
    virtual ~vCProgress();
    vCProgress(const vCProgress&) = delete;
    vCProgress& operator=(const vCProgress&) = delete;

    // Adds n units done and reports current / total.
    [[nodiscard]] int32_t Step(int32_t n);
    // Sets the units done (and the total, unless total is -1) and reports position / total.
    [[nodiscard]] int32_t SetPosition(int32_t position, int32_t total);
    // Reports a fraction 0..1 directly. 0, 4 once cancelled, or a listener's non-zero answer.
    [[nodiscard]] int32_t SetFraction(float fraction);

    bool IsCancelled() const { return m_fraction == kCancelled; }
    const vCString& GetTitle() const { return m_title; }
    int32_t GetTotal() const { return m_total; }
    int32_t GetCurrent() const { return m_current; }
    float GetFraction() const { return m_fraction; }

    // The update message's words for a fraction: fraction x 16777215 rounded half away from zero as a
    // signed 64-bit value, low 32 bits in data and high 32 bits in extra.
    static void ScaleFraction(float fraction, PXMsgWord& data, PXMsgWord& extra);

private:
    static constexpr float kCancelled = -1.0f;

    [[nodiscard]] int32_t ReportUnits();
    // Broadcasts one progress message, or answers 0 when this reporter must not talk to the application.
    [[nodiscard]] int32_t Broadcast(uint32_t id, PXMsgWord data, PXMsgWord extra);

    vCString m_title;
    int32_t m_mode;
    int32_t m_total;
    int32_t m_current { 0 };
    float m_fraction { 0.0f };
    CTimer m_timer;
    uint32_t m_updateInterval { kUpdateIntervalMs };
    uint32_t m_showDelay { kShowDelayMs };
    int32_t m_pendingShow { 1 };
    int32_t m_savedPointerShape { 0 };
    // Whether construction pushed the cursor state (made on the main thread with an application).
    bool m_cursorPushed { false };
};
