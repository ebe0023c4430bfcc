#include <host/HostGraphics.h>

#include <host/HostAtomicFile.h>
#include <host/HostPNG.h>

#include <cairo.h>

#include <algorithm>
#include <bit>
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

    ~GraphicsState()
    {
        for (StateEntry& entry : stack)
            cairo_surface_destroy(entry.mask); // null is allowed
        cairo_surface_destroy(current.mask);
        cairo_surface_destroy(scratch);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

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

void GraphicsContext::FillRect(const Rect& rect)
{
    if (rect.IsEmpty())
        return;
    const Color& c = m_state->current.fill;
    cairo_pattern_t* source = cairo_pattern_create_rgba(std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
        std::clamp(c.blue, 0.0f, 1.0f), std::clamp(c.alpha, 0.0f, 1.0f));
    m_state->PaintPattern(source, &rect, OperatorFor(m_state->current.mode));
    cairo_pattern_destroy(source);
}

void GraphicsContext::ClearRect(const Rect& rect)
{
    if (rect.IsEmpty())
        return;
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
    cairo_surface_t* surface = SurfaceForImage(image, m_state->current.fill, &m_state->scratch);
    if (!surface)
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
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
