// The sticker spray's settings, evaluators and stroke step. Stamping into paint layers is in
// CStickerGun_Stamp.cpp.
//
// Notation: rnd(v) is v rounded half away from zero; f a random fraction (28 bits of one generator
// step over 2^28); c the stroke's step count (placements so far, see the step); in[] the inputs
// measured at the sample.

#include <stickers/CStickerGun.h>

#include <foundation/CTimer.h>
#include <foundation/ErrorHooks.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/SinCosTable.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>

#include <imaging/ColourModels.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTracingManager.h>

#include <resources/ResourceIds.h>

#include <stickers/CSticker.h>
#include <stickers/CStickerLayer.h>
#include <stickers/CStickerSheet.h>
#include <stickers/StickerRender.h>
#include <stickers/StickerSheetTable.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Negative values are mirrored before the floor so that halves go outward: -2.5 gives -3, where
// floor(v + 0.5) would give -2.
double Round(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// The negated test sends NaN to lo, because comparisons with NaN are false. Floats read from a
// settings block depend on this to end up inside their range.
float Clamp(float v, float lo, float hi)
{
    return !(v >= lo) ? lo : (v > hi ? hi : v);
}

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Truncation goes toward zero, so the result keeps the sign of v: -1.25 gives -0.25, not 0.75. The
// pattern terms count on that for negative weights.
double Fraction(double v)
{
    return v - std::trunc(v);
}

// v wrapped into [0, 1) (NaN gives 0).
float Wrap01(double v)
{
    if (!std::isfinite(v))
        return 0;
    double x = std::fmod(v, 1.0);
    if (x < 0)
        x += 1.0;
    // A tiny negative such as -1e-20 becomes exactly 1.0 when 1.0 is added in double precision;
    // this test turns that into 0.
    return x >= 1.0 ? 0.0f : static_cast<float>(x);
}

bool AllZero(const uint8_t id[16])
{
    for (int32_t i = 0; i < 16; ++i)
        if (id[i])
            return false;
    return true;
}

void Report(int32_t code, const char16_t* message)
{
    ReportFailure(code, vCString(message));
}

// The undo history reads a sticker step's placement at this offset of the record it is handed.
constexpr int32_t kUndoPlacementOffset = 20;

} // namespace

CStickerGun::CStickerGun()
{
    m_nToolID = ResourceIds::kToolStickerSpray;
    DefaultWeights(m_Settings.weights);
}

CStickerGun::~CStickerGun()
{
    DropEmbeddedSheet();
}

// A row belongs to one setting and a column to one source: the constant, the random fraction, the
// step pattern, then the inputs in the order ComputeInputs fills them. Rows not named below, such
// as kIndexOffset, stay at zero and so add nothing to their setting.
void CStickerGun::DefaultWeights(float weights[kSettings][kWeights])
{
    for (int32_t s = 0; s < kSettings; ++s)
        for (int32_t k = 0; k < kWeights; ++k)
            weights[s][k] = 0;
    weights[kRow][kRandom] = 1.0f;
    weights[kColumn][kRandom] = 1.0f;
    weights[kScale][kFirstInput + 4] = 0.5f; // pressure
    weights[kRotation][kRandom] = 0.25f;
    weights[kHue][kFirstInput + 0] = 1.0f; // sampled hue
    weights[kLightness][kFirstInput + 1] = 0.5f; // sampled lightness
    weights[kSaturation][kFirstInput + 2] = 1.0f; // sampled saturation
    weights[kOpacity][kFirstInput + 3] = 1.0f; // sampled alpha
    weights[kScatter][kRandom] = 0.5f;
}

void CStickerGun::ResetToDefaults()
{
    // The sheet stays: its identifier and the current handle.
    SSettings defaults;
    std::memcpy(defaults.sheetId, m_Settings.sheetId, 16);
    DefaultWeights(defaults.weights);
    m_Settings = defaults;
    CToolBase::ResetToDefaults();
}

void CStickerGun::SetSettings(const SSettings& settings)
{
    // The values are limited on a copy and stored in one assignment. The current sheet handle is
    // not touched here; a changed identifier takes effect when ResolveSheet runs at the first step
    // of the next stroke.
    SSettings s = settings;
    for (auto& setting : s.weights)
        for (float& w : setting)
            w = Clamp(w, -1.0f, 1.0f);
    s.spacing = Clamp(s.spacing, 0.0f, 1.0f);
    s.distanceOnly = s.distanceOnly ? 1 : 0;
    s.registrationOff = s.registrationOff ? 1 : 0;
    s.carried = s.carried ? 1 : 0;
    s.shadow = s.shadow ? 1 : 0;
    s.shadowOffsetX = ClampInt(s.shadowOffsetX, -100, 100);
    s.shadowOffsetY = ClampInt(s.shadowOffsetY, -100, 100);
    // The stored colour is kept opaque because the shadow's strength lives in shadowOpacity;
    // ComputePlacement replaces this alpha byte with one derived from that.
    s.shadowColour |= 0xFF000000u;
    s.shadowOpacity = Clamp(s.shadowOpacity, 0.0f, 1.0f);
    s.shadowSoftness = Clamp(s.shadowSoftness, 0.0f, 30.0f);
    m_Settings = s;
}

// m_nCurrentSheet may still name the deleted sheet afterwards. That is why the stroke keeps a
// handle and resolves it at each step instead of holding a pointer.
void CStickerGun::DropEmbeddedSheet()
{
    delete m_pEmbeddedSheet;
    m_pEmbeddedSheet = nullptr;
}

void CStickerGun::SetEmbeddedSheet(CStickerSheet* sheet)
{
    // Setting the same sheet again has to stop here, since DropEmbeddedSheet would delete the very
    // object being stored.
    if (sheet == m_pEmbeddedSheet)
        return;
    DropEmbeddedSheet();
    m_pEmbeddedSheet = sheet;
    if (sheet) {
        // Identifier and handle change together, so the next ResolveSheet finds the embedded sheet
        // matching the settings. A null sheet leaves both as they were.
        std::memcpy(m_Settings.sheetId, sheet->Identifier(), 16);
        m_nCurrentSheet = sheet->Handle();
        m_bStaleReported = 0;
    }
}

void CStickerGun::SetCurrentSheet(uint32_t handle)
{
    // The handle is stored even if it does not resolve; the identifier then keeps its old value.
    // Clearing the flag lets LiveSheet report once more for the new handle.
    m_nCurrentSheet = handle;
    m_bStaleReported = 0;
    if (CStickerSheet* sheet = StickerSheetTable::Resolve(handle))
        std::memcpy(m_Settings.sheetId, sheet->Identifier(), 16);
}

CStickerSheet* CStickerGun::LiveSheet()
{
    // A zero handle means that no sheet was chosen and is not worth a message; only a handle that
    // no longer resolves is reported, and then once rather than at each step.
    if (!m_nCurrentSheet)
        return nullptr;
    CStickerSheet* sheet = StickerSheetTable::Resolve(m_nCurrentSheet);
    if (!sheet && !m_bStaleReported) {
        // The sheet was deleted under the spray (a painting closed, a sheet replaced): nothing is read
        // from it, the stroke places nothing and the painter learns why.
        m_bStaleReported = 1;
        Report(kResultUnavailable, u"The sticker spray's sheet no longer exists; no stickers were placed.");
    }
    return sheet;
}

// --- Size and spacing. ---

float CStickerGun::GetEffectiveSize(const CStrokePoint&)
{
    // Resolves the handle directly instead of through LiveSheet, so that asking for a size cannot
    // raise the message about a lost sheet.
    const CStickerSheet* sheet = m_nCurrentSheet ? StickerSheetTable::Resolve(m_nCurrentSheet) : nullptr;
    // Half the widest sticker sets the upper end of the range: with a width of 200 and m_rSize at
    // 0.5 the size is kMinSize + 50. Without a sheet the fixed range up to kMaxSize is used
    // instead.
    if (sheet)
        return kMinSize + m_rSize * (static_cast<float>(sheet->LargestStickerWidth()) * 0.5f);
    return kMinSize + m_rSize * (kMaxSize - kMinSize);
}

float CStickerGun::GetDabSpacing(float size)
{
    if (m_Settings.distanceOnly)
        return 0.5f;
    // A higher spacing setting brings the steps closer together: at size 40, a setting of 0.75
    // gives 11 and a setting of 1 gives 1. The added 1 keeps the distance from reaching zero.
    return (1.0f - m_Settings.spacing) * size + 1.0f;
}

// --- The evaluators. ---

float CStickerGun::DrawFraction(RandomState& random)
{
    // The shift folds the low 16 bits into the upper ones before the mask cuts the value to 28
    // bits. A call uses up one generator step, so adding, removing or reordering calls changes the
    // stickers that follow for the same generator state.
    const uint32_t v = random.Next();
    return static_cast<float>(static_cast<double>((v ^ (v << 16)) & 0x0FFFFFFFu) / 268435456.0);
}

namespace {

// The walk the evaluators share: the weights and inputs as doubles, then for each weight in order
// x = step (k, x, w, in), the step adding weight k's term; a sum that is not finite starts again from 0.
template<typename Step> double WalkWeights(const float* weights, const float* inputs, Step step)
{
    double w[CStickerGun::kWeights], in[CStickerGun::kInputs];
    std::copy(weights, weights + CStickerGun::kWeights, w);
    std::copy(inputs, inputs + CStickerGun::kInputs, in);
    double x = 0.0;
    // The step gets the running sum back and may clamp or wrap it before the next weight, so the
    // order of the weights affects the result and they cannot be summed independently.
    for (int32_t k = 0; k < CStickerGun::kWeights; ++k) {
        x = step(k, x, w, in);
        if (!std::isfinite(x))
            x = 0;
    }
    return x;
}

} // namespace

// Gives a whole number from 0 to n inclusive, which is why callers pass a count less one. With n =
// 7, a random weight of 1 and f = 0.5 the term is 3.5, which settles to 4.
int32_t CStickerGun::EvaluateIndex(
    int32_t n, const float* weights, const float* inputs, bool wrapping, int32_t c, float fraction)
{
    const double f = static_cast<double>(fraction);
    // A negative n, as from an empty range, is treated as 0, so the result is 0 and the modulus dn
    // + 1 below is at least 1.
    const double dn = static_cast<double>(std::max(n, 0));
    auto settle = [dn](double x) { return std::clamp(Round(x), 0.0, dn); };
    const double sum = WalkWeights(weights, inputs, [&](int32_t k, double x, const double* w, const double* in) {
        if (k == kConstant)
            return settle(x + dn * w[0]);
        if (k == kRandom)
            return settle(x + dn * w[1] * f);
        if (k != kPattern)
            return settle(x + dn * w[k] * in[k - kFirstInput]);
        const double a = std::fabs(w[2]);
        const double cd = static_cast<double>(c);
        // When wrapping, a weight of 0.5 moves one place per placement and smaller weights move
        // more slowly. Above 0.5 the stride grows from 1 to dn: with dn = 3 and weight 1 it is 3,
        // so counts 0, 1, 2, 3 give 0, 3, 2, 1. Without wrapping the stride is simply that share
        // of dn.
        double step;
        if (wrapping && a <= 0.5)
            step = 2.0 * a * cd;
        else if (wrapping)
            step = cd + (dn - 1.0) * (2.0 * a - 1.0) * cd;
        else
            step = dn * a * cd;
        x = w[2] < 0 ? x - step : x + step;
        // The modulus is dn + 1 because 0 and dn are both valid places. fmod keeps the sign, so a
        // negative result is lifted: with dn = 3, one step back from 0 gives -1 and then 3.
        x = std::fmod(x, dn + 1.0);
        if (x < 0)
            x += dn + 1.0;
        return x;
    });
    // The pattern can leave a fraction just above dn, such as 3.7 with dn = 3; it rounds to 4, and
    // the clamp brings it back to 3.
    return static_cast<int32_t>(std::clamp(Round(sum), 0.0, dn));
}

float CStickerGun::EvaluateFraction(
    const float* weights, const float* inputs, bool wrapping, bool negativeLift, int32_t c, float fraction)
{
    const double f = static_cast<double>(fraction);
    const double cd = static_cast<double>(c);
    const double sum = WalkWeights(weights, inputs, [&](int32_t k, double x, const double* w, const double* in) {
        double t;
        if (k == kConstant) {
            t = w[0];
        } else if (k == kRandom) {
            // The random term pulls the sum toward f instead of adding to it. From x = 0.8 with f
            // = 0.2, a weight of 0.5 gives 0.5 and a weight of 1 gives f itself.
            t = w[1] * (f - x);
        } else if (k == kPattern) {
            const double a = std::fabs(w[2]);
            // At a weight of 0.25 the pattern takes 255 placements for one full cycle. Larger
            // weights add to that pace, up to about 0.379 per placement at weight 1. Both formulas
            // give c / 255 at 0.25, so the speed does not jump there.
            if (a <= 0.25) {
                t = Fraction(4.0 * w[2] * cd / 255.0);
            } else {
                t = Fraction(cd / 255.0 + (4.0 * a - 1.0) * (cd * 0.5) * 0.25);
                if (w[2] < 0)
                    t = -t;
            }
        } else {
            t = w[k] * in[k - kFirstInput];
        }
        // With the lift, a negative term counts down from 1: a constant of -0.25 gives 0.75, where
        // it would otherwise be clamped to 0. ComputePlacement asks for this for the scale alone.
        if (negativeLift && t < 0)
            t += 1.0;
        x += t;
        if (!wrapping)
            return std::clamp(x, 0.0, 1.0);
        x = std::fmod(x, 1.0);
        return x < 0 ? x + 1.0 : x;
    });
    return wrapping ? Wrap01(sum) : static_cast<float>(sum);
}

// Like EvaluateFraction but on the range -1 to 1, with the sum clamped after each term. The random
// term is spread evenly to both sides of zero: f = 0.25 with weight 1 gives -0.5.
float CStickerGun::EvaluateSigned(const float* weights, const float* inputs, int32_t c, float fraction)
{
    const double f = static_cast<double>(fraction);
    const double cd = static_cast<double>(c);
    return static_cast<float>(WalkWeights(weights, inputs, [&](int32_t k, double x, const double* w, const double* in) {
        double t;
        if (k == kConstant) {
            t = w[0];
        } else if (k == kRandom) {
            t = w[1] * (2.0 * f - 1.0);
        } else if (k == kPattern) {
            const double a = std::fabs(w[2]);
            // The offset of 0.5 makes the pattern start in the middle: at c = 0 the fraction is
            // 0.5 and the term is 0, so the first sticker is not shifted by it.
            double u = 4.0 * a * cd / 255.0 + 0.5;
            if (a > 0.25)
                u += (4.0 * a - 1.0) * (cd * 0.5) * 0.25;
            t = 2.0 * (Fraction(u) - 0.5);
            if (w[2] < 0)
                t = -t;
        } else if (k == kFirstInput) {
            const double h = in[0];
            if (h < 0.25)
                t = w[k] * 4.0 * h;
            else if (h < 0.5)
                t = w[k] * (1.0 - 4.0 * (h - 0.25));
            else
                t = w[k] * (4.0 * (h - 0.75) - 1.0);
        } else if (k == kFirstInput + 2) {
            const double s = in[2];
            const double a = std::fabs(w[k]);
            if (a < 0.5) {
                t = 2.0 * w[k] * (s - 1.0);
            } else {
                t = 2.0 * (a - 0.5) * (s - 1.0);
                if (w[k] < 0)
                    t = -t;
            }
        } else {
            // The remaining inputs are centred on 0.5, where they have no effect. A sampled
            // lightness of 1 with the default weight of 0.5 adds 0.5, and a lightness of 0
            // subtracts the same.
            t = 2.0 * w[k] * (in[k - kFirstInput] - 0.5);
        }
        return std::clamp(x + t, -1.0, 1.0);
    }));
}

// --- The stroke. ---

uint32_t CStickerGun::SampledColour(float x, float y)
{
    const uint32_t own = GetCurrentColour();
    CTracingManager* tracing = m_pCanvas ? m_pCanvas->GetTracingManager() : nullptr;
    // The traced image is sampled only while auto-trace is on and an image is loaded; otherwise
    // the spray's own colour is the sample.
    if (!tracing || !tracing->HasImage() || !tracing->GetAutoTrace())
        return own;
    // The point as a touch in the view would give it: to view pixels, rounded, and picked there.
    vCRPoint point { x, y };
    m_pCanvas->CanvasToView(&point);
    const vCPoint view { static_cast<int32_t>(Round(point.x)), static_cast<int32_t>(Round(point.y)) };
    const uint32_t traced = tracing->SampleAt(&view);
    // A fully transparent traced pixel has no colour to offer, so the own colour stands in for it.
    return (traced >> 24) ? traced : own;
}

void CStickerGun::ComputeInputs(const CStrokePoint& sample, float in[kInputs])
{
    const uint32_t colour = SampledColour(sample.x, sample.y);
    const uint32_t alpha = colour >> 24;
    // A transparent colour has no meaningful hue, lightness or saturation, so the three stay 0 and
    // the conversion is skipped.
    in[0] = in[1] = in[2] = 0;
    if (alpha) {
        RGBToHLS(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>(colour & 0xFF) / 255.0f, &in[0], &in[1], &in[2]);
    }
    in[3] = static_cast<float>(alpha) / 255.0f;
    const CStrokePoint& previous = m_PrevHead.sample;
    // The first step has no earlier sample in this stroke to average with, so it uses its own
    // pressure; later steps take the mean of the last two.
    float pressure = m_nStepCount == 0 ? sample.pressure : (previous.pressure + sample.pressure) * 0.5f;
    in[4] = pressure > 0 ? pressure : 0;
    in[5] = (previous.tilt + sample.tilt) * 0.5f;
    // The heading in turns, from -0.5 to 0.5, with 0 along positive x. Wrapping its negative gives
    // in[7], so a heading of 0.25 becomes 0.75.
    const double direction
        = std::atan2(static_cast<double>(m_CurHead.direction[1]), static_cast<double>(m_CurHead.direction[0])) / kTwoPi;
    // Once the averaged tilt exceeds 0.95, the stroke's heading replaces the sample's own
    // rotation.
    const double turn = in[5] <= 0.95f ? static_cast<double>(sample.rotation) : direction;
    in[6] = static_cast<float>(0.5 - turn);
    in[7] = Wrap01(-direction);
    float width = 0, height = 0;
    if (m_pCanvas) {
        width = static_cast<float>(m_pCanvas->GetWidth());
        height = static_cast<float>(m_pCanvas->GetHeight());
    }
    in[8] = width > 0 ? Clamp(sample.x / width, 0.0f, 1.0f) : 0;
    in[9] = height > 0 ? Clamp(sample.y / height, 0.0f, 1.0f) : 0;
    // Distance from the canvas centre is measured against half the diagonal, so the corners give
    // 1. On a 300 x 400 canvas that is 250, and a point 150 to the right of the centre gives 0.6.
    // Without a canvas the sizes are 0, and the tests around the divisions give 0.
    const float halfDiagonal = 0.5f * std::sqrt(width * width + height * height);
    const float dx = sample.x - width * 0.5f, dy = sample.y - height * 0.5f;
    in[10] = halfDiagonal > 0 ? Clamp(std::sqrt(dx * dx + dy * dy) / halfDiagonal, 0.0f, 1.0f) : 0;
    in[11] = sample.fingerWheel;
    in[12] = sample.barrelTwist;
}

// Runs at the first step of a stroke and leaves its choice in m_nCurrentSheet. An embedded sheet
// with the wanted identifier comes before the painting's own, and a handle set earlier is kept if
// neither is found.
int32_t CStickerGun::ResolveSheet()
{
    // a. The embedded sheet when it carries the spray's identifier.
    if (m_pEmbeddedSheet && std::memcmp(m_pEmbeddedSheet->Identifier(), m_Settings.sheetId, 16) == 0) {
        m_nCurrentSheet = m_pEmbeddedSheet->Handle();
    } else if (!AllZero(m_Settings.sheetId)) {
        // b. The painting's sheet of that identifier; without one the previous sheet stays.
        if (const uint32_t found = m_pHost ? m_pHost->FindSprayedSheet(m_Settings.sheetId) : 0) {
            m_nCurrentSheet = found;
            m_bStaleReported = 0;
        }
    } else if (!m_nCurrentSheet) {
        return kResultBadArgument;
    }
    CStickerSheet* sheet = LiveSheet();
    if (!sheet)
        return kResultBadArgument;
    // c. The sheet joins the painting's sheets, so that its stickers save with the painting.
    if (!m_Settings.registrationOff && m_pHost && !(m_pCanvas && m_pCanvas->IsProxy())) {
        // Only an embedded sheet can be absent from the painting's sheets at this point. Looking
        // it up first keeps later strokes from adding another copy.
        if (sheet == m_pEmbeddedSheet && !m_pHost->FindSprayedSheet(sheet->Identifier())) {
            // The painting gets a copy because the spray goes on owning, and later deletes, its
            // embedded sheet. A failure here is reported but does not stop the stroke, which still
            // has the embedded sheet to spray from.
            CStickerSheet* copy = CStickerSheet::Copy(sheet);
            if (!copy)
                Report(kResultOutOfMemory, u"The sticker spray's sheet could not be added to the painting.");
            else if (int32_t result = m_pHost->AdoptSprayedSheet(copy))
                Report(result, u"The sticker spray's sheet could not be added to the painting.");
        }
    }
    return kResultOK;
}

int32_t CStickerGun::BeginToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return StrokeStep(target, changed);
}

// The last sample runs the same step as the others, so it may place a sticker too if one is due by
// then.
int32_t CStickerGun::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return StrokeStep(target, changed);
}

int32_t CStickerGun::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    const CStrokePoint sample = m_CurHead.sample;
    const int32_t c = m_nStepCount;

    // 1. The first step resolves the sheet.
    if (c == 0) {
        // The unset position makes TravelTo report a first point, and that makes a placement due
        // at this step regardless of distance or time.
        m_LastPosition = { kUnsetPosition, kUnsetPosition };
        m_rAccumulated = 0;
        if (int32_t result = ResolveSheet())
            return result;
        m_rNextDistance = 0;
    }
    CStickerSheet* sheet = LiveSheet();
    if (!sheet)
        return kResultBadArgument;
    const int32_t count = sheet->StickerCount();
    if (count <= 0) {
        // An empty sheet is not an error. Dropping the handle makes LiveSheet return null without
        // a message until a sheet is chosen or resolved again.
        m_nCurrentSheet = 0;
        return kResultOK;
    }

    // 2. The distance travelled.
    const bool firstPoint = TravelTo(sample);

    // 3. The inputs and the size.
    float in[kInputs];
    ComputeInputs(sample, in);
    const float s = GetEffectiveSize(sample);

    // 4. The placement from its defaults.
    SStickerPlacement placement;
    InitStickerPlacement(&placement);
    placement.nSheet = sheet->Handle();

    // 5. to 8. The sticker, its scatter, its values and its shadow.
    placement.nStickerIndex = ChooseStickerIndex(*sheet, in, c);
    float rawScale = 0;
    // Placement values are worked out before it is known whether a placement is due, so the random
    // generator moves on at skipped steps as well. Testing first would change the sequence of
    // stickers.
    ComputePlacement(sample, in, c, s, placement, rawScale);

    // 9. Is a placement due: by distance, at a first point, or by time while the finger rests.
    if (!PlacementDue(firstPoint)) {
        // Steps without a placement give their count back: the step pattern counts placements.
        --m_nStepCount;
        return 2;
    }

    // 10. The placement.
    m_rNextDistance = std::max(1.0f, (1.0f - m_Settings.spacing) * s * rawScale);
    m_nDabPhase = -1;
    // Travel beyond the due distance is dropped, not carried over, so the next interval is
    // measured from this placement.
    m_rAccumulated = 0;
    if (sample.cornerFlag)
        m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;
    if (int32_t result = PlaceSticker(target, changed, placement))
        return result;
    return 2;
}

bool CStickerGun::TravelTo(const CStrokePoint& sample)
{
    // Testing x alone is enough because both coordinates are set and unset together.
    if (m_LastPosition.x == kUnsetPosition) {
        m_LastPosition = { sample.x, sample.y };
        m_rAccumulated = 0;
        return true;
    }
    const float dx = sample.x - m_LastPosition.x, dy = sample.y - m_LastPosition.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // Two totals are kept: this one restarts at each placement and is compared with the next
    // distance, while m_rStrokeDistance goes on growing across placements.
    m_rAccumulated += d;
    m_rStrokeDistance += d;
    m_LastPosition = { sample.x, sample.y };
    return false;
}

int32_t CStickerGun::ChooseStickerIndex(const CStickerSheet& sheet, const float in[kInputs], int32_t c)
{
    // A grid cell, or the sticker nearest a point on the sheet; then the offset, wrapped to the sheet.
    const auto& w = m_Settings.weights;
    const int32_t count = sheet.StickerCount();
    int32_t index = 0;
    if (sheet.GridColumns() >= 1 && sheet.GridRows() >= 1) {
        // Column and row wrap separately, and the column takes its random fraction first.
        const int32_t column = EvaluateIndex(sheet.GridColumns() - 1, w[kColumn], in, true, c, DrawFraction(m_Random));
        const int32_t row = EvaluateIndex(sheet.GridRows() - 1, w[kRow], in, true, c, DrawFraction(m_Random));
        // Cells are counted row by row: with 4 columns, row 2 and column 1 give 9. A grid may have
        // more cells than there are stickers; the modulo below folds such an index back.
        index = sheet.GridColumns() * row + column;
    } else {
        const int32_t width = sheet.Width(), height = sheet.Height();
        // Without a grid, a pixel position is drawn and turned into fractions of the sheet.
        // Dividing by the size less one lets 0 and 1 both be reached.
        const int32_t x = EvaluateIndex(width - 1, w[kColumn], in, false, c, DrawFraction(m_Random));
        const int32_t y = EvaluateIndex(height - 1, w[kRow], in, false, c, DrawFraction(m_Random));
        const vCRPoint at { width > 1 ? static_cast<float>(x) / static_cast<float>(width - 1) : 0.0f,
            height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0.0f };
        index = sheet.FindNearestSticker(at);
    }
    index += EvaluateIndex(count - 1, w[kIndexOffset], in, true, c, DrawFraction(m_Random));
    // StrokeStep has already returned for an empty sheet, so count is at least 1 here. With 10
    // stickers, index 9 and an offset of 3 give 12, which becomes 2.
    index %= count;
    if (index < 0)
        index += count;
    return index;
}

void CStickerGun::ComputePlacement(const CStrokePoint& sample, const float in[kInputs], int32_t c, float s,
    SStickerPlacement& placement, float& rawScale)
{
    const auto& w = m_Settings.weights;
    // Scatter: a direction from the sine table and, after the first step, a distance.
    const double angle = kTwoPi * static_cast<double>(DrawFraction(m_Random));
    float sinA = 0, cosA = 1;
    LookupSinCos(angle, sinA, cosA);
    float scatter = 0;
    // The first sticker lands exactly where the stroke began. Its step also draws two fractions
    // fewer than later ones.
    if (c != 0) {
        const float g = DrawFraction(m_Random);
        const float v = EvaluateFraction(w[kScatter], in, false, false, c, DrawFraction(m_Random));
        // The evaluated value sets how far a sticker may stray and g how much of that is used: v =
        // 0.5, g = 0.5 and s = 40 give 10.
        scatter = v * g * s;
    }
    placement.fX = sample.x + scatter * sinA;
    placement.fY = sample.y + scatter * cosA;

    // The placement's values.
    placement.fScale = EvaluateFraction(w[kScale], in, false, true, c, DrawFraction(m_Random));
    // Rotation and hue are cyclic, so their sums wrap around; scale and opacity stop at 0 and 1
    // instead.
    placement.fRotation = EvaluateFraction(w[kRotation], in, true, false, c, DrawFraction(m_Random));
    placement.fHue = EvaluateFraction(w[kHue], in, true, false, c, DrawFraction(m_Random));
    placement.fLightness = EvaluateSigned(w[kLightness], in, c, DrawFraction(m_Random));
    placement.fSaturation = EvaluateSigned(w[kSaturation], in, c, DrawFraction(m_Random));
    placement.fOpacity = EvaluateFraction(w[kOpacity], in, false, false, c, DrawFraction(m_Random));
    placement.fSize = s;
    // Kept from before the clamp because StrokeStep spaces the next sticker by it: spacing 0.75,
    // size 40 and a raw scale of 0.5 give 0.25 * 40 * 0.5 = 5, with 1 as the least distance.
    rawScale = placement.fScale;
    placement.fScale = ClampStickerScale(placement.fScale);

    // The shadow.
    const uint32_t alpha = m_Settings.shadow ? static_cast<uint32_t>(Round(m_Settings.shadowOpacity * 255.0f)) : 0u;
    // The alpha byte carries the shadow's strength: an opacity of 0.5 is 127.5, rounded to 128 or
    // 0x80. With the shadow off it is 0 while the colour bits stay in place.
    placement.nShadowColour = (m_Settings.shadowColour & 0xFFFFFFu) | (std::min(alpha, 255u) << 24);
    placement.fShadowSoftness = m_Settings.shadowSoftness;
    placement.nShadowOffsetX = m_Settings.shadowOffsetX;
    placement.nShadowOffsetY = m_Settings.shadowOffsetY;
}

bool CStickerGun::PlacementDue(bool firstPoint) const
{
    // The clock is read at every step, due or not.
    const uint32_t now = GetTickCountMs();
    bool due = firstPoint || m_rAccumulated >= m_rNextDistance;
    if (!due && !m_Settings.distanceOnly) {
        const double spacing = static_cast<double>(m_Settings.spacing);
        // The waiting time shrinks as spacing grows: 200 ms at 0, 200 * 0.5 / 2.5 = 40 ms at 0.5
        // and 0 ms at 1. The divisor is at least 1 because spacing is held to 0..1.
        const uint32_t interval = static_cast<uint32_t>(Round(200.0 * (1.0 - spacing) / (3.0 * spacing + 1.0)));
        // Unsigned subtraction stays right when the millisecond counter wraps: now = 5 with a
        // placement at 0xFFFFFFFB gives 10.
        due = now - m_nPlacementMs >= interval;
    }
    return due;
}

int32_t CStickerGun::PlaceSticker(SStrokeTarget* target, vCRect* changed, const SStickerPlacement& placement)
{
    *changed = { 0, 0, 0, 0 };
    CLayer* layer = target ? target->layer : nullptr;
    // A sticker layer stores the placement as an instance, while a layer of type 0 gets the
    // sticker's pixels stamped into it. Other layer types receive nothing, yet the bookkeeping at
    // the end still runs.
    if (layer && layer->GetType() == kLayerTypeSticker) {
        auto* stickers = dynamic_cast<CStickerLayer*>(layer);
        if (stickers) {
            // Read before the insertion, since this count is both the place where the new instance
            // goes and the index the undo call is given.
            const int32_t at = stickers->InstanceCount();
            if (int32_t result = stickers->InsertInstance(placement, at, changed))
                return result;
            // The added instance's undo record: the history reads the placement at its offset.
            uint8_t record[kUndoPlacementOffset + sizeof(SStickerPlacement)] {};
            // The record is a local array, so the pointer handed to the canvas is valid only for
            // the length of that call.
            std::memcpy(record + kUndoPlacementOffset, &placement, sizeof(placement));
            if (m_pCanvas)
                m_pCanvas->UndoStickerAdded(layer, static_cast<PXMsgWord>(at), reinterpret_cast<PXMsgWord>(record));
        }
    } else if (layer && layer->GetType() == 0) {
        CStickerSheet* sheet = StickerSheetTable::Resolve(placement.nSheet);
        if (sheet && sheet->GetSticker(placement.nStickerIndex)) {
            if (int32_t result = StampSticker(target, placement, changed))
                return result;
        }
    }
    // Restarts the clock that PlacementDue measures a resting finger against. An error return
    // above skips it, so a failed placement does not count as the last one.
    m_nPlacementMs = GetTickCountMs();
    ++m_nPlacements;
    m_LastPlacement = placement;
    return kResultOK;
}

// --- Settings records. ---

namespace {

// A header is 12 bytes, 4 of tag and 8 of length; ReadToolSettings and ReadCarriedSheet have that
// 12 built in.
int32_t WriteHeader(vCStream* stream, uint32_t tag, uint64_t length)
{
    if (int32_t result = stream->WriteULong(tag))
        return result;
    return stream->WriteUInt64(length);
}

} // namespace

int32_t CStickerGun::WriteToolSettings(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    const SSettings& s = m_Settings;
    // The identifier has to come before the embedded sheet, because on reading an identifier
    // record discards a sheet read ahead of it.
    PX_TRY(WriteHeader(stream, kTagSheetId, 16));
    PX_TRY(stream->WriteBytes(s.sheetId, 16));
    if (m_pEmbeddedSheet)
        PX_TRY(m_pEmbeddedSheet->Write(stream, 0));
    // Both counts must precede the weights block: ReadWeightsItem loops by them, and they are zero
    // at the start of a read.
    PX_TRY(WriteHeader(stream, kTagSettingCount, 4));
    PX_TRY(stream->WriteLong(kSettings));
    PX_TRY(WriteHeader(stream, kTagWeightCount, 4));
    PX_TRY(stream->WriteLong(kWeights));
    // The length has to match the loop below: for each setting a 4-byte tag, then 8 bytes per
    // weight for its tag and value.
    PX_TRY(WriteHeader(stream, kTagWeights, static_cast<uint64_t>(kSettings * (4 + kWeights * 8))));
    for (int32_t k = 0; k < kSettings; ++k) {
        PX_TRY(stream->WriteULong(kTagSettingFirst + static_cast<uint32_t>(k)));
        for (int32_t i = 0; i < kWeights; ++i) {
            PX_TRY(stream->WriteULong(kTagWeightFirst + static_cast<uint32_t>(i)));
            PX_TRY(stream->WriteFloat(s.weights[k][i]));
        }
    }
    PX_TRY(WriteHeader(stream, kTagSpacing, 4));
    PX_TRY(stream->WriteFloat(s.spacing));
    PX_TRY(WriteHeader(stream, kTagDistanceOnly, 4));
    PX_TRY(stream->WriteLong(s.distanceOnly));
    PX_TRY(WriteHeader(stream, kTagRegistrationOff, 4));
    PX_TRY(stream->WriteLong(s.registrationOff));
    PX_TRY(WriteHeader(stream, kTagCarried, 4));
    PX_TRY(stream->WriteLong(s.carried));
    PX_TRY(WriteHeader(stream, kTagShadow, 4));
    PX_TRY(stream->WriteLong(s.shadow));
    PX_TRY(WriteHeader(stream, kTagShadowOffset, 8));
    PX_TRY(stream->WriteLong(s.shadowOffsetX));
    PX_TRY(stream->WriteLong(s.shadowOffsetY));
    PX_TRY(WriteHeader(stream, kTagShadowColour, 4));
    PX_TRY(stream->WriteULong(s.shadowColour));
    PX_TRY(WriteHeader(stream, kTagShadowOpacity, 4));
    PX_TRY(stream->WriteFloat(s.shadowOpacity));
    PX_TRY(WriteHeader(stream, kTagShadowSoftness, 4));
    return stream->WriteFloat(s.shadowSoftness);
}

int32_t CStickerGun::ReadToolSettings(vCStream* stream, int32_t length)
{
    // Every record is read into a copy of the settings and the tool changes only when the block read
    // whole: a length past the stream, a record longer than what is left of the block, or a field
    // past its record's end gives 16 and leaves the spray as it was.
    if (!stream)
        return kResultBadArgument;
    const int64_t start = stream->Tell();
    const int64_t end = start + static_cast<int64_t>(length);
    if (length < 0 || end > stream->GetSize()) {
        Report(kResultEndOfData, u"The sticker spray's settings are damaged; the spray was left as it was.");
        return kResultEndOfData;
    }
    // Cleared so that a weights block without counts reads nothing instead of using those of an
    // earlier read.
    m_nReadSettingCount = 0;
    m_nReadWeightCount = 0;
    // Starting from the current settings means that a record absent from the block leaves its
    // value unchanged.
    SSettings settings = m_Settings;
    CStickerSheet* sheet = nullptr; // a newly read embedded sheet
    bool sheetIdRead = false;
    int32_t result = kResultOK;
    int64_t at = start;
    while (at < end && result == kResultOK) {
        uint32_t tag = 0;
        uint64_t size = 0;
        // The order of the tests matters: the first ensures that end - at - 12 is not negative,
        // and the size is compared as unsigned before it is cast, so a huge length cannot pass as
        // a negative one.
        if (end - at < 12 || stream->Seek(at) != kResultOK || stream->ReadULong(&tag) != kResultOK
            || stream->ReadUInt64(&size) != kResultOK || size > static_cast<uint64_t>(end - at - 12)) {
            result = kResultEndOfData;
            break;
        }
        const int64_t payload = at + 12;
        CStickerSheet* read = nullptr;
        result = ReadSettingsItem(stream, tag, static_cast<int64_t>(size), &settings, &read);
        if (tag == kTagSheetId && result == kResultOK) {
            // A new identifier drops a sheet read before it from this block.
            delete sheet;
            sheet = nullptr;
            sheetIdRead = true;
        }
        // A carried sheet brings its own identifier, which overrides the one from the identifier
        // record. If several sheets are carried, the last one stays.
        if (read) {
            delete sheet;
            sheet = read;
            std::memcpy(settings.sheetId, sheet->Identifier(), 16);
        }
        // The next record is found from the length in the header, not from how much was read, so
        // unknown tags and longer records are stepped over.
        at = payload + static_cast<int64_t>(size);
    }
    if (result == kResultOK)
        result = stream->Seek(end);
    if (result != kResultOK) {
        // Until SetEmbeddedSheet takes it, a newly read sheet belongs to this method and must be
        // deleted on failure.
        delete sheet;
        Report(kResultEndOfData, u"The sticker spray's settings are damaged; the spray was left as it was.");
        return kResultEndOfData;
    }
    m_Settings = settings;
    // A new sheet replaces the embedded one; an identifier without a sheet drops it, as the block
    // then refers to a sheet kept elsewhere; with neither, the embedded sheet stays.
    if (sheet)
        SetEmbeddedSheet(sheet);
    else if (sheetIdRead)
        DropEmbeddedSheet();
    // The sheet to spray: the embedded one when it carries the identifier, else the painting's.
    if (m_pEmbeddedSheet && std::memcmp(m_pEmbeddedSheet->Identifier(), m_Settings.sheetId, 16) == 0)
        m_nCurrentSheet = m_pEmbeddedSheet->Handle();
    else
        m_nCurrentSheet = m_pHost ? m_pHost->FindSprayedSheet(m_Settings.sheetId) : 0;
    m_bStaleReported = 0;
    return kResultOK;
}

int32_t CStickerGun::ReadWeightsItem(vCStream* stream, int64_t length, SSettings* s)
{
    // For each setting its tag and then its weights (tag and value), as many as the counts read before
    // said; only what the record holds is read.
    int64_t left = length;
    // Bytes are charged against the record before they are read, so counts larger than the record
    // end in an error rather than running into the next record.
    auto need = [&](int64_t n) -> bool {
        if (left < n)
            return false;
        left -= n;
        return true;
    };
    uint32_t u = 0;
    float f = 0;
    for (int32_t k = 0; k < m_nReadSettingCount; ++k) {
        if (!need(4))
            return kResultEndOfData;
        PX_TRY(stream->ReadULong(&u));
        if (u < kTagSettingFirst || u >= kTagSettingFirst + kSettings)
            return kResultOK; // a setting the spray does not have ends the block
        const int32_t setting = static_cast<int32_t>(u - kTagSettingFirst);
        for (int32_t i = 0; i < m_nReadWeightCount; ++i) {
            if (!need(8))
                return kResultEndOfData;
            PX_TRY(stream->ReadULong(&u));
            PX_TRY(stream->ReadFloat(&f));
            // Tags outside the known range are read and then ignored, so a block with more weights
            // per setting than the spray has still stays in step. The subtraction may wrap for a
            // smaller tag, which the test on u below catches.
            const uint32_t weight = u - kTagWeightFirst;
            if (u >= kTagWeightFirst && weight < static_cast<uint32_t>(kWeights))
                s->weights[setting][weight] = Clamp(f, -1.0f, 1.0f);
        }
    }
    return kResultOK;
}

int32_t CStickerGun::ReadCarriedSheet(vCStream* stream, int64_t length, CStickerSheet** sheet)
{
    // The sheet reads its record from its own start, out of a copy of exactly this record, so a
    // sheet record claiming more than its record holds cannot read past it.
    if (length > INT32_MAX - 12)
        return kResultEndOfData;
    const int32_t whole = static_cast<int32_t>(length) + 12;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(whole)]);
    if (!bytes)
        return kResultOutOfMemory;
    // Steps back over the header, which works only while the stream stands right behind it, as it
    // does when ReadToolSettings has just read tag and size.
    PX_TRY(stream->Seek(stream->Tell() - 12));
    PX_TRY(stream->ReadBytes(bytes.get(), whole));
    vCMemFile memory;
    PX_TRY(memory.WriteBytes(bytes.get(), whole));
    PX_TRY(memory.Rewind());
    std::unique_ptr<CStickerSheet> read(new (std::nothrow) CStickerSheet());
    if (!read)
        return kResultOutOfMemory;
    // A carried sheet without an identifier could never be found again: damage.
    if (read->Read(&memory) != kResultOK || !read->HasIdentifier())
        return kResultEndOfData;
    *sheet = read.release();
    return kResultOK;
}

int32_t CStickerGun::ReadSettingsItem(
    vCStream* stream, uint32_t tag, int64_t length, SSettings* s, CStickerSheet** sheet)
{
    // A field is read only when the record holds it.
    int32_t i0 = 0;
    float f = 0;
    switch (tag) {
    case kTagSheetId:
        // A longer record is accepted; the caller skips the rest by the header's length.
        if (length < 16)
            return kResultEndOfData;
        return stream->ReadBytes(s->sheetId, 16);
    case kTagSettingCount:
    case kTagWeightCount: {
        if (length < 4)
            return kResultEndOfData;
        PX_TRY(stream->ReadLong(&i0));
        // Counts are kept for the weights block that follows; at most 1000 each.
        if (i0 < 0 || i0 > 1000)
            i0 = 0;
        (tag == kTagSettingCount ? m_nReadSettingCount : m_nReadWeightCount) = i0;
        return kResultOK;
    }
    case kTagWeights:
        return ReadWeightsItem(stream, length, s);
    case kTagSpacing:
        if (length < 4)
            return kResultEndOfData;
        PX_TRY(stream->ReadFloat(&f));
        // Limits are applied again in these readers because ReadToolSettings assigns the result to
        // m_Settings directly, without passing through SetSettings.
        s->spacing = Clamp(f, 0.0f, 1.0f);
        return kResultOK;
    case kTagDistanceOnly:
    case kTagShadow:
    case kTagRegistrationOff:
    case kTagCarried:
        if (length < 4)
            return kResultEndOfData;
        PX_TRY(stream->ReadLong(&i0));
        (tag == kTagDistanceOnly
                ? s->distanceOnly
                : (tag == kTagShadow ? s->shadow : (tag == kTagRegistrationOff ? s->registrationOff : s->carried)))
            = i0 != 0 ? 1 : 0;
        return kResultOK;
    case kTagShadowOffset:
    case kTagShadowColour:
    case kTagShadowOpacity:
    case kTagShadowSoftness:
        return ReadShadowItem(stream, tag, length, s);
    case CStickerSheet::kTagSheet:
        return ReadCarriedSheet(stream, length, sheet);
    default:
        // An unknown tag counts as success, so a block holding records this reader does not know
        // still loads.
        return kResultOK;
    }
}

int32_t CStickerGun::ReadShadowItem(vCStream* stream, uint32_t tag, int64_t length, SSettings* s)
{
    int32_t i0 = 0, i1 = 0;
    uint32_t u = 0;
    float f = 0;
    if (tag == kTagShadowOffset) {
        if (length < 8)
            return kResultEndOfData;
        PX_TRY(stream->ReadLong(&i0));
        PX_TRY(stream->ReadLong(&i1));
        s->shadowOffsetX = ClampInt(i0, -100, 100);
        s->shadowOffsetY = ClampInt(i1, -100, 100);
        return kResultOK;
    }
    // The three remaining records hold a single 4-byte value, so one length test serves them.
    if (length < 4)
        return kResultEndOfData;
    if (tag == kTagShadowColour) {
        PX_TRY(stream->ReadULong(&u));
        s->shadowColour = u | 0xFF000000u;
        return kResultOK;
    }
    // Colour and offset have returned by now and ReadSettingsItem sends four tags here, so what is
    // not opacity is softness.
    PX_TRY(stream->ReadFloat(&f));
    if (tag == kTagShadowOpacity)
        s->shadowOpacity = Clamp(f, 0.0f, 1.0f);
    else
        s->shadowSoftness = Clamp(f, 0.0f, 30.0f);
    return kResultOK;
}
