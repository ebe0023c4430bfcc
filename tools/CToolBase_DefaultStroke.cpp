// The default tool stroke: one step of the stroke (the head moving from the first head state to the
// second) placed as the two ends of the brush head across the stroke and handed to the renderer.

#include <tools/CToolBase.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>

#include <cmath>

namespace {

// The edges of a head at (x, y) with half size h and unit normal m: P - h m to P + h m.
void SetEdges(float* edge, float x, float y, float h, const float* m)
{
    edge[0] = x - h * m[0];
    edge[1] = y - h * m[1];
    edge[2] = x + h * m[0];
    edge[3] = y + h * m[1];
}

// v / |v|; a zero vector stays zero.
void Normalise(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
    }
}

// A sub-dab's rectangle merged into the step's: the step's becomes it when empty, else the union
// when the sub-dab's is not empty.
void MergeRect(vCRect* out, const vCRect& sub)
{
    if (IsEmptyRect(*out)) {
        *out = sub;
        return;
    }
    if (IsEmptyRect(sub))
        return;
    out->left = sub.left < out->left ? sub.left : out->left;
    out->top = sub.top < out->top ? sub.top : out->top;
    out->right = sub.right > out->right ? sub.right : out->right;
    out->bottom = sub.bottom > out->bottom ? sub.bottom : out->bottom;
}

bool Succeeded(int32_t result)
{
    return result == 0 || result == 2;
}

} // namespace

float CToolBase::ClampedSize(const CStrokePoint& point)
{
    CStrokePoint clamped = point;
    clamped.pressure = point.pressure > 0 ? (point.pressure < 1.0f ? point.pressure : 1.0f) : 0;
    return GetEffectiveSize(clamped);
}

int32_t CToolBase::BeginToolStroke(SStrokeTarget* target, vCRect* changed)
{
    CHeadState& a = m_PrevHead;
    CHeadState& b = m_CurHead;
    const float hB = ClampedSize(b.sample) / 2;
    const float hA = ClampedSize(a.sample) / 2;
    SetEdges(b.edge, b.sample.x, b.sample.y, hB, b.normal);
    // The first head sits behind the second by the mean half size, along the stroke.
    const float f = GetStartOffsetFactor();
    const float h = (hA + hB) / 2;
    a.sample.x = b.sample.x - h * f * b.direction[0];
    a.sample.y = b.sample.y - h * f * b.direction[1];
    a.sample.cornerFlag = 0;
    SetEdges(a.edge, a.sample.x, a.sample.y, hA, b.normal);
    m_nDabPhase = 0;
    UpdateHeadFromCanvas(target ? target->cells : nullptr);
    const int32_t result = RenderStrokeParallel(target, changed);
    if (result == 0)
        AddToPatternOffset(RoundHalfAwayByAdding(h + 5.5f));
    return result;
}

int32_t CToolBase::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    CHeadState& a = m_PrevHead;
    CHeadState& b = m_CurHead;
    CPaintCellNav* nav = target ? target->cells : nullptr;
    m_nDabPhase = -1;
    const float h = ClampedSize(b.sample) / 2;
    float s[2] = { a.normal[0] + b.normal[0], a.normal[1] + b.normal[1] };
    const float q = s[0] * s[0] + s[1] * s[1];
    int32_t result = kResultOK;
    if (!b.sample.cornerFlag) {
        // m: the mean normal; exactly opposite normals have none, and B's normal stands in.
        float m[2] = { s[0], s[1] };
        Normalise(m);
        if (m[0] == 0 && m[1] == 0) {
            m[0] = b.normal[0];
            m[1] = b.normal[1];
        }
        if (q < 3.732051f) {
            result = TurningSubDabs(target, h, m, changed);
        } else if (q < 3.8793852f) {
            // 20 to 30 degrees: one sub-dab at the midpoint with the mean normal, one at B.
            SetEdges(b.edge, (a.sample.x + b.sample.x) / 2, (a.sample.y + b.sample.y) / 2, h, m);
            UpdateHeadFromCanvas(nav);
            result = RenderStrokeParallel(target, changed);
            if (!Succeeded(result))
                return result;
            SetEdges(b.edge, b.sample.x, b.sample.y, h, b.normal);
            UpdateHeadFromCanvas(nav);
            vCRect sub { 0, 0, 0, 0 };
            result = RenderStrokeParallel(target, &sub);
            if (Succeeded(result))
                MergeRect(changed, sub);
        } else {
            SetEdges(b.edge, b.sample.x, b.sample.y, h, b.normal);
            UpdateHeadFromCanvas(nav);
            result = RenderStrokeParallel(target, changed);
        }
    } else {
        result = ReverseAtCorner(target, h, changed);
    }
    if (!Succeeded(result))
        return result;
    AddToPatternOffset(RoundHalfAwayByAdding(20.0f * b.sample.pressure + 5.5f));
    return kResultOK;
}

int32_t CToolBase::TurningSubDabs(SStrokeTarget* target, float h, const float m[2], vCRect* changed)
{
    // Normals more than 30 degrees apart: four sub-dabs turning from A's normal to B's.
    CHeadState& a = m_PrevHead;
    CHeadState& b = m_CurHead;
    CPaintCellNav* nav = target ? target->cells : nullptr;
    const float ax = a.sample.x, ay = a.sample.y;
    for (int32_t i = 1; i <= 4; ++i) {
        float normal[2];
        if (i == 1) {
            normal[0] = m[0] + a.normal[0];
            normal[1] = m[1] + a.normal[1];
            Normalise(normal);
        } else if (i == 2) {
            normal[0] = m[0];
            normal[1] = m[1];
        } else if (i == 3) {
            normal[0] = m[0] + b.normal[0];
            normal[1] = m[1] + b.normal[1];
            Normalise(normal);
        } else {
            normal[0] = b.normal[0];
            normal[1] = b.normal[1];
        }
        const float t = static_cast<float>(i) * 0.25f;
        SetEdges(b.edge, ax + (b.sample.x - ax) * t, ay + (b.sample.y - ay) * t, h, normal);
        UpdateHeadFromCanvas(nav);
        vCRect sub { 0, 0, 0, 0 };
        const int32_t result = RenderStrokeParallel(target, &sub);
        if (!Succeeded(result))
            return result;
        MergeRect(changed, sub);
    }
    return kResultOK;
}

int32_t CToolBase::ReverseAtCorner(SStrokeTarget* target, float h, vCRect* changed)
{
    // The stroke turns back at B: the first half carries the last edge forward along A's direction,
    // the second starts back from B's new edge.
    CHeadState& a = m_PrevHead;
    CHeadState& b = m_CurHead;
    CPaintCellNav* nav = target ? target->cells : nullptr;
    m_nDabPhase = 2;
    float factor = GetReversalFactor();
    b.edge[0] += h * a.direction[0] * factor;
    b.edge[1] += h * a.direction[1] * factor;
    factor = GetReversalFactor();
    b.edge[2] += h * a.direction[0] * factor;
    b.edge[3] += h * a.direction[1] * factor;
    UpdateHeadFromCanvas(nav);
    int32_t result = RenderStrokeParallel(target, changed);
    if (!Succeeded(result))
        return result;
    m_nDabPhase = 3;
    m_fHeadFlipped = m_fHeadFlipped == 0 ? 1 : 0;
    SetEdges(b.edge, b.sample.x, b.sample.y, h, b.normal);
    factor = GetReversalFactor();
    a.edge[0] = b.edge[0] - h * b.direction[0] * factor;
    a.edge[1] = b.edge[1] - h * b.direction[1] * factor;
    factor = GetReversalFactor();
    a.edge[2] = b.edge[2] - h * b.direction[0] * factor;
    a.edge[3] = b.edge[3] - h * b.direction[1] * factor;
    UpdateHeadFromCanvas(nav);
    vCRect sub { 0, 0, 0, 0 };
    result = RenderStrokeParallel(target, &sub);
    if (!Succeeded(result))
        return result;
    MergeRect(changed, sub);
    return kResultOK;
}

int32_t CToolBase::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    CHeadState& a = m_PrevHead;
    CHeadState& b = m_CurHead;
    CPaintCellNav* nav = target ? target->cells : nullptr;
    if (m_nStepCount == 0) {
        // A tap: one dab, a rectangle 2h wide and 2hL long centred on B, at the stroke's top pressure.
        a.sample.pressure = m_Stroke.maxPressure;
        b.sample.pressure = m_Stroke.maxPressure;
        m_rStrokeDistance = 10000.0f;
        CStrokePoint clamped = b.sample;
        clamped.pressure = b.sample.pressure > 0 ? (b.sample.pressure < 1.0f ? b.sample.pressure : 1.0f) : 0;
        const float h = GetTapSize(clamped) / 2;
        float angle = GetSampleAngle(b.sample);
        if (m_fHeadFromRotation) {
            const float turn = (1.5f - b.sample.rotation + GetRotationOffset()) * kTwoPiF;
            a.normal[0] = b.normal[0];
            a.normal[1] = b.normal[1];
            b.normal[0] = std::cos(turn);
            b.normal[1] = -std::sin(turn);
            angle = turn;
        }
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        m_nDabPhase = 4;
        b.edge[0] = b.sample.x - h * c;
        b.edge[1] = b.sample.y + h * s;
        b.edge[2] = b.sample.x + h * c;
        b.edge[3] = b.sample.y - h * s;
        const float length = GetTapLengthFactor();
        const float u = h * s * length;
        const float w = h * c * length;
        b.edge[0] += u;
        b.edge[1] += w;
        b.edge[2] += u;
        b.edge[3] += w;
        a.edge[0] = b.edge[0] - 2 * u;
        a.edge[1] = b.edge[1] - 2 * w;
        a.edge[2] = b.edge[2] - 2 * u;
        a.edge[3] = b.edge[3] - 2 * w;
        UpdateHeadFromCanvas(nav);
    } else {
        const float h = ClampedSize(b.sample) / 2;
        if (TapersAtEnd()) {
            // The oil brush's narrower tip, pushed forward.
            const float* d = a.direction;
            const float* n = b.normal;
            b.edge[0] = b.sample.x + 0.7f * h * (d[0] - n[0]);
            b.edge[1] = b.sample.y + 0.7f * h * (d[1] - n[1]);
            b.edge[2] = b.sample.x + 0.7f * h * (d[0] + n[0]);
            b.edge[3] = b.sample.y + 0.7f * h * (d[1] + n[1]);
        } else {
            float factor = GetEndAdvanceFactor();
            b.edge[0] += h * a.direction[0] * factor;
            b.edge[1] += h * a.direction[1] * factor;
            factor = GetEndAdvanceFactor();
            b.edge[2] += h * a.direction[0] * factor;
            b.edge[3] += h * a.direction[1] * factor;
        }
        m_nDabPhase = 1;
    }
    UpdateHeadFromCanvas(nav);
    const int32_t result = RenderStrokeParallel(target, changed);
    if (result == 0)
        AddToPatternOffset(500);
    return result;
}
