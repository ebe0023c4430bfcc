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
#include <canvas/LayerMessages.h>

#include <foundation/vCCmdTarget.h>
#include <host/HostFolders.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace undosteps {

// Logs every message; the backbone form hands the stack's selection requests to the stack.
class Target : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        ids.push_back(id);
        if (stack && id == LayerMessage::kSelectLayer)
            return stack->OnMessage(id, sender, data, extra, set);
        return 0;
    }
    int32_t Count(uint32_t id) const
    {
        int32_t n = 0;
        for (uint32_t seen : ids)
            n += seen == id ? 1 : 0;
        return n;
    }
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

template<typename T> void Append(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The painting as bytes: its size, the stack's paper values, and for every layer its type, look,
// locks, name and (paint layers) every cell.
inline std::string Describe(CCanvas& canvas)
{
    std::string out;
    CLayerManager* stack = canvas.GetLayerManager();
    Append(out, canvas.GetWidth());
    Append(out, canvas.GetHeight());
    Append(out, stack->GetPaperScale());
    Append(out, stack->GetGrainOffset());
    const CColouredPaperInfo& paper = stack->GetPaperInfo();
    Append(out, paper.fScale);
    Append(out, paper.ptOffset);
    Append(out, paper.fStrength);
    Append(out, stack->GetCount());
    for (CLayerBase* layer : stack->GetLayers()) {
        Append(out, layer->GetType());
        Append(out, layer->GetOpacity());
        Append(out, layer->IsVisible());
        Append(out, layer->GetBlendMode());
        Append(out, layer->GetBumpBlend());
        Append(out, layer->IsLocked());
        out += layer->GetName().ToUTF8();
        out += '|';
        auto* paint = dynamic_cast<CLayer*>(layer);
        if (!paint || layer->GetType() != kLayerTypePaint)
            continue;
        Append(out, paint->GetWidth());
        Append(out, paint->GetHeight());
        CPaintCellNav nav(paint->GetCellMap(), nullptr);
        for (int32_t y = 0; y < nav.Height(); ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < nav.Width(); ++x) {
                const PaintCell* cell = nav.NextCell(1);
                Append(out, cell ? *cell : PaintCell {});
            }
        }
    }
    return out;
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
        EXPECT_EQ(m_canvas.Init(), 0);
        CProjectInfo project;
        project.nWidth = w;
        project.nHeight = h;
        EXPECT_EQ(m_canvas.NewPainting(&project), 0);
        EXPECT_EQ(m_history.StartDocument(w, h, &m_canvas), 0);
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
        EXPECT_EQ(m_history.CommitStep(), 0);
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

} // namespace undosteps
