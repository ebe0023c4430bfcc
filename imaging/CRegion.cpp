#include <imaging/CRegion.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>

#include <algorithm>

// Cutting one rectangle by another uses ::SubtractRect: the pieces outside in the order top band, bottom
// band, left strip, right strip; the rectangle itself when they do not overlap; none when covered.

namespace {

bool Inside(const vCRect& r, const vCRect& s)
{
    return r.left >= s.left && r.right <= s.right && r.top >= s.top && r.bottom <= s.bottom;
}

bool Overlap(const vCRect& a, const vCRect& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right)
        && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

vCRect Union(const vCRect& a, const vCRect& b)
{
    return { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom) };
}

// Moves the members of rects that are not inside r to the front, keeping their order, and returns how
// many there are. The array's count is not changed.
int32_t CompactOutside(vCArray<vCRect>& rects, int32_t count, const vCRect& r)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!Inside(rects[i], r))
            rects[kept++] = rects[i];
    }
    return kept;
}

} // namespace

CRegion::CRegion() = default;

CRegion::~CRegion() = default;

void CRegion::MakeEmpty()
{
    m_bounds = {};
    m_rects.Truncate(0);
    m_pieces.Truncate(0);
}

vCRect CRegion::GetRect(int32_t index) const
{
    int32_t count = m_rects.GetCount();
    if (count == 0)
        return {};
    return m_rects[std::clamp(index, 0, count - 1)];
}

void CRegion::RecomputeBounds()
{
    if (m_rects.GetCount() == 0) {
        m_bounds = {};
        return;
    }
    vCRect bounds = m_rects[0];
    for (const vCRect& member : m_rects)
        bounds = Union(bounds, member);
    m_bounds = bounds;
}

// Members inside r are dropped; when r overlaps what remains, r is cut into the pieces that no member
// covers yet and those are appended. Everything that may fail (growing the pieces list and the array)
// happens before the region is touched, so a failure leaves it as it was.
int32_t CRegion::AddRect(const vCRect& r)
{
    if (IsEmptyRect(r))
        return kResultOK;
    if (IsEmptyRect(m_bounds) || m_rects.GetCount() == 0) {
        if (m_rects.Add(r))
            return kResultOutOfMemory;
        m_bounds = r;
        return kResultOK;
    }

    int32_t count = m_rects.GetCount();
    int32_t removed = 0;
    bool overlapFound = false;
    for (int32_t i = 0; i < count; ++i) {
        const vCRect& member = m_rects[i];
        if (Inside(r, member))
            return kResultOK;
        if (Inside(member, r))
            ++removed;
        else if (!overlapFound && Overlap(member, r))
            overlapFound = true;
    }

    if (!overlapFound) {
        // The array gets no longer than it is unless nothing was removed.
        if (removed == 0 && m_rects.SetSize(count + 1))
            return kResultOutOfMemory;
        int32_t kept = CompactOutside(m_rects, count, r);
        m_rects[kept] = r;
        m_rects.Truncate(kept + 1);
        m_bounds = Union(m_bounds, r);
        return kResultOK;
    }

    // Cut r by each member in turn; pieces appended while cutting by one member are not tested against
    // that member again, since they already lie outside it.
    if (m_pieces.SetSize(1))
        return kResultOutOfMemory;
    m_pieces[0] = r;
    for (int32_t i = 0; i < count && m_pieces.GetCount() > 0; ++i) {
        const vCRect member = m_rects[i];
        if (Inside(member, r))
            continue;
        // Pieces that stay are compacted to the front in order, the new ones appended after the ones
        // that were there when this member's turn began, then moved down behind the survivors.
        int32_t pieceCount = m_pieces.GetCount();
        int32_t kept = 0;
        for (int32_t j = 0; j < pieceCount; ++j) {
            vCRect piece = m_pieces[j];
            if (Inside(piece, member))
                continue;
            vCRect cut[4];
            int32_t cutCount = ::SubtractRect(piece, member, cut);
            m_pieces[kept++] = cut[0];
            for (int32_t k = 1; k < cutCount; ++k) {
                if (m_pieces.Add(cut[k]))
                    return kResultOutOfMemory;
            }
        }
        if (kept < pieceCount) {
            int32_t total = m_pieces.GetCount();
            for (int32_t k = pieceCount; k < total; ++k)
                m_pieces[kept + k - pieceCount] = m_pieces[k];
            m_pieces.Truncate(kept + total - pieceCount);
        }
    }

    int32_t pieceCount = m_pieces.GetCount();
    if (pieceCount == 0)
        return kResultOK;
    if (pieceCount > removed && m_rects.SetSize(count + pieceCount - removed))
        return kResultOutOfMemory;
    int32_t kept = CompactOutside(m_rects, count, r);
    for (int32_t k = 0; k < pieceCount; ++k)
        m_rects[kept + k] = m_pieces[k];
    m_rects.Truncate(kept + pieceCount);
    m_bounds = Union(m_bounds, r);
    return kResultOK;
}

int32_t CRegion::AddRegion(const CRegion& other)
{
    // Adding a region to itself changes nothing.
    if (&other == this)
        return kResultOK;
    for (const vCRect& r : other.m_rects) {
        if (int32_t result = AddRect(r))
            return result;
    }
    return kResultOK;
}

// Removes r without touching the bounds: members inside r are dropped, and when r overlaps any member
// that remains, every remaining member is replaced by its first piece outside r, the other pieces
// appended in member order. *changed tells whether the members changed. The array is grown to its
// final size before anything moves, so a failure leaves the region as it was.
int32_t CRegion::SubtractOne(const vCRect& r, bool* changed)
{
    *changed = false;
    int32_t count = m_rects.GetCount();
    if (IsEmptyRect(r) || count == 0)
        return kResultOK;

    int32_t removed = 0;
    int32_t extra = 0;
    for (int32_t i = 0; i < count; ++i) {
        const vCRect& member = m_rects[i];
        if (Inside(member, r)) {
            ++removed;
        } else if (Overlap(member, r)) {
            vCRect cut[4];
            extra += ::SubtractRect(member, r, cut) - 1;
        }
    }
    if (extra > 0 && m_rects.SetSize(count + extra))
        return kResultOutOfMemory;

    int32_t kept = CompactOutside(m_rects, count, r);
    int32_t next = kept;
    for (int32_t i = 0; i < kept; ++i) {
        if (!Overlap(m_rects[i], r))
            continue;
        vCRect cut[4];
        int32_t cutCount = ::SubtractRect(m_rects[i], r, cut);
        m_rects[i] = cut[0];
        for (int32_t k = 1; k < cutCount; ++k)
            m_rects[next++] = cut[k];
        *changed = true;
    }
    m_rects.Truncate(next);
    if (removed > 0)
        *changed = true;
    return kResultOK;
}

int32_t CRegion::SubtractRect(const vCRect& r)
{
    if (IsEmptyRect(m_bounds))
        return kResultOK;
    bool changed = false;
    int32_t result = SubtractOne(r, &changed);
    if (changed)
        RecomputeBounds();
    return result;
}

int32_t CRegion::SubtractRegion(const CRegion& other)
{
    if (&other == this) {
        m_rects.Truncate(0);
        m_bounds = {};
        return kResultOK;
    }
    int32_t result = kResultOK;
    for (const vCRect& s : other.m_rects) {
        bool changed = false;
        result = SubtractOne(s, &changed);
        if (result)
            break;
    }
    RecomputeBounds();
    return result;
}

int32_t CRegion::IntersectRect(const vCRect& r)
{
    if (IsEmptyRect(r) || IsEmptyRect(m_bounds))
        return 0;
    int32_t count = m_rects.GetCount();
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        vCRect member = m_rects[i];
        if (!Inside(member, r)) {
            member = { std::max(member.left, r.left), std::max(member.top, r.top), std::min(member.right, r.right),
                std::min(member.bottom, r.bottom) };
            if (IsEmptyRect(member))
                continue;
        }
        m_rects[kept++] = member;
    }
    m_rects.Truncate(kept);
    RecomputeBounds();
    return kept > 0 ? 1 : 0;
}

void CRegion::Offset(const vCPoint& d)
{
    if (m_rects.GetCount() == 0)
        return;
    auto move = [&d](vCRect& r) {
        r.left += d.x;
        r.right += d.x;
        r.top += d.y;
        r.bottom += d.y;
    };
    move(m_bounds);
    for (vCRect& member : m_rects)
        move(member);
}

int32_t CRegion::CopyRectsTo(vCArray<vCRect>& out) const
{
    int32_t count = m_rects.GetCount();
    if (out.SetSize(count, -1))
        return kResultOutOfMemory;
    for (int32_t i = 0; i < count; ++i)
        out[i] = m_rects[i];
    return kResultOK;
}
