#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fonts and text layout for the engine's text renderer: a font made from the bytes of a font file or
// found by family name, copied at a size, with its line metrics and full name; text laid out in lines
// (hard line ends, and with a width, breaking at word boundaries, characters when a word alone is too
// wide), its width, the caret offsets of one line, and drawing as antialiased white coverage into an
// 8-bit image.
//
// Rules, stated once:
// - Sizes are in pixels (one point is one pixel). Advances and kerning come from the font's own tables
//   in design units, shaped with HarfBuzz, scaled by size / units-per-em in double precision: no hinting,
//   so widths scale linearly and equal on every machine with the same font file.
// - Line metrics come from the font's horizontal header: ascent, descent and leading (line gap) scaled to
//   the size. A line's height is ascent + descent + leading.
// - Control characters (below U+0020 and U+007F) lay out with no width and draw nothing; a tab counts as
//   a space.
// - A line's width leaves out its trailing spaces (they hang past the width when lines wrap). A text that
//   ends with a line end has no empty last line; an empty text has no lines.
// - Drawing puts the first line's top x, y from the target's top-left corner and each next line one line
//   height lower, draws only lines that fit whole inside the frame height, and composites white over the
//   target's bytes: v' = v + ((255 - v) x coverage + 127) / 255. Glyph outlines are rasterised by
//   FreeType at 1/64-pixel positions.
// Threads: any thread may call; FreeType's use is serialised by one process-wide lock.
// Ownership: a Font is made by CreateFromData, CreateByFamily or CopyWithSize and freed with Destroy; a
// copy shares its parsed font file with the font it was copied from. A font made by family name owns the
// bytes it read; one made from data borrows the caller's.
namespace host {

class FontFile;

class Font {
public:
    // A font of size 0 over the bytes of a font file (TrueType, OpenType, the first face of a
    // collection); null when the bytes are not a font the platform reads. The bytes are not copied: the
    // caller keeps them unchanged until this font and every copy of it are destroyed.
    static Font* CreateFromData(const uint8_t* bytes, size_t size);
    // The installed font that fontconfig matches best for the family name (any family has a match while
    // one font is installed); size 0. Null when no font is installed or the file cannot be read.
    static Font* CreateByFamily(std::u16string_view family);
    static void Destroy(Font* font);

    // A copy of this font at the size; null when memory runs out.
    Font* CopyWithSize(float size) const;

    float GetSize() const { return m_size; }
    float GetAscent() const;
    float GetDescent() const;
    float GetLeading() const;
    // The font's full name from its name table ("DejaVu Sans Bold"); family and style when it has none.
    const std::u16string& GetFullName() const;

    const FontFile& File() const { return *m_file; }

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

private:
    Font(FontFile* file, float size);

    FontFile* m_file;
    float m_size;
};

// One laid-out line: the characters [start, end) without its line end, and its width in pixels.
struct TextLine {
    int32_t start { 0 };
    int32_t end { 0 };
    float width { 0 };
};

// The lines of the text for a width; lines wrap only when maxWidth is finite and below the largest
// float.
std::vector<TextLine> LayoutLines(const Font& font, std::u16string_view text, float maxWidth);

// The widest of the lines for the width (0 for no lines); WidestLine of lines already laid out.
float SuggestWidth(const Font& font, std::u16string_view text, float maxWidth);
float WidestLine(const std::vector<TextLine>& lines);

// The x offset of every caret position 0..length of the text laid out as one line (line ends included
// in it with no width), relative to position 0; length + 1 values. Within a cluster of several
// characters (a ligature, a surrogate pair) the cluster's advance is shared out evenly.
std::vector<float> CaretOffsets(const Font& font, std::u16string_view text);

// Caller's 8-bit pixels: width x height bytes, row y starting rowBytes x y bytes after pixels.
struct GreyPixels {
    uint8_t* pixels { nullptr };
    int width { 0 };
    int height { 0 };
    ptrdiff_t rowBytes { 0 };
};

// Lays the text out for frameWidth and draws the lines that fit in frameHeight, the frame's top-left
// corner at (x, y) of the target.
void DrawTextFrame(const Font& font, std::u16string_view text, float x, float y, float frameWidth, float frameHeight,
    GreyPixels target);

} // namespace host
