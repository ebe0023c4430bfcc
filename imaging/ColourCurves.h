#pragma once

#include <algorithm>
#include <cmath>

// The single-channel curves of the colour models, shared by the converters (ColourModels.cpp) and the
// colour blend modes (BlendModes.cpp), which must give the same floats bit for bit. Inline so the blend
// loops keep them in line. Pure functions: any thread may call them.

// Power functions run in double precision on the single-precision argument and exponent; the result
// is rounded back to single precision.
inline float PowSingle(float base, float exponent)
{
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

// sRGB decoding: c > 0.04045 gives ((c + 0.055) / 1.055)^2.4, else c / 12.92.
inline float LineariseSRGB(float c)
{
    if (c > 0.04045f)
        return PowSingle((c + 0.055f) / 1.055f, 2.4f);
    return c / 12.92f;
}

// sRGB encoding: c > 0.0031308 gives 1.055 * c^(1/2.4) - 0.055 (in double, single-precision constants),
// else 12.92 * c; then clamped to [0, 1] with a NaN becoming 1.
inline float EncodeSRGB(float c)
{
    constexpr float kInverseGamma = static_cast<float>(1.0 / 2.4);
    float encoded;
    if (c > 0.0031308f) {
        double curve = std::pow(static_cast<double>(c), static_cast<double>(kInverseGamma));
        encoded = static_cast<float>(static_cast<double>(1.055f) * curve - static_cast<double>(0.055f));
    } else {
        encoded = 12.92f * c;
    }
    if (std::isnan(encoded))
        return 1.0f;
    return std::clamp(encoded, 0.0f, 1.0f);
}

// The Lab function f(u) = u^(1/3) (the single-precision third) above 0.008856, else 7.787 u + 16/116.
inline float LabF(float u)
{
    if (u > 0.008856f)
        return PowSingle(u, 1.0f / 3.0f);
    return 7.787f * u + 16.0f / 116.0f;
}

// Its inverse: the cube above the knee 0.20689304 (the single-precision cube root of 0.008856, where
// the two pieces meet), the linear piece below.
inline float LabFInverse(float u)
{
    if (u > 0.20689304f)
        return u * u * u;
    return (u - 16.0f / 116.0f) / 7.787f;
}

// Lab (L = 1.16 f(Y) - 0.16, a = f(X) - f(Y), b = f(Y) - f(Z)) of linear sRGB channels: X, Y and Z by
// the sRGB matrix, X and Z over the D65 white.
inline void LinearRGBToLab(float lr, float lg, float lb, float* labL, float* labA, float* labB)
{
    float x = (0.4124f * lr + 0.3576f * lg + 0.1805f * lb) / 0.95047f;
    float y = 0.2126f * lr + 0.7152f * lg + 0.0722f * lb;
    float z = (0.0193f * lr + 0.1192f * lg + 0.9505f * lb) / 1.08883f;
    float fx = LabF(x);
    float fy = LabF(y);
    float fz = LabF(z);
    *labL = 1.16f * fy - 0.16f;
    *labA = fx - fy;
    *labB = fy - fz;
}

// Its inverse up to X, Y and Z (X and Z times the D65 white).
inline void LabToXYZ(float labL, float labA, float labB, float xyz[3])
{
    float fy = (labL + 0.16f) / 1.16f;
    float fx = fy + labA;
    float fz = fy - labB;
    xyz[0] = 0.95047f * LabFInverse(fx);
    xyz[1] = LabFInverse(fy);
    xyz[2] = 1.08883f * LabFInverse(fz);
}

// Linear sRGB channels (not clamped) of X, Y and Z by the inverse sRGB matrix.
inline void XYZToLinearRGB(const float xyz[3], float rgb[3])
{
    rgb[0] = 3.2406f * xyz[0] - 1.5372f * xyz[1] - 0.4986f * xyz[2];
    rgb[1] = -0.9689f * xyz[0] + 1.8758f * xyz[1] + 0.0415f * xyz[2];
    rgb[2] = 0.0557f * xyz[0] - 0.2040f * xyz[1] + 1.0570f * xyz[2];
}
