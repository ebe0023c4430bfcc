#include <app/StylusSignal.h>

#include <cmath>

namespace {

// The samples are scaled so that the button bands read as whole numbers (a level of 0.06 reads 60).
constexpr float kSampleScale = 1000.0f;
// Estimates further apart than this are not one steady tone.
constexpr double kMaxEstimateSpread = 4.0;
// pressure = trunc(period / kPeriodSlope + kPeriodOffset): a period of about 126 samples (350 Hz at
// 44100 Hz) gives 0, about 29.4 samples (1500 Hz) gives 255.
constexpr double kPeriodSlope = -0.378823529;
constexpr double kPeriodOffset = 332.6086957;
constexpr int32_t kMaxPressure = 255;

struct ButtonBand {
    float low;
    float high;
    int32_t state;
    float centre;
    float tolerance;
};

// Average level bands of a window: the state they stand for, and how far each level may stray.
constexpr ButtonBand kButtonBands[] = {
    { 45.0f, 75.0f, kStylusNoButton, 60.0f, 15.0f },
    { 215.0f, 265.0f, kStylusButton1, 240.0f, 25.0f },
    { 300.0f, 600.0f, kStylusButton2, 450.0f, 150.0f },
};

} // namespace

StylusBufferMeasure MeasureStylusBuffer(const float* samples, size_t count)
{
    StylusBufferMeasure measure;
    if (samples == nullptr || count == 0)
        return measure;
    float previous = samples[0] * kSampleScale;
    measure.level = std::fabs(previous);
    bool haveCrossing = false;
    double lastCrossing = 0.0;
    for (size_t i = 1; i < count; ++i) {
        float v = samples[i] * kSampleScale;
        float magnitude = std::fabs(v);
        if (magnitude > measure.level)
            measure.level = magnitude;
        // A sign change between p (previous) and v: the crossing lies at (i - 1) + |p| / (|p| + |v|).
        if (previous * v < 0.0f) {
            double p = std::fabs(previous);
            double crossing = static_cast<double>(i - 1) + p / (p + static_cast<double>(magnitude));
            if (haveCrossing) {
                measure.estimates[measure.estimateCount++] = 2.0 * (crossing - lastCrossing);
                if (measure.estimateCount == 2)
                    break;
            }
            haveCrossing = true;
            lastCrossing = crossing;
        }
        previous = v;
    }
    return measure;
}

int32_t StylusPressureFromEstimates(const StylusBufferMeasure& measure, int32_t current)
{
    int32_t pressure = current;
    if (measure.estimateCount == 2 && std::fabs(measure.estimates[0] - measure.estimates[1]) < kMaxEstimateSpread
        && measure.estimates[1] != 0.0) {
        double value = std::trunc(measure.estimates[1] / kPeriodSlope + kPeriodOffset);
        // Clamped in double so that a very short period cannot overflow the conversion.
        pressure = value < 0.0 ? 0 : value > kMaxPressure ? kMaxPressure : static_cast<int32_t>(value);
    }
    if (pressure < 0)
        pressure = 0;
    if (pressure > kMaxPressure)
        pressure = kMaxPressure;
    return pressure;
}

StylusBufferResult DecodeStylusBuffer(StylusDecoderState& state, const float* samples, size_t count)
{
    StylusBufferResult result;
    result.measure = MeasureStylusBuffer(samples, count);
    state.pressure = StylusPressureFromEstimates(result.measure, state.pressure);

    if (state.levelCount >= kStylusWindowLevels)
        state.levelCount = 0;
    state.levels[state.levelCount++] = result.measure.level;
    if (state.levelCount < kStylusWindowLevels)
        return result;
    state.levelCount = 0;

    float average = (state.levels[0] + state.levels[1]) / 2.0f;
    int32_t candidate = state.buttonState;
    float centre = 0.0f;
    float tolerance = 0.0f;
    for (const ButtonBand& band : kButtonBands) {
        if (average >= band.low && average <= band.high) {
            candidate = band.state;
            centre = band.centre;
            tolerance = band.tolerance;
            break;
        }
    }
    bool strays = std::fabs(state.levels[0] - centre) > tolerance || std::fabs(state.levels[1] - centre) > tolerance;
    if (strays || candidate == state.buttonState) {
        state.pendingState = kStylusNoPendingState;
    } else if (state.pendingState == candidate) {
        state.buttonState = candidate;
        state.pendingState = kStylusNoPendingState;
        result.buttonChanged = true;
    } else {
        state.pendingState = candidate;
    }
    return result;
}
