#include <foundation/vCProgress.h>

#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>

#include <cmath>

vCProgress::vCProgress(int32_t total, const vCString& title, int32_t mode)
    : m_title(title)
    , m_mode(mode)
    , m_total(total)
{
    vCAppServices* app = GetGlobalApp();
    if (app && IsMainThread()) {
        app->PushCursorState();
        m_savedPointerShape = app->GetPointerShape();
        app->SetPointerShape(kBusyPointerShape);
        m_cursorPushed = true;
    }
    if (Broadcast(kMessageBegin, 0, 0))
        m_fraction = kCancelled;
}

vCProgress::~vCProgress()
{
    (void)Broadcast(kMessageEnd, 0, 0); // a destructor has no one to report to
    // The cursor state can only be popped where it was pushed; a reporter made on the main thread and
    // destroyed elsewhere leaves it pushed rather than touch the interface from another thread.
    vCAppServices* app = GetGlobalApp();
    if (m_cursorPushed && app && IsMainThread()) {
        app->SetPointerShape(m_savedPointerShape);
        app->PopCursorState();
    }
}

int32_t vCProgress::Step(int32_t n)
{
    m_current += n;
    return ReportUnits();
}

int32_t vCProgress::SetPosition(int32_t position, int32_t total)
{
    if (total != -1)
        m_total = total;
    m_current = position;
    return ReportUnits();
}

int32_t vCProgress::ReportUnits()
{
    // Without a total there is no fraction to speak of; 0 keeps the reports harmless.
    float fraction = m_total != 0 ? static_cast<float>(m_current) / static_cast<float>(m_total) : 0.0f;
    return SetFraction(fraction);
}

int32_t vCProgress::SetFraction(float fraction)
{
    if (m_fraction == kCancelled)
        return kResultCancelled;
    uint32_t elapsed = m_timer.GetElapsedMs();
    if (m_pendingShow && elapsed >= m_showDelay) {
        m_pendingShow = 0;
        if (int32_t reply = Broadcast(kMessageShow, 0, 0)) {
            m_fraction = kCancelled;
            return reply;
        }
    }
    // Once complete, a reporter stays complete and quiet.
    if (m_fraction >= 1.0f) {
        m_fraction = 1.0f;
        return kResultOK;
    }
    m_fraction = fraction;
    if (!m_pendingShow && elapsed > m_updateInterval) {
        PXMsgWord data = 0;
        PXMsgWord extra = 0;
        ScaleFraction(fraction, data, extra);
        int32_t reply = Broadcast(kMessageUpdate, data, extra);
        m_timer.Restart();
        return reply;
    }
    return kResultOK;
}

void vCProgress::ScaleFraction(float fraction, PXMsgWord& data, PXMsgWord& extra)
{
    double scaled = std::round(static_cast<double>(fraction) * kFractionScale);
    // A fraction that is not a number is sent as 0, and absurd fractions are held inside 64 bits.
    const double limit = 9.0e18;
    int64_t value = 0;
    if (std::isfinite(scaled))
        value = static_cast<int64_t>(scaled < -limit ? -limit : (scaled > limit ? limit : scaled));
    uint64_t bits = static_cast<uint64_t>(value);
    data = static_cast<PXMsgWord>(static_cast<uint32_t>(bits));
    extra = static_cast<PXMsgWord>(static_cast<uint32_t>(bits >> 32));
}

int32_t vCProgress::Broadcast(uint32_t id, PXMsgWord data, PXMsgWord extra)
{
    if (m_mode == kModeSilent || !IsMainThread())
        return kResultOK;
    vCAppServices* app = GetGlobalApp();
    if (!app)
        return kResultOK;
    return app->BroadcastMessage(id, reinterpret_cast<PXMsgWord>(this), data, extra);
}
