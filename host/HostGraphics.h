#pragma once

#include <host/HostGraphicsTypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// 2D drawing for the platform layer: a graphics context over a caller's pixels, the pixel layouts it
// understands and the conversions between the engine's straight-alpha pixels and the premultiplied
// pixels the context works in.
namespace host {

// Layouts of pixels handed to or drawn by a graphics context. A 32-bit pixel is one native-endian
// word 0xAARRGGBB (on the little-endian machines we build for: the bytes B, G, R, A, which is also
// the engine's 32-bit pixel layout).
enum class PixelFormat {
    Premultiplied32, // each colour already multiplied by alpha (c <= a); the context's own layout
    Straight32, // colour independent of alpha: the engine's pixels
    Gray8, // one byte of grey per pixel, opaque
    Alpha8, // one byte of coverage per pixel: 255 covered, 0 not
};

// Bytes per pixel of a layout: 4 or 1.
int BytesPerPixel(PixelFormat format);

// Who converts: a graphics context draws into premultiplied pixels only, so the owner of straight
// pixels converts them before making a context over them and converts back after it is done (the
// conversions below). Source images may be given straight (Straight32): DrawImage converts a copy
// and leaves the caller's pixels alone.
//
// Premultiply: c' = round(c * a / 255) = (c * a + 127) / 255, exact to the nearest integer.
// Unpremultiply: c = min(255, (c' * 255 + a / 2) / a); a pixel with alpha 0 becomes 0 (all channels).
// A straight pixel taken through both comes back within ceil(127.5 / a) of each channel (exact at
// a = 255); a valid premultiplied pixel taken through both comes back unchanged.
// src and dst may be the same buffer.
void PremultiplyPixels(const uint32_t* src, uint32_t* dst, size_t count);
void UnpremultiplyPixels(const uint32_t* src, uint32_t* dst, size_t count);
uint32_t PremultiplyPixel(uint32_t straight);
uint32_t UnpremultiplyPixel(uint32_t premultiplied);

// Pixels the caller owns and keeps alive for the length of one drawing call: width x height pixels of
// the given format, row y starting rowBytes * y bytes after pixels.
struct ImageData {
    const void* pixels { nullptr };
    int width { 0 };
    int height { 0 };
    int rowBytes { 0 };
    PixelFormat format { PixelFormat::Premultiplied32 };
};

// A colour with straight alpha, each channel 0..1.
struct Color {
    float red { 0 };
    float green { 0 };
    float blue { 0 };
    float alpha { 1 };

    friend bool operator==(const Color&, const Color&) = default;
};

// How a drawing operation combines with what is already there.
enum class BlendMode {
    SourceOver, // result = source + destination * (1 - source alpha)
    Copy, // result = source, inside the shape drawn (and its clip) only
};

// How DrawImage samples a scaled image.
enum class ImageFilter {
    Nearest, // the pixel under each sample point: exact copies at 1:1
    Bilinear,
    // Bilinear when enlarging; when reducing, every source pixel under a destination pixel counts
    // (the drawing library's good filter), so small copies do not alias.
    Smooth,
};

// Which edge of the destination rectangle an image's first row lands on, in user space.
enum class ImageRows {
    TopDown, // row 0 at the rectangle's minimum y (this context's own convention: y grows downward)
    BottomUp, // row 0 at the maximum y, as a drawing layer with its origin at the bottom left lays
              // images; a caller that flips the context (Translate (0, h), Scale (1, -1)) uses this
};

struct GraphicsState;

// A drawing context over pixels the caller owns: premultiplied 32-bit pixels (colour drawing) or 8-bit
// coverage (Alpha8, for hit-test masks). Coordinates start at the top left of the pixels with y
// growing downward; the current transform maps user space to pixels. Drawing state (transform, clip,
// fill colour, blend mode, alpha) is saved and restored as a stack.
// Threads: one thread at a time per context; different contexts may draw on different threads.
// Owned by its creator; the pixels stay the caller's and must outlive the context.
class GraphicsContext {
public:
    // A context over width x height pixels in format Premultiplied32 or Alpha8. rowBytes must be at
    // least width * bytes per pixel and a multiple of 4, and pixels 4-byte aligned (the drawing
    // library's rule). Null, with the reason in *error when given, for any other format, a size
    // below 1 or above 32767, or a bad stride.
    static std::unique_ptr<GraphicsContext> ForPixels(
        void* pixels, int width, int height, int rowBytes, PixelFormat format, std::string* error = nullptr);

    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    int Width() const;
    int Height() const;

    // Pushes and pops the whole drawing state. A Restore without a matching Save does nothing.
    void Save();
    void Restore();
    int SaveDepth() const;

    // Changes of the current transform; each applies before the transform already in place, so a
    // Translate then Scale scales first and then translates, the usual order of 2D drawing layers.
    void Translate(float dx, float dy);
    void Scale(float sx, float sy);
    void Rotate(float radians);
    void ConcatTransform(const Affine& transform);
    Affine Transform() const;

    void SetFillColor(const Color& color);
    void SetBlendMode(BlendMode mode);
    // A factor 0..1 (clamped) applied to every later drawing operation.
    void SetAlpha(float alpha);

    // Makes the pixels of area (device pixels, rounded out to whole ones and kept inside the context;
    // the transform, the clip and the drawing state play no part) opaque black, as a screen is behind
    // its views. The black is written lazily: when the next drawing is an image that reaches exactly
    // the area, 1:1 on whole pixels, over, at alpha 1 with no mask clip, the image's colours go
    // straight in, made opaque (what drawing over opaque black gives); an opaque fill over the whole
    // area replaces it; any other drawing, a layer, Flush or the end of the context writes the black
    // first. The pixels come out the same either way. Inside a layer the layer is filled at once.
    void ClearToOpaqueBlack(const Rect& area);
    // Fills the rectangle with the fill colour.
    void FillRect(const Rect& rect);
    // Makes the rectangle fully transparent, whatever the blend mode.
    void ClearRect(const Rect& rect);
    // Draws the image stretched over the destination rectangle. A Straight32 image is premultiplied on
    // a copy; Gray8 draws opaque grey; Alpha8 draws the fill colour through the coverage. An image
    // with no pixels, a size below 1 or a row stride too short draws nothing.
    void DrawImage(const ImageData& image, const Rect& destination, ImageFilter filter = ImageFilter::Nearest,
        ImageRows rows = ImageRows::TopDown);

    // Narrows the clip to the rectangle (in user space; under a rotation the clip follows the turned
    // rectangle).
    void ClipToRect(const Rect& rect);
    // Narrows the clip by a mask stretched over the rectangle: every later drawing reaches a pixel in
    // proportion to the mask value over it (255 fully, 0 not at all), and not at all outside the
    // rectangle. The mask is an Alpha8 or Gray8 image (both read as coverage); it is copied, so the
    // caller's pixels may go at once. A mask that cannot be read clips everything away.
    void ClipToMask(const Rect& rect, const ImageData& mask);
    // The clip's bounding box in user space (the whole context when nothing narrowed it).
    Rect ClipBounds() const;

    // Draws everything until the matching EndLayer into a transparent layer, which EndLayer then puts
    // down with the given alpha (a view's opacity). Layers nest with Save and Restore: BeginLayer
    // saves the state and EndLayer restores it.
    void BeginLayer();
    void EndLayer(float alpha);

    // Finishes pending drawing, so the caller can read the pixels.
    void Flush();

private:
    explicit GraphicsContext(std::unique_ptr<GraphicsState> state);

    std::unique_ptr<GraphicsState> m_state;
};

// Writes premultiplied 32-bit pixels to a PNG file through the PNG encoder (host/HostPNG.h): 8-bit RGBA
// with straight alpha (unpremultiplied as UnpremultiplyPixel does), the file replaced atomically. False,
// with the reason in *error when given, when the size is bad or the file cannot be written.
bool WritePremultipliedPNG(
    const std::string& path, const uint32_t* pixels, int width, int height, int rowBytes, std::string* error = nullptr);

} // namespace host
