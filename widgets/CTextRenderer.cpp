#include <widgets/CTextRenderer.h>

#include <foundation/ResultCode.h>
#include <host/HostFont.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <widgets/vCFont.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

namespace {

// The characters a line may break after, in the order the set is kept.
constexpr char16_t kBreakCharacters[] = { 0x20, 0x2E, 0x2C, 0x3A, 0x3B, 0x28, 0x29, 0x5F, 0x2D, 0x2B, 0x3D, 0x7B, 0x5B,
    0x7D, 0x5D, 0x60, 0x7E, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x7C, 0x5C, 0x3C, 0x3E, 0x2F, 0x3F };
static_assert(sizeof(kBreakCharacters) / sizeof(kBreakCharacters[0]) == 31);

bool IsLineEnd(char16_t c)
{
    return c == 0 || c == 10 || c == 13;
}

// The offsets FindLineBreak measures a chunk into: one table for the process.
int32_t* SharedBreakOffsets()
{
    static int32_t offsets[CTextRenderer::kBreakChunk + 1];
    return offsets;
}

struct FontDeleter {
    void operator()(host::Font* font) const { host::Font::Destroy(font); }
};
using SizedFont = std::unique_ptr<host::Font, FontDeleter>;

// The copy of the font's platform font that layout uses: at the pixel size, or at the point size when
// the size was set in points. Null without a platform font or memory.
SizedFont MakeSizedFont(const vCFont& font)
{
    const host::Font* platform = font.GetPlatformFont();
    if (!platform)
        return nullptr;
    float size = font.GetPixelSize() == -1 ? font.GetPointSize() : static_cast<float>(font.GetPixelSize());
    return SizedFont(platform->CopyWithSize(size));
}

// The width a frame lays lines out in: the image width with wrap, else unbounded.
float FrameWidth(int32_t wrap, int32_t width)
{
    return wrap ? static_cast<float>(width) : FLT_MAX;
}

} // namespace

CTextRenderer::CTextRenderer() = default;

CTextRenderer::~CTextRenderer() = default;

int32_t CTextRenderer::RoundHalfAway(double value)
{
    double rounded = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
    if (!(rounded > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

bool CTextRenderer::IsBreakCharacter(char16_t c)
{
    return std::find(std::begin(kBreakCharacters), std::end(kBreakCharacters), c) != std::end(kBreakCharacters);
}

int32_t CTextRenderer::PrepareFont()
{
    vCString name = m_fontName;
    if (m_bold)
        name += u" Bold";
    if (m_italic)
        name += u" Italic";
    int32_t result = vCFont::FindOrLoadByName(m_font, name);
    if (result && (m_bold || m_italic))
        result = vCFont::FindOrLoadByName(m_font, m_fontName);
    if (result)
        return result;
    result
        = m_pixelSize == 0 ? m_font->SetPointSize(m_pointSize, m_valueA) : m_font->SetPixelSize(m_pixelSize, m_valueA);
    if (result)
        return result;
    m_lineHeight = m_font->GetLineHeight();
    return kResultOK;
}

int32_t CTextRenderer::DrawText(const vCString& text, CImage8* image, int32_t resize)
{
    if (int32_t result = PrepareFont())
        return result;
    if (!image)
        return kResultOK;
    // The rectangle to clear, from the image's size before any resize.
    int32_t left = RoundHalfAway(m_position.x);
    int32_t top = RoundHalfAway(m_position.y);
    int32_t right = left + image->Width();
    int32_t bottom = top + image->Height();
    if (text.Length() == 0)
        return image->Clear();
    SizedFont font = MakeSizedFont(*m_font);
    if (!font)
        return kResultCreateFailure;
    std::u16string_view units = text.View();
    if (resize) {
        const std::vector<host::TextLine> lines = host::LayoutLines(*font, units, FrameWidth(m_wrap, image->Width()));
        int32_t result = image->SetSize(RoundHalfAway(static_cast<double>(host::WidestLine(lines)) + 0.5),
            RoundHalfAway(static_cast<double>(lines.size()) * static_cast<double>(m_font->GetLineHeight())));
        if (result)
            return result;
    }
    CImNav8 nav(image);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    vCRect clear { std::max(left, 0), std::max(top, 0), std::min(right, image->Width()),
        std::min(bottom, image->Height()) };
    if (clear.left < clear.right && clear.top < clear.bottom) {
        CImNav8 area(image, &clear);
        if (area.IsLocked())
            area.Fill(0);
    }
    host::GreyPixels target { nav.RowAddress(0), nav.Width(), nav.Height(), nav.RowBytes() };
    host::DrawTextFrame(*font, units, m_position.x, m_position.y, FrameWidth(m_wrap, image->Width()),
        static_cast<float>(image->Height()), target);
    return kResultOK;
}

int32_t CTextRenderer::DrawTextNoResize(const vCString& text, CImage8* image)
{
    return DrawText(text, image, 0);
}

int32_t CTextRenderer::DrawTextAt(const vCString& text, CImage8* image, const vCRPoint& position)
{
    m_position = position;
    return DrawText(text, image, 0);
}

int32_t CTextRenderer::GetCharOffsets(const vCString& text, int32_t* offsets)
{
    if (int32_t result = PrepareFont())
        return result;
    if (text.Length() < 1)
        return kResultOK;
    SizedFont font = MakeSizedFont(*m_font);
    if (!font)
        return kResultCreateFailure;
    std::vector<float> edges = host::CaretOffsets(*font, text.View());
    for (size_t i = 0; i < edges.size(); ++i)
        offsets[i] = RoundHalfAway(static_cast<double>(edges[i]) - static_cast<double>(edges[0]));
    return kResultOK;
}

int32_t CTextRenderer::MeasureText(const vCString& text)
{
    if (int32_t result = PrepareFont())
        return result;
    if (text.Length() < 1)
        return 0;
    SizedFont font = MakeSizedFont(*m_font);
    if (!font)
        return kResultCreateFailure;
    return RoundHalfAway(static_cast<double>(host::SuggestWidth(*font, text.View(), FLT_MAX)) + 0.5);
}

int32_t CTextRenderer::MeasureHeight(const vCString& text, int32_t width)
{
    if (int32_t result = PrepareFont())
        return result;
    SizedFont font = MakeSizedFont(*m_font);
    if (!font)
        return kResultCreateFailure;
    size_t lines = host::LayoutLines(*font, text.View(), FrameWidth(m_wrap, width)).size();
    return RoundHalfAway(static_cast<double>(lines) * static_cast<double>(m_lineHeight));
}

// The text is measured in chunks of 64 characters (so kerning across a chunk's edge is not counted),
// against a limit 2 pixels short of the width. A line that fits whole ends at its line end (NUL, line
// feed or carriage return); otherwise it breaks after the last break character that fits, or, in a run
// without one, before the first character whose right edge reaches the limit.
int32_t CTextRenderer::FindLineBreak(char16_t* text, int32_t maxWidth)
{
    int32_t* offsets = SharedBreakOffsets();
    const int32_t limit = maxWidth - 2;
    int32_t total = 0;
    int32_t best = -1;
    int32_t start = 0;
    for (;;) {
        int32_t chunkBreak = -1;
        int32_t n = kBreakChunk;
        bool ends = false;
        for (int32_t k = 0; k < kBreakChunk; ++k) {
            char16_t c = text[start + k];
            if (IsLineEnd(c)) {
                n = k;
                ends = true;
                break;
            }
            if (IsBreakCharacter(c))
                chunkBreak = start + k + 1;
        }
        char16_t saved = text[start + n];
        text[start + n] = 0;
        offsets[0] = 0;
        int32_t result = GetCharOffsets(vCString(text + start), offsets);
        text[start + n] = saved;
        if (result)
            return 0;
        int32_t width = offsets[n];
        if (ends && total + width < limit)
            return start + n;
        if (total + width >= limit) {
            for (int32_t k = 0; k < n; ++k) {
                if (total + offsets[k + 1] >= limit)
                    return best >= 0 ? best : start + k;
                if (IsBreakCharacter(text[start + k]))
                    best = start + k + 1;
            }
            // Only an empty chunk gets here (nothing in it to break before).
            return best >= 0 ? best : start;
        }
        total += width;
        if (chunkBreak >= 0)
            best = chunkBreak;
        start += kBreakChunk;
    }
}
