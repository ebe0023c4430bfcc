#pragma once

#include <canvas/LayerUndoHost.h>

#include <foundation/CMemBlock.h>
#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFile.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class CCanvas;
class CImage16;
class CImage8;
class CLayerBase;
class CLayerManager;
class CPaintCellNav;
class CRegion;
class vCProgress;
struct CColouredPaperInfo;
struct CProjectInfo;
struct LayerResizeRecord;
struct LayerTransformRecord;
struct SStrokeTarget;

// The 16-byte head of every undo step, written before the step's data and again after it (the
// trailer), so that the history can be walked both ways. Stored little-endian in this field order.
struct CUndoStepHeader {
    uint32_t nType { 0 };
    int32_t nA { 0 }; // as a rule the layer index
    int32_t nB { 0 }; // as a rule the layer type
    uint32_t nCount { 0 }; // units of data; the unit size depends on the type (UnitSize)
};
static_assert(sizeof(CUndoStepHeader) == 16, "the step head is four 32-bit words");

// What a pixel saver reads for one block: the target layer's cells (required; the navigator's area is
// the layer's cell bounds) and, for tools that mix in another layer, a second navigator with a 16-bit
// image of the canvas's size. The mix applies only when both are present.
struct SUndoSaveSource {
    CPaintCellNav* cells { nullptr };
    CPaintCellNav* secondCells { nullptr };
    CImage16* mixImage { nullptr };
};

// The record stream handed out by CHCRUndoManager::OpenRecordStep: it writes into the step file and
// remembers the first failing operation, so that FinishStep drops a step whose data did not all reach
// the file instead of recording it half. Reads are passed through (the replays read with it).
// Threads: main thread, like the history. Owned by the history.
class CUndoStepStream : public vCStream {
public:
    CUndoStepStream();
    ~CUndoStepStream() override;

    // Writes go to file from now on; the failure is forgotten.
    void Attach(vCFile* file);
    void Detach();
    // The first failing result since Attach (0 when none).
    [[nodiscard]] int32_t Failure() const { return m_nFailure; }

    [[nodiscard]] int32_t ReadString8(vCString& string) override;
    [[nodiscard]] int32_t ReadString(vCString& string) override;
    [[nodiscard]] int32_t ReadTextLine(vCString& string) override;
    [[nodiscard]] int32_t ReadBytes(void* destination, int32_t n) override;
    [[nodiscard]] int32_t WriteString8(const vCString& string, int32_t newline) override;
    [[nodiscard]] int32_t WriteString(const vCString& string, int32_t newline) override;
    [[nodiscard]] int32_t WriteBytes(const void* source, int32_t n) override;
    [[nodiscard]] int32_t WriteFromStream(vCStream* source, int64_t offset, int64_t count) override;
    [[nodiscard]] int32_t Rewind() override;
    [[nodiscard]] int32_t SeekToEnd() override;
    [[nodiscard]] int32_t GetPosition(uint32_t* position) override;
    [[nodiscard]] int32_t GetPosition64(int64_t* position) override;
    int64_t Tell() override;
    [[nodiscard]] int32_t Seek(int64_t position) override;
    [[nodiscard]] int32_t SetSize(int64_t size) override;
    int32_t IsEOF() override;
    int64_t GetSize() override;
    [[nodiscard]] int32_t ReadExact(void* destination, int32_t n) override;
    [[nodiscard]] int32_t Sync() override;

private:
    [[nodiscard]] int32_t Note(int32_t result);

    vCFile* m_pFile { nullptr };
    int32_t m_nFailure { 0 };
};

// The undo history of the open painting, kept entirely in scratch files: every change is recorded as a
// step; steps are appended to a step file, and a step file that has grown past kStepFileLimit bytes is
// followed by a new one. Pipeline steps (strokes, sticker sprays) collect their data in the pending-block
// file and are copied into the step file when committed; record steps (layer, canvas and paper changes)
// are written straight into the step file. Undo and redo move the step position back and forth over
// the steps and replay them through the canvas's layer manager.
//
// Every scratch file (step files, the pending-block file, paper files) is created exclusively in the
// user's private scratch folder (mode 0700); its name is kept in memory and no file is ever opened by a
// name read back from a file. A step whose data cannot be written whole is dropped whole and the
// failure is returned to the caller; the painting itself is never changed by a failed undo write.
//
// Threads: recording, undo, redo and positioning run on the main thread. SaveBlocksBeforeChangeLocked
// runs on stroke worker threads while the main thread waits for them: the block map's bytes are read
// and set atomically, a block is saved under m_mutex (after the byte is tested again), and each call
// uses its own block buffer. m_mutex also guards the name counter; no other lock is taken while it is
// held (reading cells may take the paint-cell map's mutex, never the other way round).
// Ownership: a member of the backbone, which hands it the canvas (not owned) when a document starts;
// the history owns its block map, its files and the pending layer snapshot, and deletes every file it
// made when the history closes and when it is destroyed.
class CHCRUndoManager : public vCCmdTarget {
public:
    // A step file is followed by a new one once a step would start past this offset.
    static constexpr int64_t kStepFileLimit = 0x1400000;
    // One saved 16 x 16 block: column, row, 256 cells of 8 bytes (clipped blocks use the first bytes).
    static constexpr int32_t kBlockRecordSize = 2056;
    static constexpr int32_t kBlockCellBytes = 2048;
    static constexpr int32_t kSelectionRecordSize = 264;
    static constexpr int32_t kStickerRecordSize = 72;
    static constexpr int32_t kStickerPairRecordSize = 76;
    // Pieces in which committed pipeline data is copied into the step file.
    static constexpr int32_t kCopyPiece = 16384;
    // The first bytes of an open pipeline step are kept in memory (what a stroke over a painting of
    // some 4,000 x 4,000 saves), the rest in the pending-block file: a stroke's blocks then reach the
    // step file in one write at its commit instead of being written, read back and written again.
    static constexpr int64_t kPendingMemoryBytes = int64_t { 32 } << 20;
    // The memory part of this history's steps begun from now on (kPendingMemoryBytes unless set, at most
    // that; 0 keeps every byte in the file): the tests and the benchmarks move it. Main thread, between
    // steps.
    void SetPendingMemoryBytes(int64_t bytes);
    // Block records a replay reads, exchanges and writes back at a time.
    static constexpr uint32_t kReplayRecords = 32;
    // Snapshot layer index values: all layers, and no snapshot pending.
    static constexpr int32_t kSnapshotAll = -1;
    static constexpr int32_t kNoSnapshot = -2;

    // Step types.
    enum StepType : uint32_t {
        kStepPixels = 0,
        kStepNewLayer = 1,
        kStepLayerImage = 2,
        kStepInsertedLayer = 3,
        kStepLayerRemoved = 4,
        kStepLayerMoved = 5,
        kStepLayerMerged = 6,
        kStepLayersDuplicated = 7,
        kStepLayerTransform = 8,
        kStepLayerByTool = 9,
        kStepLayerCleared = 10,
        kStepMergeAll = 11,
        kStepCanvasSize = 12,
        kStepMergeRange = 13,
        kStepGroupTransform = 14,
        kStepAllTransform = 15,
        kStepProperties = 16,
        kStepGroupAdded = 17,
        kStepRangeRemoved = 18,
        kStepRasterised = 24,
        kStepSelection = 25,
        kStepSelection2 = 26,
        kStepStickerAdded = 27,
        kStepStickerRemoved = 28,
        kStepStickerChanged = 29,
        kStepStickerPair = 30,
        kStepQuarterTurn = 33,
        kStepPaper = 34,
    };

    CHCRUndoManager();
    ~CHCRUndoManager() override;
    CHCRUndoManager(const CHCRUndoManager&) = delete;
    CHCRUndoManager& operator=(const CHCRUndoManager&) = delete;

    // The size of one unit of a step type's data.
    static int32_t UnitSize(uint32_t type);
    // The head as its 16 stored bytes, and back.
    static void EncodeHeader(const CUndoStepHeader& head, uint8_t out[16]);
    static CUndoStepHeader DecodeHeader(const uint8_t in[16]);

    // --- The store (CHCRUndoManager.cpp). ---
    // A new document: remembers the canvas, closes the old history (deleting all its files), posts
    // ResourceIds::kMsgHistoryChanged unless the canvas suppresses notices, and opens the store for the size.
    [[nodiscard]] int32_t StartDocument(int32_t width, int32_t height, CCanvas* canvas);
    // Builds the block map for the size and makes the pending-block file (created empty; it grows as
    // blocks arrive). 0; 5 when the map cannot be made; 6 for a size outside the canvas's range; the
    // file's code when it cannot be created.
    [[nodiscard]] int32_t OpenStore(int32_t width, int32_t height);
    // Ends the document's history and deletes every file of it.
    void CloseHistory();
    // The next candidate name in the scratch folder (the counter advances); empty when the folder
    // cannot be had. Nothing is created: use CreateTempFile to make a file.
    vCString MakeTempFileName();
    // Creates a new scratch file exclusively (nothing may exist at the name, links included), opened
    // for reading and writing, and stores its full path. A name that is taken is passed over for the
    // next one. 0; 24 without a scratch folder; the open's code when the file cannot be created.
    [[nodiscard]] int32_t CreateTempFile(vCFile* file, vCString* path);
    // Opens a pipeline step: pending data rewound, head {type, a, b, 0} (type 25: a is the canvas's
    // selection word). Nothing happens without a pending-block file.
    void BeginStep(uint32_t type, int32_t a, int32_t b);
    // Ends the pipeline step: copies its data between head and trailer into the step file. An empty
    // pixel step records nothing. A block that could not be saved, or a failing copy, drops the whole
    // step and returns the failure; the history stays as it was before the step.
    [[nodiscard]] int32_t CommitStep();
    // Opens a record step and returns the stream to write its data to; null when no step file is open.
    vCStream* OpenRecordStep(uint32_t type, int32_t a, int32_t b);
    // Ends a record step: patches the length into the head and writes the trailer. When a write to the
    // record stream failed, or writeResult is not 0, the step is dropped whole and that code returned.
    [[nodiscard]] int32_t FinishStep(int32_t writeResult = 0);
    // Drops the steps after the step position; opens the next step file when none is open or the
    // current one has passed kStepFileLimit. 0 or the failure that left no step file open.
    [[nodiscard]] int32_t TruncateRedo();
    // Makes step file n current (created when n is past the list). 0, 5, 24 or the open's code.
    [[nodiscard]] int32_t OpenStepFile(int32_t n);
    // Loads the head of the step to undo or redo into the current head and hands back the step file
    // positioned at the step's data: 0, or 2 when there is none.
    [[nodiscard]] int32_t PositionAtStep(vCStream** stream, bool undo);
    // Removes the newest step (ending at the step position), for a recorder that takes a step back.
    void DiscardLastStep();
    bool CanUndo() const;
    bool CanRedo() const;
    // The backbone's handlers of the queries 0xFF001083..0xFF001086: each answers 0 and changes nothing.
    int32_t HistoryStubA(int32_t flag);
    int32_t HistoryStubB();
    int32_t HistoryStubC();
    // Writes a pending layer snapshot as a property step (a = 0, b = the snapshot layer's type) and
    // forgets it; 0 when none is pending. Every new step, undo and redo runs it first.
    [[nodiscard]] int32_t FlushPendingSnapshot();

    // --- Pixel blocks (CHCRUndoManager_Blocks.cpp). ---
    // Saves every block of rect (canvas pixels, right and bottom exclusive) not yet saved in the open
    // step. Main thread.
    void SaveBlocksBeforeChange(const vCRect* rect, SStrokeTarget* target);
    // The same from stroke worker threads.
    void SaveBlocksBeforeChangeLocked(const vCRect* rect, SStrokeTarget* target);
    // The same with an explicit source (the stroke target's form builds one).
    void SaveBlocksBeforeChange(const vCRect* rect, const SUndoSaveSource& source);
    void SaveBlocksBeforeChangeLocked(const vCRect* rect, const SUndoSaveSource& source);
    // Appends one block record to the pending-block file: 0 or the write's code (also kept as the open
    // step's failure, which makes CommitStep drop the step).
    [[nodiscard]] int32_t SaveBlock(int32_t column, int32_t row, const SUndoSaveSource& source);
    // Replays the open pixel step (the step file at its first record) onto the layer, exchanging every
    // saved block with the layer's cells and writing the replaced cells back into the step. The changed
    // area goes into region (the layer's whole area when memory is short for the exact one). On any
    // failure (a write back, memory) the blocks exchanged so far are put back, so the painting, the
    // step and the step position stay as they were; the failure is returned.
    [[nodiscard]] int32_t ReplayPixelBlocks(CRegion* region, CPaintCellNav* nav, bool undo);
    // Exchanges one block record (column, row, cells) with the layer's cells; out: the clipped rectangle.
    void SwapBlock(uint8_t* record, vCRect* out, CPaintCellNav* nav);
    // The whole replay of a pixel step positioned by PositionAtStep (what UndoRedo runs for type 0):
    // checks the layer, exchanges the blocks, marks the changed area dirty and re-renders it. 0 when
    // the common end of the replay follows. 2 when the step is passed over: the whole undo or redo
    // stops at once without a notice, the position past the step (no such layer, not a paint layer,
    // cells missing or of another size). Any other failure comes from the exchange, which left the
    // painting, the step and the position as they were.
    [[nodiscard]] int32_t ReplayPixelStep(bool undo);

    // --- Undo and redo (CHCRUndoManager_Replay.cpp). ---
    // Undoes or redoes one step with its companions. 0 when it was replayed, and when there was nothing
    // to undo or redo; otherwise the first failure. A step that failed before it changed anything
    // leaves the position where it was, so that it can be tried again; one that failed part way leaves
    // the painting as far as it got and the position past the step (its opposite direction takes the
    // change back); a pixel step whose layer is gone is passed over (2). A layer snapshot that cannot
    // be written as the step to undo stops the undo with its failure; a step file that cannot be read
    // where the step lies ends the history there (see PositionAtStep) and gives that failure.
    [[nodiscard]] int32_t UndoRedo(bool undo);
    // After an undo: undoes the step now before the position when it is a companion step. 0, the
    // failure of reading that step's trailer, or the failure of its undo.
    [[nodiscard]] int32_t UndoChainedStep();
    // Reads a framed layer record (marker 31, u64 length, the layer's record) into layer: 0 or 16.
    [[nodiscard]] int32_t ReadLayerRecord(CLayerBase* layer, vCStream* stream, vCProgress* progress);
    // The layer type a framed record describes, the stream left where it was: 0, 2, 4, 5, or -1.
    int32_t PeekRecordKind(vCStream* stream);
    [[nodiscard]] int32_t ReplayStickerStep(bool undo);
    [[nodiscard]] int32_t ReplayPaperStep(vCStream* stream);

    // --- Recording operations (CHCRUndoManager_Records*.cpp). Each returns 0 or the failure. ---
    [[nodiscard]] int32_t RecordNewLayer(int32_t index, int32_t type);
    [[nodiscard]] int32_t RecordInsertedLayer(int32_t index, int32_t type);
    [[nodiscard]] int32_t RecordLayerImage(CLayerBase* layer, int32_t index);
    [[nodiscard]] int32_t RecordLayerRemoval(int32_t index, CLayerBase* layer, vCProgress* progress);
    [[nodiscard]] int32_t RecordLayerReorder(const LayerPairRecord* record, CLayerBase* moved);
    [[nodiscard]] int32_t RecordLayerMerge(
        const LayerPairRecord* record, CLayerBase* target, CLayerBase* source, vCProgress* progress);
    [[nodiscard]] int32_t RecordLayersInserted(const LayerPairRecord* record, CLayerBase* layer);
    [[nodiscard]] int32_t RecordLayerTransform(
        int32_t index, const LayerTransformRecord* transform, vCProgress* progress);
    [[nodiscard]] int32_t RecordLayerCreatedAt(int32_t index, int32_t newType);
    [[nodiscard]] int32_t RecordLayerClearMark(int32_t index, int32_t type);
    [[nodiscard]] int32_t RecordMergeAllLayers(const LayerArray* layers, vCProgress* progress);
    [[nodiscard]] int32_t RecordCanvasResize(
        const LayerArray* layers, const LayerResizeRecord* request, vCProgress* progress);
    // range: {high, middle word, low} in any order; stored ordered.
    [[nodiscard]] int32_t RecordMergeLayerRange(
        const LayerPairRecord* range, const LayerArray* layers, vCProgress* progress);
    [[nodiscard]] int32_t RecordLayerGroupTransform(
        const LayerArray* layers, int32_t groupStart, const LayerTransformRecord* transform, vCProgress* progress);
    [[nodiscard]] int32_t RecordAllLayersTransform(
        const LayerArray* layers, const LayerTransformRecord* transform, vCProgress* progress);
    [[nodiscard]] int32_t RecordLayerSnapshot(int32_t index, const LayerArray* layers);
    [[nodiscard]] int32_t CaptureLayersBeforeChange(int32_t index, const LayerArray* layers);
    [[nodiscard]] int32_t RecordLayerRangeRemoval(
        int32_t first, int32_t second, const LayerArray* layers, vCProgress* progress);
    [[nodiscard]] int32_t RecordLayerRasterise(int32_t index);
    // Sticker records: instance is the sticker instance record, whose words 5 to 21 (68 bytes) are the
    // placement stored in the step.
    [[nodiscard]] int32_t RecordStickerAdded(int32_t layerIndex, int32_t instanceIndex, const void* instance);
    [[nodiscard]] int32_t RecordStickerRemoved(int32_t layerIndex, int32_t instanceIndex, const void* instance);
    [[nodiscard]] int32_t RecordStickerChanged(int32_t layerIndex, int32_t instanceIndex, const void* instance);
    [[nodiscard]] int32_t RecordStickerPairChanged(
        int32_t layerIndex, int32_t first, int32_t second, const void* instance);
    [[nodiscard]] int32_t RecordRotate90(int32_t direction);
    [[nodiscard]] int32_t RecordPaperChange(const CColouredPaperInfo* paper, uint32_t flags);
    // Writes a framed layer record (marker 31, u64 length patched after the layer's complete record).
    [[nodiscard]] int32_t WriteLayerRecord(vCStream* stream, CLayerBase* layer, vCProgress* progress);

    // --- State, for the backbone, the replays and tests. ---
    CCanvas* GetCanvas() const { return m_pCanvas; }
    void SetCanvas(CCanvas* canvas) { m_pCanvas = canvas; }
    const CUndoStepHeader& GetCurrentHead() const { return m_Head; }
    int64_t GetStepPosition() const { return m_nStepPosition; }
    int32_t GetStepFileIndex() const { return m_nStepFile; }
    int32_t GetStepFileCount() const { return m_aStepFileNames.GetCount(); }
    const vCString& GetStepFileName(int32_t n) const { return m_aStepFileNames[n]; }
    int64_t GetEndOffset(int32_t n) const { return m_aEndOffsets[n]; }
    // The pending-block file's path; empty when there is none.
    vCString GetPendingFilePath() const;
    int64_t GetPendingByteCount() const { return m_nPendingBytes; }
    bool IsStepOpen() const { return m_bStepOpen != 0; }
    int32_t GetSnapshotLayer() const { return m_nSnapshotLayer; }
    bool IsSnapshotPending() const { return m_nSnapshotLayer != kNoSnapshot; }
    int32_t GetKeptLayerFlag() const { return m_bKeptLayer; }
    void SetKeptLayerFlag(int32_t flag) { m_bKeptLayer = flag; }
    int32_t GetPaperFileCount() const { return m_aPaperFileNames.GetCount(); }
    const vCString& GetPaperFileName(int32_t n) const { return m_aPaperFileNames[n]; }
    // True when path is one of the paper files this history made (the only ones a replay may open).
    bool IsPaperFile(const vCString& path) const;
    // The block map's byte for a block; 0 outside the map.
    uint8_t GetBlockMark(int32_t column, int32_t row) const;
    int32_t GetBlockColumns() const { return m_nMapColumns; }
    int32_t GetBlockRows() const { return m_nMapRows; }
    // The name counter (tests set it to reach known names).
    uint32_t GetNameCounter();
    void SetNameCounter(uint32_t counter);
    // The scratch folder every file of the history goes to, with a trailing '/' (created 0700 when
    // missing); empty when there is none.
    static vCString ScratchFolder();

protected:
    // Sends ResourceIds::kMsgHistoryChanged to the interface target with the history as sender.
    int32_t NotifyHistoryChanged();
    // Records the first failure of the open pipeline step (any thread).
    void NoteStepFailure(int32_t result);
    // Cuts the current step file's valid part back to offset (a step dropped whole).
    void DropStepFrom(int64_t offset);
    // The canvas's notice-suppression word and selection word (0 without a canvas).
    static int32_t NoticesSuppressed(const CCanvas* canvas);
    static int32_t SelectionWord(const CCanvas* canvas);

    // --- Private helpers of the replay and record files: they may add declarations below this line. ---
    // How a replay ends: the common end (notice, redraw, undo chain), stopped at once without a notice
    // (a pixel step whose layer is gone), or done already (a companion's redo that redid its step).
    enum class ReplayEnd { Common, Stopped, Done };
    // Replays the positioned step by its type: 0 or the first failure; end says how the replay ends.
    [[nodiscard]] int32_t ReplayStep(bool undo, vCStream* stream, CProjectInfo* project, ReplayEnd* end);
    // A replay that fails before it changed anything returns its failure through this, so that
    // UndoRedo puts the step position back; any other failure counts as one part way through.
    [[nodiscard]] int32_t NothingReplayed(int32_t result);
    CLayerManager* Layers() const;
    CLayerBase* LayerAtIndex(int32_t index) const;
    // 0xFF001001 with data 1 to the backbone, or to the interface target.
    void NotifyStack(bool interfaceTarget);
    void FixCurrentLayer();
    [[nodiscard]] int32_t ReplaceLayer(int32_t index, int32_t type, bool replaceable);
    [[nodiscard]] int32_t CreateFromRecord(int32_t index, int32_t kind, vCStream* stream, vCProgress* progress);
    [[nodiscard]] int32_t RedoFollowingStep();
    void RemoveReplayedLayer(int32_t index, bool last);
    [[nodiscard]] int32_t MakeFreshPaintLayer(int32_t index);
    [[nodiscard]] int32_t ReplayAddedLayer(bool undo, const CUndoStepHeader& head);
    [[nodiscard]] int32_t ReplayLayerImage(bool remove, const CUndoStepHeader& head, vCStream* stream);
    [[nodiscard]] int32_t ReplayPairStep(bool undo, const CUndoStepHeader& head, vCStream* stream);
    [[nodiscard]] int32_t ReplayMergeUndo(const CUndoStepHeader& head, const LayerPairRecord& record, vCStream* stream);
    [[nodiscard]] int32_t ReplayTransformStep(bool undo, const CUndoStepHeader& head, vCStream* stream);
    [[nodiscard]] int32_t ReplayLayerByTool(bool undo, const CUndoStepHeader& head);
    [[nodiscard]] int32_t ReplayManyLayers(bool undo, const CUndoStepHeader& head, vCStream* stream);
    [[nodiscard]] int32_t ReplayGroupAdded(bool undo, const CUndoStepHeader& head, vCStream* stream);
    [[nodiscard]] int32_t ReplayRasterised(bool undo, const CUndoStepHeader& head, vCStream* stream);
    [[nodiscard]] int32_t ExchangeProperties(const CUndoStepHeader& head, vCStream* stream);
    [[nodiscard]] int32_t ReplayCanvasSize(bool undo, vCStream* stream, CProjectInfo* project);
    [[nodiscard]] int32_t ReplayCanvasSizeUndo(vCStream* stream, int32_t oldWidth, int32_t oldHeight);
    [[nodiscard]] int32_t ReplayQuarterTurn(bool undo, const CUndoStepHeader& head);
    // Recording helpers.
    // Ends a step written from start: dropped whole on a failure (result), else kept and announced.
    [[nodiscard]] int32_t SettleWrittenStep(int64_t start, int32_t result);
    [[nodiscard]] int32_t RecordAddedLayer(uint32_t stepType, int32_t index, int32_t type);
    void ShiftSnapshotForAddedLayers(int32_t index, int32_t added);
    [[nodiscard]] int32_t WriteLayerHeaders(vCStream* stream, int32_t index, const LayerArray* layers);
    void DropPendingSnapshot();
    [[nodiscard]] int32_t AppendStickerRecord(int32_t instanceIndex, const void* instance, const int32_t* second);
    [[nodiscard]] int32_t RecordStickerStep(
        uint32_t type, int32_t layerIndex, int32_t instanceIndex, const void* instance, const int32_t* second);

private:
    // Adds size bytes to the open step's pending bytes (memory first, then the file): 0, or the
    // file's failure (the pending bytes then stay as they were).
    [[nodiscard]] int32_t AppendPending(const uint8_t* bytes, int32_t size);
    // Walks the blocks of rect, saving each unmarked one; locked: the worker threads' form.
    void SaveBlocks(const vCRect* rect, const SUndoSaveSource& source, bool locked);
    // Reads the step's trailer before the step position (crossing to an earlier file when needed) and
    // positions at the head: 0; 2 when there is none; the failure (a file that cannot be opened or
    // read, 16 for a trailer that does not fit) after which the history ends there, as PositionAtStep
    // leaves it.
    [[nodiscard]] int32_t LocateLastStep(int64_t* start, int64_t* dataSize);
    // PositionAtStep's work: 0; 2 when there is no step to undo or redo; otherwise the failure for
    // which the history was cut where the step file could not be read or did not hold a whole step.
    [[nodiscard]] int32_t FindStep(vCStream** stream, bool undo);
    // One mark per block of the layer, set for the blocks a replay exchanged.
    struct SBlockGrid {
        uint8_t* marks { nullptr };
        uint32_t columns { 0 };
        uint32_t rows { 0 };
    };
    // Exchanges count block records at offset of the step file with the layer (through buffer, which
    // holds kReplayRecords records) and writes the replaced cells back; a failing write takes the
    // exchanges back. Exchanged blocks are marked in changed when it is given. 0 or the file's code.
    [[nodiscard]] int32_t ExchangeRecords(
        int64_t offset, uint32_t count, uint8_t* buffer, CPaintCellNav* nav, SBlockGrid* changed);
    // Adds the marked blocks (clipped to area) to region, runs of neighbours joined.
    [[nodiscard]] int32_t CollectChangedArea(CRegion* region, const SBlockGrid& grid, const vCRect& area);

    // The fields of the history, in order.
    CImage8* m_pBlockMap { nullptr };
    CUndoStepHeader m_Head;
    vCFile* m_pPendingFile { nullptr };
    // Bytes of the open pipeline step (64-bit: a stroke over a large painting saves more than 2 GiB of
    // blocks): the first m_nPendingLimit of them in m_PendingMemory, the rest in the pending-block file
    // from its start. The limit falls below kPendingMemoryBytes for the rest of a step whose memory
    // could not grow. Guarded as the pending file is (m_mutex for the stroke jobs' saves).
    int64_t m_nPendingBytes { 0 };
    int64_t m_nPendingLimit { kPendingMemoryBytes };
    // What m_nPendingLimit starts at in each step (SetPendingMemoryBytes).
    int64_t m_nPendingMemoryBytes { kPendingMemoryBytes };
    CMemBlock m_PendingMemory;
    int32_t m_nStepFile { -1 };
    // Where the last applied step ends in the current step file; the next step is written here.
    int64_t m_nStepPosition { 0 };
    uint32_t m_nNameCounter { 0 };
    int32_t m_bStepOpen { 0 };
    CMemBlock m_TileFlags;
    vCFile m_StepFile;
    vCArray<vCString> m_aStepFileNames { -1 };
    vCArray<int64_t> m_aEndOffsets { -1 };
    CCanvas* m_pCanvas { nullptr };
    vCMemFile m_Snapshot;
    int32_t m_nSnapshotLayer { kNoSnapshot };
    int32_t m_bKeptLayer { 0 };
    std::mutex m_mutex;
    vCArray<vCString> m_aPaperFileNames { -1 };

    // Our own additions: the block map's bytes as the savers reach them (set by OpenStore on the main
    // thread while no step is open), the pending-block file's path, the first failure of the open
    // pipeline step, and the stream of the open record step with the offset its head starts at.
    uint8_t* m_pMapBytes { nullptr };
    int32_t m_nMapRowBytes { 0 };
    int32_t m_nMapColumns { 0 };
    int32_t m_nMapRows { 0 };
    vCString m_sPendingPath;
    std::atomic<int32_t> m_nStepFailure { 0 };
    CUndoStepStream m_RecordStream;
    int64_t m_nRecordStart { -1 };
    // Set by NothingReplayed during one step's replay; UndoRedo reads and clears it.
    bool m_bNothingReplayed { false };
};
