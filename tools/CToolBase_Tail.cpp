// The live stroke's tail: where the paint ends and where the finger is, for the canvas to draw between.
#include <tools/CToolBase.h>

#include <resources/ResourceIds.h>

#include <algorithm>
#include <cmath>

namespace {

// The tools whose paint is a band of the current colour, which a flat band of that colour foreshadows,
// and whose display size only reads the tool (the pencil's, pen's and ink pen's size calls keep the
// width they computed for the dab being laid, so the tail must not call them). The others (erasers,
// smears, sprays, washes, fills, pickers, movers) show none.
bool LaysColourBand(uint32_t toolId)
{
    switch (toolId) {
    case ResourceIds::kToolOilBrush:
    case ResourceIds::kToolPastel:
    case ResourceIds::kToolChalk:
    case ResourceIds::kToolPaintTube:
        return true;
    default:
        return false;
    }
}

vCRPoint At(const CStrokePoint& point)
{
    return { point.x, point.y };
}

} // namespace

bool CToolBase::GetStrokeTail(CStrokeTail* out)
{
    if (!out || !LaysColourBand(static_cast<uint32_t>(GetToolID())) || m_fPlayback)
        return false;
    out->count = 0;
    // The tool renders the previous dab point; the current and next are its look-ahead, and the
    // window's samples after the cursor's segment are still ahead of them.
    // Before the first dab the dab points are not this stroke's yet: the tail starts at its first sample.
    const int32_t size = m_Stroke.window.samples.GetCount();
    int32_t ahead = 0;
    if (m_nStepCount > 0) {
        out->Add(At(m_Stroke.dabs.prev));
        out->Add(At(m_Stroke.dabs.cur));
        out->Add(At(m_Stroke.dabs.next));
        ahead = std::max(0, static_cast<int32_t>(std::floor(m_Stroke.window.cursor)) + 1);
    }
    for (int32_t i = ahead; i < size; ++i)
        out->Add(At(m_Stroke.window.samples[i]));
    out->Add(At(m_Stroke.latestSample));
    out->radius = std::max(0.5f, GetDisplaySize(m_Stroke.latestSample) * 0.5f);
    // The paint the head carries at its middle: the colour it lays now (mixed with what it picked up),
    // read without asking anyone. A head that carries nothing lays nothing, so it shows no tail.
    const uint32_t carried = m_CurHead.m_aHeadCells[kHeadCells / 2].colour;
    if ((carried >> 24) == 0)
        return false;
    out->colour = carried | 0xFF000000u;
    return true;
}
