#pragma once

#include <ui/views/CControl.h>

#include <foundation/vCString.h>

#include <vector>

class CLabel;

// A row of equal segments, at most one selected. A touch that ends inside a segment selects it and
// sends value-changed when the selection changed.
// Threads: main thread only. Ownership: as every view; owns its title labels.
class CSegmentedControl : public CControl {
public:
    static constexpr uint32_t kType = 'segc';

    CSegmentedControl();
    static constexpr int32_t kNoSegment = -1;

    void SetSegments(const std::vector<vCString>& titles);
    int32_t SegmentCount() const { return static_cast<int32_t>(m_labels.size()); }
    int32_t SelectedSegment() const { return m_selected; }
    // Sends nothing; an index outside the segments selects none.
    void SetSelectedSegment(int32_t index);
    // The segment under a point of this view, or kNoSegment.
    int32_t SegmentAt(vCPoint point) const;

    void LayoutSubviews() override;

protected:
    void EndTracking(vCPoint point, bool inside) override;
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;
    void ApplyLayoutText(const vCString& text) override;

private:
    std::vector<CLabel*> m_labels;
    int32_t m_selected { kNoSegment };
};
