#pragma once

#include <foundation/ResultCode.h>
#include <imaging/CRegion.h>
#include <widgets/CWidget.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

// A visible root that stands in for the backdrop's side of invalidation: it collects the dirty
// rectangles (cut to its own frame with clipToFrame) and counts redraw requests instead of drawing.
class RecordingRoot : public CWidget {
public:
    RecordingRoot(int32_t w, int32_t h, bool clipToFrame = false)
        : m_clipToFrame(clipToFrame)
    {
        EXPECT_EQ(kResultOK, SetVisible(1, 0));
        EXPECT_EQ(kResultOK, SetSize(w, h, 0));
    }
    [[nodiscard]] int32_t InvalidateRect(const vCRect& rect, int32_t redraw) override
    {
        const vCRect kept = m_clipToFrame ? vCRect { std::max(rect.left, 0), std::max(rect.top, 0),
            std::min(rect.right, GetWidth()), std::min(rect.bottom, GetHeight()) }
                                          : rect;
        EXPECT_EQ(kResultOK, dirty.AddRect(kept));
        if (redraw)
            return Update();
        return kResultOK;
    }
    [[nodiscard]] int32_t Update() override
    {
        ++updates;
        return 0;
    }
    void Reset()
    {
        dirty.MakeEmpty();
        updates = 0;
    }
    CRegion dirty;
    int32_t updates { 0 };

private:
    bool m_clipToFrame;
};
