#pragma once

#include <foundation/Rounding.h>
#include <foundation/vCGeometry.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>

#include <cstdint>
#include <memory>

class CImNav;

class CImage;
class CImWidget;
class CImageBase;
class CPX3SampleMagnifier;
class CWidget;

// What the colour picker panes (the floating picker, the pod picker and its diamond) share: the
// backbone's colour messages, the 64-byte current-colour record, the guarded turning of positions and
// colours into integers, the quarter-ring geometry of the pod picker and the pictures the pickers load.
// Threads: main thread only (the pictures are read from the bundle; the rest keeps no state).

namespace ColourPicker {

// The backbone's colour as R, G, B floats (0xFF001171) and as H, L, S floats (0xFF001172).
constexpr uint32_t kMsgColourRGB = ResourceIds::kMsgForegroundColour + 1;
constexpr uint32_t kMsgColourHLS = ResourceIds::kMsgForegroundColour + 2;
// The backbone's current-colour record: a first word, the colour, seven further words of which the
// last is the metallic value. Pickers change only R, G, B, H, L and S and pass the rest back.
struct SCurrentColour {
    uint32_t first { 0 };
    CColourFloats colour { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    uint32_t words[7] {};
    float metallic { 0.0f };
};
static_assert(sizeof(SCurrentColour) == 64, "the current-colour record is sixteen 32-bit words");

// A value for the colour models: NaN gives 0, the rest is clamped to 0..1.
inline float Unit(float v)
{
    if (!(v == v))
        return 0.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
inline float Unit(double v)
{
    return Unit(static_cast<float>(v));
}
// round(x) of the pickers' sizes and positions: x + 0.5 truncated toward zero (NaN as 0).
inline int32_t RoundUp(double v)
{
    return SaturateToInt32(v + 0.5);
}
// A unit value as a byte: round(v x 255) half away from zero, NaN as 0.
int32_t ChannelByte(float v);
// 0xFF000000 | R << 16 | G << 8 | B from a colour's R, G and B.
uint32_t PackOpaque(const CColourFloats& colour);
// A pixel of the hue rings: the hue at full saturation and lightness 0.5 under alpha's bits (the pixel's
// alpha byte in place, the colour bytes clear).
uint32_t RingPixel(uint32_t alpha, float hue);
// Sets every shown pixel of a locked 32-bit image (alpha bits not 0) to paint (x, y, alpha); the
// transparent pixels stay as they are.
template<typename Nav, typename Paint> void RepaintShownPixels(Nav& nav, Paint paint)
{
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint32_t* row = nav.PixelRow(y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const uint32_t alpha = row[x] & 0xFF000000u;
            if (alpha)
                row[x] = paint(x, y, alpha);
        }
    }
}
// Clamps H, L and S to 0..1 and sets R, G and B from them: grey L when S is 0 or L is 0 or 1.
void SetRGBFromHLS(CColourFloats& colour);
// Sets R, G and B (clamped) and H, L, S from them; a grey keeps the hue and, strictly between black and
// white, sets S to 0 (so a picker passing through grey keeps its hue).
void SetHLSFromRGB(CColourFloats& colour, float r, float g, float b);

// A pixel of a square quarter-ring picture w x h whose bottom-right pixel is the centre: dx and dy grow
// to the left and upwards, t = 2 atan2(dy, dx) / pi runs from 0 along the bottom row to 1 along the right
// column.
struct QuarterPoint {
    double dx;
    double dy;
    double d2;
    double t;
};
QuarterPoint Quarter(int32_t x, int32_t y, int32_t w, int32_t h);
// The same for every pixel of a w x h picture, computed once per size: a colour change redraws without
// a square root or an arc tangent per pixel. Row-major, w x h entries.
class QuarterGeometry {
public:
    // Recomputes when the size differs; false short of memory (the geometry is then empty).
    bool Fit(int32_t w, int32_t h);
    double D2(size_t i) const { return m_d2[i]; }
    float T(size_t i) const { return m_t[i]; }

private:
    int32_t m_w { 0 };
    int32_t m_h { 0 };
    std::unique_ptr<double[]> m_d2;
    std::unique_ptr<float[]> m_t;
};
// A touch clamped into a widget of w x h pixels.
vCPoint ClampInto(vCPoint point, int32_t w, int32_t h);

// The pickers' pictures by resource id (the pane skins 122201, 122301, 122302, the custom frame 122321
// and the shapes of the rings and areas): the image resource of that id when the bundle's resource file
// holds one, else our drawing of it from the bundle's pictures at the screen's scale. A new image the
// caller owns, or null.
CImage* LoadPicture(uint32_t id);
// The same kept in the image pool (found there by id the next time); owned by the pool.
CImage* FetchPicture(uint32_t id);
// Puts the picture of that id into the image widget (sized to it, not compressed): 0, 22 without the
// picture, or the widget's result.
int32_t UsePicture(CWidget* widget, uint32_t id);

// The pictures only the pickers know by id.
constexpr uint32_t kFloatingRingPicture = 122211;
constexpr uint32_t kPodRingPicture = 122326;
constexpr uint32_t kPodAreaPicture = 122323;
constexpr uint32_t kPodMetallicPicture = 122316;

// A texture effect in the top group at index: an 8-bit image of the widget's size holding the picture's
// alpha (or the 8-bit picture itself) moved by shift pixels (uncovered parts 0), white at opacity 70.
// 0; 6 when the picture is not the widget's size; 5 short of memory.
int32_t AddAlphaHighlight(CWidget* widget, CImageBase* picture, vCPoint shift, int32_t index);

// The layouts are drawn at scale 1: at another screen scale every direct child of the layout has its
// position and size multiplied by the scale (rounded), so the pictures of that scale fit. The layout's
// new size (its size times the scale).
vCPoint ScaleChildren(CWidget* layout, float scale);
// Puts the picture into the pane's skin (an image widget) in place of its image, with the hit alpha
// threshold 250, compressed. False when there is no such picture (the skin keeps its image).
bool PutSkinPicture(CImWidget* skin, uint32_t id);

// Runs "CID_SetAutoTrace" with the address of an int 0 through the application's interface manager (the
// manager's own answer; 22 without one).
int32_t TurnAutoTraceOff();

// Fills the image with the grey diamond of the pickers, centred: with u = (x - cx) k and v = (y - cy) k
// (k the caller's sqrt(1/2), c the middle pixel) and d = max(|u - v|, |u + v|), d < r is opaque grey
// 0x808080, r <= d <= r + 1 grey with alpha 255 - round((d - r) x 255), beyond transparent.
void FillGreyDiamond(CImNav& nav, double r, double k);

// What one drag of a picker remembers between its events. A picker holds one per drag handler, so a
// test can start from a clean state.
struct DragState {
    vCPoint last { -1, -1 };
    SCurrentColour record {};
    CPX3SampleMagnifier* magnifier { nullptr };
    void Reset() { *this = DragState {}; }
};

} // namespace ColourPicker
