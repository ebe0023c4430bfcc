#pragma once

#include <app/BlueToothStylusInput.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace stylustest {

// A sine of freq Hz at peak level (1 = full scale) over frames samples at the reader's rate, starting at
// a phase that puts no sample exactly on zero.
inline std::vector<float> Tone(double freq, double level, size_t frames = BlueToothStylusInput::kBufferFrames)
{
    std::vector<float> samples(frames);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(
            level * std::sin(0.3 + 2.0 * pi * freq * static_cast<double>(i) / BlueToothStylusInput::kSampleRate));
    return samples;
}

// A wave that crosses zero exactly at the given positions (fractional samples) and alternates its sign
// between them; it is a straight line for 5 samples either side of each crossing, so the linear
// interpolation between neighbouring samples finds each crossing where it was put.
inline std::vector<float> Crossings(const std::vector<double>& at, double level, size_t frames)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i);
        double sign = 1.0;
        double lastCrossing = -1e9;
        size_t k = 0;
        while (k < at.size() && at[k] <= t) {
            lastCrossing = at[k];
            sign = -sign;
            ++k;
        }
        double nextCrossing = k < at.size() ? at[k] : 1e9;
        double ramp = std::fmin(1.0, std::fmin(t - lastCrossing, nextCrossing - t) / 5.0);
        samples[i] = static_cast<float>(sign * level * ramp);
    }
    return samples;
}

} // namespace stylustest
