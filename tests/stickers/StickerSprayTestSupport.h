#pragma once

// The sticker spray driven step by step as the stroke road drives it (previous and current sample,
// the step counted after each call), a sticker layer or a paint layer as its target, and a catcher
// of the failures it reports.

#include "StickerTestSupport.h"

#include <foundation/ErrorHooks.h>
#include <foundation/vCString.h>

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/SStrokeTarget.h>

#include <stickers/CStickerGun.h>
#include <stickers/CStickerLayer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spraytest {

// The spray with its stroke state reachable: Step runs one stroke step on a sample.
class SteppedSpray : public CStickerGun {
public:
    void BeginStrokeAt(uint32_t seed)
    {
        m_nStepCount = 0;
        m_Random = RandomState { seed, seed ^ 0x5A5A5A5Au };
    }
    int32_t Step(SStrokeTarget* target, const CStrokePoint& sample, vCRect* changed = nullptr)
    {
        vCRect local {};
        m_PrevHead.sample = m_nStepCount == 0 ? sample : m_CurHead.sample;
        m_CurHead.sample = sample;
        const int32_t result = m_nStepCount == 0 ? BeginToolStroke(target, changed ? changed : &local)
                                                 : StrokeStep(target, changed ? changed : &local);
        ++m_nStepCount;
        return result;
    }
    int32_t StepCount() const { return m_nStepCount; }
};

inline CStrokePoint At(float x, float y, float pressure = 1.0f)
{
    CStrokePoint point;
    point.x = x;
    point.y = y;
    point.pressure = pressure;
    return point;
}

// A sticker layer of the given size as a stroke's target.
struct StickerTarget {
    StickerTarget(int32_t width, int32_t height)
    {
        EXPECT_EQ(layer.SetSize(width, height), kResultOK);
        cells = new CPaintCellNav(layer.GetCellMap(), nullptr);
        target.layer = &layer;
        target.cells = cells;
    }
    ~StickerTarget() { delete cells; }
    StickerTarget(const StickerTarget&) = delete;
    StickerTarget& operator=(const StickerTarget&) = delete;

    CStickerLayer layer;
    CPaintCellNav* cells { nullptr };
    SStrokeTarget target;
};

// A paint layer of the given size as a stroke's target.
struct PaintTarget {
    PaintTarget(int32_t width, int32_t height)
    {
        EXPECT_EQ(layer.SetSize(width, height), kResultOK);
        cells = new CPaintCellNav(layer.GetCellMap(), nullptr);
        target.layer = &layer;
        target.cells = cells;
    }
    ~PaintTarget() { delete cells; }
    PaintTarget(const PaintTarget&) = delete;
    PaintTarget& operator=(const PaintTarget&) = delete;

    // Every cell's colour, row by row (0 where no tile exists).
    std::vector<uint32_t> Colours() { return stickertest::CellColours(layer); }

    CLayer layer;
    CPaintCellNav* cells { nullptr };
    SStrokeTarget target;
};

// The failures reported while it lives.
class FailureCatcher : public ErrorHookHost {
public:
    FailureCatcher() { SetErrorHookHost(this); }
    ~FailureCatcher() override { SetErrorHookHost(nullptr); }
    FailureCatcher(const FailureCatcher&) = delete;
    FailureCatcher& operator=(const FailureCatcher&) = delete;
    void Log(int32_t, const vCString& message) override { failures.push_back(message.ToUTF8()); }
    void Note(const vCString&, const vCString&) override { }
    void Failure(int32_t, const vCString& message) override { failures.push_back(message.ToUTF8()); }
    std::vector<std::string> failures;
};

} // namespace spraytest
