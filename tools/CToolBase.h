#pragma once

#include <canvas/CStrokeTail.h>
#include <canvas/PaintCell.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <imaging/RandomState.h>
#include <resources/ResourceIds.h>
#include <tools/CGrainRowCache.h>
#include <tools/CHeadState.h>
#include <tools/CStrokePoint.h>
#include <tools/CToolProperty.h>
#include <tools/ToolSettingTable.h>

#include <cstdint>
#include <mutex>

class CCanvas;
class CImNav8;
class CPaintCellNav;
class vCStream;
struct SStrokeTarget;
struct CStrokeRecord;

// One entry of an input-effect set: how strongly a stylus input modulates a property (-1..1).
struct CInputEffect {
    uint32_t propertyId { 0 };
    float effect { 0 };
};

// The data block of the property messages (get, set, quiet set).
struct CToolPropertyValue {
    uint32_t propertyId { 0 };
    float value { 0 };
};

// The data block of the input-effect message: which tool, which input, which property, the effect.
struct CInputEffectValue {
    int32_t toolId { 0 };
    int32_t input { 0 };
    uint32_t propertyId { 0 };
    float effect { 0 };
};

// The base of every tool: the painting tools and the view-transform tools' base. It carries the
// tool's settings (size, second setting, flags, the head profile and the four input-effect sets),
// the state of the stroke in progress (samples, dab points, the two head states, counters, timers and
// flags), the property mechanism, the tool settings record, the head samplers and the message
// handler that every tool inherits. A tool class supplies RecomputeDerived, the size range, the dab
// spacing and RenderDab, and overrides what it does differently.
// Threads: every operation runs on the main thread, except the head samplers (SampleHead,
// SampleHeadProfile, SampleCurve), which rendering jobs call on thread-pool workers while the main
// thread waits; they read the tool's tables and take no lock. m_mutex guards what the rendering jobs
// share (the grain range of a dab and the canvas's dirty spans).
// Owned by the backbone, which creates tools through its factory; the canvas's tool store lists them.
// The tool does not own the canvas it points to.
class CToolBase : public vCCmdTarget {
public:
    // The input indexes of the input-effect sets.
    enum Input : int32_t { kInputPressure = 0, kInputFingerWheel = 1, kInputBarrelTwist = 2, kInputFourth = 3 };
    static constexpr int32_t kInputCount = 4;
    // GetInputEffect's answer for a property the set does not hold.
    static constexpr float kNoEffect = -2.0f;

    CToolBase();
    ~CToolBase() override;
    CToolBase(const CToolBase&) = delete;
    CToolBase& operator=(const CToolBase&) = delete;

    // The virtual operations in the order the tool classes know them.
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    virtual void ResetToDefaults();
    virtual void ResetStrokeCounter() { m_nStrokeCounter = 0; }
    virtual void ReinitialiseProperties();
    virtual void MarkSettingsChanged();
    virtual int32_t ReservedQueryA() { return 0; }
    virtual void RegisterPropertySets() { }
    virtual void PrepareForStroke() { }
    virtual float GetRotationOffset() { return m_rHeadRotation; }
    virtual int32_t GetToolID() { return m_nToolID; }
    virtual void SetSize(float size);
    virtual float GetSize() { return m_rSize; }
    virtual float GetEffectiveSize(const CStrokePoint& point);
    virtual void UpdateHeadColour();
    virtual float GetSecondSetting() { return m_rPressureCurve; }
    virtual void SetSecondSetting(float value) { m_rPressureCurve = value; }
    virtual int32_t GetMediumFlag() { return 0; }
    virtual int32_t GetAutoClean() { return m_fAutoClean; }
    virtual void SetAutoClean(int32_t on);
    virtual float GetTapLengthFactor() { return 1.0f; }
    virtual bool HasProperty(uint32_t propertyId);
    virtual int32_t IsPaintingTool() { return m_fPaintingTool; }
    // Stores the count; always 0.
    virtual int32_t SetStrokeCounter(int32_t count);
    virtual int32_t GetStrokeCounter() { return m_nStrokeCounter; }
    virtual int32_t IsStrokeActive() { return m_nStepCount; }
    virtual int32_t GetHeadReversed() { return m_fHeadFlipped; }
    virtual void SetHeadReversed(int32_t reversed) { m_fHeadFlipped = reversed; }
    [[nodiscard]] virtual int32_t HandleToolCommand(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set);
    [[nodiscard]] virtual int32_t WriteSettings(vCStream* stream);
    [[nodiscard]] virtual int32_t WriteToolSettings(vCStream* stream);
    // loadScale: the document reader's load scale (a painting loaded at another size); the size read,
    // and the text size of the text tool's block, follow it.
    [[nodiscard]] virtual int32_t ReadSettings(vCStream* stream, int32_t applySize = 1, float loadScale = 1.0f);
    [[nodiscard]] virtual int32_t ReadToolSettings(vCStream* stream, int32_t length);
    virtual int32_t ReservedQueryB() { return 0; }
    // Continues a stroke with a recorded sample during script playback and lays the dabs it allows
    // (filter on: a sample closer than 1 pixel to the last one is dropped unless the tool walks the
    // curve and lays resting dabs). 0, the first failing result, or the interface's reply to the
    // locked-layer notice when the target refuses paint.
    [[nodiscard]] virtual int32_t ContinueRecordedStroke(
        CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample, int32_t filter);
    virtual float GetDisplaySize(const CStrokePoint& point) { return GetEffectiveSize(point); }
    virtual float GetDabAngle();
    virtual float GetSampleTilt(const CStrokePoint& sample) { return sample.tilt; }
    virtual int32_t ReservedQueryC() { return 0; }
    virtual float MapSizeOut(float size) { return size; }
    virtual float MapSizeIn(float value) { return value; }
    virtual void RecomputeDerived() = 0;
    virtual float GetMinSize() = 0;
    virtual float GetMaxSize() = 0;
    virtual float GetDabSpacing(float size) = 0;
    virtual int32_t WalksCurve() { return 0; }
    virtual int32_t SkipsRestingDabs() { return 0; }
    virtual float GetReversalFactor() { return 1.0f; }
    virtual float GetEndAdvanceFactor() { return 1.0f; }
    virtual float GetStartOffsetFactor() { return 1.0f; }
    virtual float GetTapSize(const CStrokePoint& point) { return GetEffectiveSize(point); }
    virtual float GetSampleAngle(const CStrokePoint& sample);
    virtual uint32_t GetCurrentColour();
    virtual float GetColourParameter();
    virtual int32_t PicksUpPaint() { return 0; }
    // Loads the current head from the paint cells under the current dab edge (the navigator's
    // cells; the stroke passes its target's navigator over the layer), after keeping it as the
    // previous head; each mixed cell goes to AbsorbCell.
    virtual void PickUpFromCanvas(CPaintCellNav* nav);
    // The tool's rule for taking a canvas cell into a head record; the base takes nothing.
    virtual void AbsorbCell(CHeadRecord*, const PaintCell*) { }
    // The mixed canvas cells under the head by head record index, gathered by PickUpFromCanvas before
    // any record takes paint up: over[k] false where record k lies outside the canvas (cells[k] is then
    // empty). Flipped: the head's positions run from the last record to the first, the order in which
    // the records take paint up.
    struct SHeadPickUp {
        PaintCell cells[kHeadCells];
        bool over[kHeadCells];
        bool flipped;
    };
    // PickUpFromCanvas's call once the head's cells are gathered. The base calls PickUpIntoHeadCell for
    // each record in the head's order; a tool may take the records up together where each record's
    // result depends only on its own record and cell.
    virtual void PickUpIntoHead(const SHeadPickUp& pickUp);
    // PickUpIntoHead's call for head record index (0..119, the record's own index) with the mixed
    // canvas cell under it, or null where the head lies outside the canvas (a head cell there gives
    // paint off without taking any up). The base hands a cell to AbsorbCell and ignores null.
    virtual void PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index);
    // The default tool stroke: the first step, every further step and the last dab (or a tap's dab),
    // each placing the two heads' edges and rendering through RenderStrokeParallel into *changed.
    // 0, or the renderer's failing result (2 from the renderer counts as success).
    [[nodiscard]] virtual int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed);
    [[nodiscard]] virtual int32_t StrokeStep(SStrokeTarget* target, vCRect* changed);
    [[nodiscard]] virtual int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed);
    // The canvas cell a dab paints, for tools that draw a cell's marks from a hash of its position.
    struct DabCellAt {
        int32_t x;
        int32_t y;
    };
    // One cell of a dab: its grain, its place across and along the stroke, the strip's width there and
    // the edge coverage (0..256); at is the cell's canvas position.
    virtual void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt at)
        = 0;
    // A stretch of one row of a dab's swept strip: count cells side by side in memory from column x of
    // row y (within one tile), cell i with what RenderDab takes at index i of each array.
    struct SDabStretch {
        static constexpr int32_t kMaxCells = 128;
        PaintCell* cells { nullptr };
        int32_t x { 0 };
        int32_t y { 0 };
        int32_t count { 0 };
        int32_t grain[kMaxCells];
        int32_t coverage[kMaxCells];
        float along[kMaxCells];
        float across[kMaxCells];
        float width[kMaxCells];
    };
    // Whether the tool paints a dab's cells a stretch at a time (RenderDabStretch); such a tool's cells
    // read and change only the cell they paint, as RenderDab's do.
    virtual bool PaintsDabStretches() const { return false; }
    // Paints every cell of the stretch as RenderDab paints it; the base calls RenderDab for each in order.
    virtual void RenderDabStretch(const SDabStretch& stretch);
    // Whether the tool's RenderDabStretch (with PaintsDabStretches) may be handed the stretches of several
    // rows at once: copies of their cells side by side, x and y those of the first stretch. Such a tool
    // reads neither x nor y; as each cell is painted from its own inputs alone, it paints the copies as it
    // would paint the cells, and the work of a short row overlaps the next row's.
    virtual bool PaintsPackedStretches() const { return false; }
    virtual void AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual void BeforeHeadUpdate() { }
    // The head refresh at a dab: BeforeHeadUpdate, then, for a tool that picks up paint, the pick-up
    // and the smoothing.
    virtual void UpdateHeadFromCanvas(CPaintCellNav* nav);
    virtual void SmoothHead();
    // Both head tables sampled at position p across the head for an output sample of width w, mixed
    // by t (0 the previous head, 1 the current one), into *cell (its flag bit kept), and the head
    // profile's value a there into *a. Rendering jobs call it.
    virtual void SampleHead(PaintCell* cell, float* a, float t, float position, float width);
    virtual void SampleHeadProfile(float* a, float* b, float position, float width);
    virtual float SampleCurve(const float* table, float position, float width);
    // Renders one dab: the strip swept between the previous and the current dab edge, in bands of rows
    // on the thread pool, after storing the undo blocks of its rectangle. *changed is the painted
    // rectangle. 0, or 5 (out of memory, or a target without cells or grain).
    [[nodiscard]] virtual int32_t RenderStrokeParallel(SStrokeTarget* target, vCRect* changed);
    // Renders the strip between the previous and the current dab edge: the whole quadrilateral for
    // side -1, only the part on the across-1 side of the crossing point for side 5, the across-0 side
    // for side 6.
    [[nodiscard]] virtual int32_t RenderSweptSegment(SStrokeTarget* target, int32_t side, vCRPoint crossing);
    // Moves the chain of dab points on by one along a smooth curve through the sample window at the
    // tool's dab spacing: 1 when a new dab point was made, 0 when the window needs more samples.
    virtual int32_t InterpolateStroke(CCanvas* canvas);
    virtual float GetDirectionInertia() { return 3.0f; }
    [[nodiscard]] virtual int32_t BuildPropertyList(CToolPropertyList* list);
    [[nodiscard]] virtual int32_t SetProperty(uint32_t propertyId, float value);
    virtual float GetProperty(uint32_t propertyId);
    // The stroke entry points. Samples are in canvas pixels; their corner word is ignored.
    // BeginStroke: 0, the interface's reply to the locked-layer notice, or MoveHeadTo's failure.
    [[nodiscard]] virtual int32_t BeginStroke(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample);
    // A move of the finger (live 1) or a sample the tool feeds itself (live 0); the sample may be changed
    // in place. Renders for a bounded time and leaves the rest for later calls. 0 or a failing result.
    [[nodiscard]] virtual int32_t AddLiveStrokePoint(
        CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample, int32_t live);
    // The finger lifted: on a proxy canvas the stroke is finished at once; otherwise the end is kept
    // for the canvas's idle callback (the deferred end). 0 or the first failing result.
    [[nodiscard]] virtual int32_t EndStroke(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample);
    // Renders what is left of the stroke, the taper step and the end dab. 0 or the failing result.
    [[nodiscard]] virtual int32_t ProcessFinalSample(CCanvas* canvas, SStrokeTarget* target, CStrokePoint sample);
    // Counts the stroke, sets the stroke seed and folds the stroke's coverage into the layer's cells.
    [[nodiscard]] virtual int32_t FinishStroke(CCanvas* canvas, SStrokeTarget* target);
    // Places the brush head on a sample. 0.
    [[nodiscard]] virtual int32_t MoveHeadTo(CCanvas* canvas, const CStrokePoint& sample);
    // Adds one sample to the window without laying dabs (nothing when the target refuses paint).
    [[nodiscard]] virtual int32_t AppendSample(CCanvas* canvas, SStrokeTarget* target, const CStrokePoint& sample);
    // Ends a recorded stroke with its last sample, lays every remaining dab and folds the coverage in.
    [[nodiscard]] virtual int32_t FinishRecordedStroke(
        CCanvas* canvas, SStrokeTarget* target, const CStrokePoint& sample);
    virtual void SetUsageAmount(int32_t amount) { m_nPatternOffset = amount; }
    virtual int32_t GetUsageAmount() { return m_nPatternOffset; }
    // Hooks of the backbone and the canvas, after the operations above. IdleTick: the backbone's idle
    // work calls it on the current tool; OnDeselect: on the previous tool when another becomes
    // current (a non-zero answer ends the selection with it); SupportsAutoClean: whether the tool
    // offers the auto-clean option (answered to the interface's query); WantsRepeatWhileHeld and
    // IsRepeatSuspended: whether the canvas repeats the last point while the finger rests. 0 in the base.
    [[nodiscard]] virtual int32_t IdleTick() { return kResultOK; }
    [[nodiscard]] virtual int32_t OnDeselect() { return kResultOK; }
    virtual int32_t SupportsAutoClean() { return 0; }
    virtual int32_t WantsRepeatWhileHeld() { return 0; }
    virtual int32_t IsRepeatSuspended() { return 0; }

    // Input effects (not virtual). SetInputEffectSet makes a set hold exactly the table's entries:
    // 0, or 5 when memory runs out (the set unchanged). GetInputEffect answers the first matching
    // entry's effect, or kNoEffect. SetInputEffect changes an existing entry (never adds one) and
    // records the change while a script is being recorded.
    [[nodiscard]] int32_t SetInputEffectSet(int32_t input, const CInputEffect* table, int32_t count);
    float GetInputEffect(int32_t input, uint32_t propertyId) const;
    void SetInputEffect(int32_t input, uint32_t propertyId, float effect);
    const vCArray<CInputEffect>& GetInputEffectSet(int32_t input) const;

    // An input value x applied to a setting through an effect e: x x e x value when e > 0, else
    // value x (1 + e x x); an effect of 0 leaves the value, kNoEffect (not mapped) too.
    static float ApplyInputEffect(float value, float effect, float input);
    // The same with the effect looked up in the input's set.
    float ApplyInputEffect(float value, int32_t input, uint32_t propertyId, float inputValue) const;

    // The seven parameters the stroke's coverage is committed with.
    int32_t GetTransitBlendMode() const { return m_nBlendMode; }
    float GetTransitOpacity() const { return m_rBlendOpacity; }
    void SetPlayback(int32_t playback) { m_fPlayback = playback; }
    int32_t GetPlayback() const { return m_fPlayback; }
    // The deferred-end flag, the steps-rendered flag and the kept end sample, which the canvas's idle
    // callback reads to finish a stroke end.
    int32_t HasDeferredEnd() const { return m_Stroke.deferredEnd; }
    int32_t StepsRendered() const { return m_Stroke.stepsRendered; }
    // The canvas clears the steps-rendered (pending-point) flag to have a deferred end finished at once.
    void ClearStepsRendered() { m_Stroke.stepsRendered = 0; }
    const CStrokePoint& GetLatestSample() const { return m_Stroke.latestSample; }
    // The live stroke's stretch from the dab laid last, through the dab points and samples the curve
    // has not reached, to the latest sample, with the brush's width and colour: for the tools that lay
    // the current colour in an opaque band. False (and nothing filled) for the others. It changes
    // nothing of the stroke.
    bool GetStrokeTail(CStrokeTail* out);
    // 1 while the latest sample lies more than a canvas pixel (at the view's zoom) beyond the last one
    // the stroke took: samples the acceptance rule held back that the stroke has not reached yet.
    int32_t HasPendingPoint() const;
    // 1 while taking the latest sample again would move the stroke on: averaged with the last one the
    // stroke took, it lies more than a canvas pixel (at the view's zoom) from it. Within that the
    // stroke is as close to a resting finger as it gets.
    int32_t CanCloseOnLatest() const;
    // A live sample is taken only when more than kAcceptAfterMs have passed since the stroke took the
    // one before. SampleHeldBack: 1 when the last live sample given was held back by that rule (the
    // stroke takes it from the next heartbeat or sample); MsUntilAccepted: how long until a live sample
    // would be taken (0 once one would be).
    static constexpr uint32_t kAcceptAfterMs = 17;
    int32_t SampleHeldBack() const { return m_Stroke.window.heldBack; }
    uint32_t MsUntilAccepted() const;
    // The backbone hands the previous tool's last pen sample to a newly selected tool (it clears the
    // corner word itself).
    void SetLatestSample(const CStrokePoint& sample) { m_Stroke.latestSample = sample; }
    // The tool's generator; FinishStroke reseeds it from the stroke counter ({counter, 0}).
    const RandomState& GetRandomState() const { return m_Random; }
    void SetRandomState(const RandomState& state) { m_Random = state; }
    // The tool's stroke state as a stroke record, before a stroke that starts at first: the record
    // reset, the event point (first with its corner word 0), the three previous dab points as the
    // smoothing points, the two previous raw samples, both heads whole, the random words (z first) and
    // the tool itself. The pen-device flag is the caller's. 0, or 5 when the smoothing points cannot be
    // sized (the record then holds none).
    [[nodiscard]] int32_t FillStrokeRecord(CStrokeRecord* record, const CStrokePoint& first) const;
    // The other way, for a recorded stroke about to be played: unless both seed words are 0xFFFFFFFF
    // the generator takes them (z the first), and both heads take the record's sample, direction and
    // normal. The heads' paint and edges stay the tool's own: a recording carries neither, and the
    // paint on the head carries over between strokes as it did when the stroke was painted.
    void TakeStrokeHeader(const CStrokeRecord& record);
    int64_t GetStrokeSeed() const { return m_nStrokeSeed; }
    // How many samples the stroke under way has taken (every live call counts, held back or not); its
    // end lays the closing taper step only after four. A recording carries it with the end sample so
    // that a played stroke ends as the painted one did.
    int32_t GetSampleCount() const { return m_Stroke.window.sampleCount; }
    void SetSampleCount(int32_t count) { m_Stroke.window.sampleCount = count; }
    // The stroke's input clock, in milliseconds: the time each sample is given at, read once as it
    // arrives; resting dabs are timed by it, never by the moment the tool happens to render them. A
    // live stroke reads the program's clock; playback hands the recorded time of each sample
    // (SetPlayedTime) before it feeds it, and clears it when the stroke is over, so a played stroke
    // rests exactly where and as long as the painted one did.
    void SetPlayedTime(uint32_t ms) { m_Stroke.clock.playedMs = ms, m_Stroke.clock.playedTime = 1; }
    void ClearPlayedTime() { m_Stroke.clock.playedTime = 0, m_Stroke.clock.playedUnbudgeted = 0; }
    // A played sample lays every dab it makes at once instead of within the 30 ms a window's playback
    // allows before it shows the painting: a player nobody watches (headless) sets it, so the cells never
    // depend on how fast the machine renders. Cleared with the played time.
    void SetPlayedUnbudgeted(bool unbudgeted) { m_Stroke.clock.playedUnbudgeted = unbudgeted ? 1 : 0; }
    // Such a player also leaves the picture as it is (nobody sees it; the colour sampler, which reads
    // it, is shown every sample): the area the samples painted is gathered while the stroke goes on and
    // handed to the canvas at the next recomposite or here, which the player calls when the stroke ends
    // or is given up; the canvas marks it stale (CCanvas::DeferRecomposite), to be composited once when
    // it is next shown or read, or when the player has finished. 0 or the canvas's failure.
    [[nodiscard]] int32_t FlushPlayedComposite(CCanvas* canvas) { return RecompositeUnion(canvas, { 0, 0, 0, 0 }); }
    // The time of the sample taken last (the recorder writes a sample's wait from it).
    uint32_t GetInputMs() const { return m_Stroke.clock.inputMs; }
    // The time the end kept by EndStroke is rendered at: the lift's, or the last sample's taken after
    // it (the heartbeat may give the lifted sample again before the end is finished).
    uint32_t GetPendingEndMs() const;
    // Whether the stroke lays dabs while the pointer rests (it walks the curve and does not skip them):
    // such a stroke takes a resting sample again at every heartbeat, and each one counts.
    int32_t PaintsAtRest() { return WalksCurve() != 0 && SkipsRestingDabs() == 0 ? 1 : 0; }
    void SetCanvas(CCanvas* canvas) { m_pCanvas = canvas; }
    CCanvas* GetCanvas() const { return m_pCanvas; }

    // The brush falloff table: 10000 entries by squared distance from a dab's centre in hundredths of
    // the radius, 1.0 at the centre and about 0 at index 9999. Built on first use (the backbone
    // builds it while it is constructed, before any tool paints); any thread may read it after.
    static constexpr int32_t kFalloffEntries = 10000;
    static const float* GetBrushFalloffTable();

    // The tools' one-octave value noise over a 16.16 point (x, y) with a seed word (the tool's m_Random
    // z, so that a stroke replays identically): lattice hash h(i, j) at the cell's four corners, mixed
    // with a 16-bit smoothstep across y, then x. 0..65535.
    static uint32_t ToolValueNoise(uint32_t seed, int32_t x, int32_t y);

    // The least cells a job of each kind of work holds when its rows are shared out among the workers.
    // Measured on the playback and stroke benchmarks: a swept or stamped dab cell costs some 20 to 60
    // ns, a grain sample of the range scan some 5 to 25 ns, and handing a job to a worker and waiting
    // for it costs from a few microseconds (a worker that is polling) to some 50 (one that sleeps, on a
    // busy machine).
    static constexpr int64_t kPaintCellsPerJob = 4096;
    static constexpr int64_t kGrainCellsPerJob = 16384;
    // The figures SplitRows is handed (the two above unless set): the thread tests set them low, so that
    // their small paintings are still cut into bands. Any thread may read them.
    static int64_t PaintCellsPerJob();
    static int64_t GrainCellsPerJob();
    static void SetCellsPerJob(int64_t paint, int64_t grain);

protected:
    // Both head record tables sampled at position (0..1 across the head) for an output sample of the
    // given width, mixed by t (0 the first table, 1 the second): the record a paint cell is made
    // from (colour, thickness in the low 16 bits, sheen and metal not yet cut to the cell's bits),
    // and the profile value a at that position in *a.
    void SampleHeadRecord(CHeadRecord* out, float* a, float t, float position, float width) const;
    // The same for count cells, cell i at position[i] for width[i] mixed by t[i], into out[i] and a[i]:
    // each run of cells at one place (the same position and width) resolves it once.
    void SampleHeadRecords(
        CHeadRecord* out, float* a, const float* t, const float* position, const float* width, int32_t count) const;
    // Only the colours of count such records at one place where point sampling reads it (120 / width at
    // most 1, or NaN), at mixes t[0..count): out[i] the colour SampleHeadRecord gives for t[i], *a the
    // profile value there. False, with nothing written, where the place is a window.
    bool SampleHeadPointColours(
        uint32_t* out, float* a, const float* t, int32_t count, float position, float width) const;
    // The same at any place: out[i] the colour SampleHeadRecord gives for t[i] and *a the profile value,
    // a window's colour values resolved once for the run (without the thickness, sheen and metal).
    void SampleHeadColours(uint32_t* out, float* a, const float* t, int32_t count, float position, float width) const;
    // The end of the run of cells from first (below count) at first's place: the same position and
    // width, compared by their bits as a kept place is.
    static int32_t SamePlaceEnd(const float* position, const float* width, int32_t first, int32_t count);

    // A range of rows cut into jobs for the pool: at most 8 jobs (fewer workers fewer jobs), each of at
    // least 4 rows and, when the row width is given (columns > 0), of at least cellsPerJob cells, so
    // that a job's work pays for handing it to a worker and waiting for it. A range of inlineRows rows
    // or fewer, or too small for two such jobs, is one job that runs on the calling thread.
    struct SBandSplit {
        int32_t jobs { 0 };
        int32_t rowsPerJob { 0 };
    };
    static SBandSplit SplitRows(int32_t rows, int32_t inlineRows, int32_t columns = 0, int64_t cellsPerJob = 0);
    // One stroke step of the stroke entry points: head states moved on to the previous dab point,
    // PrepareForStroke, BeginToolStroke or StrokeStep, the dab counted and its rectangle merged into
    // *unionRect. 0 or the step's failing result.
    [[nodiscard]] int32_t RenderNextStep(SStrokeTarget* target, vCRect* unionRect);
    // The rendering loop of a live point: steps while InterpolateStroke makes dab points, within the
    // time budget; then the recomposite, the sample counted and the sample timer restarted.
    [[nodiscard]] int32_t RenderLiveSteps(CCanvas* canvas, SStrokeTarget* target, bool proxy);
    // ProcessFinalSample's rendering: the catch-up, the taper step and the end dab.
    // The catch-up paints the whole way to the end sample; the taper thins only the last stretch (at
    // most kTaperDabs dab spacings, about the length of the taper), so a quick stroke whose last
    // samples lie far apart keeps its end.
    static constexpr float kTaperDabs = 12.0f;
    [[nodiscard]] int32_t RenderStrokeEnd(CCanvas* canvas, SStrokeTarget* target, CStrokePoint sample);
    // RenderStrokeEnd's steps: the catch-up to the end sample (*k the taper factor so far, *stepped
    // whether a dab point came), the taper step to the current dab point and the end dab at the next,
    // each merging its rectangle into *endRect; 0 or the failing result.
    [[nodiscard]] int32_t CatchUpToEnd(
        CCanvas* canvas, SStrokeTarget* target, const CStrokePoint& point, float* k, bool* stepped);
    [[nodiscard]] int32_t TaperToDab(SStrokeTarget* target, float k, vCRect* endRect);
    [[nodiscard]] int32_t RenderEndDab(SStrokeTarget* target, float k, vCRect* endRect);
    // MoveHeadTo for the tools that keep their own short input history (the airbrush, the cloner), and
    // that history moved on by a sample q (squared) from the last.
    void MoveHeadWithHistory(const CStrokePoint& sample, float zoom);
    void ShiftHistory(const CStrokePoint& sample, float q);
    // AddLiveStrokePoint's steps: the sample fed at every symmetry position (0 or the failing result),
    // and an accepted sample added to the window (q its squared distance from the last raw sample).
    [[nodiscard]] int32_t AddSymmetryPoints(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample, int32_t live);
    void AcceptSample(CCanvas* canvas, const CStrokePoint& sample, float q, bool proxy);
    // The default StrokeStep's sub-dabs: four turning from A's normal to B's through the mean normal m,
    // or the two halves of a turn back at B; 0 or the failing result.
    [[nodiscard]] int32_t TurningSubDabs(SStrokeTarget* target, float h, const float m[2], vCRect* changed);
    [[nodiscard]] int32_t ReverseAtCorner(SStrokeTarget* target, float h, vCRect* changed);
    // The length of the path the window still holds ahead of the newest dab point: from that point to
    // the sample after the cursor, then sample to sample to the window's last.
    float PathLeftInWindow() const;
    // The stroke starts again at the current head's position, as a stroke begin resets it (its step
    // count, travelled length, grain range, interpolation values and dab positions; the stroke's time
    // stamps stay): for the tools that draw a recorded stroke again when it ends.
    void RestartStrokeAtHead();
    // Recomposites the union rectangle when it is not empty and resets the dirty spans; for a player
    // nobody watches (DefersComposite) the canvas only marks the area for a later composite.
    [[nodiscard]] int32_t RecompositeUnion(CCanvas* canvas, const vCRect& unionRect);
    // A played stroke laid unbudgeted (nobody watches it) leaves the composite to be made later, but for
    // the colour sampler, which shows every sample.
    bool DefersComposite();
    // Sets the two head normals from the second head's direction, or from the rotation input when the
    // head's normal comes from the rotation.
    void SetHeadNormals();
    // Raises the stroke's maximum pressure to the sample's; while the window holds its first sample only,
    // that sample, this one, the dab points and the last raw sample all take the maximum.
    void RaiseMaxPressure(CStrokePoint* sample);
    // Folds the stroke's coverage (the transit tiles) into the target layer's cells in the current
    // colour. 0 when there is none, else the commit's result.
    [[nodiscard]] int32_t CommitCoverage(SStrokeTarget* target);
    // Appends a sample to the window, marking a raw corner against the last two raw samples.
    [[nodiscard]] int32_t AppendMarkingCorner(const CStrokePoint& sample);
    // Lays dabs while InterpolateStroke makes dab points (budgetMs 0: no time budget); *laid counts them.
    [[nodiscard]] int32_t LayRecordedDabs(CCanvas* canvas, SStrokeTarget* target, uint32_t budgetMs, vCRect* unionRect);

public:
    // One segment of the stroke's curve: the four control points' positions (the outer two possibly
    // mirrored at a corner) and the two samples it runs between.
    struct SSplineSegment {
        float x[4];
        float y[4];
        const CStrokePoint* p1;
        const CStrokePoint* p2;
    };

protected:
    // The two ways along a segment: 0 no dab point, 1 a dab point at *u on the curve, 2 a resting dab
    // at the segment's end sample.
    int32_t DistanceStep(const SSplineSegment& segment, int32_t i, float f, float spacing, float zoom, float* u);
    int32_t WalkCurve(const SSplineSegment& segment, int32_t i, float f, float spacing, float zoom, float* u);
    // Moves the chain of dab points on with a new next point, smooths the current one and updates the
    // stroke direction and the dab normal.
    void ProduceDabPoint(const SSplineSegment& segment, float u, bool resting, bool walks);
    // True for the oil brush with its taper flag 0: its pressure shrinks over a stroke's last steps and
    // its last dab is narrower. The base does not taper; the oil brush answers from its flag.
    virtual bool TapersAtEnd() { return false; }
    // The size of a head state's sample with its pressure clamped to 0..1.
    float ClampedSize(const CStrokePoint& point);
    // The pattern offset moved on by a step's amount, wrapping around the 32-bit range (long
    // strokes, or a pressure far outside 0..1, must not overflow it).
    void AddToPatternOffset(int32_t amount)
    {
        m_nPatternOffset
            = static_cast<int32_t>(static_cast<uint32_t>(m_nPatternOffset) + static_cast<uint32_t>(amount));
    }

    // The message handler's property cases; true when the message was answered directly.
    bool HandlePropertyMessage(uint32_t id, PXMsgWord data, int32_t set, int32_t* result);
    // The tool class's settings table, which SetProperty, GetProperty, WriteToolSettings and
    // ReadToolSettings work from; empty in the base (no property, an empty block).
    virtual ToolSettingTable SettingTable() const { return {}; }
    // ReadToolSettings's work; bit i of *stored is set when table entry i took a value from the block.
    [[nodiscard]] int32_t ReadSettingsBlock(vCStream* stream, int32_t length, uint64_t* stored);
    // The table entries of the base's own properties: the size and the second setting (through their
    // setters, which limit them), and the auto-clean switch (non-zero sets it).
    static constexpr ToolSetting SizeSetting()
    {
        return ToolSetting::Real(&CToolBase::m_rSize)
            .Property(ResourceIds::kPropSize, ToolValueRule::kAsGiven)
            .SetBy(&CToolBase::SetSize);
    }
    static constexpr ToolSetting SecondSetting(ToolValueRule::Kind rule = ToolValueRule::kAsGiven)
    {
        return ToolSetting::Real(&CToolBase::m_rPressureCurve)
            .Property(ResourceIds::kPropSecondSetting, rule)
            .SetBy(&CToolBase::SetSecondSetting);
    }
    static constexpr ToolSetting AutoCleanSetting()
    {
        return ToolSetting::Word(&CToolBase::m_fAutoClean)
            .Property(ResourceIds::kPropAutoClean, ToolValueRule::kFlag)
            .SetBy(&CToolBase::SetAutoClean);
    }

    // Settings.
    int32_t m_nToolID { 0 };
    float m_rSize { 0.2f };
    int32_t m_fHeadFlipped { 0 }; // the head-reversed flag
    float m_rPressureCurve { 0.5f }; // the second setting (property 3000000052)
    CProfilePair m_aHeadProfile[kHeadCells] {};
    int32_t m_fAutoClean { 1 };
    int32_t m_fHeadFromRotation { 0 }; // the head's normal from the rotation input
    float m_rHeadRotation { 0 }; // the rotation offset in turns
    // The transit parameters: the stroke coverage's blend mode, its opacity, and the commit curve's
    // switch and five values.
    int32_t m_nBlendMode { 0 };
    float m_rBlendOpacity { 1.0f };
    int32_t m_fCommitCurve { 0 };
    float m_aCommitCurve[5] { 0, 0, 0, 0, 0 };

    // The stroke in progress.
    int32_t m_nStepCount { 0 }; // the dab counter: 0 means the next step is the first
    int32_t m_nStrokeCounter { 0 };
    int32_t m_fReloadHead { 0 }; // the settings-changed flag
    CCanvas* m_pCanvas { nullptr };
    // The load scale of the settings ReadSettings is reading (1.0 outside it), for ReadToolSettings.
    float m_fReadLoadScale { 1.0f };
    CHeadState m_PrevHead; // the head at the previous dab
    CHeadState m_CurHead; // the head at the current dab
    float m_rStrokeDistance { 0 }; // the travelled length
    int32_t m_nDabPhase { 0 }; // the dab kind: 0 first, -1 step, 2 and 3 a reversal, 1 last, 4 tap
    // The stroke's input clock, in milliseconds: the time of the sample being taken, the played time
    // playback set (playedTime: set; playedUnbudgeted: played samples lay every dab at once), the time of
    // the last sample the window took, of the last dab (dabTimed 0: none yet at a stroke's start) and of
    // a kept end.
    struct SStrokeClock {
        uint32_t inputMs { 0 };
        uint32_t playedMs { 0 };
        int32_t playedTime { 0 };
        int32_t playedUnbudgeted { 0 };
        uint32_t takenMs { 0 };
        uint32_t dabMs { 0 };
        int32_t dabTimed { 0 };
        uint32_t endMs { 0 };
    };
    // The samples the stroke's curve runs through: the window, the cursor (the sample index, with its
    // fraction, where the next dab point lies), how many samples the stroke has taken, the path length
    // carried toward the next dab point, the last two raw samples (a corner is marked against them),
    // whether the window holds its first sample, and whether the last live sample was held back.
    struct SSampleWindow {
        vCArray<CStrokePoint> samples { -1 };
        float cursor { 0 };
        int32_t sampleCount { 0 };
        float carried { 0 };
        CStrokePoint last;
        CStrokePoint before;
        int32_t primed { 0 };
        int32_t heldBack { 0 };
    };
    // The chain of dab points the curve makes: the previous, the current and the next.
    struct SDabChain {
        CStrokePoint prev;
        CStrokePoint cur;
        CStrokePoint next;
    };
    // The stroke's input as it arrives: its clock, the samples the curve runs through and the dab chain
    // it makes, the area played samples painted and not composited yet, whether a step rendered dabs and
    // whether the end waits (deferred), the stroke's and the sample's timers, the latest pen sample (the
    // pen sample's eight values and the corner word after them, in the stroke point's layout; the
    // backbone hands it to the next tool selected), the highest pressure so far and whether smoothing
    // is off.
    struct SStrokeState {
        SStrokeClock clock;
        vCRect playedPending { 0, 0, 0, 0 };
        SSampleWindow window;
        SDabChain dabs;
        int32_t stepsRendered { 0 };
        int32_t deferredEnd { 0 };
        CTimer timer;
        CTimer sampleTimer;
        CStrokePoint latestSample;
        float maxPressure { -10000.0f };
        int32_t noSmoothing { 0 };
    };
    SStrokeState m_Stroke;
    // Reads the input clock into m_Stroke.clock.inputMs (the played time when playback set one) and returns it.
    uint32_t ReadInputClock();
    // Adds a sample to the window, taken at the current input time.
    [[nodiscard]] int32_t AddWindowSample(const CStrokePoint& point);
    int64_t m_nStrokeSeed { 0 };
    int32_t m_nPatternOffset { 0 }; // the usage amount
    float m_rStepLength { 0 }; // the last segment length
    vCRPoint m_PrevDabPos { 0, 0 };
    vCRPoint m_CurDabPos { 0, 0 };
    int32_t m_fPaintingTool { 1 };
    std::mutex m_mutex;
    // The job records of the rendering jobs, kept between dabs so that dabs do not allocate.
    struct SGrainJob {
        CToolBase* tool;
        SStrokeTarget* target;
        int32_t left, right, firstRow, rowCount;
        float dabSize;
        int32_t scaled;
        int32_t result;
        // The stroke's cached grain rows, ready for this dab, or null to sample every cell.
        CGrainRowCache* rows;
    };
    struct SSweptJob {
        CToolBase* tool;
        SStrokeTarget* target;
        int32_t side;
        vCRPoint crossing;
        int32_t firstRow, rowCount;
        int32_t result;
    };
    // The strip of the dab being rendered, set on the calling thread before its jobs start: the corners
    // of the previous (p) and current (c) dab edges, the dab edges as cut at a crossing, which side
    // edges bound it, the rows excluded beside a horizontal side edge and the two middle corner heights.
    struct SSweptGeometry {
        vCRPoint p0, p1, c0, c1;
        vCRPoint prevA, prevB, curA, curB;
        bool useSide0 { true };
        bool useSide1 { true };
        int32_t skipRowA { -1 };
        int32_t skipRowB { -1 };
        int32_t middleY0 { 0 };
        int32_t middleY1 { 0 };
        int32_t width { 0 };
        int32_t height { 0 };
        int32_t grainOffsetX { 0 };
        int32_t grainOffsetY { 0 };
        uint32_t paperColour { 0 };
        // The canvas whose dirty spans the jobs widen (null without a canvas or spans), set before the
        // jobs start.
        CCanvas* canvas { nullptr };
    };
    // The work of rendering a dab, kept between dabs so that dabs do not allocate. The calling thread
    // sets it up before a dab's jobs start; while they run each job writes only its own job record and
    // its own rows of the grain cache, and reads the rest.
    struct SDabWork {
        // The strip being swept and its jobs.
        SSweptGeometry swept;
        vCArray<SSweptJob> sweptJobs { -1 };
        // The grain range's jobs, the grain samples of the rows this stroke's dabs scanned and the
        // centre of the disc being measured.
        vCArray<SGrainJob> grainJobs { -1 };
        CGrainRowCache grainRows;
        // Set from the end of a dab's grain jobs to the end of its swept jobs when the grain rows were
        // prepared for this dab's sampling: the swept rows may then read the samples the rows hold.
        bool grainRowsHeld { false };
        float grainCentreX { 0 };
        float grainCentreY { 0 };
        // Running sums of the two head tables (0 the previous head, 1 the current) over positions
        // 0..k - 1, made by BuildHeadSums while a dab's jobs run (headSumsReady), so that
        // SampleHeadRecord adds a window of whole positions in one step. headSumsSerial, set by
        // BuildHeadSums, is unique to these sums among every tool's, so that a place resolved from them
        // can be kept for the next cell. The sums lie in two slots: headSums[s] made from the records
        // headSumsOf[s], under the serial headSlotSerial[s]; headSumsSlot[table] is the slot of each
        // table's sums (both tables may share one). A table whose records a slot already holds, the paint
        // load aside (headrows::SameSums: a head that picks nothing up, or the previous head that was the
        // current one), takes that slot's sums. All zero at first, as the sums of an empty table are.
        SHeadSums headSums[2][kHeadCells + 1];
        CHeadRecord headSumsOf[2][kHeadCells];
        uint64_t headSlotSerial[2] { 0, 0 };
        int32_t headSumsSlot[2] { 0, 1 };
        bool headSumsReady { false };
        uint64_t headSumsSerial { 0 };
        // A serial of each table's contents as BuildHeadSums last saw them, from the same counter: equal
        // serials, records equal but for the paint load (which no window reads), so that what a thread
        // resolved from the current table at one dab serves the table it becomes (the previous one) at the
        // next. 0 until the first BuildHeadSums.
        uint64_t headTableSerial[2] { 0, 0 };
    };
    SDabWork m_DabWork;
    void BuildHeadSums();
    static void RunGrainJob(void* context, uintptr_t);
    // RenderStrokeParallel's steps: the grain range of the dab's disc (rows and columns on the canvas)
    // into the current head, the travelled length, and the swept strip with its undo blocks.
    [[nodiscard]] int32_t MeasureDabGrain(SStrokeTarget* target, const vCRect& disc, float r, bool firstDab);
    void TravelAlongEdges();
    [[nodiscard]] int32_t RenderDabRectangle(SStrokeTarget* target, vCRect* changed);
    static void RunSweptJob(void* context, uintptr_t);
    // Paints the rows [firstRow, firstRow + rowCount) of the strip (less the skipped ones) row by row; widens
    // *first and *last to the rows that changed a cell.
    void PaintSweptRows(SStrokeTarget* target, CPaintCellNav* nav, int32_t firstRow, int32_t rowCount, int32_t locked,
        int32_t* first, int32_t* last);
    // Paints the rows [firstRow, firstRow + rowCount) of the strip (less the skipped ones), their stretches
    // handed to RenderDabStretch packed together (PaintsPackedStretches); widens *first and *last to the
    // rows that changed a cell, as PaintSweptRows does row by row.
    void PaintSweptRowsPacked(SStrokeTarget* target, CPaintCellNav* nav, int32_t firstRow, int32_t rowCount,
        int32_t locked, int32_t* first, int32_t* last);
    // The grain value at canvas cell (x, y), before the strength: bilinear in 16.16 positions with 8-bit
    // fractions, wrapping at the grain image's sides.
    static int32_t SampleGrain(
        const CImNav8* grain, int32_t step, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY);
    vCArray<CInputEffect> m_aPropertySets[kInputCount] { vCArray<CInputEffect>(-1), vCArray<CInputEffect>(-1),
        vCArray<CInputEffect>(-1), vCArray<CInputEffect>(-1) };

    // Set while script playback drives the tool: property and option changes are then not posted.
    int32_t m_fPlayback { 0 };
    // Set to post the settings notice when the stroke ends.
    int32_t m_fPostSettingsAtEnd { 0 };
    RandomState m_Random { 0, 0 };
};
