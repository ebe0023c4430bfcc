#pragma once

#include <ui/views/CControl.h>

// A row of page dots, one per page, the current one bright. A tap on the right half of the control moves
// to the next page, on the left half to the previous one, sending value-changed when the page moved.
// With one page or none it can hide itself.
// Threads: main thread only. Ownership: as every view.
class CPageControl : public CControl {
public:
    static constexpr uint32_t kType = 'pgct';

    CPageControl();
    int32_t NumberOfPages() const { return m_pages; }
    void SetNumberOfPages(int32_t pages);
    int32_t CurrentPage() const { return m_current; }
    // Clamped to the pages; sends nothing.
    void SetCurrentPage(int32_t page);
    void SetHidesForSinglePage(bool hides);

protected:
    void EndTracking(vCPoint point, bool inside) override;
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;

private:
    void UpdateHidden();

    int32_t m_pages { 0 };
    int32_t m_current { 0 };
    bool m_hidesForSinglePage { false };
};
