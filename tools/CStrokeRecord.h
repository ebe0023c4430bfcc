#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <tools/CHeadState.h>
#include <tools/CStrokePoint.h>

#include <cstdint>

class CToolBase;

// One stroke as the tools and the script recorder hand it to each other: the first sample (x and y
// -1e20 while unset), the pen-device flag, the tool's three previous dab points (the smoothing points),
// its two previous raw samples, its previous and current head states whole, the tool, and the tool's
// two random words. A tool fills it at a stroke's start (CToolBase::FillStrokeRecord) from its state
// before the stroke, so that a replayed stroke continues exactly where the recorded one started.
// The seed words are written and read back first word first; the first word is the generator's z (the
// word FinishStroke sets to the stroke count), the second its w.
// Threads: a plain value used on the main thread. Owned by whoever holds it; the tool is not owned.
struct CStrokeRecord {
    static constexpr float kUnset = -1e20f;

    CStrokePoint eventPoint;
    int32_t penDevice { 0 };
    vCArray<CStrokePoint> smoothing { -1 };
    CStrokePoint prevA;
    CStrokePoint prevB;
    CHeadState oldHead {};
    CHeadState newHead {};
    CToolBase* tool { nullptr };
    uint32_t seedSecond { 0xFFFFFFFFu };
    uint32_t seedFirst { 0xFFFFFFFFu };
    int32_t spare { 1 };

    CStrokeRecord() { Reset(); }
    CStrokeRecord(const CStrokeRecord&) = delete;
    CStrokeRecord& operator=(const CStrokeRecord&) = delete;

    // Every field back to its reset value, except the two history words (grain range) of each head.
    void Reset()
    {
        eventPoint = CStrokePoint {};
        eventPoint.x = kUnset;
        eventPoint.y = kUnset;
        penDevice = 0;
        (void)smoothing.SetSize(0); // shrinking to nothing cannot fail
        prevA = CStrokePoint {};
        prevB = CStrokePoint {};
        ResetHead(&oldHead);
        ResetHead(&newHead);
        tool = nullptr;
        seedSecond = 0xFFFFFFFFu;
        seedFirst = 0xFFFFFFFFu;
        spare = 1;
    }

    // Sizes the smoothing points; new points get a new point's values (pressure, tilt and finger wheel
    // 1). 0, or 5 with the points left as they were.
    [[nodiscard]] int32_t SetSmoothingCount(int32_t count)
    {
        const int32_t old = smoothing.GetCount();
        if (int32_t result = smoothing.SetSize(count))
            return result;
        for (int32_t i = old; i < count; ++i)
            smoothing[i] = CStrokePoint {};
        return kResultOK;
    }

    // Copies every field; the smoothing points only when this array can take the source's count
    // (0, or 5 with the smoothing points left as they were).
    [[nodiscard]] int32_t CopyFrom(const CStrokeRecord& source)
    {
        eventPoint = source.eventPoint;
        penDevice = source.penDevice;
        const int32_t result = SetSmoothingCount(source.smoothing.GetCount());
        if (result == kResultOK) {
            for (int32_t i = 0; i < source.smoothing.GetCount(); ++i)
                smoothing[i] = source.smoothing[i];
        }
        prevA = source.prevA;
        prevB = source.prevB;
        oldHead = source.oldHead;
        newHead = source.newHead;
        tool = source.tool;
        seedSecond = source.seedSecond;
        seedFirst = source.seedFirst;
        spare = source.spare;
        return result;
    }

private:
    static void ResetHead(CHeadState* head)
    {
        const int32_t grainMin = head->grainMin;
        const int32_t grainMax = head->grainMax;
        *head = CHeadState {};
        head->grainMin = grainMin;
        head->grainMax = grainMax;
    }
};
