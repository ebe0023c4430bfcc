#pragma once

#include <foundation/vCResIndex.h>

#include <cstdint>
#include <string>

// What the resource compiler and its dumper agree on about the two file formats: the chunk tags the
// engine's resource classes use, the line break that ends names and lines, and the units no stored
// string may hold (the engine's line readers would end the string early at a 0, CR or LF, and would
// drop a byte-order mark and switch byte order at 0xFEFF or 0xFFFE).
namespace ResourceFormat {

constexpr uint32_t kTagVersion = vCResIndex::kVersionTag;
constexpr uint32_t kTagText = 'text';
constexpr uint32_t kTagTextList = 'txlt';
constexpr uint32_t kTagImage = 'imag';

// Bytes of a chunk header before the ID: tag and size.
constexpr int64_t kChunkHeader = vCResIndex::kHeaderSize;
// The ID and the name's CR LF: the least a size field can count.
constexpr uint32_t kMinChunkSize = vCResIndex::kMinResourceSize;

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;

// PNG files start with these eight bytes.
constexpr unsigned char kPNGSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

// True when the engine reads unit back unchanged inside a stored string.
constexpr bool IsStorableUnit(char16_t unit)
{
    return unit != 0 && unit != kCR && unit != kLF && unit != 0xFEFF && unit != 0xFFFE;
}

// The index of the first unit that cannot be stored, or -1.
inline int64_t FirstUnstorableUnit(const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsStorableUnit(text[i]))
            return static_cast<int64_t>(i);
    }
    return -1;
}

// --- Widget data. ---

// How a widget data chunk's payload is stored: one 32-bit word, one 32-bit float, or a string of
// UTF-16 units with one extra stored character (the compiler writes a space) and a 16-bit 0.
enum class WidgetPayload { U32, Float, String };

// The widget classes that know a tag: every widget class, the backdrop, the classes built on the colour
// widget (which all read its 'colr' chunk), the frame widget alone, the image classes (the image and
// mask widgets and the text classes built on them), the rounded-rectangle or shade widget alone, the
// classes that carry text (the text widget and the text-edit widget), the text widget alone, or the
// text-edit widget alone.
enum class WidgetClasses { All, Backdrop, Colour, Frame, Image, RoundedRect, Shade, Text, TextWidget, TextEdit };

constexpr bool IsTextClass(uint32_t type)
{
    return type == 'txwg' || type == 'tewg';
}

constexpr bool IsColourClass(uint32_t type)
{
    switch (type) {
    case 'cowg':
    case 'fmwg':
    case 'imwg':
    case 'mkwg':
    case 'rrwg':
    case 'shwg':
    case 'tewg':
    case 'txwg':
        return true;
    default:
        return false;
    }
}

constexpr bool ClassKnows(WidgetClasses classes, uint32_t type)
{
    switch (classes) {
    case WidgetClasses::All:
        return true;
    case WidgetClasses::Backdrop:
        return type == 'bkdp';
    case WidgetClasses::Colour:
        return IsColourClass(type);
    case WidgetClasses::Frame:
        return type == 'fmwg';
    case WidgetClasses::Image:
        return type == 'imwg' || type == 'mkwg' || IsTextClass(type);
    case WidgetClasses::RoundedRect:
        return type == 'rrwg';
    case WidgetClasses::Shade:
        return type == 'shwg';
    case WidgetClasses::Text:
        return IsTextClass(type);
    case WidgetClasses::TextWidget:
        return type == 'txwg';
    case WidgetClasses::TextEdit:
        return type == 'tewg';
    }
    return false;
}

// The widget class codes whose chunks hold widget data blocks.
constexpr bool IsWidgetClass(uint32_t type)
{
    return type == 'wdgt' || type == 'bkdp' || IsColourClass(type);
}

// A tag of widget data with a fixed payload, and the property word the source writes it with (null:
// written through "value", "real" or "string", or as part of "frame", "centre" or "cursor").
struct WidgetTag {
    uint32_t tag;
    WidgetPayload payload;
    WidgetClasses classes;
    const char* word;
};

// Every tag whose payload the compiler and the dumper know ('hier' and the text classes' 'tex+' aside,
// which have forms of their own). Other classes' own tags (the effect chunks ...) are unknown here: their
// blocks dump as raw bytes.
constexpr WidgetTag kWidgetTags[] = {
    { 'actv', WidgetPayload::U32, WidgetClasses::All, "active" },
    { 'autt', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'focs', WidgetPayload::U32, WidgetClasses::All, "focus" },
    { 'hrtb', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'kydn', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'kyup', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'lbdn', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'lbup', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'mbdn', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'mbup', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'msmv', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'mswh', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'oblt', WidgetPayload::U32, WidgetClasses::All, "opaque" },
    { 'opac', WidgetPayload::U32, WidgetClasses::All, "opacity" },
    { 'opct', WidgetPayload::U32, WidgetClasses::All, "hittest" },
    { 'prop', WidgetPayload::U32, WidgetClasses::All, "propagate" },
    { 'rbdn', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'rbup', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'sipr', WidgetPayload::U32, WidgetClasses::All, "keepinside" },
    { 'tfpt', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'timr', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'ttrg', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'ttrt', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'usrd', WidgetPayload::String, WidgetClasses::All, nullptr },
    { 'vsbl', WidgetPayload::U32, WidgetClasses::All, "visible" },
    { 'xcnt', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'xgrd', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'xpos', WidgetPayload::Float, WidgetClasses::All, nullptr },
    { 'xpsd', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'xpsr', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'xsiz', WidgetPayload::Float, WidgetClasses::All, nullptr },
    { 'xszr', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'ycnt', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'ygrd', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'ypos', WidgetPayload::Float, WidgetClasses::All, nullptr },
    { 'ypsd', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'ypsr', WidgetPayload::U32, WidgetClasses::All, nullptr },
    { 'ysiz', WidgetPayload::Float, WidgetClasses::All, nullptr },
    { 'yszr', WidgetPayload::U32, WidgetClasses::All, nullptr },
    // The backdrop's own tags.
    { 'bshw', WidgetPayload::U32, WidgetClasses::Backdrop, "shown" },
    { 'colr', WidgetPayload::U32, WidgetClasses::Backdrop, "colour" },
    { 'imag', WidgetPayload::String, WidgetClasses::Backdrop, "fillimage" },
    { 'curs', WidgetPayload::String, WidgetClasses::Backdrop, nullptr },
    { 'dcur', WidgetPayload::String, WidgetClasses::Backdrop, "defaultcursor" },
    { 'fscr', WidgetPayload::U32, WidgetClasses::Backdrop, "fullscreen" },
    { 'grop', WidgetPayload::U32, WidgetClasses::Backdrop, "gradientopacity" },
    { 'grcx', WidgetPayload::Float, WidgetClasses::Backdrop, nullptr },
    { 'grcy', WidgetPayload::Float, WidgetClasses::Backdrop, nullptr },
    { 'grac', WidgetPayload::U32, WidgetClasses::Backdrop, "radial" },
    { 'grad', WidgetPayload::String, WidgetClasses::Backdrop, "gradient" },
    { 'gran', WidgetPayload::Float, WidgetClasses::Backdrop, "angle" },
    // The colour widget's colour, read by every class built on it; the frame widget's frame colour.
    { 'colr', WidgetPayload::U32, WidgetClasses::Colour, "colour" },
    { 'frcl', WidgetPayload::U32, WidgetClasses::Frame, "framecolour" },
    // Image and mask widgets: the image (or mask) or list they show and how.
    { 'imag', WidgetPayload::String, WidgetClasses::Image, "image" },
    { 'imls', WidgetPayload::String, WidgetClasses::Image, "imagelist" },
    { 'imlx', WidgetPayload::U32, WidgetClasses::Image, "imageindex" },
    { 'imsh', WidgetPayload::U32, WidgetClasses::Image, "sharedimage" },
    { 'stim', WidgetPayload::U32, WidgetClasses::Image, "sizetoimage" },
    { 'imcm', WidgetPayload::U32, WidgetClasses::Image, "compress" },
    // Rounded rectangles.
    { 'rrad', WidgetPayload::Float, WidgetClasses::RoundedRect, "radius" },
    { 'rbwd', WidgetPayload::Float, WidgetClasses::RoundedRect, "borderwidth" },
    { 'rtbh', WidgetPayload::Float, WidgetClasses::RoundedRect, "topband" },
    { 'rbcl', WidgetPayload::U32, WidgetClasses::RoundedRect, "bordercolour" },
    { 'rctl', WidgetPayload::U32, WidgetClasses::RoundedRect, "roundtopleft" },
    { 'rctr', WidgetPayload::U32, WidgetClasses::RoundedRect, "roundtopright" },
    { 'rcbl', WidgetPayload::U32, WidgetClasses::RoundedRect, "roundbottomleft" },
    { 'rcbr', WidgetPayload::U32, WidgetClasses::RoundedRect, "roundbottomright" },
    // Shades.
    { 'swrd', WidgetPayload::Float, WidgetClasses::Shade, "faderadius" },
    { 'swst', WidgetPayload::U32, WidgetClasses::Shade, "fadetop" },
    { 'swsb', WidgetPayload::U32, WidgetClasses::Shade, "fadebottom" },
    { 'swsl', WidgetPayload::U32, WidgetClasses::Shade, "fadeleft" },
    { 'swsr', WidgetPayload::U32, WidgetClasses::Shade, "faderight" },
    // The text classes' tags; 'tex+' (a string-table text: id and field) is written by "textid".
    { 'text', WidgetPayload::String, WidgetClasses::Text, "text" },
    { 'font', WidgetPayload::String, WidgetClasses::Text, "font" },
    { 'fpsz', WidgetPayload::Float, WidgetClasses::Text, "pointsize" },
    { 'fsiz', WidgetPayload::Float, WidgetClasses::Text, "pixelsize" },
    { 'fbld', WidgetPayload::U32, WidgetClasses::Text, "bold" },
    { 'fita', WidgetPayload::U32, WidgetClasses::Text, "italic" },
    { 'fudl', WidgetPayload::U32, WidgetClasses::Text, "underline" },
    { 'fjst', WidgetPayload::String, WidgetClasses::Text, "justify" },
    { 'txls', WidgetPayload::String, WidgetClasses::Text, "list" },
    { 'txlx', WidgetPayload::U32, WidgetClasses::Text, "listindex" },
    { 'txsz', WidgetPayload::U32, WidgetClasses::Text, "autosize" },
    { 'txwr', WidgetPayload::U32, WidgetClasses::TextWidget, "wrap" },
    { 'txcl', WidgetPayload::U32, WidgetClasses::TextEdit, "textcolour" },
};

// --- Widget effects. ---

// The fields of an effect chunk (no length: the tag, then the fields): a signed 32-bit integer, a
// colour word, a 32-bit float.
enum class EffectField { Int, Colour, Real };

// An effect chunk the colour classes read and the statement that writes it, its fields in order. The
// gradient's point list (an i32 count, then colour and f32 location per point) comes after field
// pointsAfter (-1: no points).
struct EffectLayout {
    uint32_t tag;
    const char* word;
    int fieldCount;
    EffectField fields[13];
    int pointsAfter;
};

constexpr EffectLayout kEffectLayouts[] = {
    { 'shad', "shadow", 8,
        { EffectField::Int, EffectField::Colour, EffectField::Real, EffectField::Int, EffectField::Int,
            EffectField::Int, EffectField::Int, EffectField::Int },
        -1 },
    { 'glow', "glow", 8,
        { EffectField::Int, EffectField::Colour, EffectField::Real, EffectField::Int, EffectField::Int,
            EffectField::Int, EffectField::Int, EffectField::Int },
        -1 },
    { 'ctot', "cutout", 7,
        { EffectField::Int, EffectField::Colour, EffectField::Real, EffectField::Int, EffectField::Int,
            EffectField::Int, EffectField::Int },
        -1 },
    { 'grdf', "gradientfill", 8,
        { EffectField::Int, EffectField::Real, EffectField::Int, EffectField::Int, EffectField::Real, EffectField::Real,
            EffectField::Int, EffectField::Int },
        6 },
    { 'brde', "border", 13,
        { EffectField::Int, EffectField::Colour, EffectField::Colour, EffectField::Colour, EffectField::Colour,
            EffectField::Int, EffectField::Int, EffectField::Int, EffectField::Int, EffectField::Int, EffectField::Real,
            EffectField::Int, EffectField::Int },
        -1 },
};

// The layout of an effect chunk in a block of class type (the colour classes), or null.
inline const EffectLayout* FindEffectTag(uint32_t type, uint32_t tag)
{
    if (!IsColourClass(type))
        return nullptr;
    for (const EffectLayout& layout : kEffectLayouts) {
        if (layout.tag == tag)
            return &layout;
    }
    return nullptr;
}

inline const EffectLayout* FindEffectWord(const std::string& word)
{
    for (const EffectLayout& layout : kEffectLayouts) {
        if (word == layout.word)
            return &layout;
    }
    return nullptr;
}

// --- Image lists. ---
constexpr uint32_t kTagImageList = 'imlt';
constexpr uint32_t kTagMaskList = 'iml8';

// The entry of a tag in a block of class type, or null when that class has no such fixed-form tag.
inline const WidgetTag* FindWidgetTag(uint32_t type, uint32_t tag)
{
    for (const WidgetTag& entry : kWidgetTags) {
        if (entry.tag == tag && ClassKnows(entry.classes, type))
            return &entry;
    }
    return nullptr;
}

// The entry a property word stands for in a block of class type; *otherClass is set to the first entry
// of that word for another class when the word exists but not for this class.
inline const WidgetTag* FindWidgetWord(uint32_t type, const std::string& word, const WidgetTag** otherClass)
{
    for (const WidgetTag& entry : kWidgetTags) {
        if (!entry.word || word != entry.word)
            continue;
        if (ClassKnows(entry.classes, type))
            return &entry;
        if (otherClass && !*otherClass)
            *otherClass = &entry;
    }
    return nullptr;
}

// Colours read best in hex.
constexpr bool IsColourTag(uint32_t tag)
{
    return tag == 'colr' || tag == 'frcl' || tag == 'rbcl' || tag == 'txcl';
}

// A four-character code as the source writes it: 'imag'.
inline std::string TagText(uint32_t tag)
{
    std::string out = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char c = static_cast<unsigned char>(tag >> shift);
        if (c >= 0x20 && c < 0x7F && c != '\'' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            const char* hex = "0123456789ABCDEF";
            out += "\\u{";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
            out += "}";
        }
    }
    return out + "'";
}

} // namespace ResourceFormat
