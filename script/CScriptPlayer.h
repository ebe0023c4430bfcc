#pragma once

#include <canvas/CCanvasPresetInfo.h>
#include <foundation/vCCmdTarget.h>
#include <host/HostConfinedPlace.h>
#include <script/CScriptInterpreter.h>
#include <script/ScriptGradientPoints.h>
#include <tools/CStrokeRecord.h>

#include <cstdint>
#include <memory>
#include <vector>

class CCanvas;
class CLayer;
class CPX3UIManager;
class vCStream;
struct LayerTransformRecord;
class CToolBase;

// What playback reaches of the painting: its canvas and the current tool. The default goes through the
// canvas's messages (the backbone answers the current-tool query); the headless player and the tests
// hand in the backbone's.
// Threads: main thread. Owned by whoever makes the player; it outlives it.
class CScriptPlaybackTarget {
public:
    virtual ~CScriptPlaybackTarget() = default;
    virtual CCanvas* GetCanvas() = 0;
    virtual CToolBase* GetCurrentTool() = 0;
    // The interface manager that runs the command table's commands (null: commands refuse).
    virtual CPX3UIManager* GetInterface() { return nullptr; }
    // Without a window, commands that would wait for the painter (file choosers, dialogs) fail at once.
    virtual bool IsHeadless() { return false; }
    // A painting document in memory (a script's starting painting) loaded into the painting at scale
    // times its size: 0 or the reader's failure; 10 without a painting to load it into.
    virtual int32_t LoadStartingPainting(vCStream* /* document */, int64_t /* length */, float /* scale */)
    {
        return 10;
    }
};

// The player of a script's recorded events, handed to the interpreter (SetEventPlayer): stroke events
// drive the current tool as a finger through the canvas does, sample by sample, with the stroke's
// header (seeds and head) handed to the tool first; tool settings inside a stroke go to the tool.
// Positions pass through the script's playback transform and the size ratio.
// A recorded stroke event ends with its end sample (the recorder always writes it), so every point
// line is held until the next one arrives: the lines before the last continue the stroke, the last
// ends it, as the finger's moves and its lift did.
// Threads: main thread (the interpreter's slices); the tools render on the thread pool inside their
// stroke calls. Owned by whoever runs the script; it must outlive the interpreter's playback.
class CScriptPlayer : public CScriptEventPlayer, public vCCmdTarget {
public:
    // Tool property ids whose values a script carries on its own scale (the last is the tool size).
    static constexpr uint32_t kPropertySizeA = 0xB2D05E3Cu;
    static constexpr uint32_t kPropertySizeB = 0xB2D05E55u;
    static constexpr uint32_t kPropertySize = 0xB2D05E64u;
    // The most points one point list may give.
    static constexpr size_t kMaxListPoints = size_t { 1 } << 20;
    // The most smoothing points a "Smooth" block may hold.
    static constexpr int32_t kMaxSmoothPoints = 20;

    CScriptPlayer(CScriptInterpreter& interpreter, CScriptPlaybackTarget& target);
    ~CScriptPlayer() override;
    CScriptPlayer(const CScriptPlayer&) = delete;
    CScriptPlayer& operator=(const CScriptPlayer&) = delete;

    // --- CScriptEventPlayer. ---
    int32_t BeginBlock(int32_t block) override;
    int32_t EndBlock(int32_t block) override;
    int32_t StrokeLine(int32_t block, Text& line) override;
    // A command event ("EvType: Command" and the rest): tool and colour properties go to the backbone,
    // the tool description with its settings block to the current tool, every other name runs as the
    // command table's command through the interface manager, with the checks and reports a command of
    // the interface has. Events that change nothing of the painting are passed over; the players not
    // built yet refuse (10).
    int32_t EventLine(Text& line) override;
    // A line of an open data block: bytes gathered until the block's closing "}" line, where they go
    // to their user by the block's name; a gradient's point list is read point by point, and other
    // point lists' lines are gathered until their closing "}".
    int32_t DataLine(int32_t block, Text& line) override;
    // The header's starting painting: a data block whose bytes (when there are any) are a painting
    // document, read by the document reader into the painting when the block closes; a damaged one
    // stops the script.
    int32_t StartupFeatures(Text& line) override;
    // While a stroke waits for its next point line (in the window, where waits take their time), a tool
    // that walks the curve and lays dabs at rest takes the stroke's current sample again, as the
    // canvas's heartbeat gives it a resting finger's sample. 0 or the tool's failure.
    int32_t RestingTick() override;

    // A point line's labels into point (defaults where a label is missing: an unset position, pressure,
    // tilt and finger wheel 1, the rest 0) and the inverted flag: 0 or the first failing read's code,
    // the values read before it kept.
    [[nodiscard]] int32_t ReadStrokePointLine(const Text& line, CStrokePoint& point, int32_t& inverted);
    // A head line: the point's labels (no corner flag; a missing position stays 0, 0), then the
    // direction "Dr:" and the normal "Hd:", turned by the transform's rotation only.
    [[nodiscard]] int32_t ReadHeaderPointLine(const Text& line, CHeadState& head);
    // Sends a tool property to the current tool: size-like properties pass through the tool's
    // conversion and the playback size factor. notifyNow sends the settings notice at once, else it is
    // sent at the end of the next stroke header. Always 0.
    int32_t ApplyToolProperty(uint32_t propertyId, float value, int32_t notifyNow);
    // A layer transform event's record and layer index from its fields (scale held to 0.001..1000,
    // mode to 0..2, the offset placed through the playback transform): 0, or the first failing read
    // (6 for a malformed quadrilateral), the painting untouched.
    [[nodiscard]] int32_t ReadLayerTransform(const Text& event, LayerTransformRecord& record, int32_t& index);
    // The stroke in progress ends where it stands: its undo step closes. The pending settings notice
    // goes out. Called at a stop of playback and by the destructor.
    void Stop();

    // The points of the selection polygon a point list gave last, closed and placed.
    const std::vector<vCRPoint>& GetLastPolygon() const { return m_aLastPolygon; }
    const CStrokeRecord& GetPlaybackStroke() const { return m_Stroke; }
    int32_t GetSmoothCount() const { return m_nSmoothCount; }
    bool IsStrokeUnderWay() const { return m_pStrokeLayer != nullptr; }

private:
    // mode 0 begins a stroke, -1 continues it, 1 ends it: 0, 2 (done), 4 (refused with a notice) or
    // the tool's failure.
    // takenMs: the sample's time on the script's clock, handed to the tool as the sample's input time.
    int32_t PlayStroke(const CStrokePoint& sample, int32_t inverted, int32_t mode, uint32_t takenMs);
    int32_t BeginStroke(const CStrokePoint& sample, int32_t inverted, uint32_t takenMs);
    // Places a position read after "Loc:" through the playback transform and the size ratio.
    void PlacePoint(float& x, float& y) const;
    // Rotation-like values (turns) in 0..1 turned by the transform's rotation.
    float TurnByTransform(float turns) const;
    int32_t ReadToolPropLine(Text& line);
    // The lines of a stroke's blocks: a sample (played, or held back until the next line says whether
    // it was the last), the smoothing count and points, and the generator's seed. 0 or the failure.
    int32_t StrokeEventLine(const Text& line);
    int32_t SmoothLine(const Text& line);
    int32_t RandSeedLine(const Text& line);
    // What is left of a line whose block closes on it: from the closing tag on, else nothing.
    static void KeepClosingTag(Text& line);
    void ReleasePlaybackObjects();
    // --- Command events (CScriptPlayer_Commands.cpp; the geometry commands in CScriptPlayer_ParamCommands.cpp). ---
    int32_t DispatchCommandEvent(const Text& name, const Text& type, const Text& value);
    int32_t PlayToolPreset(const Text& event);
    // An event played as nothing whose last field opens a data block ("Tracing Image: {"): the block
    // is read under the field's label and handed to its user at its end (2); otherwise 0.
    int32_t OpenBlockOfEvent(const Text& event);
    // A tool or colour property event (its row in the property table) sent to the backbone or the tool.
    int32_t PlayPropertyEvent(size_t property, const Text& value);
    int32_t RunTableCommand(const Text& name, const Text& type, const Text& value);
    // A parameter command whose value is a point, a rectangle or a triple of whole or real numbers, or
    // a layer and a second value: read, then run. 0, the failing read, or the command's outcome.
    int32_t RunIntGeometryCommand(
        CPX3UIManager& ui, uint32_t id, const Text& name, const Text& type, const Text& value);
    int32_t RunRealGeometryCommand(
        CPX3UIManager& ui, uint32_t id, const Text& name, const Text& type, const Text& value);
    int32_t RunLayerParamCommand(CPX3UIManager& ui, uint32_t id, const Text& name, const Text& type, const Text& value);
    // A command's result, with the painter told when this version does not have the command (4).
    int32_t CommandOutcome(const Text& name, int32_t result);
    int32_t EndDataBlock();
    int32_t PlayLayerXForm(const Text& event);
    // --- Point lists (CScriptPlayer_Points.cpp). ---
    // A line of a point list: its points gathered, and at the closing "}" the list handed over by the
    // name of the data block opened last.
    int32_t PointListLine(Text& line);
    int32_t EndPointList();
    // --- Document, layer and tool events (CScriptPlayer_Document.cpp). ---
    int32_t PlayLayerName(const Text& event);
    int32_t PlayPaperChange(const Text& event);
    int32_t PlayCanvasXForm(const Text& event);
    int32_t PlayExportLayer(const Text& event);
    int32_t PlayImportLayer(const Text& event);
    int32_t PlayPaintingResize(const Text& event);
    int32_t PlayPaintingRotate90(const Text& event);
    int32_t PlayToolSettingEffect(const Text& event);
    // Sends the layer adjustment (its id and layer) to the layer stack; the painter is told when
    // nothing took it (4, playback goes on).
    int32_t PlayLayerAdjustment(const Text& event);
    // --- The fill tool's gradient and texture (CScriptPlayer_Fills.cpp). ---
    // A CurrentGradient event: its counts, name and smoothing, then its point list as a data block; the
    // gradient becomes current at the list's end.
    int32_t PlayCurrentGradient(const Text& event);
    // A line of the gradient's point list; at its closing "}" the gradient is handed over.
    int32_t GradientPointLine(Text& line);
    int32_t EndGradientList();
    // A CurrentFillTexture event: the name, and the picture as a data block (the texture is set at its
    // end); without a picture the texture fill is cleared.
    int32_t PlayCurrentFillTexture(const Text& event);
    int32_t EndFillTextureBlock();
    // 0 when the application keeps a current gradient (or texture), else 4 after telling the painter
    // that the event changes nothing.
    int32_t CheckFillManager(uint32_t message, const Text& event);
    // A string field: the text after the label, leading white space dropped, as a string expression.
    int32_t ReadStringField(Text& out, const Text& event, int32_t position);
    // A path the script names, made absolute beside the script and confined to the allowed folders:
    // 0, or 4 after the painter was told that the path is refused.
    // Exports into the checked folder under a name that no file has, taken exclusively: 0 done (or
    // told), 2 when the painter should choose the file instead.
    int32_t ExportExclusively(int32_t index, int32_t channels, host::ConfinedPlace target, const Text& path);
    // The ends of the data blocks the document events open.
    int32_t EndPaperGrainBlock();
    int32_t EndLayerImportBlock();
    // A failure the painter is told about, with the script's file and line; playback goes on (4).
    int32_t ReportAndGoOn(const Text& message);

    CScriptInterpreter& m_Interpreter;
    CScriptPlaybackTarget& m_Target;
    CStrokeRecord m_Stroke;
    int32_t m_nInverted { 0 };
    int32_t m_nSmoothCount { 0 };
    int32_t m_bSettingsChangePending { 0 };
    // The stroke under way: its canvas, tool and layer (null between strokes), whether its undo step
    // is open, and the sample held back until the next line says whether it was the last.
    CCanvas* m_pCanvas { nullptr };
    CToolBase* m_pStrokeTool { nullptr };
    CLayer* m_pStrokeLayer { nullptr };
    int32_t m_bUndoOpen { 0 };
    int32_t m_bHeld { 0 };
    // The sample the tool took last (the one a resting tick repeats).
    int32_t m_bPlayed { 0 };
    CStrokePoint m_PlayedSample;
    int32_t m_nPlayedInverted { 0 };
    CStrokePoint m_HeldSample;
    int32_t m_nHeldInverted { 0 };
    uint32_t m_nHeldMs { 0 };
    // The stroke's header said that its resting ticks are among its samples ("RestingSamples: YES", a
    // recording of this program): no resting tick of the player's own is added to them.
    int32_t m_bRestsRecorded { 0 };
    // The sample count the end sample carries ("Sn:"; -1 when it has none).
    int32_t m_nHeldSampleCount { -1 };
    // A paper change that waits for its grain image; a layer import that waits for its image.
    CCanvasPresetInfo m_PendingPaper;
    int32_t m_nPendingLayerIndex { -1 };
    Text m_sPendingLayerName;
    // The points of the open point list, and the polygon handed over last.
    std::vector<vCRPoint> m_aListPoints;
    std::vector<vCRPoint> m_aLastPolygon;
    // A fill texture that waits for its picture; a gradient whose point list is being read.
    Text m_sPendingFillTextureName;
    ScriptGradientPoints::Header m_GradientHeader;
    vCArray<SScriptColourPoint> m_GradientColours { -1 };
    vCArray<SScriptAlphaPoint> m_GradientAlphas { -1 };
    // The open data block's name and bytes.
    Text m_sBlockName;
    std::vector<uint8_t> m_BlockBytes;
};
