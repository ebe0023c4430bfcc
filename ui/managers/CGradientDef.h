#pragma once

#include <foundation/vCString.h>

#include <cstdint>
#include <vector>

class vCStream;

// The fore and back colours a gradient's Fore and Back stops stand for: red, green, blue in 0..1.
struct CGradientColours {
    float fore[3] { 0.0f, 0.0f, 0.0f };
    float back[3] { 1.0f, 1.0f, 1.0f };
};

// A fill gradient: colour stops and opacity stops along 0..1, each list kept in ascending order of
// position (equal positions allowed, a new stop goes after its equals), and a smoothing amount that
// blends straight lines between the stops (0) with a Catmull-Rom spline through the stops and the
// segment midpoints (1); values above 1 push past the spline.
// A stop's midpoint is the fraction of the segment ending at the stop where the value is halfway
// between the two stops' values. Midpoints are used clamped into 0..1, and the evaluation never divides
// by zero, so every stop list gives finite colours in 0..1 for the opacity and finite colours for the
// channels (colours outside 0..1 only come from stops that hold them).
// Threads: a plain record; one thread uses it at a time. Owned by whoever holds it (the gradient
// manager embeds the current one).
class CGradientDef {
public:
    // Colour sources of a colour stop.
    enum ColourType : uint32_t { kUser = 0, kFore = 1, kBack = 2 };

    struct CPXGradientPoint {
        float position { 0.0f };
        float midpoint { 0.5f };
        uint32_t type { kUser };
        float rgb[3] { 0.0f, 0.0f, 0.0f };
    };
    struct CPXAlphaPoint {
        float position { 0.0f };
        float midpoint { 0.5f };
        float alpha { 1.0f };
    };

    // Chunk tags of the body and of the settings record.
    static constexpr uint32_t kTagRecord = 0xFF004383u;
    static constexpr uint32_t kTagName = 0xFF004384u;
    static constexpr uint32_t kTagSmooth = 0xFF004385u;
    static constexpr uint32_t kTagColourCount = 0xFF0043A0u;
    static constexpr uint32_t kTagColourPoint = 0xFF0043A1u;
    static constexpr uint32_t kTagColourType = 0xFF0043A2u;
    static constexpr uint32_t kTagColourRGB = 0xFF0043A3u;
    static constexpr uint32_t kTagColourPosition = 0xFF0043A4u;
    static constexpr uint32_t kTagColourMidpoint = 0xFF0043A5u;
    static constexpr uint32_t kTagAlphaCount = 0xFF0043C0u;
    static constexpr uint32_t kTagAlphaPoint = 0xFF0043C1u;
    static constexpr uint32_t kTagAlphaValue = 0xFF0043C2u;
    static constexpr uint32_t kTagAlphaPosition = 0xFF0043C3u;
    static constexpr uint32_t kTagAlphaMidpoint = 0xFF0043C4u;
    // A gradient file is recognised by a chunk of this tag holding the header line.
    static constexpr uint32_t kTagFileHeader = 100;
    static constexpr const char16_t* kFileHeader = u"Pinxora Gradient File";

    // Empty: no stops, no name, smooth 1.
    void Init() { Clear(); }
    void Clear();
    void Copy(const CGradientDef& source) { *this = source; }
    // Inserts a stop after every stop of equal position.
    void AddColourPoint(const CPXGradientPoint& point);
    void AddAlphaPoint(const CPXAlphaPoint& point);

    // The colour at t (reversed: at 1 - t), limited to 0..1 after reversing (NaN counts as 0): out is
    // red, green, blue, alpha. No stops at all gives the fore colour at 0 to the back colour at 1.
    void EvaluateAt(float out[4], float t, int32_t reverse, const CGradientColours& colours) const;
    // EvaluateAt at count positions t[i] into out[4 i .. 4 i + 3], with the same bits, for a fill's row.
    void EvaluateRow(float* out, const float* t, int32_t count, int32_t reverse, const CGradientColours& colours) const;

    // The body: name, smooth, colour stops, alpha stops. 0 or the first stream error.
    [[nodiscard]] int32_t Write(vCStream* stream) const;
    // The body as one chunk kTagRecord; nothing is appended when the body fails.
    [[nodiscard]] int32_t WriteRecord(vCStream* stream) const;
    // A whole gradient file: the header chunk, then the body.
    [[nodiscard]] int32_t WriteFile(vCStream* stream) const;

    vCString name;
    float smooth { 1.0f };
    std::vector<CPXGradientPoint> colourPoints;
    std::vector<CPXAlphaPoint> alphaPoints;
};

// 1 when a chunk of the stream (walked from its position) is the gradient file header, else 0; the
// stream is left rewound. A damaged chunk ends the walk.
int32_t IsGradientStream(vCStream* stream);
