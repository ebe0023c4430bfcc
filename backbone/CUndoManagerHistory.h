#pragma once

#include <backbone/CBackboneHistory.h>
#include <document/CHCRUndoManager.h>

#include <cstdint>

// The undo history the backbone's document cases use, over the painting's CHCRUndoManager.
// Threads: main thread (as the undo manager's recording and replay). Owns its undo manager; owned by
// the backbone.
class CUndoManagerHistory : public CBackboneHistory {
public:
    CHCRUndoManager& Manager() { return m_Undo; }

    [[nodiscard]] int32_t StartDocument(int32_t width, int32_t height, CCanvas* canvas) override
    {
        return m_Undo.StartDocument(width, height, canvas);
    }
    [[nodiscard]] int32_t OpenStore(int32_t width, int32_t height) override { return m_Undo.OpenStore(width, height); }
    [[nodiscard]] int32_t UndoRedo(bool undo) override { return m_Undo.UndoRedo(undo); }
    bool CanUndo() override { return m_Undo.CanUndo(); }
    bool CanRedo() override { return m_Undo.CanRedo(); }
    void HistoryQuery(int32_t which) override
    {
        if (which <= 1)
            m_Undo.HistoryStubA(which);
        else if (which == 2)
            m_Undo.HistoryStubC();
        else
            m_Undo.HistoryStubB();
    }
    // The step file and the position in it: a recorded step moves one of them.
    int64_t StepMark() override
    {
        return (static_cast<int64_t>(m_Undo.GetStepFileIndex()) << 40) + m_Undo.GetStepPosition();
    }
    void Close() override
    {
        m_Undo.CloseHistory();
        m_Undo.SetCanvas(nullptr);
    }

private:
    CHCRUndoManager m_Undo;
};
