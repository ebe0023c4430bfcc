// The tool base's stroke interpolation: samples of the window become dab points on a Catmull-Rom
// curve at the tool's dab spacing, smoothed once more, with the stroke direction and the dab normal.

#include <tools/CToolBase.h>

#include <canvas/CCanvas.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/StrokeIntake.h>

#include <algorithm>
#include <cmath>

namespace {

using SSegment = CToolBase::SSplineSegment;

// q(u) = 0.5 (2 P1 + u (C1 + u (C2 + u C3))), C1 = P2 - P0, C2 = 2 P0 - 5 P1 + 4 P2 - P3,
// C3 = -P0 + 3 P1 - 3 P2 + P3, for x and y alike.
float SplineAxis(const float* p, float u)
{
    const float c1 = p[2] - p[0];
    const float c2 = 2.0f * p[0] - 5.0f * p[1] + 4.0f * p[2] - p[3];
    const float c3 = -p[0] + 3.0f * p[1] - 3.0f * p[2] + p[3];
    return 0.5f * (2.0f * p[1] + u * (c1 + u * (c2 + u * c3)));
}

vCRPoint Spline(const SSegment& segment, float u)
{
    return { SplineAxis(segment.x, u), SplineAxis(segment.y, u) };
}

float Distance(vCRPoint a, vCRPoint b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// v / sqrt(v.v) in double precision; a zero vector stays zero.
void StoreUnit(float* out, double x, double y)
{
    const double length2 = x * x + y * y;
    if (length2 == 0) {
        out[0] = static_cast<float>(x);
        out[1] = static_cast<float>(y);
        return;
    }
    const double length = std::sqrt(length2);
    out[0] = static_cast<float>(x / length);
    out[1] = static_cast<float>(y / length);
}

} // namespace

int32_t CToolBase::InterpolateStroke(CCanvas* canvas)
{
    int32_t n = m_Stroke.window.samples.GetCount();
    if (n < 4)
        return 0;
    const float zoom = canvas ? canvas->GetZoom() : 1.0f;
    const bool walks = WalksCurve() != 0;

    bool produced = false;
    while (!produced && n >= 4) {
        const int32_t i = static_cast<int32_t>(m_Stroke.window.cursor);
        if (m_Stroke.window.cursor < static_cast<float>(n - 1)) {
            const float f = m_Stroke.window.cursor - static_cast<float>(i);
            const CStrokePoint& s0 = m_Stroke.window.samples[i > 0 ? i - 1 : 0];
            const CStrokePoint& s1 = m_Stroke.window.samples[i];
            const CStrokePoint& s2 = m_Stroke.window.samples[i + 1 < n - 1 ? i + 1 : n - 1];
            const CStrokePoint& s3 = m_Stroke.window.samples[i + 2 < n - 1 ? i + 2 : n - 1];
            SSegment segment { { s0.x, s1.x, s2.x, s3.x }, { s0.y, s1.y, s2.y, s3.y }, &s1, &s2 };
            // A corner keeps its point: the segments beside it mirror their outer control points.
            if (s2.cornerFlag || m_Stroke.noSmoothing) {
                segment.x[0] = s1.x + (s1.x - s2.x);
                segment.y[0] = s1.y + (s1.y - s2.y);
            }
            if (s3.cornerFlag || m_Stroke.noSmoothing) {
                segment.x[3] = s2.x + (s2.x - s1.x);
                segment.y[3] = s2.y + (s2.y - s1.y);
            }
            // The spacing at the size of a sample weighted towards P2 at the segment's start.
            CStrokePoint sizeSample = s2;
            float pressure = s2.pressure + (s1.pressure - s2.pressure) * f;
            sizeSample.pressure = !(pressure > 0) ? 0 : (pressure > 1.0f ? 1.0f : pressure);
            float spacing = GetDabSpacing(GetEffectiveSize(sizeSample));

            float u = 0;
            int32_t kind = 0; // 0 none, 1 a dab on the curve at u, 2 a resting dab at P2
            if (walks)
                kind = WalkCurve(segment, i, f, spacing, zoom, &u);
            else
                kind = DistanceStep(segment, i, f, spacing, zoom, &u);
            if (kind)
                ProduceDabPoint(segment, u, kind == 2, walks);
            produced = kind != 0;
        }
        if (produced) {
            // A dab is timed by the input clock of the sample being taken, not by the moment it is
            // rendered: a slow render or a loaded machine times the rest the same.
            m_Stroke.clock.dabMs = m_Stroke.clock.inputMs;
            m_Stroke.clock.dabTimed = 1;
        }
        if (m_Stroke.window.cursor >= 2.0f) {
            m_Stroke.window.samples.RemoveAt(0);
            m_Stroke.window.cursor -= 1.0f;
            n = m_Stroke.window.samples.GetCount();
        }
    }
    return produced ? 1 : 0;
}

uint32_t CToolBase::ReadInputClock()
{
    m_Stroke.clock.inputMs = m_Stroke.clock.playedTime ? m_Stroke.clock.playedMs : GetTickCountMs();
    return m_Stroke.clock.inputMs;
}

int32_t CToolBase::AddWindowSample(const CStrokePoint& point)
{
    if (int32_t result = m_Stroke.window.samples.Add(point))
        return result;
    m_Stroke.clock.takenMs = m_Stroke.clock.inputMs;
    return kResultOK;
}

uint32_t CToolBase::GetPendingEndMs() const
{
    // The later of the two on a clock that may wrap.
    return static_cast<int32_t>(m_Stroke.clock.takenMs - m_Stroke.clock.endMs) > 0 ? m_Stroke.clock.takenMs
                                                                                   : m_Stroke.clock.endMs;
}

float CToolBase::PathLeftInWindow() const
{
    const int32_t n = m_Stroke.window.samples.GetCount();
    if (n == 0)
        return 0;
    const int32_t next = std::min(static_cast<int32_t>(m_Stroke.window.cursor) + 1, n - 1);
    float left = Distance({ m_Stroke.dabs.next.x, m_Stroke.dabs.next.y },
        { m_Stroke.window.samples[next].x, m_Stroke.window.samples[next].y });
    for (int32_t j = next; j + 1 < n; ++j)
        left += Distance({ m_Stroke.window.samples[j].x, m_Stroke.window.samples[j].y },
            { m_Stroke.window.samples[j + 1].x, m_Stroke.window.samples[j + 1].y });
    return left;
}

int32_t CToolBase::DistanceStep(const SSegment& segment, int32_t i, float f, float spacing, float zoom, float* u)
{
    if (zoom > 1.0f) {
        const int32_t id = GetToolID();
        const float least = (id == ResourceIds::kToolOilBrush || id == ResourceIds::kToolPaletteKnife) ? 1.1f : 0.5f;
        spacing /= zoom;
        if (spacing < least)
            spacing = least;
    }
    const float length = Distance({ segment.p1->x, segment.p1->y }, { segment.p2->x, segment.p2->y });
    const float carried = m_Stroke.window.carried;
    if (length + carried < spacing || length == 0) {
        m_Stroke.window.carried = carried + length * (1.0f - f);
        m_Stroke.window.cursor = static_cast<float>(i + 1);
        return 0;
    }
    const float t = length * f + (spacing - carried);
    if (t >= length) {
        // The next dab lies beyond this segment: what is left of it is carried, as above, so that
        // dabs stay one spacing apart across segment ends.
        m_Stroke.window.carried = carried + length * (1.0f - f);
        m_Stroke.window.cursor = static_cast<float>(i + 1);
        return 0;
    }
    float at = t / length;
    if (at < 0)
        at = 0;
    m_Stroke.window.cursor = static_cast<float>(i) + at;
    m_Stroke.window.carried = 0;
    *u = at;
    return 1;
}

int32_t CToolBase::WalkCurve(const SSegment& segment, int32_t i, float f, float spacing, float zoom, float* u)
{
    // The spline's speed near the segment's middle sets the parameter step: about 1 / (40 zoom) of a
    // pixel per step.
    const float h = (zoom > 1.0f ? zoom : 1.0f) / 10000.0f;
    const float speed = Distance(Spline(segment, 0.375f), Spline(segment, 0.375f + h));
    const float ratio = speed == 0 ? 1e6f : h / speed;
    const float du = ratio / (40.0f * zoom);

    float at = f;
    if (Distance({ segment.p1->x, segment.p1->y }, { segment.p2->x, segment.p2->y }) < 0.0002f) {
        at = 1.0f - 0.9f * du;
        if (at < 0)
            at = 0;
    }
    vCRPoint last = Spline(segment, at);
    bool first = true;
    while (at < 1.0f) {
        const vCRPoint here = Spline(segment, at);
        if (!first)
            m_Stroke.window.carried += Distance(last, here);
        first = false;
        last = here;
        if (m_Stroke.window.carried >= spacing) {
            m_Stroke.window.cursor = static_cast<float>(i) + at;
            m_Stroke.window.carried = 0;
            *u = at;
            return 1;
        }
        at += du;
    }
    m_Stroke.window.cursor = static_cast<float>(i + 1);
    // A finger at rest still gets a dab every 4 ms of the stroke's input clock, at the segment's end
    // sample.
    if (SkipsRestingDabs() || m_Stroke.noSmoothing)
        return 0;
    if (m_Stroke.clock.dabTimed && m_Stroke.clock.inputMs - m_Stroke.clock.dabMs < 4u)
        return 0;
    return 2;
}

void CToolBase::ProduceDabPoint(const SSegment& segment, float u, bool resting, bool walks)
{
    const CStrokePoint& p1 = *segment.p1;
    const CStrokePoint& p2 = *segment.p2;
    m_Stroke.dabs.prev = m_Stroke.dabs.cur;
    m_Stroke.dabs.cur = m_Stroke.dabs.next;
    CStrokePoint next = p2;
    if (!resting) {
        const vCRPoint at = Spline(segment, u);
        next.x = at.x;
        next.y = at.y;
        const float pressure = p1.pressure + (p2.pressure - p1.pressure) * u;
        next.pressure = pressure > 0 ? pressure : 0;
        const float tilt = p1.tilt + (p2.tilt - p1.tilt) * u;
        next.tilt = !(tilt > 0) ? 0 : (tilt > 1.0f ? 1.0f : tilt);
        next.breakFlag = (!walks && (p1.breakFlag || p2.breakFlag)) ? 1 : 0;
        next.cornerFlag = 0;
    }
    // The path turns by more than a right angle at the current point.
    if (strokeintake::SquaredDistance(next, m_Stroke.dabs.prev) < strokeintake::SquaredDistance(next, m_Stroke.dabs.cur)
                + strokeintake::SquaredDistance(m_Stroke.dabs.cur, m_Stroke.dabs.prev)
        && m_nStepCount >= 1)
        next.cornerFlag = 1;
    m_Stroke.dabs.next = next;

    // The current point becomes the mean of its neighbours, unless one of the three is a corner.
    if (!m_Stroke.dabs.prev.cornerFlag && !m_Stroke.dabs.cur.cornerFlag && !m_Stroke.dabs.next.cornerFlag
        && !m_Stroke.noSmoothing) {
        m_Stroke.dabs.cur.x = (m_Stroke.dabs.prev.x + m_Stroke.dabs.next.x) * 0.5f;
        m_Stroke.dabs.cur.y = (m_Stroke.dabs.prev.y + m_Stroke.dabs.next.y) * 0.5f;
        m_Stroke.dabs.cur.pressure = (m_Stroke.dabs.prev.pressure + m_Stroke.dabs.next.pressure) * 0.5f;
        m_Stroke.dabs.cur.tilt = (m_Stroke.dabs.prev.tilt + m_Stroke.dabs.next.tilt) * 0.5f;
        m_Stroke.dabs.cur.fingerWheel = (m_Stroke.dabs.prev.fingerWheel + m_Stroke.dabs.next.fingerWheel) * 0.5f;
        m_Stroke.dabs.cur.rotation = p2.rotation;
        m_Stroke.dabs.cur.barrelTwist = p2.barrelTwist;
        m_Stroke.dabs.cur.breakFlag = (m_Stroke.dabs.prev.breakFlag || m_Stroke.dabs.next.breakFlag) ? 1 : 0;
        m_Stroke.dabs.cur.cornerFlag = 0;
    }

    // Direction: from the previous to the next point at the stroke's start, then the old direction
    // with the inertia k pulled towards the point to render from the last dab centre.
    m_PrevHead.direction[0] = m_CurHead.direction[0];
    m_PrevHead.direction[1] = m_CurHead.direction[1];
    if (m_nStepCount == 0) {
        StoreUnit(m_CurHead.direction, static_cast<double>(m_Stroke.dabs.next.x - m_Stroke.dabs.prev.x),
            static_cast<double>(m_Stroke.dabs.next.y - m_Stroke.dabs.prev.y));
    } else {
        const float k = GetDirectionInertia();
        const float vx = k * m_PrevHead.direction[0] + (m_Stroke.dabs.prev.x - m_CurHead.sample.x);
        const float vy = k * m_PrevHead.direction[1] + (m_Stroke.dabs.prev.y - m_CurHead.sample.y);
        StoreUnit(m_CurHead.direction, static_cast<double>(vx), static_cast<double>(vy));
    }
    m_PrevHead.normal[0] = m_CurHead.normal[0];
    m_PrevHead.normal[1] = m_CurHead.normal[1];
    if (!m_fHeadFromRotation) {
        m_CurHead.normal[0] = -m_CurHead.direction[1];
        m_CurHead.normal[1] = m_CurHead.direction[0];
    } else {
        const float a = (1.75f - m_CurHead.sample.rotation + GetRotationOffset()) * kTwoPiF;
        m_CurHead.normal[0] = std::sin(a);
        m_CurHead.normal[1] = std::cos(a);
    }
}
