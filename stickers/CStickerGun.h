#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCGeometry.h>

#include <stickers/StickerInstance.h>
#include <stickers/StickerRenderScratch.h>

#include <tools/CToolBase.h>

#include <cstdint>

class CImage;
class CImNav;
class CImNav16;
class CLayer;
class CStickerSheet;
class vCStream;

// Where the sticker spray finds its sheets: the owner of the painting's sheets (the sticker manager)
// answers by identifier with a sheet table handle, and takes the sheets the spray brings along in its
// settings. The spray never keeps a sheet pointer it does not own; it keeps handles and resolves them
// when it uses them.
// Threads: main thread. Ownership: owned by the program; it outlives the spray it is handed to.
class CStickerSprayHost {
public:
    virtual ~CStickerSprayHost() = default;
    // The handle of the sheet with the identifier, 0 when there is none.
    virtual uint32_t FindSprayedSheet(const uint8_t identifier[16]) = 0;
    // Takes sheet over as one of the painting's sheets (deleted by the host when it keeps a sheet of
    // that identifier already). 0, or the failure (the sheet is deleted all the same).
    [[nodiscard]] virtual int32_t AdoptSprayedSheet(CStickerSheet* sheet) = 0;
};

// The sticker spray (tool id 4920): scatters stickers of one sheet along a stroke. Each placement picks a
// sticker and computes its position, scale, rotation, colour shifts, opacity and shadow from ten
// settings, each 16 weights over the same terms: a constant, a random value, a pattern of the stroke's
// step count and thirteen inputs measured where the finger is (the colour under the point, pressure,
// tilt, direction, position on the layer...). On a sticker layer a placement becomes an editable
// instance with an undo step; on a paint layer the rendered sticker is stamped into the cells
// (CStickerGun_Stamp.cpp). Placements are spaced by distance along the stroke and, unless the
// distance-only flag is set, by time while the finger rests.
// Random values: every fraction comes from the tool's generator, which the stroke counter seeds, drawn
// in a fixed order on the thread that drives the stroke; stamping bands never draw. A stroke replayed
// from the same counter places the same stickers, on any number of workers.
// Sheets: the spray names its sheet by identifier and keeps the sheet as a sheet table handle: the
// embedded sheet (read from the settings, owned), one the host found, or one handed in with
// SetCurrentSheet. A handle whose sheet was deleted makes the stroke place nothing and report it.
// Threads: main thread; stamping bands run on the pool and share only what m_mutex guards.
// Ownership: owned by the backbone (made through its factory); owns its embedded sheet.
class CStickerGun : public CToolBase {
public:
    static constexpr int32_t kSettings = 10;
    static constexpr int32_t kWeights = 16;
    static constexpr int32_t kInputs = 13;
    static constexpr float kMinSize = 4.0f;
    static constexpr float kMaxSize = 200.0f;
    // The settings records.
    static constexpr uint32_t kTagSheetId = 0xFF003D01u;
    static constexpr uint32_t kTagSettingCount = 0xFF003D02u;
    static constexpr uint32_t kTagWeightCount = 0xFF003D03u;
    static constexpr uint32_t kTagWeights = 0xFF003D40u;
    static constexpr uint32_t kTagSettingFirst = 0xFF003D41u;
    static constexpr uint32_t kTagWeightFirst = 0xFF003D81u;
    static constexpr uint32_t kTagSpacing = 0xFF003DC1u;
    static constexpr uint32_t kTagDistanceOnly = 0xFF003DC2u;
    static constexpr uint32_t kTagShadow = 0xFF003DC3u;
    static constexpr uint32_t kTagRegistrationOff = 0xFF003DC4u;
    static constexpr uint32_t kTagShadowOffset = 0xFF003DC5u;
    static constexpr uint32_t kTagShadowColour = 0xFF003DC6u;
    static constexpr uint32_t kTagShadowOpacity = 0xFF003DC7u;
    static constexpr uint32_t kTagShadowSoftness = 0xFF003DC8u;
    static constexpr uint32_t kTagCarried = 0xFF003DC9u;
    // The settings by number.
    enum Setting : int32_t {
        kRow = 0,
        kColumn = 1,
        kScale = 2,
        kRotation = 3,
        kHue = 4,
        kLightness = 5,
        kSaturation = 6,
        kOpacity = 7,
        kScatter = 8,
        kIndexOffset = 9
    };
    // The weight positions: 0 constant, 1 random, 2 step pattern, 3.. the inputs.
    enum Weight : int32_t { kConstant = 0, kRandom = 1, kPattern = 2, kFirstInput = 3 };
    // The last position before a stroke's first step.
    static constexpr float kUnsetPosition = -2000000000.0f;

    // Everything the settings stream carries except the embedded sheet.
    struct SSettings {
        uint8_t sheetId[16] {};
        float weights[kSettings][kWeights] {};
        float spacing { 0.5f };
        int32_t distanceOnly { 0 };
        int32_t registrationOff { 0 };
        int32_t carried { 1 };
        int32_t shadow { 1 };
        int32_t shadowOffsetX { 2 };
        int32_t shadowOffsetY { 2 };
        uint32_t shadowColour { 0xFF000000u };
        float shadowOpacity { 0.625f };
        float shadowSoftness { 4.0f };
    };

    CStickerGun();
    ~CStickerGun() override;

    void ResetToDefaults() override;
    float GetEffectiveSize(const CStrokePoint& sample) override;
    void UpdateHeadColour() override { }
    [[nodiscard]] int32_t HandleToolCommand(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        return kResultOK;
    }
    [[nodiscard]] int32_t WriteToolSettings(vCStream* stream) override;
    [[nodiscard]] int32_t ReadToolSettings(vCStream* stream, int32_t length) override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return kMinSize; }
    float GetMaxSize() override { return kMaxSize; }
    float GetDabSpacing(float size) override;
    int32_t WalksCurve() override { return 1; }
    // Whether spacing counts distance only (no timed placements while the finger rests).
    int32_t IsDistanceOnly() const { return m_Settings.distanceOnly; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    float GetDirectionInertia() override { return 3.0f; }
    // The spray offers no tool properties.
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList*) override { return kResultOK; }
    [[nodiscard]] int32_t SetProperty(uint32_t, float) override { return kResultOK; }
    float GetProperty(uint32_t) override { return 0; }

    // --- Sheets. ---
    // Where sheets are found by identifier and where carried sheets go (may be null: only the embedded
    // sheet and one handed in are used).
    void SetSprayHost(CStickerSprayHost* host) { m_pHost = host; }
    // Makes the sheet of the handle the sprayed one (its identifier becomes the spray's); 0 clears it.
    // A handle that does not resolve is kept and makes the next stroke report a missing sheet.
    void SetCurrentSheet(uint32_t handle);
    uint32_t GetCurrentSheet() const { return m_nCurrentSheet; }
    const CStickerSheet* GetEmbeddedSheet() const { return m_pEmbeddedSheet; }
    // Takes sheet over as the embedded sheet (the one the settings carry) and sprays it.
    void SetEmbeddedSheet(CStickerSheet* sheet);

    // --- Settings. ---
    const SSettings& GetSettings() const { return m_Settings; }
    // Sets every setting (the sheet identifier included); values are held to their ranges.
    void SetSettings(const SSettings& settings);
    // The defaults of the ten settings' weights.
    static void DefaultWeights(float weights[kSettings][kWeights]);

    // --- The evaluators (step count c, a random fraction f drawn by the caller). ---
    static int32_t EvaluateIndex(int32_t n, const float* w, const float* in, bool wrapping, int32_t c, float f);
    static float EvaluateFraction(
        const float* w, const float* in, bool wrapping, bool negativeLift, int32_t c, float f);
    static float EvaluateSigned(const float* w, const float* in, int32_t c, float f);
    // A fraction of the generator as the spray draws it: 28 bits of one step, over 2^28.
    static float DrawFraction(RandomState& random);

    // --- Stamping (CStickerGun_Stamp.cpp). ---
    // How a stamp of rows rows is cut into bands for workers workers (threading on): the job count,
    // the band height and the bands made (first rows below rows).
    struct SStampPlan {
        int32_t jobs;
        int32_t height;
        int32_t bands;
    };
    static SStampPlan PlanStampBands(int32_t rows, int32_t workers);
    // Renders the placement once and blends it into the target's paint cells: *changed gets the cells
    // that changed (empty when none). 0; the render's failure; 2 when nothing was rendered; 5 when a
    // navigator cannot be made.
    [[nodiscard]] int32_t StampSticker(SStrokeTarget* target, const SStickerPlacement& placement, vCRect* changed);
    // The blend alone: the rendered instance's pixels into the target's cells (its undo store, the
    // before-stroke tiles of a masked stroke and the bands). 0, 5, or 6 without cells or an image.
    [[nodiscard]] int32_t StampRendered(SStrokeTarget* target, const SStickerInstance& instance, vCRect* changed);

    // What the last steps did, for tests and the benchmarks.
    int32_t PlacementCount() const { return m_nPlacements; }
    const SStickerPlacement& LastPlacement() const { return m_LastPlacement; }

protected:
    // The colour sampled under the point: the tracing picture's when it holds a visible one there,
    // else the tool's colour.
    virtual uint32_t SampledColour(float x, float y);
    // Places one sticker on the target layer: an instance with its undo step on a sticker layer, a
    // stamp on a paint layer. *changed receives the changed area. 0 when placed or nothing to place.
    [[nodiscard]] int32_t PlaceSticker(SStrokeTarget* target, vCRect* changed, const SStickerPlacement& placement);

private:
    // One band of a stamp: the rendered instance, the stroke target, the stamp rectangle (canvas
    // pixels), the shared dirty rectangle and the band's rows (relative to the rectangle's top).
    struct SStampJob {
        CStickerGun* tool;
        const SStickerInstance* instance;
        // The rendered pixels (null when the image is read from its runs) and the mask (null without
        // one), locked on the calling thread and only read by the bands.
        const CImNav* pixels;
        const CImNav16* mask;
        SStrokeTarget* target;
        vCRect rect;
        vCRect* dirty;
        int32_t firstRow;
        int32_t endRow;
        int32_t result;
    };
    static constexpr int32_t kMostStampJobs = 8;
    static void RunStampJob(void* context, uintptr_t arg);
    [[nodiscard]] int32_t StampBand(SStampJob& job);
    // The stroke's first step: the sheet resolved (and handed to the host); 0 or 6.
    [[nodiscard]] int32_t ResolveSheet();
    // The sheet of the current handle; null, once reported, when the handle went stale.
    CStickerSheet* LiveSheet();
    void ComputeInputs(const CStrokePoint& sample, float in[kInputs]);
    // The stroke step's parts: the distance travelled to the sample (true at the stroke's first point),
    // the sticker of the sheet, the placement's position, values and shadow (rawScale: the scale before
    // it is held), and whether a placement is due.
    bool TravelTo(const CStrokePoint& sample);
    int32_t ChooseStickerIndex(const CStickerSheet& sheet, const float in[kInputs], int32_t c);
    void ComputePlacement(const CStrokePoint& sample, const float in[kInputs], int32_t c, float s,
        SStickerPlacement& placement, float& rawScale);
    bool PlacementDue(bool firstPoint) const;
    [[nodiscard]] int32_t ReadSettingsItem(
        vCStream* stream, uint32_t tag, int64_t length, SSettings* settings, CStickerSheet** sheet);
    // The weights block of the settings record, its shadow items, and a sheet carried in it (new, into
    // *sheet): 0 or the failure.
    [[nodiscard]] int32_t ReadWeightsItem(vCStream* stream, int64_t length, SSettings* settings);
    // The shadow's offset, colour, opacity and softness items.
    [[nodiscard]] static int32_t ReadShadowItem(vCStream* stream, uint32_t tag, int64_t length, SSettings* settings);
    [[nodiscard]] static int32_t ReadCarriedSheet(vCStream* stream, int64_t length, CStickerSheet** sheet);
    void DropEmbeddedSheet();

    SSettings m_Settings;
    CStickerSprayHost* m_pHost { nullptr };
    uint32_t m_nCurrentSheet { 0 };
    CStickerSheet* m_pEmbeddedSheet { nullptr };
    float m_rAccumulated { 0 };
    float m_rNextDistance { 0 };
    vCRPoint m_LastPosition { kUnsetPosition, kUnsetPosition };
    uint32_t m_nPlacementMs { 0 };
    int32_t m_bStaleReported { 0 };
    // The counts of the settings read so far (records 0xFF003D02 and 0xFF003D03), for the weights block.
    int32_t m_nReadSettingCount { 0 };
    int32_t m_nReadWeightCount { 0 };
    int32_t m_nPlacements { 0 };
    SStickerPlacement m_LastPlacement {};
    // The work images of the stamps' renders, kept from one stamp to the next.
    StickerRenderScratch m_renderScratch;
    SStampJob m_aStampJobs[kMostStampJobs] {};
};
