#pragma once

#include <backbone/CBackboneScriptHost.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/CMemBlock.h>
#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFile.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>
#include <imaging/ColourModels.h>
#include <script/CScriptAnnotationManager.h>
#include <script/CScriptLineWriter.h>
#include <script/ScriptGradientPoints.h>
#include <tools/CStrokeRecord.h>
#include <ui/managers/CScriptRecordHost.h>

#include <cstdint>
#include <mutex>
#include <string>

class CHCRBackbone;
class CPX3UIManager;
struct CScriptHeaderInfo;
class CToolBase;
class vCMemFile;
struct CCanvasPresetInfo;
struct LayerTransformRecord;

// What the script manager reaches of the program: the millisecond clock, the two message targets, the
// current tool, interface texts, the pen-device flag and the folder its recording files go to. The
// defaults use the real clock, the process-wide targets, the backbone's current-tool query, the
// application's string table, no pen device and the process's private scratch folder; tests hand in
// their own clock and targets.
// Threads: main thread. Owned by whoever makes the manager; it outlives the manager.
class CScriptManagerHost {
public:
    virtual ~CScriptManagerHost() = default;
    virtual uint32_t MilliClock();
    virtual int32_t NotifyUI(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);
    virtual int32_t NotifyBackbone(uint32_t id, PXMsgWord data, PXMsgWord extra);
    virtual CToolBase* GetCurrentTool();
    // Finishes the end of a stroke that its tool still holds (the canvas's, on the main thread only);
    // the default asks the backbone's canvas.
    virtual void FinishHeldStrokeEnd();
    // The interface text of an id (its first field); "%%String Table Error" when there is none.
    virtual vCString GetInterfaceText(uint32_t id);
    virtual int32_t IsPenDevice() { return 0; }
    // The folder recording files are made in, as a host path ending without a slash; empty when the
    // program has no private scratch folder (no recording can then be carried).
    virtual std::string GetScratchFolder();
    // A gradient read from a script becomes the current gradient: 0, or the failure. The default has no
    // gradient manager to give it to and refuses (10).
    virtual int32_t SetCurrentGradient(const vCString& name, float smooth,
        const vCArray<SScriptColourPoint>& colourPoints, const vCArray<SScriptAlphaPoint>& alphaPoints);
    // A polygon read from a script selects through the selection tool: 0 or its failure. The
    // selection tool's scripted selection selects nothing yet, so the default answers 0 as it does.
    virtual int32_t RunScriptedSelection(const vCArray<vCRPoint>&, int32_t /* option */) { return 0; }
    // The painting a fresh recording starts on, for its header: its size in pixels, resolution and name.
    // The default asks the backbone for its canvas and document; without a backbone the header keeps
    // what it holds.
    virtual void DescribePainting(CScriptHeaderInfo& header);
};

// The script header's values that a recording keeps: the feature flags (bit 0: a tool's first use
// writes no ToolPreset event), and the painting's description for the header of a fresh recording.
struct CScriptHeaderInfo {
    uint32_t nFeatureFlags { 0 };
    int32_t nPaintingWidth { 1024 };
    int32_t nPaintingHeight { 768 };
    float fResolution { 72.0f };
    vCString sPaintingName;

    void Reset() { *this = CScriptHeaderInfo {}; }
};

// The one object that records painting activity into a script: its state and the messages that
// announce it, the recording file in the private scratch folder, the stroke and command recorders, the
// recording carried inside painting documents and the binary data blocks read back from a script.
// Scripts are played by the interpreter (CScriptInterpreter, run by the window's or the headless player),
// not by this object: its states 3 to 8 exist so that a stop and the idle slice behave, nothing in this
// program enters them, and the idle slice holds a playing state and refuses it (10).
// A recording exists from a document that carried one (ReadRecordingFromProject, then
// ResumeRecordingAfterLoad) or from StartFreshRecording until the next document load resets it.
// The recording's lines are gathered in memory (CScriptLineWriter) and reach the file when the outermost
// call that wrote them returns, unless a stroke block is open: a stroke's lines wait for its end, the
// next event, a stop or a save, so a stroke sample costs no system call.
// Threads: every operation runs under m_mutex (recursive: the message hook records through the public
// recorders), so the document hooks are safe from a loading or saving thread while the main thread
// records; the backbone runs saves and opens on the main thread anyway. Notices go out through the host.
// Owned by the program, which hands it to the backbone (CBackboneScriptHost), the interface manager
// (CScriptRecordHost) and the layer stack (CLayerScriptRecorder), and clears those before deleting it.
class CScriptManager : public vCCmdTarget,
                       public CScriptRecordHost,
                       public CLayerScriptRecorder,
                       public CBackboneScriptHost {
public:
    enum : int32_t {
        kStateIdle = 0,
        kStateRecording = 1,
        kStatePaused = 2,
        kStatePlaying = 3,
        kStateHeld = 4,
        kStateStopped = 5,
        kStateWaitResume = 7,
        kStateWaitSample = 8,
        kStateEnded = 9, // announced only
    };
    // The recording's chunks inside a painting document.
    static constexpr uint32_t kTagContainer = 0xFF004280u;
    static constexpr uint32_t kTagRecording = 0xFF004281u;
    static constexpr uint32_t kTagPaused = 0xFF004282u;
    static constexpr uint32_t kTagStamp = 0xFF004283u;
    static constexpr uint32_t kTagFeatures = 0xFF004284u;
    static constexpr uint32_t kTagToolIds = 0xFF004286u;
    static constexpr uint32_t kTagFillTexture = 0xFF004287u;
    // Names tried for a recording file before giving up with 14.
    static constexpr int32_t kNameTries = 100;
    static constexpr int32_t kCopyPiece = 10000;
    // The size property and the tools whose size a script carries on its own scale.
    static constexpr uint32_t kPropertySize = 0xB2D05E64u;
    static constexpr int32_t kToolFill = 4921;

    explicit CScriptManager(CScriptManagerHost* host = nullptr);
    ~CScriptManager() override;
    CScriptManager(const CScriptManager&) = delete;
    CScriptManager& operator=(const CScriptManager&) = delete;

    // Hands the manager to the backbone (and its canvas's layer stack) and to the interface manager;
    // Detach takes it back from both. Either may be null.
    void Attach(CHCRBackbone* backbone, CPX3UIManager* ui);
    static void Detach(CHCRBackbone* backbone, CPX3UIManager* ui);

    // --- States (CScriptManager.cpp). ---
    int32_t GetStateValue();
    // Stores the state and announces it (0xFF001162) only when it changed.
    void SetState(int32_t state);
    // Deletes the recording file, empties the bookkeeping and goes idle (announced when it was not). 0.
    int32_t Reset();
    // Recording in state 1 ends: 0xFF001163 to the backbone, then state 2 and 0 announced; a paused
    // recording goes to 0; a playback goes to 5. The recording file stays. 0.
    int32_t StopRecordingAndPlayback();
    // The backbone's idle turn: stops the annotations outside playback; playing is not built, so a
    // playing state is held (state 4) and 10 returned. 0 otherwise.
    [[nodiscard]] int32_t RunIdleSlice();
    // A fresh recording (the menu command and tests): resets, makes a new recording file and writes the
    // header and the "<Events>" opener, then records (state 1). 0, or the file's failure (state 0).
    [[nodiscard]] int32_t StartFreshRecording();
    // The recording file's path (empty without one), its feature flags and the described tools.
    vCString GetRecordingPath();
    void SetFeatureFlags(uint32_t flags);
    bool IsToolRecorded(uint32_t toolId);
    int32_t GetResumeState();

    // --- The text of a recording (CScriptManager_Strokes.cpp). ---
    // "Wait: " and the time since the previous event (0 for the first after the clock was cleared).
    vCString MakeWaitText();
    // The same for a stroke's sample that its tool took at takenMs (the tool's input clock): the wait
    // from the sample before is the interval of the two samples' own times, the interval the tool timed
    // its resting dabs by (never negative); the first sample after another event waits by the
    // recording's clock.
    vCString MakeWaitTextAt(uint32_t takenMs);
    // Closes the open stroke block. A stroke whose end the tool still has to render (the finger has
    // lifted, the canvas's heartbeat has not come) is closed with that end sample, as its end would
    // have written it, so that an event recorded meanwhile never cuts the stroke short.
    void CloseOpenStrokeBlock();
    // The stroke recorders: a record the tool filled, each later point, and the final sample.
    void RecordStrokeBeginRecord(const CStrokeRecord& record);
    void RecordStrokePointOf(const CStrokePoint& point);
    void RecordStrokeEndOf(const CStrokePoint& point);
    // The data lines of bytes; with a stroke block closed before each line.
    void WriteBinaryBytes(const uint8_t* bytes, int64_t count);
    // The data lines of a whole stream, read from its start in pieces; the stream's position is put back.
    // 0 or the stream's read failure.
    [[nodiscard]] int32_t WriteBinaryBlock(vCStream* stream);

    // --- Command events (CScriptManager_Commands.cpp). ---
    void RecordToolPreset(uint32_t toolId, const vCString& toolName, vCMemFile* settings);
    void RecordToolProperty(uint32_t propertyId, float value);
    [[nodiscard]] int32_t RecordLoadTraceImage(vCStream* image);
    void RecordTracingXForm(vCPoint offset, float scale) override;
    void RecordExportLayer(int32_t index, const vCString& path, int32_t channels);
    [[nodiscard]] int32_t RecordImportLayer(int32_t index, vCStream* image, const vCString& name);
    // A gradient: its name, smoothing, colour points and alpha points in order of position.
    void RecordCurrentGradient(const vCString& name, float smooth, const SScriptColourPoint* colours,
        int32_t colourCount, const SScriptAlphaPoint* alphas, int32_t alphaCount);
    // The message hook: colour, metallic value, tool property, tool weight and auto-clean messages become
    // command events while recording; always 0.
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    // --- Painting documents (CScriptManager_Document.cpp). ---
    [[nodiscard]] int32_t WriteRecordingToProject(vCStream* out);
    [[nodiscard]] int32_t ReadRecordingFromProject(vCStream* in, int64_t size);
    [[nodiscard]] int32_t StopForProjectLoad();
    [[nodiscard]] int32_t ResumeRecordingAfterProjectLoad();

    // --- Binary data blocks read back from a script (CScriptManager_Blocks.cpp). ---
    void BeginBinaryBlock(const vCString& name);
    // One data line of the open block: 2 to go on, 5 or 6.
    [[nodiscard]] int32_t DecodeBinaryLine(vCString& line);
    // Hands the block's bytes to their user by the block's name: "Audio Annotation" plays them; every
    // other user belongs to playback, which is not built (10, the bytes kept).
    [[nodiscard]] int32_t EndBinaryBlock();
    const CMemBlock& GetBinaryData() const { return m_BinaryData; }
    const vCString& GetBinaryBlockName() const { return m_sBinaryBlockName; }

    // --- Point lists read back from a script (CScriptManager_Points.cpp). ---
    // A CurrentGradient event line: the counts of the point list that follows are taken from its
    // "ColourPointCount:" and "AlphaPointCount:" fields (and its name and smoothing). 0, or 6 when a
    // count is missing or negative.
    [[nodiscard]] int32_t BeginGradientFromEvent(const vCString& eventLine);
    // The number of points the next selection polygon must have (-1: any).
    void SetExpectedPointCount(int32_t count);
    // One line of a point list: "Gradient" lists (after a block of that name) hold colour and alpha
    // points, others polygon points. 2 when the line is read (empty, or what is left begins with "}"),
    // 6 for a malformed line or a point beyond its count, 5 out of memory.
    [[nodiscard]] int32_t ReadGradientPointLine(vCString& line);
    // The list's end: a gradient whose counts match is handed on (host), a selection polygon is closed
    // and selected (host); the points are then freed. 0, 6 when a count does not match, or the
    // receiver's failure (the points kept).
    [[nodiscard]] int32_t EndPointListBlock();
    const vCArray<SScriptColourPoint>& GetGradientColours() const { return m_GradientColours; }
    const vCArray<SScriptAlphaPoint>& GetGradientAlphas() const { return m_GradientAlphas; }
    const vCArray<vCRPoint>& GetBlockPoints() const { return m_aBlockPoints; }

    // --- CScriptRecordHost (the interface manager). ---
    State GetState() const override;
    void RecordCommand(const vCString& name, const vCString& type, const vCString& value) override;
    void RecordMenuCommand(const vCString& name) override;
    void RecordPresetApplied(int32_t toolId, vCMemFile* settings) override;
    void RecordGradientChange(const CGradientDef& gradient) override;
    // "CurrentFillTexture": the name, and the picture as an "Image" block when there is one. 0, or the
    // picture's read failure with nothing of the event kept.
    [[nodiscard]] int32_t RecordFillTexture(const vCString& name, vCMemFile* picture) override;
    void RecordLayerExport(int32_t index, const vCString& path, int32_t channels) override
    {
        RecordExportLayer(index, path, channels);
    }
    [[nodiscard]] int32_t RecordTraceImage(vCStream* image) override { return RecordLoadTraceImage(image); }
    [[nodiscard]] int32_t RecordLayerImport(int32_t index, vCStream* image, const vCString& name) override
    {
        return RecordImportLayer(index, image, name);
    }
    [[nodiscard]] int32_t StartRecording() override { return StartFreshRecording(); }
    void StopAll() override { (void)StopRecordingAndPlayback(); }
    vCString GetRecordingFile() override { return GetRecordingPath(); }
    // Ends the recording, writes what is gathered and copies the file to path (a new file). 0, 14 without
    // a recording file, or 24 when the copy fails.
    [[nodiscard]] int32_t StopAndKeepRecording(const vCString& path) override;

    // --- CLayerScriptRecorder (the layer stack). ---
    int32_t IsRecording() override;
    [[nodiscard]] int32_t RecordPaperChange(
        int32_t index, const CCanvasPresetInfo* record, int32_t grainChanged) override;
    [[nodiscard]] int32_t RecordLayerName(int32_t index, const vCString& name) override;
    [[nodiscard]] int32_t RecordLayerXForm(int32_t index, const LayerTransformRecord* record) override;
    [[nodiscard]] int32_t CancelLastLayerImport() override;

    // --- CBackboneScriptHost (the backbone). ---
    CLayerScriptRecorder* GetLayerRecorder() override { return this; }
    int32_t GetScriptState() override { return GetStateValue(); }
    [[nodiscard]] int32_t RecordStrokeBegin(const CStrokePoint& first, CToolBase* tool) override;
    void RecordStrokePoint(const CStrokePoint& point) override { RecordStrokePointOf(point); }
    void RecordStrokeEnd(const CStrokePoint& point) override { RecordStrokeEndOf(point); }
    void RecordToolSettingEffect(int32_t input, int32_t toolId, uint32_t propertyId, float effect) override;
    void RecordPaintingResize(const LayerResizeRecord& record, float resolution, int32_t units) override;
    void RecordPaintingRotate90(int32_t clockwise) override;
    [[nodiscard]] int32_t WriteRecording(vCStream* stream) override { return WriteRecordingToProject(stream); }
    [[nodiscard]] int32_t ReadRecording(vCStream* stream, int64_t size) override;
    [[nodiscard]] int32_t StopRecordingForLoad() override { return StopForProjectLoad(); }
    [[nodiscard]] int32_t ResumeRecordingAfterLoad(int32_t loadResult) override;
    void PassMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        (void)OnMessage(id, sender, data, extra, set); // always 0
    }

private:
    // The lock of every operation. When the outermost scope ends with no stroke block open, the lines
    // the call wrote go to the file in one write.
    class Scope {
    public:
        explicit Scope(CScriptManager& manager);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::lock_guard<std::recursive_mutex> m_lock;
        CScriptManager& m_manager;
    };

    // A stroke point line at the time the stroke's tool took it; the end sample's also carries the
    // tool's sample count (-1: none). A sample that repeats the last one is dropped unless the stroke
    // lays dabs at rest: there every sample the tool took is a resting tick that laid a dab.
    void WriteStrokePoint(const CStrokePoint& point, int32_t sampleCount, uint32_t takenMs);
    // The stroke header's smoothing points (when there are 1 to 12), the two previous points and the
    // old and new heads, one line each.
    void WriteStrokeHeaderPoints(const CStrokeRecord& record);
    // Gathers one line with CR LF; a failed write is not looked at (a recording is best effort).
    void WriteLine(const vCString& line);
    // Cuts the recording back to an event's start (a block that failed, a cancelled import).
    void CutRecordingTo(int64_t position);
    // Closes and frees the recording file, the buffered lines written first when keep is set.
    enum class Pending { Keep, Drop };
    void CloseRecordingFile(Pending pending);
    // "Wait: ...\tEvType: Command\tCommandID: " and the name.
    vCString EventStart(const char* commandId);
    // Writes an event line after closing an open stroke block. Any event other than the import's own
    // (the ImportLayer event and the one LayerXForm that places the layer) clears the import mark, so
    // that a later layer deletion never cuts other events.
    enum class ImportRole { Other, Import, Placement };
    void WriteEventLine(const vCString& line, ImportRole role = ImportRole::Other);
    // An event line, its data block read from data's start and the block's closing line; when the data
    // cannot be read whole the recording is cut back to the event's start. 0 or the read failure.
    [[nodiscard]] int32_t WriteEventWithBlock(
        const vCString& line, vCStream* data, const char* what, ImportRole role = ImportRole::Other);
    // The closing line of an event's block: "    }    // End of " + what + ".".
    void WriteBlockEnd(const char* what);
    // The generic "SetToolProperty" event of the size property for the tools whose size is mapped.
    void RecordMappedSize(CToolBase* tool);
    // A tool's first use: a ToolPreset event when bit 0 of the flags is clear and the tool is new.
    void DescribeToolOnFirstUse(CToolBase* tool);
    // Adds a tool id to the described set; false when it was there.
    bool AddRecordedTool(uint32_t toolId);
    // Makes the recording file (exclusively, in the scratch folder): 0, 14 when no name is free, 24
    // without a scratch folder, or the open's failure.
    [[nodiscard]] int32_t CreateRecordingFile();
    void DeleteRecording();
    [[nodiscard]] int32_t ReadRecordingChunk(vCStream* in, uint32_t tag, int64_t size);
    [[nodiscard]] int32_t CopyRecordingIn(vCStream* in, int64_t size);
    void WriteHeader();
    void Announce(int32_t state);

    CScriptManagerHost m_DefaultHost;
    CScriptManagerHost* m_pHost;
    std::recursive_mutex m_mutex;

    int32_t m_nState { kStateIdle };
    uint32_t m_nNameCounter { 0 };
    vCFile* m_pOutStream { nullptr };
    CScriptLineWriter m_Lines;
    int32_t m_nScopeDepth { 0 };
    vCString m_sRecordingPath;
    uint32_t m_nEventStampMs { 0 };
    int32_t m_bEventClockRunning { 0 };
    // The tool's time of the last sample written, while no other event followed it.
    uint32_t m_nSampleStampMs { 0 };
    int32_t m_bSampleStamped { 0 };
    CStrokePoint m_LastPoint;
    int64_t m_nRecordingStamp { 0 };
    int64_t m_nLayerImportMark { 0 };
    // Set while the last ImportLayer event and at most its placing LayerXForm event are the last
    // events written: that is when deleting the imported layer may cut them out again.
    int32_t m_bImportPlaced { 0 };
    int32_t m_bStrokeBlockClosed { 1 };
    // The tool of the open stroke block: compared with the current tool, and asked for the time of the
    // samples it takes while the block is open (never used once the block is closed, when it may be
    // stale). Whether that stroke lays dabs at rest (its repeated samples are then written).
    const CToolBase* m_pStrokeTool { nullptr };
    int32_t m_bStrokeRests { 0 };
    int32_t m_nResumeState { 0 };
    int32_t m_bFillTextureRecorded { 0 };
    int32_t m_bSettingsChangePending { 0 };
    vCArray<uint32_t> m_RecordedToolIds { -1 };
    CScriptHeaderInfo m_Header;
    CColourFloats m_ScriptColour {};
    float m_fScriptMetal { 0 };
    CMemBlock m_BinaryData;
    vCString m_sBinaryBlockName;
    int32_t m_nCurrentBlock { 0 };
    CScriptAnnotationManager m_Annotations;
    // The point list being read.
    vCArray<vCRPoint> m_aBlockPoints { -1 };
    vCArray<SScriptColourPoint> m_GradientColours { -1 };
    vCArray<SScriptAlphaPoint> m_GradientAlphas { -1 };
    vCString m_sGradientName;
    float m_fGradientSmooth { 1.0f };
    int32_t m_nExpectedColourPoints { 0 };
    int32_t m_nExpectedAlphaPoints { 0 };
    int32_t m_nExpectedPointCount { -1 };
    int32_t m_nPolygonOption { 0 };
};
