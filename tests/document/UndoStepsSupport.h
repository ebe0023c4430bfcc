#pragma once

// What the step-type and session tests share: a painting on a canvas whose layer stack records into a
// real undo history (files in a private home), message targets that log what they receive and hand
// the stack's own requests back to it as the backbone does, strokes that save their blocks as a tool
// does, and a byte-for-byte description of the painting to compare states with.

#include <document/CHCRUndoManager.h>
#include <document/CUndoLayerRecorder.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTextLayer.h>
#include <canvas/LayerMessages.h>
#include <canvas/SStrokeTarget.h>

#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace undosteps {

// Logs every message; the backbone form hands the stack's selection requests and the end of a layer
// transform to the stack.
class Target : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        ids.push_back(id);
        if (stack && (id == ResourceIds::kMsgLayerCurrent || id == ResourceIds::kMsgLayerEndTransform))
            return stack->OnMessage(id, sender, data, extra, set);
        return 0;
    }
    int32_t Count(uint32_t id) const { return static_cast<int32_t>(std::count(ids.begin(), ids.end(), id)); }
    CLayerManager* stack { nullptr };
    std::vector<uint32_t> ids;
};

inline PaintCell Cell(uint32_t colour, uint16_t thickness = 0, uint8_t sheen = 0, uint8_t metal = 0)
{
    PaintCell cell {};
    cell.colour = colour;
    cell.thickness = thickness;
    cell.sheen = sheen;
    cell.metal = metal;
    return cell;
}

// The painting as bytes, handed to feed piece by piece: its size, the stack's paper values, and for
// every layer its type, look, locks, name, (text layers) its text and (paint and text layers) every
// cell. A cell whose colour is fully transparent is fed with red, green and blue 0: a layer's record
// keeps the alpha of such a colour but not its other channels (a run of transparent colours takes the
// first one's, a transparent colour alone makes no tile), so every step that keeps a layer as a record
// (removal, merges, transforms) brings them back as the record has them.
template<typename Feed> void WalkPainting(CCanvas& canvas, Feed&& feed)
{
    auto value = [&](const auto& v) { feed(&v, sizeof(v)); };
    CLayerManager* stack = canvas.GetLayerManager();
    value(canvas.GetWidth());
    value(canvas.GetHeight());
    value(stack->GetPaperScale());
    value(stack->GetGrainOffset());
    const CColouredPaperInfo& paper = stack->GetPaperInfo();
    value(paper.fScale);
    value(paper.ptOffset);
    value(paper.fStrength);
    value(stack->GetCount());
    for (CLayerBase* layer : stack->GetLayers()) {
        value(layer->GetType());
        value(layer->GetOpacity());
        value(layer->IsVisible());
        value(layer->GetBlendMode());
        value(layer->GetBumpBlend());
        value(layer->IsLocked());
        const std::string name = layer->GetName().ToUTF8() + "|";
        feed(name.data(), name.size());
        // A text layer: its text, then its cells as a paint layer's.
        if (auto* text = dynamic_cast<CTextLayer*>(layer)) {
            value(text->GetText() != nullptr);
            if (const CLayerText* object = text->GetText()) {
                const LayerTextState& state = object->GetState();
                const std::string words = state.settings.text.ToUTF8() + "|";
                feed(words.data(), words.size());
                const CTextSettings& s = state.settings;
                for (int32_t word : { s.firstFlag, s.secondFlag, s.thirdFlag, s.wordPair[0], s.wordPair[1], s.spareWord,
                         s.integerSetting, state.defaultPixelSize })
                    value(word);
                value(s.textSize);
                value(state.anchor);
                value(state.colour);
            }
        }
        auto* paint = dynamic_cast<CLayer*>(layer);
        if (!paint || (layer->GetType() != kLayerTypePaint && layer->GetType() != kLayerTypeText))
            continue;
        value(paint->GetWidth());
        value(paint->GetHeight());
        // Row pieces within one tile lie side by side: fed a piece at a time, zeros where no tile is.
        PaintCell piece[CPaintCellMap::kTileSize];
        CPaintCellNav nav(paint->GetCellMap(), nullptr);
        for (int32_t y = 0; y < nav.Height(); ++y) {
            for (int32_t x = 0; x < nav.Width();) {
                const int32_t n
                    = std::min(CPaintCellMap::kTileSize - (x & (CPaintCellMap::kTileSize - 1)), nav.Width() - x);
                const PaintCell* cells = nav.SeekCell(x, y);
                for (int32_t i = 0; i < n; ++i) {
                    piece[i] = cells ? cells[i] : PaintCell {};
                    if (piece[i].Alpha() == 0)
                        piece[i].colour = 0;
                }
                feed(piece, sizeof(PaintCell) * static_cast<size_t>(n));
                x += n;
            }
        }
    }
}

inline std::string Describe(CCanvas& canvas)
{
    std::string out;
    WalkPainting(canvas, [&](const void* bytes, size_t n) { out.append(static_cast<const char*>(bytes), n); });
    return out;
}

// A 64-bit fingerprint of the same bytes, for comparing many states without keeping them.
inline uint64_t Fingerprint(CCanvas& canvas)
{
    uint64_t hash = 1469598103934665603ull;
    WalkPainting(canvas, [&](const void* bytes, size_t n) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        for (; n >= 8; n -= 8, p += 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; n > 0; --n, ++p)
            hash = (hash ^ *p) * 1099511628211ull;
    });
    return hash;
}

// A painting of w x h with one paint layer, its history and the stack's recorder, in a private home
// with logging message targets; everything is undone when it goes.
class Painting {
public:
    Painting(int32_t w, int32_t h)
    {
        host::SetHomeOverride(m_home.Path());
        SetUITarget(&m_ui);
        SetBackboneTarget(&m_backbone);
        m_backbone.stack = m_canvas.GetLayerManager();
        EXPECT_EQ(m_canvas.Init(), kResultOK);
        CProjectInfo project;
        project.nWidth = w;
        project.nHeight = h;
        EXPECT_EQ(m_canvas.NewPainting(&project), kResultOK);
        EXPECT_EQ(m_history.StartDocument(w, h, &m_canvas), kResultOK);
        m_canvas.GetLayerManager()->SetUndoRecorder(&m_recorder);
    }
    ~Painting()
    {
        m_canvas.GetLayerManager()->SetUndoRecorder(nullptr);
        m_history.CloseHistory();
        SetUITarget(nullptr);
        SetBackboneTarget(nullptr);
        host::SetHomeOverride("");
    }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;

    CLayerManager* Stack() { return m_canvas.GetLayerManager(); }
    CLayer* PaintLayer(int32_t index) { return dynamic_cast<CLayer*>(Stack()->GetLayerAt(index)); }

    // Paints rect on the current layer as a tool does: one pixel step that saves the blocks first.
    void Stroke(const vCRect& rect, const PaintCell& cell)
    {
        const int32_t index = Stack()->GetCurrent();
        CLayer* layer = PaintLayer(index);
        if (!layer || layer->GetType() != kLayerTypePaint)
            return;
        // As the stroke road does before it paints: a replaceable layer becomes a kept one.
        layer->SetFreshFlag(0);
        m_history.BeginStep(CHCRUndoManager::kStepPixels, index, 0);
        {
            CPaintCellNav nav(layer->GetCellMap(), nullptr);
            SUndoSaveSource source;
            source.cells = &nav;
            m_history.SaveBlocksBeforeChange(&rect, source);
            for (int32_t y = rect.top; y < rect.bottom; ++y)
                for (int32_t x = rect.left; x < rect.right; ++x)
                    nav.WriteCellAt(x, y, &cell);
        }
        EXPECT_EQ(m_history.CommitStep(), kResultOK);
    }

    // Paints rect on the current layer as the stroke road does: a pixel step opened and closed by the
    // canvas, the blocks stored through the canvas before the cells change.
    void CanvasStroke(const vCRect& rect, const PaintCell& cell)
    {
        m_canvas.UndoBeginStep(CHCRUndoManager::kStepPixels);
        CLayer* layer = PaintLayer(Stack()->GetCurrent());
        ASSERT_NE(layer, nullptr);
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        SStrokeTarget target;
        target.layer = layer;
        target.cells = &nav;
        m_canvas.UndoStoreRegionCells(&target, &rect);
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                nav.WriteCellAt(x, y, &cell);
        EXPECT_EQ(m_canvas.UndoEndStep(), kResultOK);
    }

    // Undoes the last step (the painting reads as before), redoes it (as after) and undoes it again.
    void ExpectUndoRedoUndo(const std::string& before, const std::string& after)
    {
        EXPECT_EQ(m_history.UndoRedo(true), kResultOK);
        EXPECT_TRUE(Describe(m_canvas) == before) << "undone";
        EXPECT_EQ(m_history.UndoRedo(false), kResultOK);
        EXPECT_TRUE(Describe(m_canvas) == after) << "redone";
        EXPECT_EQ(m_history.UndoRedo(true), kResultOK);
    }

    // Sends a layer command with an index as the interface does.
    int32_t Command(uint32_t id, int64_t index)
    {
        return Stack()->OnMessage(id, 0, static_cast<PXMsgWord>(static_cast<int32_t>(index)),
            static_cast<PXMsgWord>(static_cast<int32_t>(index >> 32)), 1);
    }
    int32_t SetValue(uint32_t id, int32_t index, float value)
    {
        LayerValueRecord record;
        record.nIndex = index;
        record.value.f = value;
        return Stack()->OnMessage(id, 0, reinterpret_cast<PXMsgWord>(&record), 0, 1);
    }

    std::string Home() const { return m_home.Path(); }

    TempDir m_home;
    Target m_ui;
    Target m_backbone;
    CCanvas m_canvas;
    CHCRUndoManager m_history;
    CUndoLayerRecorder m_recorder { &m_history };
};

// Two paint layers with paint, the upper one current.
inline void TwoPaintedLayers(Painting& p)
{
    p.Stroke({ 5, 5, 140, 40 }, Cell(0xFF2040C0, 1200, 6, 3));
    p.Command(ResourceIds::kMsgLayerAdd, 0);
    p.Stroke({ 20, 30, 60, 69 }, Cell(0x80C02010, 300, 2, 0));
}

} // namespace undosteps
