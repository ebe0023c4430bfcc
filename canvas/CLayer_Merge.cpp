// Flattening a run of the layer stack into one paint layer (merge down, merge group, merge all, and the
// fill tool's sampling layer).

#include <canvas/CLayer.h>

#include <canvas/CPaintCellNav.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/LayerCompositeStep.h>
#include <canvas/LayerMergePlan.h>
#include <foundation/CMemBlock.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/vCProgress.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using layermerge::IsGroupStart;
using layermerge::MergePlan;
using layermerge::PlanMerge;
using layermerge::ValidParent;

// The working state of one merge: the three rows, the row pointers that group markers redirect, and one
// cell cursor per layer of the run (made on first use).
class RunCompositor {
public:
    RunCompositor(CLayerBase* const* layers, int32_t count, int32_t width)
        : m_layers(layers)
        , m_count(count)
        , m_width(width)
        , m_tables(&GetGammaTables())
        , m_navs(static_cast<size_t>(count))
    {
    }

    // 0 or 5.
    int32_t Allocate()
    {
        const uint32_t n = static_cast<uint32_t>(m_width);
        if (!m_backdrop.SetSize(n, 1) || !m_merged.SetSize(n, 1) || !m_cells.SetSize(n, 1) || !m_top.SetSize(n, 1)
            || !m_source.SetSize(n, 1) || !m_under.SetSize(n, 1) || !m_blended.SetSize(n, 1)
            || !m_layerCells.SetSize(n, 1) || !m_present.SetSize(n, 1))
            return kResultOutOfMemory;
        return kResultOK;
    }

    // Composites columns x0..x1 - 1 of row y of entries base..hi; the merged cells are left in Cells()
    // (cell x0 first). Every row, group row and scratch row of the span starts at column x0.
    void CompositeRow(int32_t y, int32_t x0, int32_t x1, int32_t base, int32_t lo, int32_t hi)
    {
        m_x0 = x0;
        m_x1 = x1;
        const size_t span = static_cast<size_t>(x1 - x0);
        std::memset(m_backdrop.GetData(), 0, span * sizeof(uint32_t));
        std::memset(m_merged.GetData(), 0, span * sizeof(uint32_t));
        std::memset(static_cast<void*>(m_cells.GetData()), 0, span * sizeof(PaintCell));
        m_a = m_backdrop.GetData();
        m_b = m_merged.GetData();
        m_open.clear();
        float m = 1.0f;
        for (int32_t i = base; i <= hi; ++i) {
            CLayerBase* layer = m_layers[i];
            if (!layer)
                continue;
            if (i < lo)
                Backdrop(i, y, &m);
            else if (layer->IsContentLayer())
                MergeContent(i, y, m);
            else if (layer->GetType() == kLayerTypeGroupEnd)
                OpenGroup(layer, &m);
            else if (IsGroupStart(layer))
                CloseGroup(i, y, &m);
        }
        PaintCell* cells = m_cells.GetData();
        for (size_t x = 0; x < span; ++x)
            cells[x].colour = m_b[x];
    }

    const PaintCell* Cells() const { return m_cells.GetData(); }

private:
    // A group start's pass over the row: its mode's blend pair and its weight.
    struct Pass {
        LayerBlendPair pair;
        uint32_t weight;
    };
    // A group opened by its end marker in this row: the start's index, and whether the end lay in the
    // backdrop (then the group redirected the backdrop row, not the merged one).
    struct OpenGroupEntry {
        int32_t start;
        bool inBackdrop;
    };

    // An entry below the run composites into the backdrop row as the compositor would.
    void Backdrop(int32_t index, int32_t y, float* m)
    {
        CLayerBase* layer = m_layers[index];
        if (layer->IsContentLayer()) {
            if (CLayer* content = dynamic_cast<CLayer*>(layer))
                content->CompositeOnto(index, m_x0, m_x1, y, m_a, *m);
            return;
        }
        uint32_t* before = m_a;
        layer->CompositeGroupMarkerRow(0, m_layers, m_count, index, m_x0, m_x1, y, &m_a, m);
        if (layer->GetType() == kLayerTypeGroupEnd) {
            CLayerBase* start = ValidParent(m_layers, m_count, layer);
            if (start && (start->GetBlendMode() == kBlendPassThrough || m_a != before))
                m_open.push_back({ layer->GetParentGroup(), true });
        } else if (!m_open.empty() && m_open.back().start == index) {
            m_open.pop_back();
        }
    }

    // Columns m_x0 .. m_x0 + count - 1 of a layer's (or a group's) row at weight a / 256 into the merged
    // row B over the backdrop A, pixel by pixel as:
    //   q = a (p >> 8) in 8.24, skipped below alpha 1; source = min(q >> 24, 255) << 24 | (p & 0xFFFFFF);
    //   tmp = B[x] over A[x] (linear light); out = blend(tmp, source); B[x] = out over B[x].
    // The pixels do not depend on each other, so the row goes in three passes: the sources and the
    // under-colours, the mode's row procedure over the whole row (a skipped pixel's result is not used),
    // then the fold into B.
    void FoldRow(const Pass& pass, int32_t index, int32_t y, const uint32_t* top, int32_t count)
    {
        const uint32_t* a = m_a;
        uint32_t* b = m_b;
        uint32_t* source = m_source.GetData();
        uint32_t* under = m_under.GetData();
        uint32_t* blended = m_blended.GetData();
        uint8_t* active = m_present.GetData();
        bool any = false;
        for (int32_t x = 0; x < count; ++x) {
            const uint32_t p = top[x];
            const uint64_t q = static_cast<uint64_t>(pass.weight) * (p >> 8);
            if (q < (uint64_t { 1 } << 24)) {
                active[x] = 0;
                source[x] = 0;
                under[x] = 0;
                continue;
            }
            active[x] = 1;
            any = true;
            const uint64_t alpha = std::min<uint64_t>(q >> 24, 255);
            source[x] = (static_cast<uint32_t>(alpha) << 24) | (p & CPixel::kColourMask);
            uint32_t tmp = a[x];
            CPixel::BlendOverGamma(tmp, b[x], m_tables);
            under[x] = tmp;
        }
        if (!any)
            return;
        LayerBlendRow(&pass.pair, blended, under, source, count, m_tables, DissolvePosition(m_width, y, index, m_x0));
        for (int32_t x = 0; x < count; ++x) {
            if (active[x])
                CPixel::BlendOverGamma(b[x], blended[x], m_tables);
        }
    }

    CPaintCellNav* NavFor(int32_t index, CLayer* layer)
    {
        std::unique_ptr<CPaintCellNav>& nav = m_navs[static_cast<size_t>(index)];
        if (!nav)
            nav.reset(new (std::nothrow) CPaintCellNav(layer->GetCellMap(), nullptr));
        return nav.get();
    }

    // A content layer of the run: its colours through its blend mode (copy variant) into the merged row,
    // then its thickness, sheen, metal and wet flag into the merged cells through its bump-blend mode.
    void MergeContent(int32_t index, int32_t y, float m)
    {
        CLayer* layer = dynamic_cast<CLayer*>(m_layers[index]);
        if (!layer)
            return;
        const int32_t weight = LayerWeight(layer->GetOpacity(), m);
        if (weight <= 0 || !layer->IsVisible() || y >= layer->GetHeight())
            return;
        CPaintCellNav* nav = NavFor(index, layer);
        if (!nav)
            return;
        const int32_t columns = std::min(m_x1, layer->GetWidth()) - m_x0;
        if (columns <= 0)
            return;
        Pass pass { {}, static_cast<uint32_t>(weight) };
        InitLayerBlendPair(&pass.pair);
        SelectLayerBlendProc(&pass.pair, layer->GetBlendMode(), kLayerOverCopy);
        SelectBumpCombineProc(&pass.pair, layer->GetBumpBlend());
        const uint32_t ua = pass.weight;
        PaintCell* merged = m_cells.GetData();
        PaintCell* cells = m_layerCells.GetData();
        uint32_t* colours = m_top.GetData();
        // The layer's row first, a missing cell as transparent (its colour folds nothing) and marked
        // absent for the relief.
        uint8_t* present = m_present.GetData();
        nav->Position(m_x0, y);
        for (int32_t x = 0; x < columns; ++x) {
            const PaintCell* cell = nav->NextCell(1);
            present[x] = cell ? 1 : 0;
            cells[x] = cell ? *cell : PaintCell {};
            colours[x] = cells[x].colour;
        }
        // The relief into C, only where a cell exists: t = a x alpha, t8 = t >> 8,
        // f = (t8 x 257 + (t >> 9)) >> 8 (0..256 at a = 256); the flag follows the cell where (f a) >> 8
        // reaches 128; thickness = combine(C, (cell thickness f) >> 8, t8); sheen (bits 1-7) and metal move
        // toward the cell's by f, rounded.
        for (int32_t x = 0; x < columns; ++x) {
            if (!present[x])
                continue;
            const PaintCell* cell = &cells[x];
            PaintCell& c = merged[x];
            const uint32_t t = ua * cell->Alpha();
            const uint32_t t8 = t >> 8;
            const uint32_t f = (t8 * 257u + (t >> 9)) >> 8;
            // Selected by masks, not a branch: on painted cells the choice has no pattern to predict.
            const uint32_t take = static_cast<uint32_t>(((f * ua) >> 8) >= 128);
            const uint32_t flag = (c.Flag() & (take - 1u)) | (cell->Flag() & (0u - take));
            const int32_t incoming = static_cast<int32_t>(((cell->thickness * f) >> 8) & 0xFFFFu);
            c.thickness = static_cast<uint16_t>(pass.pair.combine(c.thickness, incoming, static_cast<int32_t>(t8)));
            c.sheen = static_cast<uint8_t>((CellMove8(c.Sheen(), cell->Sheen(), f) & PaintCell::kSheenMask) | flag);
            c.metal = static_cast<uint8_t>(CellMove8(c.metal, cell->metal, f));
        }
        // Then the colours into B (FoldRow reuses the presence row for its own marks).
        FoldRow(pass, index, y, colours, columns);
    }

    // A group end: a pass-through group scales the weights of its content; any other group's content
    // composites into the group start's own row until the start closes it.
    void OpenGroup(CLayerBase* end, float* m)
    {
        CLayerBase* start = ValidParent(m_layers, m_count, end);
        if (!start)
            return;
        if (start->GetBlendMode() == kBlendPassThrough) {
            start->SetSavedOpacity(*m);
            *m *= start->GetOpacity();
            if (!start->IsVisible())
                *m = 0.0f;
        } else {
            uint32_t* row = start->GetBandRow(0);
            if (!row)
                return;
            start->SetBandLink(m_b, 0);
            std::memset(row, 0, static_cast<size_t>(m_x1 - m_x0) * sizeof(uint32_t));
            m_b = row;
        }
        m_open.push_back({ end->GetParentGroup(), false });
    }

    // A group start whose end opened it in this row: a pass-through group restores the weight; any
    // other folds its row into the row outside it through its own mode. A group opened below the run
    // only gives the backdrop row back; a start whose end was not met changes nothing.
    void CloseGroup(int32_t index, int32_t y, float* m)
    {
        if (m_open.empty() || m_open.back().start != index)
            return;
        const bool inBackdrop = m_open.back().inBackdrop;
        m_open.pop_back();
        CLayerBase* start = m_layers[index];
        if (start->GetBlendMode() == kBlendPassThrough) {
            *m = start->GetSavedOpacity();
            return;
        }
        if (inBackdrop) {
            if (uint32_t* outer = start->GetBandLink(0))
                m_a = outer;
            return;
        }
        const uint32_t* row = m_b;
        m_b = start->GetBandLink(0);
        const int32_t weight = LayerWeight(start->GetOpacity(), *m);
        if (weight <= 0 || !start->IsVisible())
            return;
        Pass pass { {}, static_cast<uint32_t>(weight) };
        InitLayerBlendPair(&pass.pair);
        SelectLayerBlendProc(&pass.pair, start->GetBlendMode(), kLayerOverGamma);
        FoldRow(pass, index, y, row, m_x1 - m_x0);
    }

    CLayerBase* const* m_layers;
    int32_t m_count;
    int32_t m_width;
    const GammaTables* m_tables;
    CMemBlockT<uint32_t> m_backdrop;
    CMemBlockT<uint32_t> m_merged;
    CMemBlockT<PaintCell> m_cells;
    // Scratch rows of one layer's fold: its cells and colours, the weighted sources, the colours under
    // them, the blended colours, and which cells exist (then which pixels fold).
    CMemBlockT<uint32_t> m_top;
    CMemBlockT<uint32_t> m_source;
    CMemBlockT<uint32_t> m_under;
    CMemBlockT<uint32_t> m_blended;
    CMemBlockT<PaintCell> m_layerCells;
    CMemBlockT<uint8_t> m_present;
    // The rows that layers composite into now: backdrop (A) and merged (B), redirected by groups.
    uint32_t* m_a { nullptr };
    uint32_t* m_b { nullptr };
    // The columns of the span being composited.
    int32_t m_x0 { 0 };
    int32_t m_x1 { 0 };
    // The group starts opened by their end markers in this row, innermost last.
    std::vector<OpenGroupEntry> m_open;
    std::vector<std::unique_ptr<CPaintCellNav>> m_navs;
};

// Every group start whose row the run uses must hold the target's width.
bool GroupRowsFit(CLayerBase* const* layers, int32_t from, int32_t to, int32_t width)
{
    for (int32_t i = from; i <= to; ++i) {
        if (IsGroupStart(layers[i]) && layers[i]->GetBlendMode() != kBlendPassThrough && layers[i]->GetWidth() < width)
            return false;
    }
    return true;
}

// What the target takes from the run besides its cells: paper of the bottom layer, a name, the mode.
void FinishTarget(CLayer* target, CLayerBase* const* layers, int32_t lo, int32_t hi, int32_t resultMode)
{
    CLayerBase* bottom = layers[lo];
    CLayerBase* top = layers[hi];
    if (CLayer* paper = bottom && bottom->IsContentLayer() ? dynamic_cast<CLayer*>(bottom) : nullptr) {
        if (paper != target) {
            target->SetPaperDepth(paper->GetPaperDepth());
            target->SetPaperScale(paper->GetPaperScale());
            target->SetPaperGrain(paper->GetPaperGrain());
        }
    }
    if (IsGroupStart(top))
        target->SetName(top->GetName());
    else if (bottom && bottom->GetType() == kLayerTypePaint)
        target->SetName(bottom->GetName());
    target->SetBlendMode(resultMode);
    target->SetVisible(1);
    target->SetOpacity(1.0f);
    target->AddDirtyRect(target->GetCellMap()->Bounds());
    // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
    (void)target->UpdateWholePreview(
        vCRPoint { static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight()) });
}

} // namespace

int32_t CompositeLayerInto(
    CLayer* target, CLayerBase* const* layers, int32_t count, int32_t from, int32_t to, vCProgress* progress)
{
    if (!target)
        return kResultBadArgument;
    if (!layers || count < 2)
        return kResultOK;
    from = std::clamp(from, 0, count - 1);
    to = std::clamp(to, 0, count - 1);
    // The run is the same whichever end is named first.
    const int32_t lo = std::min(from, to);
    const int32_t hi = std::max(from, to);
    if (lo == hi)
        return kResultOK;
    if (target->IsLockAll() || target->IsPaintLocked())
        return target->NotifyUI(ResourceIds::kMsgLayerLockedNotice, 0, 0, 0);
    if (!layers[hi])
        return kResultFailure;
    MergePlan plan;
    if (int32_t result = PlanMerge(layers, count, lo, hi, &plan))
        return result;
    const int32_t width = target->GetWidth();
    const int32_t height = target->GetHeight();
    if (width <= 0)
        return kResultOutOfMemory;
    if (!GroupRowsFit(layers, plan.base, hi, width))
        return kResultFailure;
    target->NotifyUI(ResourceIds::kMsgBeginChange, 0, 0, 0);
    {
        RunCompositor run(layers, count, width);
        if (int32_t result = run.Allocate())
            return result;
        CPaintCellNav out(target->GetCellMap(), nullptr);
        // Tile by tile: a band of 128 rows, in it one 128-column span after another, so that each layer
        // is read one tile at a time. A span's cells are all read before they are written (the target
        // may be one of the merged layers), and no pixel reads another, so the order changes nothing.
        constexpr int32_t kSpan = CPaintCellMap::kTileSize;
        for (int32_t y0 = 0; y0 < height; y0 += kSpan) {
            const int32_t y1 = std::min(height, y0 + kSpan);
            for (int32_t x0 = 0; x0 < width; x0 += kSpan) {
                const int32_t x1 = std::min(width, x0 + kSpan);
                for (int32_t y = y0; y < y1; ++y) {
                    run.CompositeRow(y, x0, x1, plan.base, lo, hi);
                    const PaintCell* cells = run.Cells();
                    out.Position(x0, y);
                    for (int32_t x = 0; x < x1 - x0; ++x)
                        out.WriteCell(&cells[x]);
                }
            }
            if (progress) {
                for (int32_t y = y0; y < y1; ++y)
                    (void)progress->Step(1); // reports only: a merge is not stopped halfway
            }
        }
    }
    FinishTarget(target, layers, lo, hi, plan.resultMode);
    return kResultOK;
}
