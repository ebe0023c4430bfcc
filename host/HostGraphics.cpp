#include <host/HostGraphics.h>

#include <host/HostAtomicFile.h>
#include <host/HostPNG.h>

#include <cairo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Cairo's 32-bit pixels are native-endian words; the engine's are the bytes B, G, R, A. The two agree
// only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "32-bit pixel layouts assume a little-endian machine");

namespace host {

namespace {

    constexpr int kMaxSide = 32767;

    // The drawing state we keep beside cairo's own (which holds the transform and the rectangle clip).
    struct StateEntry {
        Color fill {};
        BlendMode mode { BlendMode::SourceOver };
        float alpha { 1 };
        // Device-sized 8-bit coverage of every mask clip so far, or null; one reference held.
        cairo_surface_t* mask { nullptr };
        bool layer { false }; // pushed by BeginLayer
    };

    // A rectangle of whole device pixels, right and bottom exclusive.
    struct PixelBox {
        int left { 0 };
        int top { 0 };
        int right { 0 };
        int bottom { 0 };

        bool IsEmpty() const { return left >= right || top >= bottom; }
    };

    // A device-space rectangle as doubles: x0 <= x1, y0 <= y1.
    struct DeviceRect {
        double x0 { 0 };
        double y0 { 0 };
        double x1 { 0 };
        double y1 { 0 };

        bool Contains(const PixelBox& box) const
        {
            return x0 <= box.left && y0 <= box.top && x1 >= box.right && y1 >= box.bottom;
        }
    };

    // Whether v lies so close to a whole number that every sampler rounds it to that number.
    bool NearWhole(double v, int* whole)
    {
        double r = std::nearbyint(v);
        if (std::fabs(v - r) > 1e-9 || std::fabs(r) > kMaxSide * 2.0)
            return false;
        *whole = static_cast<int>(r);
        return true;
    }

    cairo_operator_t OperatorFor(BlendMode mode)
    {
        return mode == BlendMode::Copy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER;
    }

    cairo_matrix_t ToCairo(const Affine& t)
    {
        return { t.a, t.b, t.c, t.d, t.tx, t.ty };
    }

    bool ValidImage(const ImageData& image)
    {
        if (!image.pixels || image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide)
            return false;
        return image.rowBytes >= image.width * BytesPerPixel(image.format);
    }

    const uint8_t* RowOf(const ImageData& image, int y)
    {
        return static_cast<const uint8_t*>(image.pixels) + static_cast<size_t>(image.rowBytes) * static_cast<size_t>(y);
    }

    // A new image surface, or null when cairo could not make one.
    cairo_surface_t* NewSurface(cairo_format_t format, int width, int height)
    {
        cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        return surface;
    }

    // A cairo surface over the image's pixels, converted when the layout or the stride needs it.
    // Null when it cannot be made.
    // With scratch, a converted image goes into *scratch (made, or remade when the size differs) and
    // the caller gets a reference of its own to it.
    cairo_surface_t* SurfaceForImage(const ImageData& image, const Color& fill, cairo_surface_t** scratch = nullptr)
    {
        cairo_format_t format = CAIRO_FORMAT_ARGB32;
        bool aligned = (reinterpret_cast<uintptr_t>(image.pixels) & 3) == 0 && (image.rowBytes & 3) == 0;
        if (image.format == PixelFormat::Premultiplied32 && aligned) {
            // Read in place: cairo never writes to a surface used only as a source.
            cairo_surface_t* surface
                = cairo_image_surface_create_for_data(static_cast<unsigned char*>(const_cast<void*>(image.pixels)),
                    format, image.width, image.height, image.rowBytes);
            if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
                return surface;
            cairo_surface_destroy(surface);
            return nullptr;
        }
        cairo_surface_t* surface = nullptr;
        if (scratch && *scratch && cairo_image_surface_get_width(*scratch) == image.width
            && cairo_image_surface_get_height(*scratch) == image.height) {
            surface = cairo_surface_reference(*scratch);
        } else {
            surface = NewSurface(format, image.width, image.height);
            if (!surface)
                return nullptr;
            if (scratch) {
                cairo_surface_destroy(*scratch);
                *scratch = cairo_surface_reference(surface);
            }
        }
        cairo_surface_flush(surface);
        unsigned char* out = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        // The fill colour premultiplied, for coverage images: channel = round(colour * alpha * 255).
        uint32_t fa = static_cast<uint32_t>(std::clamp(fill.alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
        uint32_t fr = static_cast<uint32_t>(std::clamp(fill.red, 0.0f, 1.0f) * static_cast<float>(fa) + 0.5f);
        uint32_t fg = static_cast<uint32_t>(std::clamp(fill.green, 0.0f, 1.0f) * static_cast<float>(fa) + 0.5f);
        uint32_t fb = static_cast<uint32_t>(std::clamp(fill.blue, 0.0f, 1.0f) * static_cast<float>(fa) + 0.5f);
        for (int y = 0; y < image.height; ++y) {
            const uint8_t* in = RowOf(image, y);
            auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(stride) * static_cast<size_t>(y));
            switch (image.format) {
            case PixelFormat::Premultiplied32:
                std::memcpy(row, in, static_cast<size_t>(image.width) * 4);
                break;
            case PixelFormat::Straight32:
                for (int x = 0; x < image.width; ++x) {
                    uint32_t v;
                    std::memcpy(&v, in + 4 * x, 4);
                    row[x] = PremultiplyPixel(v);
                }
                break;
            case PixelFormat::Gray8:
                for (int x = 0; x < image.width; ++x)
                    row[x] = 0xFF000000u | (static_cast<uint32_t>(in[x]) * 0x010101u);
                break;
            case PixelFormat::Alpha8:
                // Each channel = round(fill channel * m / 255) for coverage m.
                for (int x = 0; x < image.width; ++x) {
                    uint32_t m = in[x];
                    row[x] = ((fa * m + 127) / 255) << 24 | ((fr * m + 127) / 255) << 16 | ((fg * m + 127) / 255) << 8
                        | ((fb * m + 127) / 255);
                }
                break;
            }
        }
        cairo_surface_mark_dirty(surface);
        return surface;
    }

    // An 8-bit coverage surface copied from a Gray8 or Alpha8 image; null when it cannot be made.
    cairo_surface_t* CoverageSurface(const ImageData& mask)
    {
        if (!ValidImage(mask) || (mask.format != PixelFormat::Alpha8 && mask.format != PixelFormat::Gray8))
            return nullptr;
        cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_A8, mask.width, mask.height);
        if (!surface)
            return nullptr;
        cairo_surface_flush(surface);
        unsigned char* out = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < mask.height; ++y)
            std::memcpy(out + static_cast<size_t>(stride) * static_cast<size_t>(y), RowOf(mask, y),
                static_cast<size_t>(mask.width));
        cairo_surface_mark_dirty(surface);
        return surface;
    }

    // The rows for CopyRowOverBlack are kept out of line with unaliased pointers so that the compiler
    // turns them into vector loops (inlined into their caller it did not).
    // out[x] = v | 0xFF000000 for the premultiplied pixel v at in + 4x.
    [[gnu::noinline]] void OpaqueRowFromPremultiplied(const uint8_t* __restrict in, uint32_t* __restrict out, int count)
    {
        for (int x = 0; x < count; ++x) {
            uint32_t v;
            std::memcpy(&v, in + 4 * x, 4);
            out[x] = v | 0xFF000000u;
        }
    }

    // Premultiplied and made opaque, branch-free: c' = round(c * a / 255) = (t + (t >> 8)) >> 8 with
    // t = c * a + 128, which equals PremultiplyPixel's (c * a + 127) / 255 for every c and a (c * a / 255
    // is never halfway between integers) and stays within 16 bits, so eight channels go at once.
    uint32_t OpaquePremultiplied(uint32_t straight)
    {
        uint32_t a = straight >> 24;
        auto channel = [a](uint32_t c) {
            uint32_t t = c * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        return 0xFF000000u | channel((straight >> 16) & 0xFF) << 16 | channel((straight >> 8) & 0xFF) << 8
            | channel(straight & 0xFF);
    }

    // out[x] = OpaquePremultiplied(v) for the straight pixel v at in + 4x; four pixels per SSE2 step.
    [[gnu::noinline]] void OpaqueRowFromStraight(const uint8_t* __restrict in, uint32_t* __restrict out, int count)
    {
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        // Two pixels per 16-bit register: B G R A B G R A, each channel times its pixel's alpha.
        auto premultiply = [&](__m128i pixels) {
            __m128i alpha
                = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(pixels, alpha), half);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        for (; x + 4 <= count; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
            __m128i low = premultiply(_mm_unpacklo_epi8(v, zero));
            __m128i high = premultiply(_mm_unpackhi_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
        }
#endif
        for (; x < count; ++x) {
            uint32_t v;
            std::memcpy(&v, in + 4 * x, 4);
            out[x] = OpaquePremultiplied(v);
        }
    }

    // out[x] = 0xFF000000 | g * 0x010101 for the grey g = in[x].
    [[gnu::noinline]] void OpaqueRowFromGray(const uint8_t* __restrict in, uint32_t* __restrict out, int count)
    {
        for (int x = 0; x < count; ++x)
            out[x] = 0xFF000000u | static_cast<uint32_t>(in[x]) * 0x010101u;
    }

    // One row of an image drawn over opaque black. Over opaque black a premultiplied pixel keeps its
    // colour and becomes opaque: c' = c + 0 * (255 - a) / 255 = c, a' = a + 255 * (255 - a) / 255 = 255,
    // so out = in | 0xFF000000 (straight pixels premultiplied first; grey is opaque already).
    void CopyRowOverBlack(const uint8_t* in, uint32_t* out, int count, PixelFormat format)
    {
        switch (format) {
        case PixelFormat::Premultiplied32:
            OpaqueRowFromPremultiplied(in, out, count);
            break;
        case PixelFormat::Straight32:
            OpaqueRowFromStraight(in, out, count);
            break;
        case PixelFormat::Gray8:
            OpaqueRowFromGray(in, out, count);
            break;
        case PixelFormat::Alpha8:
            break; // drawn through the general path only
        }
    }

} // namespace

int BytesPerPixel(PixelFormat format)
{
    return format == PixelFormat::Gray8 || format == PixelFormat::Alpha8 ? 1 : 4;
}

// Premultiply: c' = (c * a + 127) / 255 per colour channel, alpha kept.
uint32_t PremultiplyPixel(uint32_t straight)
{
    uint32_t a = straight >> 24;
    if (a == 255)
        return straight;
    if (a == 0)
        return 0;
    uint32_t r = (straight >> 16) & 0xFF, g = (straight >> 8) & 0xFF, b = straight & 0xFF;
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// Unpremultiply: c = min(255, (c' * 255 + a / 2) / a) per colour channel; alpha 0 gives 0.
uint32_t UnpremultiplyPixel(uint32_t premultiplied)
{
    uint32_t a = premultiplied >> 24;
    if (a == 255)
        return premultiplied;
    if (a == 0)
        return 0;
    auto channel = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    uint32_t r = channel((premultiplied >> 16) & 0xFF), g = channel((premultiplied >> 8) & 0xFF),
             b = channel(premultiplied & 0xFF);
    return a << 24 | r << 16 | g << 8 | b;
}

void PremultiplyPixels(const uint32_t* src, uint32_t* dst, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        dst[i] = PremultiplyPixel(src[i]);
}

void UnpremultiplyPixels(const uint32_t* src, uint32_t* dst, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        dst[i] = UnpremultiplyPixel(src[i]);
}

struct GraphicsState {
    cairo_surface_t* surface { nullptr };
    cairo_t* cr { nullptr };
    int width { 0 };
    int height { 0 };
    StateEntry current;
    std::vector<StateEntry> stack;
    // The scratch surface straight-alpha images are premultiplied into, kept between draws of the same
    // size so that a frame does not allocate one.
    cairo_surface_t* scratch { nullptr };
    // Device pixels owed opaque black by ClearToOpaqueBlack and not written yet; empty when none.
    PixelBox pendingBlack;

    ~GraphicsState()
    {
        // The caller reads its pixels after the context is gone: the deferred black goes in now.
        WritePendingBlack();
        for (StateEntry& entry : stack)
            cairo_surface_destroy(entry.mask); // null is allowed
        cairo_surface_destroy(current.mask);
        cairo_surface_destroy(scratch);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    bool InLayer() const
    {
        return current.layer || std::any_of(stack.begin(), stack.end(), [](const StateEntry& e) { return e.layer; });
    }

    // Writes the black that ClearToOpaqueBlack deferred, over the whole box whatever the clip.
    void WritePendingBlack()
    {
        if (pendingBlack.IsEmpty())
            return;
        PixelBox box = pendingBlack;
        pendingBlack = {};
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_reset_clip(cr);
        cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_fill(cr);
        cairo_restore(cr);
    }

    // The clip in device pixels when it is one rectangle of whole pixels (cairo keeps such a clip as a
    // region); false for any other clip.
    bool DeviceClip(DeviceRect* clip) const
    {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
        cairo_restore(cr);
        bool one = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1;
        if (one) {
            const cairo_rectangle_t& r = list->rectangles[0];
            *clip = { r.x, r.y, r.x + r.width, r.y + r.height };
        }
        cairo_rectangle_list_destroy(list);
        return one;
    }

    // The rectangle in device space when the current transform keeps rectangles upright (no turn or
    // skew); false otherwise.
    bool DeviceRectOf(const Rect& rect, DeviceRect* out) const
    {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (m.xy != 0 || m.yx != 0)
            return false;
        double x = static_cast<double>(rect.x), y = static_cast<double>(rect.y);
        double width = static_cast<double>(rect.width), height = static_cast<double>(rect.height);
        double xa = m.xx * x + m.x0, xb = m.xx * (x + width) + m.x0;
        double ya = m.yy * y + m.y0, yb = m.yy * (y + height) + m.y0;
        *out = { std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb) };
        return true;
    }

    // The device area a drawing of shape reaches when the clip is one rectangle of whole pixels and the
    // shape stays an upright rectangle (mask clips aside); false otherwise.
    bool ReachedArea(const Rect& shape, DeviceRect* reached) const
    {
        DeviceRect clip, drawn;
        if (!DeviceClip(&clip) || !DeviceRectOf(shape, &drawn))
            return false;
        *reached = { std::max(clip.x0, drawn.x0), std::max(clip.y0, drawn.y0), std::min(clip.x1, drawn.x1),
            std::min(clip.y1, drawn.y1) };
        return true;
    }

    // Draws image over the pending black box when the drawing maps device pixels 1:1 onto image pixels
    // and reaches exactly that box, writing the pixels directly; true when done. pattern maps user
    // space to image pixels, as DrawImage builds it.
    bool CopyOverPendingBlack(const ImageData& image, const Rect& destination, const cairo_matrix_t& pattern);

    void Push(bool layer)
    {
        cairo_save(cr);
        stack.push_back(current);
        if (current.mask)
            cairo_surface_reference(current.mask);
        current.layer = layer;
    }

    void Pop()
    {
        cairo_surface_destroy(current.mask);
        current = stack.back();
        stack.pop_back();
        cairo_restore(cr);
    }

    // Paints source (locked to the current user space) over the current clip, narrowed to shape when
    // given, with the state's alpha and mask clip and the given operator.
    void PaintPattern(cairo_pattern_t* source, const Rect* shape, cairo_operator_t op)
    {
        cairo_save(cr);
        if (shape) {
            cairo_rectangle(cr, shape->x, shape->y, shape->width, shape->height);
            cairo_clip(cr);
        }
        if (current.mask) {
            // Render into a transparent group first, then put the group down through the mask:
            // result = lerp by (mask * clip) between the destination and op(group, destination).
            cairo_push_group(cr);
            cairo_set_source(cr, source);
            cairo_paint_with_alpha(cr, current.alpha);
            cairo_pop_group_to_source(cr);
            cairo_identity_matrix(cr);
            cairo_set_operator(cr, op);
            cairo_mask_surface(cr, current.mask, 0, 0);
        } else {
            cairo_set_source(cr, source);
            cairo_set_operator(cr, op);
            cairo_paint_with_alpha(cr, current.alpha);
        }
        cairo_restore(cr);
    }
};

bool GraphicsState::CopyOverPendingBlack(const ImageData& image, const Rect& destination, const cairo_matrix_t& pattern)
{
    const PixelBox box = pendingBlack;
    DeviceRect reached;
    if (box.IsEmpty() || current.mode != BlendMode::SourceOver || current.alpha != 1 || current.mask
        || image.format == PixelFormat::Alpha8 || !ReachedArea(destination, &reached))
        return false;
    // Drawn elsewhere too, or not over all of the black: the general path.
    if (reached.x0 != box.left || reached.y0 != box.top || reached.x1 != box.right || reached.y1 != box.bottom)
        return false;
    // Device pixels to image pixels: the inverse transform, then the pattern's matrix. Only 1:1 maps
    // (rows may run upward) shifted by whole pixels qualify; every filter samples those exactly.
    cairo_matrix_t toImage;
    cairo_get_matrix(cr, &toImage);
    if (cairo_matrix_invert(&toImage) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_matrix_multiply(&toImage, &toImage, &pattern);
    int dx = 0, dy = 0;
    bool oneToOne = std::fabs(toImage.xx - 1) < 1e-12 && toImage.xy == 0 && toImage.yx == 0
        && std::fabs(std::fabs(toImage.yy) - 1) < 1e-12;
    if (!oneToOne || !NearWhole(toImage.x0, &dx) || !NearWhole(toImage.y0, &dy))
        return false;
    // The device pixel centred on (x + 0.5, y + 0.5) samples column x + dx and row y + dy, or row
    // dy - 1 - y when rows run upward.
    bool upward = toImage.yy < 0;
    auto rowFor = [&](int y) { return upward ? dy - 1 - y : y + dy; };
    int firstRow = rowFor(box.top), lastRow = rowFor(box.bottom - 1);
    if (box.left + dx < 0 || box.right + dx > image.width || std::min(firstRow, lastRow) < 0
        || std::max(firstRow, lastRow) >= image.height)
        return false;
    // Pending black exists only outside layers, so the drawing goes to the context's own pixels.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    size_t column = static_cast<size_t>(box.left + dx) * static_cast<size_t>(BytesPerPixel(image.format));
    for (int y = box.top; y < box.bottom; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(data + stride * static_cast<size_t>(y)) + box.left;
        CopyRowOverBlack(RowOf(image, rowFor(y)) + column, out, box.right - box.left, image.format);
    }
    cairo_surface_mark_dirty_rectangle(surface, box.left, box.top, box.right - box.left, box.bottom - box.top);
    pendingBlack = {};
    return true;
}

std::unique_ptr<GraphicsContext> GraphicsContext::ForPixels(
    void* pixels, int width, int height, int rowBytes, PixelFormat format, std::string* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return std::unique_ptr<GraphicsContext>();
    };
    if (format != PixelFormat::Premultiplied32 && format != PixelFormat::Alpha8)
        return fail("a graphics context draws only into premultiplied 32-bit or 8-bit coverage pixels");
    if (!pixels)
        return fail("no pixels");
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return fail("width and height must be 1 to 32767");
    if (rowBytes < width * BytesPerPixel(format) || (rowBytes & 3) != 0)
        return fail("row bytes must hold a row and be a multiple of 4");
    if ((reinterpret_cast<uintptr_t>(pixels) & 3) != 0)
        return fail("pixels must be 4-byte aligned");
    auto state = std::make_unique<GraphicsState>();
    state->surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
        format == PixelFormat::Alpha8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, width, height, rowBytes);
    if (cairo_surface_status(state->surface) != CAIRO_STATUS_SUCCESS)
        return fail(cairo_status_to_string(cairo_surface_status(state->surface)));
    state->cr = cairo_create(state->surface);
    if (cairo_status(state->cr) != CAIRO_STATUS_SUCCESS)
        return fail(cairo_status_to_string(cairo_status(state->cr)));
    state->width = width;
    state->height = height;
    return std::unique_ptr<GraphicsContext>(new GraphicsContext(std::move(state)));
}

GraphicsContext::GraphicsContext(std::unique_ptr<GraphicsState> state)
    : m_state(std::move(state))
{
}

GraphicsContext::~GraphicsContext() = default;

int GraphicsContext::Width() const
{
    return m_state->width;
}
int GraphicsContext::Height() const
{
    return m_state->height;
}

void GraphicsContext::Save()
{
    m_state->Push(false);
}

void GraphicsContext::Restore()
{
    // A layer's state is popped only by EndLayer, which also puts the layer down.
    if (!m_state->stack.empty() && !m_state->current.layer)
        m_state->Pop();
}

int GraphicsContext::SaveDepth() const
{
    return static_cast<int>(m_state->stack.size());
}

void GraphicsContext::Translate(float dx, float dy)
{
    cairo_translate(m_state->cr, dx, dy);
}
void GraphicsContext::Scale(float sx, float sy)
{
    cairo_scale(m_state->cr, sx, sy);
}
void GraphicsContext::Rotate(float radians)
{
    cairo_rotate(m_state->cr, radians);
}

void GraphicsContext::ConcatTransform(const Affine& transform)
{
    cairo_matrix_t m = ToCairo(transform);
    cairo_transform(m_state->cr, &m);
}

Affine GraphicsContext::Transform() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_state->cr, &m);
    return { static_cast<float>(m.xx), static_cast<float>(m.yx), static_cast<float>(m.xy), static_cast<float>(m.yy),
        static_cast<float>(m.x0), static_cast<float>(m.y0) };
}

void GraphicsContext::SetFillColor(const Color& color)
{
    m_state->current.fill = color;
}
void GraphicsContext::SetBlendMode(BlendMode mode)
{
    m_state->current.mode = mode;
}
void GraphicsContext::SetAlpha(float alpha)
{
    m_state->current.alpha = std::clamp(alpha, 0.0f, 1.0f);
}

void GraphicsContext::ClearToOpaqueBlack(const Rect& area)
{
    GraphicsState& state = *m_state;
    Rect whole
        = area.Integral().Intersection({ 0, 0, static_cast<float>(state.width), static_cast<float>(state.height) });
    if (whole.IsEmpty())
        return;
    state.WritePendingBlack();
    state.pendingBlack = { static_cast<int>(whole.x), static_cast<int>(whole.y), static_cast<int>(whole.MaxX()),
        static_cast<int>(whole.MaxY()) };
    // Deferring pays only for colour pixels drawn outside layers.
    if (state.InLayer() || cairo_image_surface_get_format(state.surface) != CAIRO_FORMAT_ARGB32)
        state.WritePendingBlack();
}

void GraphicsContext::FillRect(const Rect& rect)
{
    if (rect.IsEmpty())
        return;
    const Color& c = m_state->current.fill;
    // An opaque fill over every pending black pixel at full coverage writes each of them itself.
    GraphicsState& state = *m_state;
    DeviceRect reached;
    bool opaque = c.alpha >= 1 && state.current.alpha == 1 && !state.current.mask;
    if (!state.pendingBlack.IsEmpty() && opaque && state.ReachedArea(rect, &reached)
        && reached.Contains(state.pendingBlack))
        state.pendingBlack = {};
    state.WritePendingBlack();
    cairo_pattern_t* source = cairo_pattern_create_rgba(std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
        std::clamp(c.blue, 0.0f, 1.0f), std::clamp(c.alpha, 0.0f, 1.0f));
    m_state->PaintPattern(source, &rect, OperatorFor(m_state->current.mode));
    cairo_pattern_destroy(source);
}

void GraphicsContext::ClearRect(const Rect& rect)
{
    if (rect.IsEmpty())
        return;
    m_state->WritePendingBlack();
    // Clearing ignores the alpha factor: what is cleared inside the clip becomes fully transparent.
    float alpha = m_state->current.alpha;
    m_state->current.alpha = 1;
    cairo_pattern_t* source = cairo_pattern_create_rgba(0, 0, 0, 0);
    m_state->PaintPattern(source, &rect, CAIRO_OPERATOR_CLEAR);
    cairo_pattern_destroy(source);
    m_state->current.alpha = alpha;
}

void GraphicsContext::DrawImage(const ImageData& image, const Rect& destination, ImageFilter filter, ImageRows rows)
{
    if (destination.IsEmpty() || !ValidImage(image))
        return;
    // User space to image pixels: u = (x - left) * W / w, v = (y - top) * H / h, or measured from
    // the bottom edge for rows laid bottom up.
    double sx = image.width / static_cast<double>(destination.width);
    double sy = image.height / static_cast<double>(destination.height);
    cairo_matrix_t m;
    if (rows == ImageRows::TopDown)
        cairo_matrix_init(
            &m, sx, 0, 0, sy, -static_cast<double>(destination.x) * sx, -static_cast<double>(destination.y) * sy);
    else
        cairo_matrix_init(&m, sx, 0, 0, -sy, -static_cast<double>(destination.x) * sx,
            static_cast<double>(destination.y + destination.height) * sy);
    if (m_state->CopyOverPendingBlack(image, destination, m))
        return;
    m_state->WritePendingBlack();
    cairo_surface_t* surface = SurfaceForImage(image, m_state->current.fill, &m_state->scratch);
    if (!surface)
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_matrix(pattern, &m);
    if (filter == ImageFilter::Nearest) {
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    } else {
        // Bilinear sampling near the edges would fade into transparency; pad keeps the edge pixels.
        cairo_pattern_set_filter(pattern, filter == ImageFilter::Smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    }
    m_state->PaintPattern(pattern, &destination, OperatorFor(m_state->current.mode));
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

void GraphicsContext::ClipToRect(const Rect& rect)
{
    cairo_t* cr = m_state->cr;
    cairo_rectangle(cr, rect.x, rect.y, std::max(rect.width, 0.0f), std::max(rect.height, 0.0f));
    cairo_clip(cr);
}

void GraphicsContext::ClipToMask(const Rect& rect, const ImageData& mask)
{
    ClipToRect(rect);
    cairo_surface_t* coverage = CoverageSurface(mask);
    cairo_surface_t* combined = NewSurface(CAIRO_FORMAT_A8, m_state->width, m_state->height);
    if (!coverage || !combined || rect.IsEmpty()) {
        // Nothing readable: clip everything away.
        cairo_surface_destroy(coverage);
        cairo_surface_destroy(combined);
        cairo_rectangle(m_state->cr, 0, 0, 0, 0);
        cairo_clip(m_state->cr);
        return;
    }
    // combined = the new mask stretched over rect in device pixels, times the mask clip so far.
    cairo_t* mc = cairo_create(combined);
    cairo_matrix_t ctm;
    cairo_get_matrix(m_state->cr, &ctm);
    cairo_set_matrix(mc, &ctm);
    cairo_rectangle(mc, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(mc);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(coverage);
    cairo_matrix_t m;
    double sx = mask.width / static_cast<double>(rect.width), sy = mask.height / static_cast<double>(rect.height);
    cairo_matrix_init(&m, sx, 0, 0, sy, -static_cast<double>(rect.x) * sx, -static_cast<double>(rect.y) * sy);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(mc, pattern);
    cairo_paint(mc);
    cairo_pattern_destroy(pattern);
    if (m_state->current.mask) {
        cairo_reset_clip(mc);
        cairo_identity_matrix(mc);
        cairo_set_operator(mc, CAIRO_OPERATOR_IN);
        cairo_set_source_surface(mc, m_state->current.mask, 0, 0);
        cairo_paint(mc);
    }
    cairo_destroy(mc);
    cairo_surface_flush(combined);
    cairo_surface_destroy(coverage);
    cairo_surface_destroy(m_state->current.mask);
    m_state->current.mask = combined;
}

Rect GraphicsContext::ClipBounds() const
{
    double x1, y1, x2, y2;
    cairo_clip_extents(m_state->cr, &x1, &y1, &x2, &y2);
    return { static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1), static_cast<float>(y2 - y1) };
}

void GraphicsContext::BeginLayer()
{
    // The layer goes down over the context's pixels: they must hold the black by then.
    m_state->WritePendingBlack();
    m_state->Push(true);
    // The mask clip applies once, when EndLayer puts the layer down; drawing inside starts unmasked.
    cairo_surface_destroy(m_state->current.mask);
    m_state->current.mask = nullptr;
    m_state->current.alpha = 1;
    m_state->current.mode = BlendMode::SourceOver;
    cairo_push_group(m_state->cr);
}

void GraphicsContext::EndLayer(float alpha)
{
    // Unwind saves left open inside the layer, then find the layer itself.
    while (!m_state->stack.empty() && !m_state->current.layer)
        m_state->Pop();
    if (m_state->stack.empty())
        return; // no layer open
    cairo_pattern_t* layer = cairo_pop_group(m_state->cr);
    m_state->Pop();
    float saved = m_state->current.alpha;
    m_state->current.alpha = saved * std::clamp(alpha, 0.0f, 1.0f);
    m_state->PaintPattern(layer, nullptr, OperatorFor(m_state->current.mode));
    m_state->current.alpha = saved;
    cairo_pattern_destroy(layer);
}

void GraphicsContext::Flush()
{
    m_state->WritePendingBlack();
    cairo_surface_flush(m_state->surface);
}

bool WritePremultipliedPNG(
    const std::string& path, const uint32_t* pixels, int width, int height, int rowBytes, std::string* error)
{
    auto fail = [error](const char* reason) {
        if (error)
            *error = reason;
        return false;
    };
    ImageData image { pixels, width, height, rowBytes, PixelFormat::Premultiplied32 };
    if (!ValidImage(image))
        return fail("no pixels, a bad size or a bad stride");
    // The file holds straight alpha: unpremultiply into packed rows, encode them, write the file whole.
    std::vector<uint32_t> straight(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        UnpremultiplyPixels(reinterpret_cast<const uint32_t*>(RowOf(image, y)),
            straight.data() + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width));
    }
    std::string bytes;
    ByteWriter sink;
    sink.context = &bytes;
    sink.write = [](void* context, const uint8_t* data, size_t n) {
        static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), n);
        return true;
    };
    CodecError encoded = EncodePNG(
        reinterpret_cast<const uint8_t*>(straight.data()), width, height, width * 4, CodecPixels::ARGB32, sink);
    if (encoded != CodecError::None)
        return fail(encoded == CodecError::OutOfMemory ? "out of memory" : "the PNG encoder failed");
    HostError written = WriteFileAtomically(path, bytes.data(), bytes.size());
    if (written != HostError::None)
        return fail(HostErrorName(written));
    return true;
}

} // namespace host
