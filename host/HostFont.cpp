/*
 * Turns font files into measured, wrapped and drawn text. Both ways of making a font end in
 * FontFile::Open, which sets up a HarfBuzz face for shaping and a FreeType face for outlines over
 * the same bytes; the sized fonts made from it share that object by reference count. Shape is the
 * common base: layout, caret offsets and drawing all go through it, work in font units and
 * multiply by size / units-per-em only at the end. Drawing lays the text out first, then shapes
 * each line again and rasterises its glyphs while holding the process-wide FreeType lock.
 */
#include <host/HostFont.h>

#include <host/HostText.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace host {

namespace {

    // FreeType's library and faces are not thread-safe: every FreeType call runs under this lock.
    std::mutex& FreeTypeMutex()
    {
        // A function-local static is built on first use, so the lock also works for callers that
        // run during static initialisation.
        static std::mutex mutex;
        return mutex;
    }

    // Call with FreeTypeMutex held. The result of the first try is kept, so when FreeType fails to
    // start, every later call gives null and FontFile::Open fails.
    FT_Library FreeTypeLibrary()
    {
        static FT_Library library = [] {
            FT_Library lib = nullptr;
            if (FT_Init_FreeType(&lib) != 0)
                return static_cast<FT_Library>(nullptr);
            return lib;
        }();
        return library;
    }

    // CR LF is two characters here; LayoutLines joins the pair into one line end.
    bool IsLineEnd(char16_t c)
    {
        return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
    }
    // U+3000 is the ideographic space. A no-break space is not in the list, so it counts in a
    // line's width.
    bool IsHangingSpace(char16_t c)
    {
        return c == u' ' || c == u'\t' || c == 0x3000;
    }

} // namespace

// A parsed font file shared by a font and its sized copies: the bytes, HarfBuzz's face and font at the
// design scale (advances in font units), FreeType's face for outlines, and the metrics in font units.
class FontFile {
public:
    // Filled only for a font read from disk; for borrowed bytes it stays empty and data points at
    // the caller's memory. HarfBuzz and FreeType read the bytes in place, so the vector must not
    // change once data is set.
    std::vector<uint8_t> ownedBytes;
    const uint8_t* data { nullptr };
    size_t size { 0 };
    hb_blob_t* blob { nullptr };
    hb_face_t* face { nullptr };
    hb_font_t* font { nullptr };
    FT_Face ftFace { nullptr };
    double unitsPerEm { 1000 };
    double ascender { 0 };
    // Kept as a positive distance below the baseline, the opposite sign of HarfBuzz's value.
    double descender { 0 };
    double lineGap { 0 };
    std::u16string fullName;
    // The creator holds the first reference and hands it to the first Font, which therefore does
    // not call Retain.
    std::atomic<int> references { 1 };

    // Also runs after an Open that failed half way, so any of the handles may still be null;
    // HarfBuzz's destroy functions accept that, FreeType's face is checked. ownedBytes is
    // destroyed after this body, so the bytes outlive the faces that read them.
    ~FontFile()
    {
        if (ftFace) {
            std::lock_guard lock(FreeTypeMutex());
            FT_Done_Face(ftFace);
        }
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }

    void Retain() { references.fetch_add(1); }
    void Release()
    {
        // fetch_sub returns the count before the subtraction, so 1 means that this was the last
        // reference.
        if (references.fetch_sub(1) == 1)
            delete this;
    }

    // Parses face index of the bytes; false when they are not a font both libraries read.
    bool Open(unsigned index)
    {
        // The upper bound keeps the size within a signed 32-bit value, so the casts to unsigned
        // and FT_Long below cannot cut it. After any false return the caller still has to call
        // Release, which frees what was made so far.
        if (!data || size == 0 || size > 0x7FFFFFFFu)
            return false;
        blob = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), HB_MEMORY_MODE_READONLY,
            nullptr, nullptr);
        face = hb_face_create(blob, index);
        // hb_face_create does not return null for bytes it cannot read; it gives a face without
        // glyphs, so the glyph count is the test.
        if (hb_face_get_glyph_count(face) == 0)
            return false;
        unsigned upem = hb_face_get_upem(face);
        unitsPerEm = upem ? upem : 1000;
        font = hb_font_create(face);
        // With the scale equal to units-per-em, HarfBuzz reports positions in plain font units, so
        // one shaped result serves every size.
        hb_font_set_scale(font, static_cast<int>(unitsPerEm), static_cast<int>(unitsPerEm));
        {
            std::lock_guard lock(FreeTypeMutex());
            FT_Library library = FreeTypeLibrary();
            if (!library
                || FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), static_cast<FT_Long>(index), &ftFace)
                    != 0) {
                ftFace = nullptr;
                return false;
            }
        }
        // A metric the font does not supply leaves its field at 0.
        hb_position_t value = 0;
        if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value))
            ascender = value;
        // HarfBuzz gives a descender below the baseline as negative: -492 is stored as 492, so
        // that ascent + descent + leading adds up to the line height.
        if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value))
            descender = -value;
        if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &value))
            lineGap = value;
        ReadFullName();
        return true;
    }

private:
    void ReadFullName()
    {
        // The buffer size includes the terminating zero HarfBuzz writes, so a name is cut at 255
        // units. On return got holds the units written without that zero, and the resize drops the
        // rest.
        unsigned length = 256;
        std::u16string name(length, u'\0');
        unsigned got = length;
        hb_ot_name_get_utf16(face, HB_OT_NAME_ID_FULL_NAME, hb_language_from_string("en", -1), &got,
            reinterpret_cast<uint16_t*>(name.data()));
        name.resize(got);
        // FreeType may leave either name null. Family "Foo" with style "Bold" gives "Foo Bold";
        // without a style the family stands alone, with no trailing space.
        if (name.empty() && ftFace) {
            std::string family = ftFace->family_name ? ftFace->family_name : "";
            std::string style = ftFace->style_name ? ftFace->style_name : "";
            name = UTF8ToUTF16(style.empty() ? family : family + " " + style);
        }
        fullName = name;
    }
};

// Takes over one reference of file without adding to the count; the destructor gives it back.
Font::Font(FontFile* file, float size)
    : m_file(file)
    , m_size(size)
{
}

Font::~Font()
{
    m_file->Release();
}

Font* Font::CreateFromData(const uint8_t* bytes, size_t size)
{
    if (!bytes || size == 0 || size > 0x7FFFFFFFu)
        return nullptr;
    FontFile* file = new (std::nothrow) FontFile;
    if (!file)
        return nullptr;
    file->data = bytes;
    file->size = size;
    if (!file->Open(0)) {
        file->Release();
        return nullptr;
    }
    // Until a Font exists nobody else owns the reference, so it is released by hand when the
    // allocation fails.
    Font* font = new (std::nothrow) Font(file, 0);
    if (!font)
        file->Release();
    return font;
}

// Asks fontconfig for the path and face index of the best match, reads that whole file into memory
// and opens it like any other font bytes.
Font* Font::CreateByFamily(std::u16string_view family)
{
    std::string path;
    int index = 0;
    {
        // fontconfig's configuration is loaded once (and freed at exit); the match itself is
        // thread-safe.
        static const bool ready = [] {
            if (FcInit() != FcTrue)
                return false;
            std::atexit([] { FcFini(); });
            return true;
        }();
        if (!ready)
            return nullptr;
        std::string name = UTF16ToUTF8(family);
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return nullptr;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        // Both substitutions must come before FcFontMatch: the first applies the configuration's
        // rules, the second fills in the properties still unset.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match)
            return nullptr;
        FcChar8* file = nullptr;
        // The string belongs to match, so it is copied into path before the pattern is destroyed
        // below.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        FcPatternDestroy(match);
    }
    if (path.empty())
        return nullptr;
    FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream)
        return nullptr;
    FontFile* fontFile = new (std::nothrow) FontFile;
    if (fontFile) {
        uint8_t buffer[65536];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
            fontFile->ownedBytes.insert(fontFile->ownedBytes.end(), buffer, buffer + got);
        // The pointer is taken only after the last insert, because a growing vector moves its
        // bytes. An empty file gives size 0, which Open refuses.
        fontFile->data = fontFile->ownedBytes.data();
        fontFile->size = fontFile->ownedBytes.size();
    }
    std::fclose(stream);
    if (!fontFile)
        return nullptr;
    // In fontconfig's index the low 16 bits are the face within the file and the high bits a named
    // instance of a variable font. Only the face number is passed on: 0x10002 opens face 2.
    if (!fontFile->Open(static_cast<unsigned>(index & 0xFFFF))) {
        fontFile->Release();
        return nullptr;
    }
    Font* font = new (std::nothrow) Font(fontFile, 0);
    if (!font)
        fontFile->Release();
    return font;
}

void Font::Destroy(Font* font)
{
    delete font;
}

Font* Font::CopyWithSize(float size) const
{
    // The new size replaces this font's size and is not multiplied by it, so a size 0 font works
    // as the source. This font holds a reference throughout, so adding the copy's after the
    // allocation is early enough; either may be destroyed first.
    Font* copy = new (std::nothrow) Font(m_file, size);
    if (copy)
        m_file->Retain();
    return copy;
}

float Font::GetAscent() const
{
    // An ascender of 1900 in a font of 2048 units per em gives 1900 x 16 / 2048 = 14.84 pixels at
    // size 16.
    return static_cast<float>(m_file->ascender * static_cast<double>(m_size) / m_file->unitsPerEm);
}
float Font::GetDescent() const
{
    return static_cast<float>(m_file->descender * static_cast<double>(m_size) / m_file->unitsPerEm);
}
float Font::GetLeading() const
{
    return static_cast<float>(m_file->lineGap * static_cast<double>(m_size) / m_file->unitsPerEm);
}
const std::u16string& Font::GetFullName() const
{
    // The reference stays valid as long as any Font sharing this file lives.
    return m_file->fullName;
}

namespace {

    // cluster is the index, in the shaped text, of the first character the glyph stands for. y
    // grows upwards, as in the font, so drawing subtracts it.
    struct ShapedGlyph {
        uint32_t glyph;
        uint32_t cluster;
        double x; // pen position plus the glyph's offset, font units
        double y;
    };

    // A run of text shaped as one line: its glyphs in visual order (left to right) and the advance of
    // every character in font units (a cluster's advance shared out over its characters).
    struct ShapedRun {
        std::vector<ShapedGlyph> glyphs;
        std::vector<double> charAdvance;
    };

    ShapedRun Shape(const FontFile& file, std::u16string_view text)
    {
        ShapedRun run;
        run.charAdvance.assign(text.size(), 0.0);
        if (text.empty())
            return run;
        // Control characters become zero-width spaces, which shaping hides; tabs become spaces.
        std::u16string units(text);
        // Each replacement is one unit for one unit, so cluster values still index the caller's
        // text.
        for (char16_t& c : units) {
            if (c == u'\t')
                c = u' ';
            else if (c < 0x20 || c == 0x7F)
                c = 0x200B;
        }
        hb_buffer_t* buffer = hb_buffer_create();
        // This level keeps clusters in text order but does not merge a base character with its
        // marks up front, so carets get the finest steps shaping allows.
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(units.data()), static_cast<int>(units.size()), 0,
            static_cast<int>(units.size()));
        // Set before the guess, which fills in only what is unset: script and language are guessed
        // from the text, the direction stays left to right.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(file.font, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        run.glyphs.reserve(count);
        std::vector<double> clusterAdvance(text.size() + 1, 0.0);
        double pen = 0;
        for (unsigned i = 0; i < count; ++i) {
            // An offset shifts only this glyph; the pen moves on by the advance alone.
            run.glyphs.push_back({ infos[i].codepoint, infos[i].cluster, pen + positions[i].x_offset,
                static_cast<double>(positions[i].y_offset) });
            // Several glyphs may share a cluster; their advances add up at its first character.
            if (infos[i].cluster < text.size())
                clusterAdvance[infos[i].cluster] += positions[i].x_advance;
            pen += positions[i].x_advance;
        }
        hb_buffer_destroy(buffer);
        // Share each cluster's advance over the characters up to the next cluster start.
        std::vector<bool> startsCluster(text.size() + 1, false);
        for (const ShapedGlyph& g : run.glyphs)
            if (g.cluster < text.size())
                startsCluster[g.cluster] = true;
        // Makes the groups below start at character 0 whatever clusters shaping returned.
        startsCluster[0] = true;
        size_t i = 0;
        while (i < text.size()) {
            size_t next = i + 1;
            while (next < text.size() && !startsCluster[next])
                ++next;
            // A ligature over three characters with an advance of 900 gives each of them 300, so
            // its carets stand at 0, 300, 600 and 900.
            double share = clusterAdvance[i] / static_cast<double>(next - i);
            for (size_t k = i; k < next; ++k)
                run.charAdvance[k] = share;
            i = next;
        }
        return run;
    }

    // The cumulative x of each character boundary of a shaped run, font units: n + 1 values.
    std::vector<double> Boundaries(const ShapedRun& run)
    {
        // Advances 500 and 300 give 0, 500, 800. The width of any range is then the difference of
        // two entries, with no new shaping.
        std::vector<double> edges(run.charAdvance.size() + 1, 0.0);
        for (size_t i = 0; i < run.charAdvance.size(); ++i)
            edges[i + 1] = edges[i] + run.charAdvance[i];
        return edges;
    }

    bool Wraps(float maxWidth)
    {
        // Infinity, NaN and FLT_MAX all mean one line per paragraph; zero and negative widths
        // still wrap.
        return std::isfinite(maxWidth) && maxWidth < FLT_MAX;
    }

    // ICU's line-break rules for the root locale; making an iterator loads its rules, so each thread
    // keeps one (an iterator is not safe to share between threads).
    icu::BreakIterator* LineBreaker()
    {
        // A failed creation is kept as null for the thread; BreakParagraph then has no word
        // boundaries and cuts by characters.
        thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> made(
                icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
            return U_SUCCESS(status) ? std::move(made) : nullptr;
        }();
        return iterator.get();
    }

    // Lays out one paragraph [start, end) (no line ends inside) into lines, appending to lines.
    void BreakParagraph(const FontFile& file, double scale, std::u16string_view text, int32_t start, int32_t end,
        float maxWidth, std::vector<TextLine>& lines)
    {
        // Positions from here on count from the paragraph's start; start is added back when a line
        // is stored.
        std::u16string_view paragraph = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        ShapedRun run = Shape(file, paragraph);
        std::vector<double> edges = Boundaries(run);
        // Width of [s, e) in pixels without its trailing spaces.
        auto widthOf = [&](int32_t s, int32_t e) {
            // "ab " measures as "ab", and a range of nothing but spaces as 0, so spaces alone
            // never push a word to the next line.
            while (e > s && IsHangingSpace(paragraph[static_cast<size_t>(e - 1)]))
                --e;
            return static_cast<float>((edges[static_cast<size_t>(e)] - edges[static_cast<size_t>(s)]) * scale);
        };
        int32_t length = end - start;
        // An empty paragraph still stores a line of width 0, which keeps blank lines in their
        // place.
        if (!Wraps(maxWidth) || length == 0) {
            lines.push_back({ start, end, widthOf(0, length) });
            return;
        }
        std::vector<int32_t> breaks;
        if (icu::BreakIterator* iterator = LineBreaker()) {
            // The false flag makes this an alias of the paragraph's characters without a
            // terminating zero, not a copy. The iterator refers to units, so all breaks are
            // collected before it goes out of scope.
            icu::UnicodeString units(false, paragraph.data(), length);
            iterator->setText(units);
            for (int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next())
                breaks.push_back(b);
        }
        // The list must end with the paragraph's end, since reaching that break is what finishes
        // the last line.
        if (breaks.empty() || breaks.back() != length)
            breaks.push_back(length);
        int32_t lineStart = 0;
        int32_t lastFit = 0;
        size_t next = 0;
        while (lineStart < length) {
            // A cut inside a word can land on the break that was being tried, which would make an
            // empty candidate line.
            if (next < breaks.size() && breaks[next] <= lineStart) {
                ++next;
                continue;
            }
            int32_t candidate = next < breaks.size() ? breaks[next] : length;
            // Greedy fill: with 10-pixel characters and a width of 55, "aa bb cc" has breaks 3, 6
            // and 8. Up to 3 measures 20 and up to 6 measures 50, both fit; up to 8 measures 80,
            // so the line ends at 6 and the next one holds "cc".
            if (widthOf(lineStart, candidate) <= maxWidth) {
                lastFit = candidate;
                ++next;
                if (candidate == length) {
                    lines.push_back({ start + lineStart, start + length, widthOf(lineStart, length) });
                    return;
                }
                continue;
            }
            // next is not advanced, so the break that did not fit is tried again from the new line
            // start.
            if (lastFit > lineStart) {
                lines.push_back({ start + lineStart, start + lastFit, widthOf(lineStart, lastFit) });
                lineStart = lastFit;
                continue;
            }
            // A word alone wider than the line: as many characters as fit, at least one.
            int32_t cut = lineStart + 1;
            // Starting at one character guarantees progress even when that character is too wide.
            // With 10-pixel characters and a width of 25, "abcde" becomes "ab", "cd" and "e".
            while (cut < candidate && widthOf(lineStart, cut + 1) <= maxWidth)
                ++cut;
            lines.push_back({ start + lineStart, start + cut, widthOf(lineStart, cut) });
            lineStart = cut;
            lastFit = cut;
        }
    }

    // Composites one glyph's coverage, white, over the target.
    void DrawGlyph(FT_Face face, uint32_t glyph, double penX, double baseline, GreyPixels target)
    {
        // The caller holds the FreeType lock and has set the face's size. Without hinting the
        // outline keeps its linear proportions, and embedded bitmaps are skipped because only an
        // outline can be moved by a fraction. A glyph that fails to load is left out.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return;
        // Whole pixels are added when blitting; the fraction moves the outline in 26.6 units (y up).
        double ix = std::floor(penX);
        double iy = std::floor(baseline);
        // A pen at 10.25 gives ix 10 and a shift of 16 units right; a baseline at 20.5 gives iy 20
        // and a shift of -32, half a pixel down. This must come before rendering, which replaces
        // the outline with a bitmap.
        FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(std::lround((penX - ix) * 64.0)),
            -static_cast<FT_Pos>(std::lround((baseline - iy) * 64.0)));
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            return;
        long left = static_cast<long>(ix) + slot->bitmap_left;
        // bitmap_top counts upwards from the baseline while target rows count downwards, hence the
        // subtraction.
        long top = static_cast<long>(iy) - slot->bitmap_top;
        // v' = v + ((255 - v) x coverage + 127) / 255: white laid over the coverage already there.
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            long y = top + static_cast<long>(row);
            if (y < 0 || y >= target.height)
                continue;
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* destination = target.pixels + y * target.rowBytes;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                long x = left + static_cast<long>(col);
                if (x < 0 || x >= target.width)
                    continue;
                unsigned coverage = source[col];
                unsigned v = destination[x];
                // With v 100 and coverage 128 the sum is 100 + (155 x 128 + 127) / 255 = 178.
                // Coverage 0 leaves the byte as it was and 255 gives exactly 255, so the result
                // cannot overflow.
                destination[x] = static_cast<uint8_t>(v + ((255 - v) * coverage + 127) / 255);
            }
        }
    }

} // namespace

std::vector<TextLine> LayoutLines(const Font& font, std::u16string_view text, float maxWidth)
{
    std::vector<TextLine> lines;
    const FontFile& file = font.File();
    double scale = static_cast<double>(font.GetSize()) / file.unitsPerEm;
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    // "a\n\nb" gives the lines [0, 1), [2, 2) and [3, 4). For "a\n" start reaches the length after
    // the first line, so no empty line follows.
    while (start < length) {
        int32_t end = start;
        while (end < length && !IsLineEnd(text[static_cast<size_t>(end)]))
            ++end;
        BreakParagraph(file, scale, text, start, end, maxWidth, lines);
        // Moves end on to the LF, so that CR LF does not yield an extra empty line.
        if (end < length && text[static_cast<size_t>(end)] == u'\r' && end + 1 < length
            && text[static_cast<size_t>(end) + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

float SuggestWidth(const Font& font, std::u16string_view text, float maxWidth)
{
    return WidestLine(LayoutLines(font, text, maxWidth));
}

float WidestLine(const std::vector<TextLine>& lines)
{
    float width = 0;
    for (const TextLine& line : lines)
        width = std::max(width, line.width);
    return width;
}

std::vector<float> CaretOffsets(const Font& font, std::u16string_view text)
{
    const FontFile& file = font.File();
    double scale = static_cast<double>(font.GetSize()) / file.unitsPerEm;
    // The whole text is shaped as one run, and trailing spaces count here, unlike in
    // TextLine::width. An empty text gives the single offset 0.
    std::vector<double> edges = Boundaries(Shape(file, text));
    std::vector<float> offsets(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
        offsets[i] = static_cast<float>(edges[i] * scale);
    return offsets;
}

void DrawTextFrame(const Font& font, std::u16string_view text, float x, float y, float frameWidth, float frameHeight,
    GreyPixels target)
{
    if (!target.pixels || target.width <= 0 || target.height <= 0)
        return;
    const FontFile& file = font.File();
    double scale = static_cast<double>(font.GetSize()) / file.unitsPerEm;
    double ascent = static_cast<double>(font.GetAscent());
    double lineHeight = static_cast<double>(font.GetAscent()) + static_cast<double>(font.GetDescent())
        + static_cast<double>(font.GetLeading());
    // Layout needs only HarfBuzz and ICU, so it runs before the FreeType lock is taken.
    std::vector<TextLine> lines = LayoutLines(font, text, frameWidth);
    std::lock_guard lock(FreeTypeMutex());
    FT_Face face = file.ftFace;
    // The face is shared by all sizes of the font, so the size is set on every call and under the
    // same lock as the drawing. At 72 dpi a point is a pixel; size 12.5 is passed as 800 in 26.6
    // units.
    if (!face
        || FT_Set_Char_Size(
               face, 0, static_cast<FT_F26Dot6>(std::lround(static_cast<double>(font.GetSize()) * 64.0)), 72, 72)
            != 0)
        return;
    for (size_t n = 0; n < lines.size(); ++n) {
        // With a line height of 20 and a frame height of 50, the lines ending at 20 and 40 are
        // drawn and the one ending at 60 stops the loop.
        if (static_cast<double>(n + 1) * lineHeight > static_cast<double>(frameHeight))
            break;
        const TextLine& line = lines[n];
        std::u16string_view units
            = text.substr(static_cast<size_t>(line.start), static_cast<size_t>(line.end - line.start));
        // Shaped afresh so that the pen starts at 0 for this line; the layout's run covered the
        // whole paragraph and its glyphs were not kept.
        ShapedRun run = Shape(file, units);
        double baseline = static_cast<double>(y) + ascent + static_cast<double>(n) * lineHeight;
        for (const ShapedGlyph& g : run.glyphs)
            DrawGlyph(face, g.glyph, static_cast<double>(x) + g.x * scale, baseline - g.y * scale, target);
    }
}

} // namespace host
