/*
 * Implements what every stack entry shares: its properties and size, the group words with the
 * paging they trigger, and the scratch record each compositing band uses. Rows are composited
 * bottom-up, so a group's end marker is met before its start marker. The end redirects drawing
 * into the start's band row, or scales the multiplier for a pass-through group. The start then
 * blends that row into the outer one, or puts the multiplier back. Both markers of a group must
 * therefore run with the same band and the same columns.
 */
#include <canvas/CLayerBase.h>

#include <canvas/LayerBlendPair.h>
#include <canvas/LayerCompositeStep.h>
#include <canvas/LayerGeometry.h>
#include <foundation/Verify.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <resources/ResourceIds.h>

#include <cstring>

namespace {

// Every constructor takes the next serial number; the first layer is 1.
std::atomic<int32_t>& SerialCounter()
{
    // Relaxed increments are enough for this counter, because a serial number only has to be
    // unique and orders no other data.
    static std::atomic<int32_t> counter { 1 };
    return counter;
}

} // namespace

// The weight is in 1/256 steps, so full opacity gives 256, not 255: opacity 0.5 with multiplier
// 0.5 gives 64. Nothing is clamped here, so callers must handle results below 0 or above 256.
int32_t LayerWeight(float opacity, float multiplier)
{
    return RoundHalfAway(static_cast<double>(opacity) * 256.0 * static_cast<double>(multiplier));
}

CLayerBase::CLayerBase()
    : m_nSerial(SerialCounter().fetch_add(1, std::memory_order_relaxed))
{
}

CLayerBase::~CLayerBase()
{
    // The row goes with its record, but pSavedRow is only borrowed from whoever composites and is
    // not freed.
    for (LayerBandRecord*& record : m_aBands) {
        delete record;
        record = nullptr;
    }
}

int32_t CLayerBase::OnMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
{
    return kResultOK;
}

int32_t CLayerBase::IsContentLayer() const
{
    int32_t type = GetType();
    return type == kLayerTypePaint || type == kLayerTypeText || type == kLayerTypeSticker ? 1 : 0;
}

int32_t CLayerBase::Resize(const PaintingResizeRecord& record)
{
    return SetSize(record.nWidth, record.nHeight);
}

int32_t CLayerBase::Rotate90(int32_t)
{
    // Both sizes are read before SetSize stores either, so the swap needs no temporary. The
    // direction does not matter when only a size is turned.
    return SetSize(GetHeight(), GetWidth());
}

void CLayerBase::GetGroupState(LayerGroupState* state) const
{
    state->nType = GetType();
    state->nDepth = m_GroupState.nDepth;
    state->nParent = m_GroupState.nParent;
    state->fEffectiveOpacity = m_GroupState.fEffectiveOpacity;
    state->bShown = m_GroupState.bShown;
    state->bEffectivelyVisible = m_GroupState.bEffectivelyVisible;
}

void CLayerBase::SetGroupState(const LayerGroupState* state)
{
    m_GroupState.nDepth = state->nDepth;
    m_GroupState.nParent = state->nParent;
    m_GroupState.fEffectiveOpacity = state->fEffectiveOpacity;
    m_GroupState.bShown = state->bShown;
    m_GroupState.bEffectivelyVisible = state->bEffectivelyVisible;
    // Paging only saves memory: a layer that cannot be paged out stays in memory, one that cannot be
    // paged in is paged in by each navigator over its cells for the navigator's lifetime.
    if (state->bEffectivelyVisible == 0)
        (void)PageOutCells();
    else
        (void)PageInCells();
}

void CLayerBase::SetVisible(int32_t visible)
{
    // Only the layer's own flag decides the paging here. The effect of enclosing groups arrives
    // with the next SetGroupState, which pages again.
    m_bVisible = visible;
    // As in SetGroupState: paging only saves memory, and a failure leaves the cells where they are.
    if (visible == 0)
        (void)PageOutCells();
    else
        (void)PageInCells();
}

int32_t CLayerBase::IsAnyLockSet() const
{
    return IsLocked() || IsPaintLocked() || IsPositionLocked() || IsLockAll() ? 1 : 0;
}

vCPoint CLayerBase::GetSize()
{
    return vCPoint { GetWidth(), GetHeight() };
}

int32_t CLayerBase::SetSize(int32_t width, int32_t height)
{
    // Band rows are left alone: they grow when next asked for, and a row longer than the new width
    // is kept.
    m_nWidth = width;
    m_nHeight = height;
    return kResultOK;
}

int32_t CLayerBase::CopyFrom(CLayerBase* other)
{
    if (!other || other->GetType() != GetType())
        return kResultBadArgument;
    // The size comes first because an override may fail, and then no property has been changed
    // yet. Name, offset, group words and the fresh flag are not copied.
    if (int32_t result = SetSize(other->GetWidth(), other->GetHeight()))
        return result;
    m_fOpacity = other->m_fOpacity;
    m_bVisible = other->m_bVisible;
    m_nBlendMode = other->m_nBlendMode;
    m_nBumpBlend = other->m_nBumpBlend;
    m_bLocked = other->m_bLocked;
    m_bPaintLocked = other->m_bPaintLocked;
    m_bPositionLocked = other->m_bPositionLocked;
    m_bLockAll = other->m_bLockAll;
    m_bExtra = other->m_bExtra;
    return kResultOK;
}

int32_t CLayerBase::RefuseLocked()
{
    return NotifyUI(ResourceIds::kMsgLayerLockedNotice, 0, 0, 0);
}

// --- Band records. ---

int32_t CLayerBase::SizeBandRecord(int32_t b, int32_t width)
{
    // Under m_bandMutex, or on the calling thread before band jobs start.
    LayerBandRecord* record = m_aBands[b];
    if (!record) {
        record = new (std::nothrow) LayerBandRecord;
        if (!record)
            return kResultOutOfMemory;
        m_aBands[b] = record;
    }
    // Rows only grow. A negative width counts as 0, since the cast would otherwise turn it into a
    // huge unsigned length.
    if (record->row.GetCount() < static_cast<uint32_t>(width < 0 ? 0 : width)) {
        if (!record->row.SetSize(static_cast<uint32_t>(width), 1))
            return kResultOutOfMemory;
    }
    // The count is raised only after the record and its row are in place. The release store pairs
    // with the acquire load in BandRecord, so a thread that sees the count also sees the record.
    // It is the highest sized band plus one: sizing band 3 first gives 4 while slots 0 to 2 are
    // still null.
    if (m_nBandCount.load(std::memory_order_relaxed) < b + 1)
        m_nBandCount.store(b + 1, std::memory_order_release);
    return kResultOK;
}

int32_t CLayerBase::EnsureBandRecords(int32_t count)
{
    VERIFY(count >= 0 && count <= kMaxBands && "a layer keeps records for at most kMaxBands bands");
    int32_t width = GetWidth();
    std::lock_guard<std::mutex> lock(m_bandMutex);
    for (int32_t b = 0; b < count; ++b) {
        // A failure stops here, but the bands already sized keep their records.
        if (int32_t result = SizeBandRecord(b, width))
            return result;
    }
    return kResultOK;
}

LayerBandRecord* CLayerBase::BandRecord(int32_t b)
{
    VERIFY(b >= 0 && b < kMaxBands && "band index out of range: split rows into at most kMaxBands bands");
    int32_t width = GetWidth();
    uint32_t need = static_cast<uint32_t>(width < 0 ? 0 : width);
    // Only band b's job touches record b, so the fast path needs no lock. Records of other bands are
    // never resized here: that is EnsureBandRecords' work on the calling thread.
    if (b < m_nBandCount.load(std::memory_order_acquire) && m_aBands[b] && m_aBands[b]->row.GetCount() >= need)
        return m_aBands[b];
    std::lock_guard<std::mutex> lock(m_bandMutex);
    if (SizeBandRecord(b, width))
        return nullptr;
    return m_aBands[b];
}

void CLayerBase::SetBandLink(uint32_t* row, int32_t band)
{
    if (LayerBandRecord* record = BandRecord(band))
        record->pSavedRow = row;
}

uint32_t* CLayerBase::GetBandLink(int32_t band)
{
    LayerBandRecord* record = BandRecord(band);
    return record ? record->pSavedRow : nullptr;
}

uint32_t* CLayerBase::GetBandRow(int32_t band)
{
    LayerBandRecord* record = BandRecord(band);
    return record ? record->row.GetData() : nullptr;
}

void CLayerBase::CompositeGroupMarkerRow(int32_t band, CLayerBase* const* layers, int32_t layerCount, int32_t index,
    int32_t x0, int32_t x1, int32_t y, uint32_t** row, float* multiplier)
{
    int32_t type = GetType();
    if (type == kLayerTypeGroupEnd) {
        int32_t parent = GetParentGroup();
        if (parent < 0 || parent >= layerCount || !layers[parent])
            return;
        CLayerBase* start = layers[parent];
        int32_t parentType = start->GetType();
        if (parentType != kLayerTypeGroupOpen && parentType != kLayerTypeGroupClosed)
            return;
        // The contents of a pass-through group draw straight onto the outer row. With multiplier
        // 0.8 and group opacity 0.5 they get 0.4, and the start marker later restores 0.8.
        if (start->GetBlendMode() == kBlendPassThrough) {
            start->SetSavedOpacity(*multiplier);
            *multiplier *= start->GetOpacity();
            return;
        }
        uint32_t* groupRow = start->GetBandRow(band);
        if (!groupRow || x1 - x0 > start->GetWidth())
            return;
        // The outer row must be remembered before *row is replaced. The group row is then cleared
        // to transparent, so the contents collect without the backdrop. The x1 > x0 test keeps a
        // negative span from becoming an enormous byte count.
        start->SetBandLink(*row, band);
        if (x1 > x0)
            std::memset(groupRow, 0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
        *row = groupRow;
        return;
    }
    if (type != kLayerTypeGroupOpen && type != kLayerTypeGroupClosed)
        return;
    if (GetBlendMode() == kBlendPassThrough) {
        *multiplier = GetSavedOpacity();
        return;
    }
    uint32_t* outer = GetBandLink(band);
    uint32_t* g = GetBandRow(band);
    if (!outer || !g)
        return;
    *row = outer;
    // The outer row is already back in place, so a hidden group or one of weight 0 just drops its
    // contents and drawing goes on below it.
    int32_t a = LayerWeight(GetOpacity(), *multiplier);
    if (a <= 0 || !IsVisible())
        return;
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, GetBlendMode(), kLayerOverGamma);
    const GammaTables* tables = &GetGammaTables();
    const int32_t width = GetWidth();
    const uint32_t ua = static_cast<uint32_t>(a);
    // q = a (p >> 8) in 8.24: the group's alpha scaled by a / 256; columns below alpha 1 are skipped.
    // source = (q >> 24) << 24 | (p & 0xFFFFFF); row[x] = blend(row[x], source).
    for (int32_t x = 0; x < x1 - x0; ++x) {
        uint32_t p = g[x];
        // The 64-bit product holds weights above 256. For example, a = 128 and p = 0x80FF0000 give
        // q = 0x407F8000, hence alpha 0x40 and source 0x40FF0000.
        uint64_t q = static_cast<uint64_t>(ua) * (p >> 8);
        if (q < (uint64_t { 1 } << 24))
            continue;
        uint64_t alpha = q >> 24;
        // The cap matters for weights above 256: a = 512 on an opaque pixel gives 511, which would
        // spill out of the alpha byte.
        uint32_t source = (static_cast<uint32_t>(alpha > 255 ? 255 : alpha) << 24) | (p & 0xFFFFFFu);
        // The outer pixel is both backdrop and result. The dissolve position uses the layer's
        // width and the absolute column x0 + x, so it does not depend on where the span starts.
        LayerBlendPixel(&pair, &outer[x], &outer[x], &source, tables, DissolvePosition(width, y, index, x0 + x));
    }
}
