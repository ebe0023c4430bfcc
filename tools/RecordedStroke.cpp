#include <tools/RecordedStroke.h>

#include <cmath>

SRecordedSample RecordedOf(const CStrokePoint& point)
{
    return { point.x, point.y, point.pressure, point.tilt, point.rotation, point.breakFlag, point.barrelTwist,
        point.fingerWheel };
}

CStrokePoint PointOf(const SRecordedSample& sample)
{
    CStrokePoint point;
    point.x = sample.x;
    point.y = sample.y;
    point.pressure = sample.pressure;
    point.tilt = sample.tilt;
    point.rotation = sample.rotation;
    point.breakFlag = sample.breakFlag;
    point.barrelTwist = sample.barrelTwist;
    point.fingerWheel = sample.fingerWheel;
    point.cornerFlag = 0;
    return point;
}

void SmoothRecordedSamples(SRecordedSample* samples, int32_t n, float a)
{
    if (!samples || n <= 2 || !(a >= 0.9f))
        return;
    const float l = std::log2(a) + 1.0f;
    // An enormous strength (a setting far above 1 set through a property) would shift past 31 bits;
    // 2^30 samples is more than any stroke holds, so the stride is halved down to the count anyway.
    const int32_t k = l < 30.0f ? static_cast<int32_t>(l) : 30;
    int32_t s = 1 << (k < 0 ? 0 : k);
    const float w = s <= n ? (l - static_cast<float>(k)) / 4.0f : 0.25f;
    while (s > n)
        s /= 2;
    const SRecordedSample first = samples[0];
    const SRecordedSample last = samples[n - 1];

    // One pass of stride `stride` along each chain j, j + stride, ...; apply(out, own, before, after)
    // makes the new value from the chain's neighbours as they were before this pass.
    auto pass = [&](int32_t stride, auto apply) {
        for (int32_t j = 0; j < stride; ++j) {
            SRecordedSample previous = first;
            for (int32_t i = j; i < n; i += stride) {
                const SRecordedSample own = samples[i];
                const SRecordedSample& next = i + stride < n ? samples[i + stride] : last;
                apply(samples[i], own, previous, next);
                previous = own;
            }
        }
    };
    pass(s, [&](SRecordedSample& out, const SRecordedSample& own, const SRecordedSample& p, const SRecordedSample& q) {
        out.x = (1.0f - 2.0f * w) * own.x + w * (p.x + q.x);
        out.y = (1.0f - 2.0f * w) * own.y + w * (p.y + q.y);
    });
    for (int32_t stride = s / 2; stride >= 1; stride /= 2) {
        pass(stride,
            [](SRecordedSample& out, const SRecordedSample& own, const SRecordedSample& p, const SRecordedSample& q) {
                auto filter = [](float before, float mid, float after) { return (before + 2.0f * mid + after) / 4.0f; };
                out.x = filter(p.x, own.x, q.x);
                out.y = filter(p.y, own.y, q.y);
                out.pressure = filter(p.pressure, own.pressure, q.pressure);
                out.tilt = filter(p.tilt, own.tilt, q.tilt);
                out.fingerWheel = filter(p.fingerWheel, own.fingerWheel, q.fingerWheel);
                out.rotation = p.rotation;
                out.barrelTwist = p.barrelTwist;
                out.breakFlag = (own.breakFlag || p.breakFlag || q.breakFlag) ? 1 : 0;
            });
    }
}
