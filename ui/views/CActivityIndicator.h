#pragma once

#include <ui/views/CView.h>

#include <host/HostRunLoop.h>

// A spinner: twelve spokes, the bright one stepping round twelve times a second on the window's clock
// while it animates. Hidden while stopped unless told otherwise.
// Threads: main thread only. Ownership: as every view; its timer is cancelled when it stops or dies.
class CActivityIndicator : public CView {
public:
    static constexpr uint32_t kType = 'spin';
    static constexpr int32_t kSpokes = 12;

    CActivityIndicator();
    ~CActivityIndicator() override;

    // Starting outside a window shows the spinner without stepping.
    void StartAnimating();
    void StopAnimating();
    bool IsAnimating() const { return m_animating; }
    void SetHidesWhenStopped(bool hides);
    // The bright spoke, 0..11.
    int32_t Phase() const { return m_phase; }

protected:
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;

private:
    void CancelTimer();

    bool m_animating { false };
    bool m_hidesWhenStopped { true };
    int32_t m_phase { 0 };
    host::TaskId m_timer { 0 };
    CViewRuntime* m_timerRuntime { nullptr };
};
