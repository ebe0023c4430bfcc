#pragma once

#include <app/CBackboneBase.h>
#include <app/CTransformOverlayHost.h>
#include <app/CUIManagerHost.h>
#include <backbone/CBackboneFillHost.h>
#include <backbone/CBackboneScriptHost.h>
#include <backbone/CBackboneSwatchHost.h>
#include <backbone/CUndoManagerHistory.h>
#include <backbone/CanvasZoomPreview.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/LayerTransformHost.h>
#include <document/CUndoCanvasHost.h>
#include <document/CUndoWiring.h>
#include <document/HeldDocumentBytes.h>
#include <document/PaintingDocument.h>
#include <document/PaintingStickers.h>
#include <foundation/CTimer.h>
#include <foundation/vCArray.h>
#include <foundation/vCFolderRef.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <tools/CToolCanvasHost.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class CPX3Renderer;
class CToolBase;

// The colours the tools paint with, always handed over and announced whole: a word carried along, the
// foreground colour (the paint colour), the second colour and the metallic value (0..1).
struct SColourRecord {
    uint32_t nCarried;
    CColourFloats Foreground;
    CColourFloats Second;
    float fMetallic;
};
static_assert(sizeof(SColourRecord) == 64, "the colour record is sixteen 32-bit words");

// A colour's R, G, B and A as 0xAARRGGBB, each channel x 255 rounded half away from zero (clamped).
uint32_t PackColourFloats(const CColourFloats& colour);

// The engine's controller of the open painting and its global backbone message target. It owns the
// compositor, the canvas and every tool (its tool list; the canvas's tool store only lists them), holds
// the colour record, the current tool and a few process-wide settings, runs its share of every idle
// call, and answers the backbone messages: its own cases first, then, for most messages, the objects
// it owns in a fixed order (the forwarding chain: the canvas, the compositor, the current tool, then
// for a notice the interface target).
// Its life sets the global backbone target: the constructor registers it, the destructor clears it
// before anything is torn down, so a message sent afterwards reaches no backbone and answers 0.
// Threads: main thread. The messages that change or write the document (new painting, save, open,
// undo and redo, resize, rotation, restart recovery) always run on the main thread: the phone screens
// send some of them from background threads while the idle calls go on, so a caller on another thread
// posts the message and waits; the next idle call (DoIdleWork) runs it and hands the answer back.
// m_postMutex guards only the queue of posted messages; everything else is main-thread state.
// Ownership: owned by the application object; it owns the compositor, the canvas and the tools.
class CHCRBackbone : public CBackboneBase {
public:
    // Tool ids.
    static constexpr int32_t kToolOilBrush = 4900;
    static constexpr int32_t kToolEraser = 4906;
    static constexpr int32_t kToolSmudge = 4907; // never made
    static constexpr int32_t kToolFirst = 4900;
    static constexpr int32_t kToolLast = 4922;
    // The size property a tool has when it has a size setting.
    static constexpr uint32_t kPropertySize = 3000000100u;
    // Seconds of modification after which the idle work restarts the autosave timer.
    static constexpr uint32_t kAutosaveSeconds = 600;

    // The data block of ResourceIds::kMsgFindTool.
    struct SFindTool {
        int32_t nToolID;
        int32_t nMake;
        CToolBase* pTool;
    };

    CHCRBackbone();
    ~CHCRBackbone() override;

    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // Makes the canvas, the compositor and the tools. 0, or the failure's code (reported).
    [[nodiscard]] virtual int32_t Init();
    // Replaces the compositor: 0, 5 out of memory, or the failing code of its start (then none is kept).
    [[nodiscard]] int32_t CreateRenderer();
    // The factory: a new tool of the id's class with its properties registered, not yet listed; null
    // for an unknown id, the smudge id, a class that does not exist yet or no memory. The sticker spray
    // comes from the painting's stickers (none without them).
    CToolBase* CreateTool(int32_t toolId);
    // CreateTool and append the tool to the tool list (and the canvas's store). Null when no tool was
    // made, or when the list cannot grow (the tool is then deleted: nothing would own it).
    CToolBase* AddTool(int32_t toolId);
    // The backbone's share of an idle call: posted document messages, then the autosave check and the
    // current tool's idle hook.
    [[nodiscard]] int32_t DoIdleWork() override;
    void AnswerPostedMessages() override { RunPostedMessages(); }

    CCanvas* GetCanvas() const { return m_pCanvas; }
    CPX3Renderer* GetRenderer() const { return m_pRenderer; }
    CToolBase* GetCurrentTool() const { return m_pCurrentTool; }
    const vCArray<CToolBase*>& GetTools() const { return m_aTools; }
    // What the canvas reaches above itself, role by role; the backbone hands it to every canvas it makes.
    SCanvasHosts GetCanvasHosts() { return MakeCanvasHosts(); }
    // What the document reader and writer reach of the backbone (script playback loads its starting
    // painting through it).
    CPaintingDocumentHost* GetDocumentHost() { return &m_DocumentHost; }
    // The pinch's zoom preview the canvas host shows.
    CanvasZoomPreview* GetZoomPreview() { return &m_ZoomPreview; }
    const SColourRecord& GetColourRecord() const { return m_Colour; }
    int32_t GetModifiedFlag() const { return m_nModified; }
    int32_t GetSavedFlag() const { return m_nSaved; }
    const CTimer& GetAutosaveTimer() const { return m_AutosaveTimer; }
    // The number of messages other threads posted that wait for the next idle call (any thread).
    int32_t GetPostedCount();
    // The script recorder (not owned; null: none), also handed to the canvas's layer stack. The program
    // hands it in after start-up and clears it before deleting the recorder.
    void SetScriptHost(CBackboneScriptHost* link);
    CBackboneScriptHost* GetScriptHost() const { return m_pScriptHost; }
    // The on-canvas transform overlay (not owned; null: none). It is offered every forwarded message
    // first and serves the canvas's host; handing it in tells it the canvas. The program hands it in
    // after start-up and clears it before the overlay goes.
    void SetTransformOverlay(CTransformOverlayHost* overlay);
    CTransformOverlayHost* GetTransformOverlay() const { return m_pOverlay; }
    // The gradient and texture-fill managers (not owned; null: none). Offered the forwarded messages
    // after the current tool, and the canvas host's gradient and texture come from them. Their owner
    // hands them in at start-up and takes them back before they go.
    void SetFillHost(CBackboneFillHost* link);
    CBackboneFillHost* GetFillHost() const { return m_pFillHost; }
    // The swatch manager that takes an opened document's local swatches (null: they are skipped).
    void SetSwatchHost(CBackboneSwatchHost* link) { m_pSwatchHost = link; }
    CBackboneSwatchHost* GetSwatchHost() const { return m_pSwatchHost; }
    // A folder the command line allows beyond the program's own: the files a tracing record names may
    // lie in it. Set at start-up, before any painting opens.
    void AllowFolder(const vCString& folder) { m_aAllowedFolders.push_back(folder); }

protected:
    // A new canvas (null without memory).
    virtual CCanvas* NewCanvas();
    // Appends to the tool list: 0, or 5 when it cannot grow.
    [[nodiscard]] virtual int32_t AppendTool(CToolBase* tool);
    // The platform's "autosave_preference" user default; off when unset.
    virtual bool ReadAutosavePreference();
    // The current tool's idle hook.
    virtual void RunToolIdle(CToolBase* tool);
    // The tool's answer to being deselected; non-zero ends the selection message with it.
    [[nodiscard]] virtual int32_t DeselectTool(CToolBase* tool);

private:
    struct SPosted;
    // The roles of the canvas's hosts the backbone answers itself: the compositor, the interface
    // commands the canvas runs (its clear-canvas gesture) through the interface manager, the global
    // interface target (without one a command is not run: 22), the folders the command line allowed,
    // and the fill tool's gradient and texture from the managers the interface manager handed in (the
    // gradient's Fore and Back stops take the colours as they are now); and the layer side of the
    // transform overlay. The other roles are their owners' own (CanvasHosts).
    class CanvasHost : public CCanvasCompositorHost, public CCanvasInterfaceHost, public CCanvasFillHost {
    public:
        static constexpr int32_t kCommandNotRun = 22;

        explicit CanvasHost(CHCRBackbone* owner)
            : m_pOwner(owner)
        {
        }
        CPX3Renderer* GetCompositor() override { return m_pOwner->m_pRenderer; }
        [[nodiscard]] int32_t ExecuteCommand(uint32_t command, PXMsgWord) override
        {
            // Run as the painter's own command (no sender); the interface manager reports a failure.
            auto* ui = dynamic_cast<CUIManagerHost*>(GetUITarget());
            return ui ? ui->ExecuteCommand(command, 0, 0, nullptr, 0) : kCommandNotRun;
        }
        void GetAllowedFolders(std::vector<vCString>* out) override
        {
            out->insert(out->end(), m_pOwner->m_aAllowedFolders.begin(), m_pOwner->m_aAllowedFolders.end());
        }
        // Handed to the canvas only while there is a fill link.
        const CFillGradient* GetFillGradient() override
        {
            return m_pOwner->m_pFillHost->GetFillGradient(m_pOwner->m_Colour.Foreground, m_pOwner->m_Colour.Second);
        }
        SFillTexture GetFillTexture() override { return m_pOwner->m_pFillHost->GetFillTexture(); }
        [[nodiscard]] int32_t SetFillTexture(CImage* image, const vCString& name) override
        {
            return m_pOwner->m_pFillHost->SetFillTexture(image, name);
        }
        [[nodiscard]] int32_t ClearFillGradient() override { return m_pOwner->m_pFillHost->ClearFillGradient(); }
        // A layer's transform shows its handles in the overlay; handed to the canvas only while there is an
        // overlay (without one a layer refuses to start a transform).
        LayerTransformHost* GetLayerTransforms(CCanvas* canvas);

    private:
        // The canvas, its compositor and the overlay as a layer being transformed sees them.
        class LayerTransforms final : public LayerTransformHost {
        public:
            explicit LayerTransforms(CanvasHost& host)
                : m_host(host)
            {
            }
            int32_t GetCanvasSize(vCPoint* size) override;
            int32_t FindLayerIndex(const CLayerBase* layer) override;
            void GetPreviewTransform(LayerPreviewTransform* state) override;
            [[nodiscard]] int32_t PreviewLayerTransform(CLayer* layer, const LayerPreviewTransform& state) override;
            void StartOverlay(CXFormInfo* record, XFormApplyProc callback, void* target, int64_t userValue) override;
            void DropTarget(CLayerBase* layer) override;

            CanvasHost& m_host;
            CCanvas* m_pCanvas { nullptr };
        };

        CTransformOverlayHost* Overlay() const { return m_pOwner->m_pOverlay; }

        CHCRBackbone* m_pOwner;
        LayerTransforms m_LayerTransforms { *this };
    };

    // The canvas's hosts as they stand: the roles above, the undo history's, the tools', the zoom
    // preview, and the links the program handed in (script recorder, overlay, stickers), each null
    // without its owner.
    SCanvasHosts MakeCanvasHosts();
    // Hands the canvas (if any) its hosts again after a link changed.
    void UpdateCanvasHosts();

    // Whether the message changes or writes the document (and so must run on the main thread).
    static bool ChangesDocument(uint32_t id);
    // Queues the message for the main thread's next idle call and waits for its answer.
    [[nodiscard]] int32_t PostAndWait(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set);
    void RunPostedMessages();
    void RefusePostedMessages();

    [[nodiscard]] int32_t HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set);
    // The forwarding chain with the case's result.
    [[nodiscard]] int32_t Forward(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set, int32_t result);
    // Tool, colour and settings cases: true when the case ends the message (*result then holds the
    // answer); false when it passes on with *result.
    bool HandleToolMessage(uint32_t id, PXMsgWord& data, PXMsgWord& extra, int32_t set, int32_t* result);
    bool HandleColourMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, int32_t set, int32_t* result);
    // The foreground's and the second colour's values (all, RGB, HLS, alpha, packed), read or set.
    bool HandleColourValueMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, int32_t set, int32_t* result);
    bool HandleSettingsMessage(uint32_t id, PXMsgWord data, int32_t set, int32_t* result);
    bool HandleDocumentMessage(uint32_t id, PXMsgWord data, PXMsgWord extra, int32_t set, int32_t* result);
    [[nodiscard]] int32_t SelectTool(uint32_t* id, PXMsgWord* extra, bool* ends);
    void SendColourToTool();
    [[nodiscard]] int32_t AnnounceColour(PXMsgWord sender);
    CToolBase* FindTool(int32_t toolId) const;
    // Seconds since the autosave timer started, as an unsigned 32-bit difference (a clock that went
    // back gives a large value).
    uint32_t SecondsOnAutosaveTimer() const;

    SColourRecord m_Colour {};
    // Whether the painting changed since it was made, opened or saved (the document description itself
    // is m_Document).
    int32_t m_nModified { 0 };
    CPX3Renderer* m_pRenderer { nullptr };
    CCanvas* m_pCanvas { nullptr };
    CToolBase* m_pCurrentTool { nullptr };
    vCArray<CToolBase*> m_aTools { -1 };
    int32_t m_nStored { 1 };
    int32_t m_nSaved { 1 };
    CTimer m_AutosaveTimer;
    int32_t m_nPreciseMode { 1 };
    CBackboneScriptHost* m_pScriptHost { nullptr };
    CTransformOverlayHost* m_pOverlay { nullptr };
    CBackboneFillHost* m_pFillHost { nullptr };
    CBackboneSwatchHost* m_pSwatchHost { nullptr };
    std::vector<vCString> m_aAllowedFolders;
    // Set by the destructor before anything goes: messages then end with 22 and forward nothing (atomic:
    // a poster on another thread reads it).
    std::atomic<int32_t> m_bTornDown { 0 };

    std::mutex m_postMutex;
    vCArray<SPosted*> m_aPosted { -1 };
    // --- The painting as a document (CHCRBackbone_Documents.cpp): the open document's description, its
    // undo history, new, save, open, export, undo and redo, resize and quarter turns, the restart
    // painting, the recent files, backups and the scratch folder. ---
public:
    // Interface texts: a failed resize or turn, and a restart copy that cannot be removed.
    static constexpr uint32_t kTextResizeFailed = 3000000042u;
    static constexpr uint32_t kTextDeleteFailed = 3000000037u;

    // Limits of a painting's sides (the document reader's bounds) and resolution.
    static constexpr int32_t kMinPaintingSide = 50;
    static constexpr int32_t kMaxPaintingSide = 32000;
    static constexpr float kMinResolution = 10.0f;
    static constexpr float kMaxResolution = 6000.0f;
    static constexpr int32_t kDefaultRecentMaximum = 5;
    static constexpr int32_t kMaxRecentMaximum = 100;

    // The data of ResourceIds::kMsgRecentEntry.
    struct SRecentEntry {
        int32_t nIndex;
        vCString sText;
    };

    const CProjectInfo& GetDocument() const { return m_Document; }
    // The undo history the document cases use: the backbone's own, unless another was plugged in
    // (tests); null: none.
    CBackboneHistory* GetHistory() const { return m_pHistory; }
    // The stickers' part of the painting (sticker layers, the sheet chunk), handed in by the program;
    // null: sticker layers are paint layers of their type and no sheets are kept.
    void SetPaintingStickers(CPaintingStickers* stickers);
    void SetHistory(CBackboneHistory* history) { m_pHistory = history; }
    // The painting's undo manager, wired to the canvas while the canvas lives.
    CHCRUndoManager& GetUndoManager() { return m_UndoHistory.Manager(); }
    const vCArray<vCString>& GetRecentFiles() const { return m_aRecentFiles; }
    int32_t GetRecentMaximum() const { return m_nRecentMaximum; }
    int32_t GetBackupGenerations() const { return m_nBackupGenerations; }
    const vCFolderRef& GetScratchFolder() const { return m_ScratchFolder; }
    // The block the document reader reads a document file into, kept between opens (one per backbone).
    KeptDocumentBytes& GetKeptDocumentBytes() { return m_KeptDocumentBytes; }
    // 1 when the restart painting exists in the caches folder, else 0 (also without the folder).
    int32_t RestartPaintingExists();
    // Brings the restart painting back: opened as an untitled, changed painting when load is set, and
    // kept as the old copy afterwards. 0 without a caches folder; 17 without a restart painting; the
    // open's failure (the restart painting then stays where it is); the deletion's code when the old
    // copy cannot be removed.
    [[nodiscard]] int32_t RecoverRestartPainting(int32_t load);

protected:
    // The document writer and reader, as the save and open cases run them (tests replace them).
    [[nodiscard]] virtual int32_t SaveDocument(const CProjectInfo* request);
    [[nodiscard]] virtual int32_t OpenDocument(const CProjectInfo* request);

private:
    // What the document writer and reader reach of the backbone.
    class DocumentHost : public CPaintingDocumentHost {
    public:
        explicit DocumentHost(CHCRBackbone* owner)
            : m_pOwner(owner)
        {
        }
        CCanvas* GetCanvas() override { return m_pOwner->m_pCanvas; }
        const vCArray<CToolBase*>* GetTools() override { return &m_pOwner->m_aTools; }
        CToolBase* GetCurrentTool() override { return m_pOwner->m_pCurrentTool; }
        [[nodiscard]] int32_t SelectTool(int32_t toolId) override;
        CColourFloats GetColour(Colour which) override;
        void SetColour(Colour which, const CColourFloats& colour) override;
        float GetMetallic() override { return m_pOwner->m_Colour.fMetallic; }
        void SetMetallic(float value) override;
        [[nodiscard]] int32_t NewPainting(CProjectInfo* description) override;
        // The recording hooks go to the program's script link; without one, the host's defaults.
        int32_t GetRecordingState() override;
        [[nodiscard]] int32_t WriteRecording(vCStream* stream) override;
        [[nodiscard]] int32_t ReadRecording(vCStream* stream, int64_t size) override;
        [[nodiscard]] int32_t StopRecordingForLoad() override;
        [[nodiscard]] int32_t ResumeRecordingAfterLoad(int32_t loadResult) override;
        [[nodiscard]] int32_t WriteStickerSheets(vCStream* stream, int32_t* written) override;
        [[nodiscard]] int32_t ReadStickerSheets(vCStream* stream, int64_t size) override;
        [[nodiscard]] int32_t ReadLocalSwatches(const uint8_t* bytes, int64_t size) override;
        KeptDocumentBytes* GetKeptDocumentBytes() override { return &m_pOwner->m_KeptDocumentBytes; }

    private:
        CHCRBackbone* m_pOwner;
    };

    // The document cases, each as HandleDocumentMessage expects: true when the message ends.
    bool NewPaintingCase(CProjectInfo* request, int32_t* result);
    bool SaveCase(const CProjectInfo* request, int32_t* result);
    bool OpenCase(const CProjectInfo* request, int32_t* result);
    // Before another painting replaces the open one: a painting with unsaved changes, or one whose only
    // copy is the restart painting, is first saved in the paintings folder under a name of its own, so
    // that no painting is lost by opening another. 0, or the save's failure (the open must not go on).
    [[nodiscard]] int32_t KeepPaintingBeforeOpen(const CProjectInfo& request);
    bool UndoRedoCase(bool undo, int32_t* result);
    bool ResizeCase(LayerResizeRecord* record, int32_t* result);
    bool RotateCase(int32_t direction, int32_t* result);
    bool RecentFileCase(uint32_t id, PXMsgWord data, int32_t set);
    bool BackupCase(uint32_t id, PXMsgWord data, int32_t set, int32_t* result);
    // The document's state (info, modified and saved flags, resolution and units), then the history's
    // (can undo or redo, history queries, the restart painting), then BackupCase.
    bool DocumentStateCase(uint32_t id, PXMsgWord data, int32_t set, int32_t* result);
    void ResolutionOrUnitsCase(uint32_t id, PXMsgWord data, int32_t set);
    bool HistoryStateCase(uint32_t id, PXMsgWord data, int32_t set, int32_t* result);
    // A resize or turn between the interface's notices: change() alters the painting and the document's
    // size (0, or a failure to take back); the history's store is then opened on the new size and the
    // interface told of the new painting. True when the message ends (a failure, in result).
    template<typename Change> bool RunSizeChange(int32_t* result, Change change);
    // A failed resize or turn: reported, the step it recorded (if any) taken back, the interface told.
    [[nodiscard]] int32_t TakeBackSizeChange(int32_t code, bool stepRecorded);
    // The resolution and units of a request: announced to the backbone when they differ, then kept.
    void AdoptResolution(float resolution, uint32_t units);
    void TrimRecentFiles();

    CProjectInfo m_Document;
    CUndoManagerHistory m_UndoHistory;
    CUndoWiring m_UndoWiring { &m_UndoHistory.Manager() };
    // The canvas's hosts: after the history they call.
    CUndoCanvasHost m_UndoHost { &m_UndoHistory.Manager() };
    CToolCanvasHost m_ToolHost;
    CanvasZoomPreview m_ZoomPreview;
    CanvasHost m_CanvasHost { this };
    CBackboneHistory* m_pHistory { &m_UndoHistory };
    // Outlives every read the document host runs (declared before it).
    KeptDocumentBytes m_KeptDocumentBytes;
    DocumentHost m_DocumentHost { this };
    CPaintingStickers* m_pStickers { nullptr };
    vCArray<vCString> m_aRecentFiles { -1 };
    int32_t m_nRecentMaximum { kDefaultRecentMaximum };
    int32_t m_nBackupGenerations { 0 };
    vCFolderRef m_ScratchFolder;
    // --- End of the document block. ---
};
