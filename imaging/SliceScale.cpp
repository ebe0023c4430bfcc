/*
 * Repeats a picture over an area and draws framed pictures at other sizes by cutting them into
 * pieces. The two ScaleImage functions work out matching destination and source rectangles, and
 * DrawPiece locks both and hands them to a copy, tile or resample step. TileFillNav serves as the
 * tile step and picks the TileArea instance for the two pixel sizes. Pieces are drawn in table
 * order and the first failure returns at once, so pieces drawn before it stay in the destination.
 */
#include <imaging/SliceScale.h>

#include <imaging/CImNavBase.h>
#include <imaging/CImageBase.h>
#include <imaging/ImageCopy.h>
#include <imaging/Resample.h>

#include <foundation/ResultCode.h>

#include <algorithm>

namespace {

// Destination (x, y) = convert (source (x mod sw, y mod sh)), with wrapping counters instead of
// divisions.
template<typename Source, typename Destination, typename Convert>
void TileArea(CImNavBase& destination, CImNavBase& source, Convert convert)
{
    // Both sides must be above zero, which TileFillNav checks first: the counters are compared
    // after the step, so a width of 0 would never match and sx would run past the row. With width
    // 3, x = 0..7 reads columns 0 1 2 0 1 2 0 1.
    const int32_t sourceWidth = source.Width();
    const int32_t sourceHeight = source.Height();
    int32_t sy = 0;
    for (int32_t y = 0; y < destination.Height(); ++y) {
        const auto* in = reinterpret_cast<const Source*>(source.RowAddress(sy));
        auto* out = reinterpret_cast<Destination*>(destination.RowAddress(y));
        int32_t sx = 0;
        for (int32_t x = 0; x < destination.Width(); ++x) {
            out[x] = static_cast<Destination>(convert(in[sx]));
            if (++sx == sourceWidth)
                sx = 0;
        }
        if (++sy == sourceHeight)
            sy = 0;
    }
}

bool HasNegative(const vCRect& r)
{
    // Looks at signs only, not at order: a piece of zero width such as left 6, right 6 passes and
    // is drawn like the others.
    return r.left < 0 || r.top < 0 || r.right < 0 || r.bottom < 0;
}

// One piece of a sliced picture: destination rectangle <- source rectangle, each locked through its
// own navigator (clamped to its image).
enum class PieceOp { Copy, Tile, Scale, ScaleBox };

struct PieceResult {
    int32_t result;
    bool locked;
};

PieceResult DrawPiece(CImageBase* destination, const vCRect& to, CImageBase* source, const vCRect& from, PieceOp op)
{
    CImNavBase toNav(destination, &to);
    CImNavBase fromNav(source, &from);
    // Kept beside the result because ScaleImageThreeSlice reports a failed lock with its own code,
    // while ScaleImageNineSlice passes on only what the step returned.
    const bool locked = toNav.IsLocked() && fromNav.IsLocked();
    switch (op) {
    case PieceOp::Copy:
        return { CopyNav(&toNav, &fromNav), locked };
    case PieceOp::Tile:
        return { TileFillNav(&toNav, &fromNav, 0), locked };
    case PieceOp::Scale:
        return { ScaleNav(&toNav, &fromNav, ResampleFilter::Bilinear), locked };
    case PieceOp::ScaleBox:
        return { ScaleNav(&toNav, &fromNav, ResampleFilter::Box), locked };
    }
    return { kResultBadArgument, locked };
}

// The destination's and the source's widths and heights.
struct Sides {
    int32_t dw;
    int32_t dh;
    int32_t sw;
    int32_t sh;
};

Sides SidesOf(const CImageBase& destination, const CImageBase& source)
{
    return { destination.Width(), destination.Height(), source.Width(), source.Height() };
}

} // namespace

int32_t TileFillNav(CImNavBase* destination, CImNavBase* source, int32_t)
{
    if (!destination || !source || !destination->IsLocked() || !source->IsLocked())
        return kResultBadArgument;
    if (destination->Width() <= 0 || destination->Height() <= 0)
        return kResultOK;
    // An empty source has nothing to repeat.
    if (source->Width() <= 0 || source->Height() <= 0)
        return kResultOK;

    // TileArea reinterprets the row bytes as its template types, so the sizes tested must match
    // them; the template takes the source type first, while the tests name the destination first.
    const int32_t to = destination->BytesPerPixel();
    const int32_t from = source->BytesPerPixel();
    auto same = [](uint32_t v) { return v; };
    if (to == 4 && from == 4)
        TileArea<uint32_t, uint32_t>(*destination, *source, same);
    else if (to == 4 && from == 1)
        TileArea<uint8_t, uint32_t>(*destination, *source, [](uint32_t v) { return PixelFromGrey8(v); });
    else if (to == 1 && from == 1)
        TileArea<uint8_t, uint8_t>(*destination, *source, same);
    else if (to == 1 && from == 4)
        TileArea<uint32_t, uint8_t>(*destination, *source, [](uint32_t p) { return Grey8FromPixel(p); });
    return kResultOK;
}

int32_t ScaleImageNineSlice(CImageBase* destination, CImageBase* source, SliceFill fill)
{
    if (!destination || !source)
        return kResultBadArgument;
    // The names bind by position, so their order must follow the members of Sides; all are int32_t
    // and a swap would still compile.
    const auto [dw, dh, sw, sh] = SidesOf(*destination, *source);
    // For a source 30 wide, a destination of 100 gives min(50, 10) = 10 and leaves 10..90 for the
    // middle; one of 12 gives 6, so the corners meet and the middle is empty.
    const int32_t cw = std::min(dw / 2, sw / 3);
    const int32_t ch = std::min(dh / 2, sh / 3);

    struct Piece {
        vCRect to;
        vCRect from;
    };
    // The corners, unscaled.
    const Piece corners[] = {
        { { 0, 0, cw, ch }, { 0, 0, cw, ch } },
        { { dw - cw, 0, dw, ch }, { sw - cw, 0, sw, ch } },
        { { 0, dh - ch, cw, dh }, { 0, sh - ch, cw, sh } },
        { { dw - cw, dh - ch, dw, dh }, { sw - cw, sh - ch, sw, sh } },
    };
    for (const Piece& piece : corners) {
        if (int32_t result = DrawPiece(destination, piece.to, source, piece.from, PieceOp::Copy).result)
            return result;
    }
    // Top, bottom, right and left edges, then the centre from the source's middle third.
    const Piece stretched[] = {
        { { cw, 0, dw - cw, ch }, { cw, 0, sw - cw, ch } },
        { { cw, dh - ch, dw - cw, dh }, { cw, sh - ch, sw - cw, sh } },
        { { dw - cw, ch, dw, dh - ch }, { sw - cw, ch, sw, sh - ch } },
        { { 0, ch, cw, dh - ch }, { 0, ch, cw, sh - ch } },
        { { cw, ch, dw - cw, dh - ch }, { sw / 3, sh / 3, sw - sw / 3, sh - sh / 3 } },
    };
    const PieceOp op = fill == SliceFill::Tile ? PieceOp::Tile : PieceOp::Scale;
    for (const Piece& piece : stretched) {
        if (HasNegative(piece.to))
            continue;
        if (int32_t result = DrawPiece(destination, piece.to, source, piece.from, op).result)
            return result;
    }
    return kResultOK;
}

int32_t ScaleImageThreeSlice(CImageBase* destination, CImageBase* source, SliceAxis axis, SliceFill fill)
{
    if (!destination || !source)
        return kResultBadArgument;
    const auto [dw, dh, sw, sh] = SidesOf(*destination, *source);
    const int32_t cw = std::min(sw / 3, dw / 2);
    const int32_t ch = std::min(sh / 3, dh / 2);

    struct Piece {
        vCRect to;
        vCRect from;
        PieceOp op;
        bool skipNegative;
    };
    // The ends go through ScaleBox rather than Copy because their size across the axis may differ
    // from the source's: for a horizontal destination 50 high and a source 20 high, the source
    // rectangle is clamped to 20 rows and stretched to 50.
    const PieceOp middle = fill == SliceFill::Tile ? PieceOp::Tile : PieceOp::ScaleBox;
    // Across the axis the source rectangles take the destination's size; their navigators clamp it.
    const Piece horizontal[] = {
        { { 0, 0, cw, dh }, { 0, 0, cw, dh }, PieceOp::ScaleBox, false },
        { { dw - cw, 0, dw, dh }, { sw - cw, 0, sw, dh }, PieceOp::ScaleBox, false },
        { { cw, 0, dw - cw, dh }, { cw, 0, sw - cw, dh }, middle, true },
    };
    const Piece vertical[] = {
        { { 0, 0, dw, ch }, { 0, 0, dw, ch }, PieceOp::ScaleBox, false },
        { { 0, dh - ch, dw, dh }, { 0, sh - ch, dw, sh }, PieceOp::ScaleBox, false },
        { { 0, ch, dw, dh - ch }, { 0, ch, dw, sh - ch }, middle, true },
    };
    for (const Piece& piece : axis == SliceAxis::Horizontal ? horizontal : vertical) {
        if (piece.skipNegative && HasNegative(piece.to))
            continue;
        const PieceResult drawn = DrawPiece(destination, piece.to, source, piece.from, piece.op);
        // Tested before the result, so a failed lock gives kResultCreateFailure even where the
        // step has its own code, such as the kResultBadArgument TileFillNav returns for an
        // unlocked navigator.
        if (!drawn.locked)
            return kResultCreateFailure;
        if (drawn.result)
            return drawn.result;
    }
    return kResultOK;
}
