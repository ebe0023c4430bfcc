#pragma once

#include <widgets/CImWidget.h>

#include <cstdint>

class CImage16;
class CTransitionWidget;

// A transition renderer: composes the widget's image from its two snapshots for progress t (0..1),
// invalidates what it wrote and returns 0 or a result code.
using TransitionRenderProc = int32_t (*)(intptr_t context, CTransitionWidget* widget, float t);

// Animates the change from one look of a part of the interface to another: it captures a "before" and
// an "after" snapshot of widgets into offscreen images, and for each progress value t a renderer
// composes the widget's own image from the two. Owners put one over a pane, take the snapshots, pick a
// renderer (TransitionCrossFade, TransitionSwirl, TransitionNoiseDissolve) and drive t from 0 to 1 with
// a time track. The image stays blank after a rebuild until a renderer draws.
// Threads: main thread only. The noise dissolve steps a generator of this source that is never seeded.
// Ownership: owned like every widget; it owns its snapshots and its noise image.
class CTransitionWidget : public CImWidget {
public:
    static constexpr uint32_t kType = 'xnwg';
    static constexpr int32_t kBefore = 0;
    static constexpr int32_t kAfter = 1;

    CTransitionWidget();
    ~CTransitionWidget() override;

    // Renders widget (alone, made visible for the time) into the before (0) or after (1) snapshot and
    // records where the snapshot lies in this widget; a null widget clears the snapshot. 0, 5 out of
    // memory, 6 for another kind.
    [[nodiscard]] int32_t SetSnapshot(CWidget* widget, int32_t which);
    // Sizes the image to the widget, runs the renderer when there is a snapshot and a renderer, redraws
    // when asked and stores t. 0 or the first error.
    [[nodiscard]] int32_t SetProgress(float t, int32_t redraw);

    TransitionRenderProc renderer { nullptr };
    intptr_t rendererContext { 0 };

    CImage* GetSnapshot(int32_t which) const
    {
        return which == kBefore ? m_before : which == kAfter ? m_after : nullptr;
    }
    const vCPoint& GetSnapshotOffset(int32_t which) const { return which == kBefore ? m_beforeOffset : m_afterOffset; }
    float GetProgress() const { return m_progress; }
    const vCRect& GetPreviousRect() const { return m_previousRect; }
    CImage16* GetNoiseImage() const { return m_noise; }

    // For the renderers: invalidates the union of the previous rectangle and written (only written when
    // the previous is empty) and remembers written.
    void FinishFrame(const vCRect& written);
    // Makes the noise image match the image's size, generating it only then. 0, 5 or the resize's error.
    [[nodiscard]] int32_t PrepareNoise();

protected:
    // A rebuilt image stays blank.
    [[nodiscard]] int32_t PaintImage() override;

private:
    CImage* m_before { nullptr };
    CImage* m_after { nullptr };
    vCRect m_previousRect { 0, 0, 0, 0 };
    float m_progress { -1.0f };
    vCPoint m_beforeOffset;
    vCPoint m_afterOffset;
    CImage16* m_noise { nullptr };
};

// The three renderers (context unused).
[[nodiscard]] int32_t TransitionCrossFade(intptr_t context, CTransitionWidget* widget, float t);
[[nodiscard]] int32_t TransitionSwirl(intptr_t context, CTransitionWidget* widget, float t);
[[nodiscard]] int32_t TransitionNoiseDissolve(intptr_t context, CTransitionWidget* widget, float t);
