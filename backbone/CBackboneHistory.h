#pragma once

#include <cstdint>

class CCanvas;

// What the backbone's document cases ask of the open painting's undo history: start a document's
// history, reopen its store for a new size, undo or redo one step (0, also when there is nothing to
// undo or redo, or the failure, which the backbone reports), whether either is possible, the
// four history queries that answer 0, and a mark that changes whenever a step is recorded (so that a
// failed resize takes back only a step it recorded itself).
// Threads: main thread. Owned by whoever plugs it in (see CHCRBackbone::SetHistory); it outlives the
// backbone's use of it.
class CBackboneHistory {
public:
    virtual ~CBackboneHistory() = default;
    [[nodiscard]] virtual int32_t StartDocument(int32_t width, int32_t height, CCanvas* canvas) = 0;
    [[nodiscard]] virtual int32_t OpenStore(int32_t width, int32_t height) = 0;
    [[nodiscard]] virtual int32_t UndoRedo(bool undo) = 0;
    virtual bool CanUndo() = 0;
    virtual bool CanRedo() = 0;
    // Queries 0xFF001083 .. 0xFF001086 (which 0 .. 3).
    virtual void HistoryQuery(int32_t which) = 0;
    virtual int64_t StepMark() = 0;
    // The document is going: the history's files go with it and the canvas is forgotten.
    virtual void Close() = 0;
};
