// The smudge engine's blobs (mode 4): at every step a number of small blobs of paint are lifted from
// random places inside the dab and set down a little further on, towards a second random place. A
// blob's outline is a 50 x 50 stamp (a circle, a rounded triangle or three lobes) turned by a random
// angle; its strength falls off towards the dab's edge.
//
// Every blob's geometry and random draws are made in one fixed order on the calling thread. Each blob
// first copies the source cells it will move into the tool's blob tile and then deposits them, so
// every source cell is read before any destination cell of the blob is written; the thread pool only
// splits the rows of large blobs, and the cells never depend on the number of workers.

#include <tools/CSmudgeNew.h>

#include <canvas/CCanvas.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/RealColourMix.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/SinCosTable.h>
#include <imaging/CImNav16.h>
#include <tools/BrushMath.h>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace brushmath;

namespace {

constexpr int32_t kStampSide = 50;
// Blob boxes of this side or more split their rows into bands when there are at least three workers.
constexpr int32_t kBandedBlobSide = 40;
constexpr int32_t kBlobBandRows = 12;

// The falloff table's index for a normalised squared distance q past the flat centre 1 - soft: 0 when
// q <= 1 - soft, else nearest((q - (1 - soft)) / soft x 9999), held within the table.
int32_t FalloffIndex(float q, float flat, float soft)
{
    if (!(q > flat) || !(soft > 0))
        return 0;
    return std::clamp(Nearest((q - flat) / soft * 9999.0f), 0, 9999);
}

} // namespace

int32_t CSmudgeNew::BuildBlobStamp()
{
    const float a = m_rEffBlobShape, b = m_rEffBlobSoftness;
    if (a == m_rStampShapeKey && b == m_rStampSoftnessKey && m_BlobStamp.Width() == kStampSide
        && m_BlobStamp.Height() == kStampSide && m_BlobStamp.IsValid())
        return kResultOK;
    m_rStampShapeKey = a;
    m_rStampSoftnessKey = b;
    if (int32_t result = m_BlobStamp.SetSize(kStampSide, kStampSide)) {
        // The keys must not claim a stamp that was never built.
        m_rStampShapeKey = m_rStampSoftnessKey = -1.0f;
        return result;
    }
    CImNav16 nav(&m_BlobStamp, nullptr);
    if (!nav.IsLocked()) {
        m_rStampShapeKey = m_rStampSoftnessKey = -1.0f;
        return kResultOutOfMemory;
    }
    const float* falloff = GetBrushFalloffTable();
    for (int32_t i = 0; i < kStampSide; ++i) {
        uint16_t* row = nav.PixelRow(i);
        const float y = 2.0f * static_cast<float>(i) / 49.0f - 1.0f;
        for (int32_t j = 0; j < kStampSide; ++j) {
            const float x = 2.0f * static_cast<float>(j) / 49.0f - 1.0f;
            const float d2 = x * x + y * y;
            row[j] = 0;
            if (d2 >= 1.0f)
                continue;
            float q = d2;
            if (a != 0) {
                // t: the angle within its third of a turn; E: the edge of a triangle of apothem 0.5.
                float t = std::fmod(std::atan2(y, x), kTwoPiF / 3.0f);
                if (t < 0)
                    t += kTwoPiF / 3.0f;
                const float e = 0.49999997f / std::cos(kPiF / 3.0f - t);
                float r = 0;
                if (a <= 0.5f) {
                    r = 1.0f + 2.0f * a * (e - 1.0f);
                } else {
                    const float s = (1.2f - t / (kPiF / 3.0f)) / 1.2f;
                    r = e + (2.0f * a - 1.0f) * (s * s - e);
                }
                // An outline of radius 0 holds nothing.
                if (!(r * r > 0))
                    continue;
                q = d2 / (r * r);
                if (q >= 1.0f)
                    continue;
            }
            row[j] = static_cast<uint16_t>(Nearest(65535.0f * falloff[FalloffIndex(q, 1.0f - b, b)]));
        }
    }
    return kResultOK;
}

namespace {

// A blob's source box s and destination box d cut together to the layer (mapW x mapH): a side of one
// that leaves the layer is pulled in, and the same side of the other moves with it. False when either
// box misses the layer or is left empty.
bool CutBoxesToLayer(vCRect* s, vCRect* d, int32_t mapW, int32_t mapH)
{
    auto outside = [&](const vCRect& r) { return r.right <= 0 || r.bottom <= 0 || r.left >= mapW || r.top >= mapH; };
    if (outside(*s) || outside(*d))
        return false;
    auto cut = [&](vCRect& a, vCRect& b) {
        if (a.left < 0) {
            b.left -= a.left;
            a.left = 0;
        }
        if (a.top < 0) {
            b.top -= a.top;
            a.top = 0;
        }
        if (a.right > mapW) {
            b.right -= a.right - mapW;
            a.right = mapW;
        }
        if (a.bottom > mapH) {
            b.bottom -= a.bottom - mapH;
            a.bottom = mapH;
        }
    };
    cut(*d, *s);
    cut(*s, *d);
    return !IsEmptyRect(*d) && !IsEmptyRect(*s);
}

} // namespace

int32_t CSmudgeNew::BlobStep(SStrokeTarget* target, vCRect* changed)
{
    CPaintCellMap* map = target->cells->Map();
    const vCRPoint c = m_CurDabPos;
    // The geometry comes from the step's averaged pressure: S' of the head's sample with that pressure.
    const float p = Unit((m_rPressureFactor + m_rPrevPressureFactor) / 2.0f);
    CStrokePoint averaged = m_CurHead.sample;
    averaged.pressure = p;
    const float size = GetEffectiveSize(averaged);
    const float h = size / 2;
    const float radius = std::max(2.0f, size / 40.0f + size * m_rEffBlobSize / 3.0f);
    const float ratio = h / radius;
    const int32_t count = std::max(0, Nearest(ratio * ratio * (1.0f + 2.0f * m_rEffBlobShape)));
    *changed = { Nearest(c.x - h - 1), Nearest(c.y - h - 1), Nearest(c.x + h + 1), Nearest(c.y + h + 1) };
    // A step without blobs does no work and stores no undo blocks.
    if (count == 0)
        return 2;
    if (int32_t result = BuildBlobStamp())
        return result;
    CImNav16 stamp(&m_BlobStamp, nullptr);
    if (!stamp.IsLocked())
        return kResultOutOfMemory;
    m_pStampNav = &stamp;

    SBlobPass& pass = m_Blob;
    pass.centre = c;
    pass.h = h;
    pass.radius = radius;
    pass.strength = p * p / 209715.2f;
    pass.edgeSoftness = m_rEffBlobEdgeSoftness;
    pass.edge = 1.0f - m_rEffBlobEdgeSoftness;
    pass.paper = PaperColour();
    pass.locked = IsTargetLocked(target);

    // Every blob's boxes and draws first, in order; then the blobs are moved one after another.
    vCRect touched { 0, 0, 0, 0 };
    int32_t side = 0;
    int32_t result = PlaceBlobs(count, map->Width(), map->Height(), &touched, &side);
    // Blobs whose boxes all missed the layer touch no cell and no undo block.
    if (result == kResultOK && m_aBlobPlaces.GetCount() > 0) {
        if (m_pCanvas)
            m_pCanvas->UndoStoreRegionCells(target, &touched);
        result = MoveBlobs(target, side);
    }
    m_pStampNav = nullptr;
    return result == kResultOK ? 2 : result;
}

int32_t CSmudgeNew::PlaceBlobs(int32_t count, int32_t mapW, int32_t mapH, vCRect* touched, int32_t* side)
{
    const vCRPoint c = m_Blob.centre;
    const float h = m_Blob.h, radius = m_Blob.radius;
    const float travel = 0.2f + 0.8f * m_rEffBlobTravel;
    vCArray<SBlobPlace>& blobs = m_aBlobPlaces;
    blobs.Truncate(0);
    for (int32_t k = 0; k < count; ++k) {
        const float r1 = (h - radius) * m_Random.NextUnitFloat();
        const float a1 = kTwoPiF * m_Random.NextUnitFloat();
        const float r2 = (h - radius) * m_Random.NextUnitFloat();
        const float a2 = kTwoPiF * m_Random.NextUnitFloat();
        float s1 = 0, c1 = 0, s2 = 0, c2 = 0;
        LookupSinCos(a1, s1, c1);
        LookupSinCos(a2, s2, c2);
        const vCRPoint src { c.x + r1 * s1, c.y + r1 * c1 };
        const vCRPoint tgt { c.x + r2 * s2, c.y + r2 * c2 };
        const vCRPoint dest { src.x + travel * (tgt.x - src.x), src.y + travel * (tgt.y - src.y) };
        vCRect s { Nearest(src.x - radius - 1), Nearest(src.y - radius - 1), Nearest(src.x + radius + 1),
            Nearest(src.y + radius + 1) };
        const int32_t w = s.right - s.left, hb = s.bottom - s.top;
        vCRect d { Nearest(dest.x) - (w >> 1), Nearest(dest.y) - (hb >> 1), 0, 0 };
        d.right = d.left + w;
        d.bottom = d.top + hb;
        if (std::fabs(dest.x - src.x) < 2 && std::fabs(dest.y - src.y) < 2)
            continue;
        const int32_t tileLeft = d.left, tileTop = d.top;
        if (!CutBoxesToLayer(&s, &d, mapW, mapH))
            continue;
        float sinPhi = 0, cosPhi = 0;
        LookupSinCos(kTwoPiF * m_Random.NextUnitFloat(), sinPhi, cosPhi);
        if (int32_t result = blobs.Add({ d, s.left - d.left, s.top - d.top, tileLeft, tileTop, dest, cosPhi, sinPhi }))
            return result;
        *side = std::max({ *side, w, hb });
        UniteRect(touched, d);
    }
    return kResultOK;
}

int32_t CSmudgeNew::MoveBlobs(SStrokeTarget* target, int32_t side)
{
    if (m_BlobTile.Width() < side || m_BlobTile.Height() < side || !m_BlobTile.Cells()) {
        if (int32_t result = m_BlobTile.SetSize(side, side))
            return result;
        if (!m_BlobTile.Cells())
            return kResultOutOfMemory;
    }
    const int32_t minRows = side >= kBandedBlobSide ? kBlobBandRows : INT32_MAX;
    for (const SBlobPlace& blob : m_aBlobPlaces) {
        m_Blob.place = blob;
        const int32_t rows = blob.dest.bottom - blob.dest.top;
        int32_t result
            = RunBands(m_aBlobJobs, target, blob.dest.top, rows, minRows, kBlobBandRows, 3, &CSmudgeNew::BlobCopyRows);
        if (result == kResultOK)
            result = RunBands(
                m_aBlobJobs, target, blob.dest.top, rows, minRows, kBlobBandRows, 3, &CSmudgeNew::BlobDepositRows);
        if (result != kResultOK)
            return result;
    }
    return kResultOK;
}

int32_t CSmudgeNew::BlobCopyRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount)
{
    const SBlobPass& pass = m_Blob;
    CPaintCellNav nav(target->cells->Map(), nullptr);
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
        const float qdy = (static_cast<float>(y) - pass.centre.y) / pass.h;
        const float qby = (static_cast<float>(y) - pass.place.centre.y) / pass.radius;
        PaintCell* tile = m_BlobTile.Cells() + static_cast<size_t>(y - pass.place.tileTop) * m_BlobTile.Width();
        for (int32_t x = pass.place.dest.left; x < pass.place.dest.right; ++x) {
            const float qdx = (static_cast<float>(x) - pass.centre.x) / pass.h;
            const float qbx = (static_cast<float>(x) - pass.place.centre.x) / pass.radius;
            if (qdx * qdx + qdy * qdy >= 1.0f || qbx * qbx + qby * qby >= 1.0f)
                continue;
            const PaintCell* source = nav.SeekCell(x + pass.place.dx, y + pass.place.dy);
            tile[x - pass.place.tileLeft] = source ? *source : PaintCell {};
        }
    }
    return kResultOK;
}

int32_t CSmudgeNew::BlobDepositRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount)
{
    const SBlobPass& pass = m_Blob;
    const CImNav16& stamp = *m_pStampNav;
    const float* falloff = GetBrushFalloffTable();
    const RealMixTable* mix = &GetRealMixTable();
    CPaintCellNav nav(target->cells->Map(), nullptr);
    // The stamp's centre (50 - 1) / 2 in 16.16.
    constexpr float cc = 24.5f * 65536.0f;
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
        const float qdy = (static_cast<float>(y) - pass.centre.y) / pass.h;
        const float v = (static_cast<float>(y) - pass.place.centre.y) / pass.radius;
        const PaintCell* tile = m_BlobTile.Cells() + static_cast<size_t>(y - pass.place.tileTop) * m_BlobTile.Width();
        SRowSpan span;
        nav.Position(pass.place.dest.left, y);
        for (int32_t x = pass.place.dest.left; x < pass.place.dest.right; ++x) {
            const float qdx = (static_cast<float>(x) - pass.centre.x) / pass.h;
            const float u = (static_cast<float>(x) - pass.place.centre.x) / pass.radius;
            const float qd = qdx * qdx + qdy * qdy;
            const bool inside = qd < 1.0f && u * u + v * v < 1.0f;
            PaintCell* cell = nav.NextCell(inside ? 0 : 1);
            if (!inside || !cell)
                continue;
            const uint16_t sample
                = stamp.SampleBilinear(Nearest(cc + cc * (pass.place.cosPhi * u - pass.place.sinPhi * v)),
                    Nearest(cc + cc * (pass.place.sinPhi * u + pass.place.cosPhi * v)));
            if (sample == 0)
                continue;
            const float weight = std::min(1.0f,
                pass.strength * static_cast<float>(sample) * falloff[FalloffIndex(qd, pass.edge, pass.edgeSoftness)]);
            if (!(weight > 0))
                continue;
            const uint32_t a0 = cell->Alpha();
            MixPaintCellsSmudge(mix, cell, &tile[x - pass.place.tileLeft], weight);
            Mixed(cell, a0, pass.locked, pass.paper, x, &span);
        }
        AddRowSpan(y, span);
    }
    return kResultOK;
}
