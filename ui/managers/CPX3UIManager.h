#pragma once

#include <app/CUIManagerHost.h>
#include <foundation/vCArray.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3CommandRecording.h>
#include <ui/managers/CPX3InterfaceOptions.h>
#include <ui/managers/CPX3PaneSet.h>
#include <ui/managers/CPX3UIObjectRegistry.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CHCRApp;
class CPX3CanvasPresetManager;
class CPX3DocumentJobs;
struct CProjectInfo;
class CPX3FillManagers;
class CPX3PresetManager;
class CPX3FileLocationManager;
class CPX3MenuManager;
class CPX3PanelStateManager;
class CPX3PromptHost;
class CPX3ResourceCollection;
struct CPX3StringPromptSetup;
class CImage;
class CImageBase;
class CPX3PersistencyManager;
class CPX3SwatchManager;
class CPX3UIBaseObject;
class vCFRef;
struct SColourRecord;
class CScriptRecordHost;
class CScriptPlayHost;
class vCResIndex;
class vCStream;
class vCStringTable;

// The interface manager: the global interface target of the painting application. It runs every
// command by id (ExecuteCommand routes it to the menu, parameter or stream executor by range and
// reports a failure), keeps the registry of interface objects (CPX3UIBaseObject) and broadcasts every
// interface message to them, last registered first, after the main backdrop has had it; it loads the
// command texts and the command-id resource at start-up, keeps the interface options, and writes
// executed parameter commands into a running script recording.
// Broadcasts may nest (a handler may send further messages): while any walk runs, unregistering only
// nulls an entry, and the outermost walk sweeps the nulls when it ends, so no object is called twice,
// none skipped, and none called after it is gone.
// It owns the settings file's persistency manager, the panel states, the tool and canvas presets and the
// swatches, the popup menu manager (which shows popups only once the screens hand it a presenter; until
// then a popup refuses with 2 and says so), and the panes it creates by id. The cursor-settings,
// stencil, custom-picker and content-location slots stay empty on this platform and are left out.
// Threads: main thread only, no locks. Owned by the application object.
class CPX3UIManager : public CUIManagerHost {
public:
    // The interface texts start-up reads: the command-text file name, the failures it reports, the
    // title while the interface starts.
    static constexpr uint32_t kTextCommandResourcesFailed = ResourceIds::kTextCommandResourcesFailed;
    static constexpr uint32_t kTextCommandIdFileFailed = ResourceIds::kTextCommandIdFileFailed;
    static constexpr uint32_t kTextStartingTitle = ResourceIds::kTextInterfaceStarting;
    static constexpr uint32_t kTextCommandTextFile = ResourceIds::kTextCommandTextFile;
    // A failed command with result r shows text kTextCommandResultBase + r (1 <= r <= 31).
    static constexpr uint32_t kTextCommandResultBase = ResourceIds::kTextCommandResult1 - 1;
    static constexpr int32_t kDefaultToolId = 4900;
    static constexpr uint32_t kDefaultInterfaceTint = CPX3InterfaceOptions::kDefaultTint;

    // app: the application object it reads texts and folders from (null: the global one).
    explicit CPX3UIManager(CHCRApp* app = nullptr);
    ~CPX3UIManager() override;
    CPX3UIManager(const CPX3UIManager&) = delete;
    CPX3UIManager& operator=(const CPX3UIManager&) = delete;

    // --- Start-up and shut-down (CPX3UIManager.cpp). ---
    // The title, the command resources, the managers, the pane anchors: 0, or 6 / 16 / 24 from the
    // command resources (reported), 24 when a manager cannot be made.
    [[nodiscard]] int32_t Initialise() override;
    [[nodiscard]] int32_t PostInitialise() override { return 0; }
    // Tells the backbone the current tool (0xFF000034); the send's answer.
    [[nodiscard]] int32_t AnnounceCurrentTool() override;
    // Once: ends modal loops, stops scripts, tells the interface it closes. Later calls do nothing.
    void Shutdown() override;
    // The command texts (the file interface text 207 names in the language folder) and the command-id
    // resource "Resources:CommandID_iPad.vrf" with its index: 0; 6 without text 207, 24 without a
    // language folder or a readable string file, 16 for a missing or unopenable file. Each failure is
    // told to the painter. A damaged command-id file leaves no index (0).
    [[nodiscard]] int32_t LoadCommandResources();
    // The persistency manager, then the manager's own records from the settings file: 0, or 24 when the
    // settings file's path cannot be kept.
    [[nodiscard]] int32_t InitialiseSettings();
    // The popup menu manager, then the panel-state and swatch managers (each reads its settings
    // records): 0, or 24 when one cannot be made.
    [[nodiscard]] int32_t CreateManagers();
    void NoteUserInteraction(int32_t) override { }
    int32_t PostStatusText(const vCString&) { return 0; }

    // --- Registry (CPX3UIManager.cpp) and messages (CPX3UIManager_Messages.cpp). ---
    // 6 for null; 0 otherwise (a repeat registers nothing; a list that cannot grow stays as it was).
    [[nodiscard]] int32_t RegisterUIObject(CPX3UIBaseObject* object);
    // 6 for null; removes every entry of the object (nulls it while a broadcast walks the list); 0.
    [[nodiscard]] int32_t UnregisterUIObject(CPX3UIBaseObject* object);
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    [[nodiscard]] int32_t OnSavePromptAnswer(uint32_t id, PXMsgWord answer);
    [[nodiscard]] int32_t AskYesNo(uint32_t id);

    // --- Commands (CPX3UIManager_Commands.cpp). ---
    // Tells the backbone a command starts, runs it by range, and returns the executor's result. A
    // failure is logged with the text 59 + r (or r); unless the caller reports it itself (flag non-zero),
    // the failure of a command the painter started (not one run by another command) is also shown in an
    // alert.
    [[nodiscard]] int32_t ExecuteCommand(
        uint32_t command, PXMsgWord a, PXMsgWord b, vCCmdTarget* sender, int32_t flag) override;
    // The command-start notice alone: the send's answer, 0 for a view-only command.
    int32_t NotifyCommandStart(uint32_t command);
    // The executors, which script playback calls directly. 0, or 2 for a command not handled yet; the
    // menu executor answers 0 for an id that is no menu command.
    [[nodiscard]] virtual int32_t ExecuteMenuCommand(uint32_t command, vCCmdTarget* sender);
    [[nodiscard]] virtual int32_t ExecuteParamCommand(uint32_t command, PXMsgWord a, PXMsgWord b, vCCmdTarget* sender);
    [[nodiscard]] virtual int32_t ExecuteStreamCommand(uint32_t command, vCStream* stream, PXMsgWord b);
    // Whether a command runs without the command-start notice (it only changes the view).
    static bool IsViewOnlyCommand(uint32_t command);
    // The text of a failed command's result: 59 + r for 1 <= r <= 31, else r.
    static uint32_t CommandResultTextId(int32_t result);

    // --- Command bodies (CPX3UIManager_MenuCommands.cpp, _ParamCommands.cpp, _FileCommands.cpp). ---

    // Where prompts and questions are shown; not owned (null: the commands that ask refuse with 2).
    void SetPromptHost(CPX3PromptHost* host) { m_prompts.host = host; }
    // The layer the popup menu shown last is about (-1: the current layer); the layer commands act on it.
    void SetPopupLayer(int32_t layer) { m_prompts.popupLayer = layer; }
    // While a script is recorded, a command event with only the command's name (never for the zoom
    // commands).
    void RecordMenuCommand(uint32_t command);
    // The picker mode 0..6 of a picker command, else -1.
    static int32_t PickerModeForCommand(uint32_t command);
    // The stream command of that name (any case) with the stream; 0 for a name that is none.
    [[nodiscard]] int32_t ExecuteStreamCommandByName(const vCString& name, vCStream* stream);
    // Where a save's writing runs: at once on the calling thread, or as a document job when the program
    // gave the manager its jobs (the file menu's saves; whoever reads the result at once saves now).
    enum class DocumentWork { Now, AsJob };
    // Saves the painting: in place when it has a file and changes (nothing when unchanged), else in a
    // file the painter chooses; with a file, there. Failures are told to the painter; 0 (cancel too).
    // When the file list answers later, the save runs with the choice and then afterChoice runs.
    [[nodiscard]] int32_t SavePainting(int32_t saveAs, const vCFRef* file, std::function<void()> afterChoice = {},
        DocumentWork work = DocumentWork::Now);
    // Opens a painting (the file, the one remembered, or one the painter chooses). A modified painting
    // without force is not replaced: the file is remembered and the painter asked to save first (the
    // answer comes back through the save-question messages). Failures are told; 0.
    [[nodiscard]] int32_t OpenPaintingFile(const vCFRef* file, int32_t force);
    // Opens a painting file or makes a new painting of an image file (sides at least 50), with the same
    // question first as OpenPaintingFile. Failures are told; 0.
    [[nodiscard]] int32_t ImportFile(int32_t force, const vCFRef* file);
    // The painting's image (or the painting itself for a painting file) into a file the painter chooses.
    [[nodiscard]] int32_t ExportImageFile();
    // One layer into the file (or one the painter chooses): its colour image, or with toChannels four
    // files (the name, then "_bm", "_sh", "_rf"). Every file whole or not at all; a failed channel
    // export removes the files it wrote. 0 (cancel too), or the failure.
    [[nodiscard]] int32_t ExportLayerImage(int32_t layer, const vCFRef* file, int32_t toChannels);
    // The answer of a layer prompt: 'lynm' names the layer, 'lopc' sets its opacity from a percentage
    // (clamped to 0..100; text that is no number changes nothing). An empty text changes nothing.
    [[nodiscard]] int32_t OnLayerPromptDone(uint32_t code, int32_t layer, const vCString& text);
    [[nodiscard]] int32_t NewPaintingFromSettings(CImage* image, const vCString& name, float resolution);
    [[nodiscard]] int32_t LoadCustomPicker(vCStream* stream);
    [[nodiscard]] int32_t LoadTraceImageFromStream(vCStream* stream);
    // The paper grain command: with a picture stream the picture becomes the painting's paper grain;
    // without one the canvas preset manager asks for a picture. 0 without a canvas preset manager.
    [[nodiscard]] int32_t LoadGrainFromStream(vCStream* stream);
    [[nodiscard]] int32_t ImportLayerFromStream(vCStream* stream);
    // Tells the painter that a command cannot run now (a yes/no dialog showing the text).
    int32_t ShowUnavailableNotice(const vCString& text);
    // The category commands (canvas presets, paper grains, the current tool's presets): without a name
    // the painter is asked for one in a text prompt, whose answer comes back through
    // CompletePromptCommand; with one, the name made one folder name ("/", "\\", "." and ":" become "-")
    // is added to the command's collection. A blank name adds nothing; a failure, or a collection this
    // program does not keep, is told to the painter. 0.
    int32_t AddCategory(uint32_t command, int32_t named, const vCString& name);
    // A text prompt's answer: a category command's (the setup's command record) adds the category and
    // answers 2 (handled); any other answer 0.
    int32_t CompletePromptCommand(const CPX3StringPromptSetup* setup, const vCString& text);
    const vCFRef& GetLastImportRef() const { return m_lastImportRef; }

    // --- Lookups (CPX3UIManager_Commands.cpp). ---
    // The id of the first command named so (without regard to case), or -1.
    static int32_t CommandIdFromName(const vCString& name);
    // The command's name, or an empty string without a row.
    static vCString GetCommandName(uint32_t command);
    // The icon image of a select-tool command, 0 for another command, -1 without a row.
    static int32_t GetCommandIconImageID(uint32_t command);
    // The tool of a select-tool command, or -1.
    static int32_t ToolTypeFromCommand(uint32_t command);
    // The select-tool command of a tool id 4900 to 4923, or -1 (4907, the smudge tool, has none).
    static int32_t CommandFromToolType(int32_t toolId);

    // --- Script recording and playback (CPX3UIManager_Record.cpp). ---
    // Executed commands written into a running script recording.
    CPX3CommandRecording& Recording() { return m_recording; }
    // Where command events go; not owned (null: nothing is recorded).
    // The gradient and texture-fill managers record through it too.
    void SetScriptRecorder(CScriptRecordHost* recorder);
    // Where "Load Script" plays scripts; not owned (null: the command refuses with 10).
    void SetScriptPlayer(CScriptPlayHost* player) { m_scripts.player = player; }
    // Where the painter's opens and saves run as document jobs, so that the window goes on while they
    // run; not owned (null: they run at once on the main thread).
    void SetDocumentJobs(CPX3DocumentJobs* jobs) { m_pDocumentJobs = jobs; }
    CPX3DocumentJobs* GetDocumentJobs() const { return m_pDocumentJobs; }
    // Whether an open or save the manager started as a document job has yet to complete.
    bool IsDocumentJobRunning() const;
    // "Stop Script": a script that plays ends; a recording (running or paused) ends and is kept in the
    // scripts folder under a name of its own, and the painter is told where it went (or, when it cannot
    // be kept, where it stays). 0, or the failure (told).
    [[nodiscard]] int32_t StopScript();
    // Whether "Stop Script" has anything to stop.
    bool IsScriptRunning() const;

    // --- What the application and the backdrop ask. ---
    void DeleteRetiredPanes() override { (void)m_panes.DeleteRetiredPaneList(); }
    vCPoint GetScreenSize() const override { return m_screenSize; }
    void SetScreenSize(int32_t width, int32_t height) override { m_screenSize = { width, height }; }
    bool HasSettingsStore() const override { return m_managers.persistency != nullptr; }
    // Writes the settings file at its path in the settings folder (see the file form below).
    [[nodiscard]] int32_t WriteSettingsFile(int32_t full) override;
    void ClearSettingsWrittenOnce() override { m_settings.written = 0; }
    void SetMainBackdrop(CBackdrop* backdrop) override { m_pBackdrop = backdrop; }
    CBackdrop* GetMainBackdrop() const override { return m_pBackdrop; }
    int32_t GetCurrentUnits() const override { return 0; }

    void GetCommandText(uint32_t id, vCString& out) const override;
    void* GetStencilObject() const override { return m_pStencilObject; }
    const vCStringTable* GetCommandTexts() const { return m_commands.texts.get(); }
    const vCResIndex* GetCommandIdIndex() const { return m_commands.idIndex.get(); }
    vCStream* GetCommandIdStream() { return &m_commands.idFile; }
    // The registered interface objects.
    const CPX3UIObjectRegistry& UIObjects() const { return m_uiObjects; }
    int32_t GetCurrentToolId() const { return m_currentToolId; }
    int32_t IsClosed() const { return m_closed; }

    // --- The settings file (CPX3UIManager_Settings.cpp). ---
    // Reads the manager's own records from the settings file (empty name), or from the file of that name
    // in the settings folder: 0; 2 without a file; 16 for a damaged file, which changes nothing and is
    // reported to the painter. A record whose payload does not fit its type is skipped.
    [[nodiscard]] int32_t ReadInterfaceSettings(const vCString& name);
    // Writes the settings file whole or not at all: with full set every manager's records (at most once
    // until ClearSettingsWrittenOnce; a failed write does not count), else the short form of the current
    // tool, the tools' settings and the colours. 0, 6 for a null file, or the first failure, which leaves
    // the file as it was.
    [[nodiscard]] int32_t WriteSettingsFile(const vCFRef* file, int32_t full);
    // The records themselves, into any stream.
    [[nodiscard]] int32_t WriteSettingsTo(vCStream* stream, int32_t full);
    // A settings file found damaged at start-up is renamed "<name>.damaged" (then "<name>.damaged-2" ...,
    // at most kMaxDamagedCopies) before the first write replaces it; 24, told, when it cannot be kept
    // (the file is then not written over).
    static constexpr int32_t kMaxDamagedCopies = 20;
    [[nodiscard]] int32_t KeepDamagedSettings(const vCFRef& file);
    CPX3PersistencyManager* GetPersistencyManager() const { return m_managers.persistency.get(); }
    CPX3PanelStateManager* GetPanelStates() const { return m_managers.panelStates.get(); }
    CPX3SwatchManager* GetSwatches() const { return m_managers.swatches.get(); }
    CPX3PresetManager* GetPresets() const { return m_managers.presets.get(); }
    CPX3CanvasPresetManager* GetCanvasPresets() const { return m_managers.canvasPresets.get(); }
    CPX3FileLocationManager* GetFileLocations() const { return m_managers.fileLocations.get(); }
    // The fill tool's gradient and texture-fill managers, handed to the application's backbone when
    // they are made (null before CreateManagers).
    CPX3FillManagers* GetFillManagers() const { return m_managers.fills.get(); }
    CPX3MenuManager* GetMenuManager() const { return m_managers.menus.get(); }
    // The application object the manager belongs to, or null.
    CHCRApp* GetApp() const { return App(); }
    CScriptRecordHost* GetScriptRecorder() const { return m_recording.GetRecorder(); }
    CScriptPlayHost* GetScriptPlayer() const { return m_scripts.player; }
    // The application's interface text (field 0), for the managers' messages.
    vCString InterfaceText(uint32_t id) const { return AppText(id); }
    int32_t IsSettingsWritten() const { return m_settings.written; }
    // The interface's options (the tint, the pickers' modes, whether panes animate ...), kept in the
    // settings file.
    CPX3InterfaceOptions& Options() { return m_options; }
    const CPX3InterfaceOptions& Options() const { return m_options; }

    // The floating panes the manager creates, shows and retires.
    CPX3PaneSet& Panes() { return m_panes; }
    const CPX3PaneSet& Panes() const { return m_panes; }

protected:
    // The stream the settings writer writes the file through (the file itself); tests put a stream
    // between that fails part way.
    virtual vCStream* WrapSettingsStream(vCStream* file) { return file; }

private:
    CHCRApp* App() const;
    // Text id of the application's string table (field 0).
    vCString AppText(uint32_t id) const;
    // Tells the painter of a failure at start-up (stderr and an alert): the text, with this code.
    void ReportStartFailure(uint32_t textId, int32_t code) const;
    // The walk of step 4 of the message handler, last registered first until an object answers 2.
    void Broadcast(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set);
    void TellToolChoice(PXMsgWord data, PXMsgWord extra);
    // The message handler's steps: a canvas touch hides the panes under it; a prompt's text answer
    // completes a category command (false: the manager's own, the message ends) or goes on to its
    // asker; the painter's change of tool settings makes the current preset's collection forget it.
    void HidePanesUnderTouch(PXMsgWord data);
    bool RelayPromptAnswer(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);
    void ForgetCurrentPreset();
    // Command bodies' helpers.
    int32_t CurrentLayer();
    int32_t TargetLayer();
    int32_t Recorded(uint32_t command, int32_t result);
    // The parameter commands' table of bodies (CPX3UIManager_ParamCommands.cpp).
    struct ParamCommands;
    // The menu commands' bodies by group; nothing for a command of another group.
    std::optional<int32_t> ExecuteFileAndLayerCommand(uint32_t command, vCCmdTarget* sender);
    std::optional<int32_t> ExecuteToolAndViewCommand(uint32_t command, vCCmdTarget* sender);
    std::optional<int32_t> ExecutePresetAndEditCommand(uint32_t command, vCCmdTarget* sender);
    std::optional<int32_t> ExecuteSwatchCommand(uint32_t command, vCCmdTarget* sender);
    std::optional<int32_t> ExecuteTracingAndAppCommand(uint32_t command, vCCmdTarget* sender);
    void ViewChangeBracket(int32_t after);
    [[nodiscard]] int32_t ResetCanvasPosition();
    [[nodiscard]] int32_t RedoLastFilter(uint32_t command);
    [[nodiscard]] int32_t AddCurrentColourAsSwatch(uint32_t command, PXMsgWord from);
    // "Toggle Canvas Pane": the painting screen's canvas panes close, or open again. 0.
    int32_t ToggleCanvasPane();
    // The collection a category command adds to, or null.
    CPX3ResourceCollection* CategoryCollection(uint32_t command);
    void RecordToolSelect(int32_t tool);
    [[nodiscard]] int32_t ShowLayerPrompt(uint32_t command, int32_t layer);
    // Lets the painter choose a file (see CPX3FileLocationManager::ChooseContentFile); when the file list
    // answers later, again runs with the choice waiting for it.
    [[nodiscard]] int32_t ChooseFile(
        uint32_t location, int32_t open, const vCString& name, vCFRef* file, std::function<void()> again);
    // A file a script, recording or document names, kept only when it lies in the program's folders
    // (refused with 6 and told to the painter otherwise).
    [[nodiscard]] int32_t ConfineGivenFile(const vCFRef& given, vCFRef* confined) const;
    [[nodiscard]] int32_t LoadSpecificFile(const vCFRef* file);
    // Opens the chosen painting file: as a document job when the program gave the manager its jobs,
    // else at once. The cursor is hidden meanwhile; the outcome is told (a failure) or the window
    // redrawn (success), then opened runs with the outcome, on the main thread.
    void OpenChosenPainting(const vCFRef& chosen, std::function<void(bool opened)> opened);
    // Tells the painter why an open failed (nothing for 0 or 2); true when the painting opened.
    bool TellOpenOutcome(int32_t result);
    // Sends the save request: the backup, then the save. 0 (also when there was nothing to write) or
    // the failure. Any thread (a job's engine messages are answered on the main thread).
    [[nodiscard]] int32_t SendSaveRequest(const CProjectInfo& request);
    int32_t TellFailure(uint32_t text, int32_t code) const;
    // Tells the painter what a script command did, in the window through the script player when there
    // is one, else on stderr (and, for a failure, as failures are reported).
    void TellScriptOutcome(const vCString& title, const vCString& text, int32_t code) const;
    int32_t ReportSaveFailure(int32_t code);
    [[nodiscard]] int32_t IsPaintingModified(int32_t* modified);
    [[nodiscard]] int32_t AskToSaveFirst(PXMsgWord after);
    // The file an open or import replaces the painting with: asks to save a modified painting first
    // (unless forced; the file is kept for after the answer), else the given file, the kept one or the
    // person's choice in location. chosen is left invalid when nothing is to be opened now, with the
    // result to return.
    [[nodiscard]] int32_t FileReplacingPainting(
        const vCFRef* file, int32_t force, PXMsgWord afterSave, uint32_t location, vCFRef* chosen);
    [[nodiscard]] int32_t OnQuitPromptAnswer(bool save, PXMsgWord answer);
    [[nodiscard]] int32_t ImportStreamAsPainting(vCStream* stream);
    void RecordExport(int32_t layer, const vCFRef& file, int32_t channels);
    [[nodiscard]] int32_t WriteImageFile(CImageBase* image, const vCFRef& target, const int32_t* quality);
    [[nodiscard]] int32_t ExportLayerColour(int32_t layer, const vCFRef& target, const int32_t* quality);
    [[nodiscard]] int32_t ExportLayerChannels(int32_t layer, const vCFRef& target, const int32_t* quality);
    void ReportCommandFailure(int32_t result, bool alert) const;
    [[nodiscard]] int32_t ReadInterfaceRecord(
        vCStream* stream, uint32_t tag, int64_t size, SColourRecord& colour, bool& colourRead);
    // The current colour's and the two HLS colours' records: into colour, setting colourRead.
    [[nodiscard]] int32_t ReadColourRecord(
        vCStream* stream, uint32_t tag, int64_t size, SColourRecord& colour, bool& colourRead);
    [[nodiscard]] int32_t ReadToolRecord(vCStream* stream, int64_t size);
    [[nodiscard]] int32_t WriteToolRecords(vCStream* stream);
    [[nodiscard]] int32_t BroadcastSettingsWrite(vCStream* stream);
    void OnSettingsWriteMessage(PXMsgWord data);

    // The command texts come from the string table's own factory, which allocates with PXNew.
    struct PXDeleteTable {
        void operator()(vCStringTable* table) const;
    };

    CHCRApp* m_pApp;
    CBackdrop* m_pBackdrop { nullptr };
    // The command resources: the command texts, and the command-id file with its index.
    struct SCommandTables {
        std::unique_ptr<vCStringTable, PXDeleteTable> texts;
        vCFile idFile;
        std::unique_ptr<vCResIndex> idIndex;
    };
    SCommandTables m_commands;
    CPX3UIObjectRegistry m_uiObjects;
    // The number of ExecuteCommand calls under way: only the outermost is the painter's own.
    int32_t m_commandDepth { 0 };
    int32_t m_closed { 0 };
    vCPoint m_screenSize;
    CPX3DocumentJobs* m_pDocumentJobs { nullptr };
    int32_t m_currentToolId { kDefaultToolId };
    // The place kept for a stencil object: nothing in this program sets it.
    void* m_pStencilObject { nullptr };

    // The recording of executed commands (with its recorder), and the script player.
    CPX3CommandRecording m_recording;
    struct SScriptHosts {
        CScriptPlayHost* player { nullptr };
    };
    SScriptHosts m_scripts;
    // The prompts: the host that shows them, whether this manager's prompt answer is on its way to the
    // backbone (which hands it back), and the layer a layer popup was shown for (-1: the current one).
    struct SPromptState {
        CPX3PromptHost* host { nullptr };
        bool relayingAnswer { false };
        int32_t popupLayer { -1 };
    };
    SPromptState m_prompts;
    // The settings file: whether it was written once, whether the one read at start-up was damaged
    // (kept before a write), and while the writer's broadcast runs its stream, whether the walk
    // happened and its first failure.
    struct SSettingsFile {
        int32_t written { 0 };
        bool damaged { false };
        vCStream* stream { nullptr };
        bool broadcastDone { false };
        int32_t writeResult { 0 };
    };
    SSettingsFile m_settings;
    CPX3InterfaceOptions m_options;
    // The managers this one owns, in the order they are made.
    struct SManagers {
        std::unique_ptr<CPX3MenuManager> menus;
        std::unique_ptr<CPX3PersistencyManager> persistency;
        std::unique_ptr<CPX3PanelStateManager> panelStates;
        std::unique_ptr<CPX3SwatchManager> swatches;
        std::unique_ptr<CPX3PresetManager> presets;
        std::unique_ptr<CPX3CanvasPresetManager> canvasPresets;
        std::unique_ptr<CPX3FileLocationManager> fileLocations;
        std::unique_ptr<CPX3FillManagers> fills;
    };
    SManagers m_managers;
    CPX3PaneSet m_panes;
    // The file an open or import remembers while the save question waits for its answer.
    vCFRef m_lastImportRef;
};
