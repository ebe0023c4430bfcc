#include <buildtools/pxrc/ResourceDumper.h>

#include <buildtools/pxrc/ResourceFormat.h>
#include <buildtools/pxrc/SourceParser.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <host/HostText.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Hex bytes per "bytes" line of a dump.
constexpr int64_t kBytesPerLine = 32;

const char* kHex = "0123456789ABCDEF";

std::string UnitEscape(char16_t unit)
{
    std::string out = "\\u{";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kHex[(unit >> shift) & 15]);
    return out + "}";
}

bool LoadStream(const std::string& bytes, vCMemFile& in)
{
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    if (!bytes.empty() && in.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())))
        return false;
    return in.Rewind() == 0;
}

uint32_t LoadU32(const std::string& data, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
    return value;
}

float BitsToFloat(uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A finite float as a real literal that reads back to the same bits: the shortest round-trip digits,
// always with a point or an exponent so that the lexer takes it for a real ("-0" would be the integer
// 0), and an exponent without '+' (which the lexer does not take). False for infinities and NaN.
bool RealText(uint32_t bits, std::string& out)
{
    const float value = BitsToFloat(bits);
    if (!std::isfinite(value))
        return false;
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (written.ec != std::errc())
        return false;
    std::string text(buffer, written.ptr);
    if (size_t plus = text.find("e+"); plus != std::string::npos)
        text.erase(plus + 1, 1);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    out = text;
    return true;
}

// The integer a frame chunk holds, when the float is exactly one the frame statement writes.
bool FrameInteger(uint32_t bits, int64_t& out)
{
    const float value = BitsToFloat(bits);
    if (!(value >= -16777216.0f && value <= 16777216.0f) || value != std::trunc(value))
        return false;
    out = static_cast<int64_t>(value);
    const float back = static_cast<float>(out);
    uint32_t backBits = 0;
    std::memcpy(&backBits, &back, 4);
    return backBits == bits; // -0.0 is not written by "frame 0"
}

// The stored string at at (UTF-16 up to a 16-bit 0, with the compiler's extra space), or false when
// the string does not end inside the payload, lacks the space or holds a unit the compiler refuses.
bool LoadStoredString(const std::string& payload, size_t& at, std::u16string& text)
{
    text.clear();
    for (;;) {
        if (payload.size() - at < 2)
            return false;
        char16_t unit = static_cast<char16_t>(
            static_cast<unsigned char>(payload[at]) | static_cast<unsigned char>(payload[at + 1]) << 8);
        at += 2;
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    if (text.empty() || text.back() != u' ')
        return false;
    text.pop_back();
    for (char16_t unit : text) {
        if (!ResourceFormat::IsStorableUnit(unit))
            return false;
    }
    return true;
}

// A decimal 32-bit integer exactly as std::to_string writes it.
bool CanonicalInteger(const std::u16string& text, std::string& out)
{
    if (text.empty() || text.size() > 11)
        return false;
    std::string ascii;
    for (char16_t unit : text) {
        if (unit > 0x7F)
            return false;
        ascii.push_back(static_cast<char>(unit));
    }
    int64_t value = 0;
    auto parsed = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != ascii.data() + ascii.size() || value < INT32_MIN || value > INT32_MAX
        || std::to_string(value) != ascii)
        return false;
    out = ascii;
    return true;
}

// A 'curs' entry written back as "cursor NAME X Y" when it is exactly what that statement writes.
bool CursorStatement(const std::u16string& entry, std::string& line)
{
    const size_t bar = entry.find(u'|');
    if (bar == std::u16string::npos || bar == 0)
        return false;
    const size_t comma = entry.find(u',', bar + 1);
    if (comma == std::u16string::npos)
        return false;
    std::string x;
    std::string y;
    if (!CanonicalInteger(entry.substr(bar + 1, comma - bar - 1), x) || !CanonicalInteger(entry.substr(comma + 1), y))
        return false;
    line = "cursor " + QuoteText(entry.substr(0, bar)) + " " + x + " " + y;
    return true;
}

std::string HexWord(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

// An effect chunk's fields from at (just past its tag) as its statement (ending in a line break), at
// moved past them; false when they are cut short, a float is not finite or the gradient's point count is
// negative (the statement could not write those back).
bool EffectStatement(
    const ResourceFormat::EffectLayout& layout, const std::string& payload, size_t& at, std::string& line)
{
    using ResourceFormat::EffectField;
    auto word = [&](uint32_t& value) {
        if (payload.size() - at < 4)
            return false;
        value = LoadU32(payload, at);
        at += 4;
        return true;
    };
    std::string points;
    line = layout.word;
    for (int i = 0; i < layout.fieldCount; ++i) {
        uint32_t value = 0;
        if (!word(value))
            return false;
        std::string real;
        if (layout.fields[i] == EffectField::Real) {
            if (!RealText(value, real))
                return false;
            line += " " + real;
        } else if (layout.fields[i] == EffectField::Colour) {
            line += " " + HexWord(value);
        } else {
            line += " " + std::to_string(static_cast<int32_t>(value));
        }
        if (i + 1 == layout.pointsAfter) {
            uint32_t count = 0;
            if (!word(count) || static_cast<int32_t>(count) < 0)
                return false;
            for (uint32_t k = 0; k < count; ++k) {
                uint32_t colour = 0;
                uint32_t location = 0;
                std::string where;
                if (!word(colour) || !word(location) || !RealText(location, where))
                    return false;
                points += "            point " + HexWord(colour) + " " + where + "\n";
            }
        }
    }
    line += points.empty() ? "\n" : " {\n" + points + "        }\n";
    return true;
}

// An image or mask list's payload as its statement's block lines: exclusivity, a count of at least 0
// and exactly that many names, each a stored string of storable units with the compiler's extra space,
// filling the payload. False for anything else (the chunk is then dumped raw).
bool ImageListLines(const std::string& data, std::string& lines)
{
    if (data.size() < 8)
        return false;
    const uint32_t exclusivity = LoadU32(data, 0);
    const int32_t count = static_cast<int32_t>(LoadU32(data, 4));
    if (count < 0)
        return false;
    lines = "        exclusivity " + std::to_string(exclusivity) + "\n";
    size_t at = 8;
    for (int32_t i = 0; i < count; ++i) {
        std::u16string name;
        if (!LoadStoredString(data, at, name))
            return false;
        lines += "        entry " + QuoteText(name) + "\n";
    }
    return at == data.size();
}

// The properties of a widget data block of class type as source lines, or false when the block holds
// anything that the widget statement cannot write back byte for byte (the caller then dumps the chunk
// as raw bytes): a tag the class does not know, a payload cut short, a string without the compiler's
// extra character, two hierarchy lists in a row.
bool DumpWidgetBlock(uint32_t type, const std::string& payload, std::string& lines)
{
    using ResourceFormat::WidgetPayload;
    if (payload.size() < 4 || LoadU32(payload, 0) != payload.size() - 4)
        return false;
    const std::string indent = "        ";
    // The fixed-form chunk at at: its tag and, for words and floats, its value.
    auto fixedAt = [&](size_t at, uint32_t tag, uint32_t& value) {
        if (payload.size() - at < 8 || LoadU32(payload, at) != tag)
            return false;
        value = LoadU32(payload, at + 4);
        return true;
    };
    size_t at = 4;
    uint32_t previous = 0;
    while (at < payload.size()) {
        if (payload.size() - at < 4)
            return false;
        const uint32_t tag = LoadU32(payload, at);
        // The runs that one statement writes: a frame and a gradient centre.
        uint32_t words[4] = {};
        if (tag == 'xpos' && fixedAt(at, 'xpos', words[0]) && fixedAt(at + 8, 'ypos', words[1])
            && fixedAt(at + 16, 'xsiz', words[2]) && fixedAt(at + 24, 'ysiz', words[3])) {
            int64_t frame[4] = {};
            bool whole = true;
            for (int i = 0; i < 4; ++i)
                whole = whole && FrameInteger(words[i], frame[i]);
            if (whole) {
                lines += indent + "frame " + std::to_string(frame[0]) + " " + std::to_string(frame[1]) + " "
                    + std::to_string(frame[2]) + " " + std::to_string(frame[3]) + "\n";
                at += 32;
                previous = 'ysiz';
                continue;
            }
        }
        std::string cx;
        std::string cy;
        if (type == 'bkdp' && tag == 'grcx' && fixedAt(at, 'grcx', words[0]) && fixedAt(at + 8, 'grcy', words[1])
            && RealText(words[0], cx) && RealText(words[1], cy)) {
            lines += indent + "centre " + cx + " " + cy + "\n";
            at += 16;
            previous = 'grcy';
            continue;
        }
        at += 4;
        if (tag == 'hier') {
            // A run of child statements writes one list: two lists in a row, or an empty one, stay raw.
            if (payload.size() - at < 4)
                return false;
            const uint32_t count = LoadU32(payload, at);
            at += 4;
            if (previous == 'hier' || count == 0)
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                std::u16string name;
                if (!LoadStoredString(payload, at, name) || name.empty() || payload.size() - at < 4)
                    return false;
                const uint32_t child = LoadU32(payload, at);
                at += 4;
                lines += indent + "child " + ResourceFormat::TagText(child) + " " + QuoteText(name) + "\n";
            }
            previous = tag;
            continue;
        }
        if (tag == 'tex+' && ResourceFormat::IsTextClass(type)) {
            // The text classes' string-table text: its id and field.
            if (payload.size() - at < 8)
                return false;
            lines += indent + "textid " + std::to_string(LoadU32(payload, at)) + " "
                + std::to_string(LoadU32(payload, at + 4)) + "\n";
            at += 8;
            previous = tag;
            continue;
        }
        if (const ResourceFormat::EffectLayout* effect = ResourceFormat::FindEffectTag(type, tag)) {
            std::string line;
            if (!EffectStatement(*effect, payload, at, line))
                return false;
            lines += indent + line;
            previous = tag;
            continue;
        }
        const ResourceFormat::WidgetTag* known = ResourceFormat::FindWidgetTag(type, tag);
        if (!known)
            return false;
        if (known->payload == WidgetPayload::String) {
            std::u16string text;
            if (!LoadStoredString(payload, at, text))
                return false;
            std::string line;
            if (tag == 'curs' && CursorStatement(text, line))
                lines += indent + line + "\n";
            else if (known->word)
                lines += indent + known->word + " " + QuoteText(text) + "\n";
            else
                lines += indent + "string " + ResourceFormat::TagText(tag) + " " + QuoteText(text) + "\n";
            previous = tag;
            continue;
        }
        if (payload.size() - at < 4)
            return false;
        const uint32_t value = LoadU32(payload, at);
        at += 4;
        std::string real;
        if (known->payload == WidgetPayload::Float && RealText(value, real)) {
            if (known->word)
                lines += indent + known->word + " " + real + "\n";
            else
                lines += indent + "real " + ResourceFormat::TagText(tag) + " " + real + "\n";
        } else {
            // Words, and floats that are not finite (kept by their bits).
            const std::string number = ResourceFormat::IsColourTag(tag) ? HexWord(value) : std::to_string(value);
            if (known->word && known->payload == WidgetPayload::U32)
                lines += indent + known->word + " " + number + "\n";
            else
                lines += indent + "value " + ResourceFormat::TagText(tag) + " " + number + "\n";
        }
        previous = tag;
    }
    return true;
}

// "bytes" statements of the data in hexadecimal, kBytesPerLine bytes to a line; one empty
// statement for no data.
void AppendByteLines(const std::string& data, std::string& out)
{
    const size_t size = data.size();
    const size_t perLine = static_cast<size_t>(kBytesPerLine);
    if (size == 0)
        out += "        bytes \"\"\n";
    for (size_t i = 0; i < size; i += perLine) {
        out += "        bytes \"";
        for (size_t k = i; k < size && k < i + perLine; ++k) {
            unsigned char b = static_cast<unsigned char>(data[k]);
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
        out += "\"\n";
    }
}

} // namespace

std::string QuoteText(const std::u16string& units)
{
    std::string out = "\"";
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF;
        if (pair) {
            out += host::UTF16ToUTF8(units.substr(i, 2));
            ++i;
        } else if (unit == '"' || unit == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x20 || unit == 0x7F || (unit >= 0x80 && unit < 0xA0) || (unit >= 0xD800 && unit <= 0xDFFF)
            || unit == 0xFEFF || unit == 0xFFFE || unit == 0xFFFF) {
            out += UnitEscape(unit);
        } else {
            out += host::UTF16ToUTF8(std::u16string(1, unit));
        }
    }
    return out + "\"";
}

struct CResourceDumper::Chunk {
    int64_t offset { 0 };
    uint32_t tag { 0 };
    uint32_t version { 0 };
    uint32_t id { 0 };
    std::u16string name;
    int64_t payloadStart { 0 };
    int64_t payloadEnd { 0 };
};

bool CResourceDumper::Fail(int64_t offset, const std::string& message, int32_t result)
{
    m_error = "offset " + std::to_string(offset) + ": " + message;
    m_result = result;
    return false;
}

std::string CResourceDumper::IdComment(uint32_t id) const
{
    if (!m_ids)
        return std::string();
    std::vector<const CIdTable::Entry*> names = m_ids->NamesOf(id);
    return names.empty() ? std::string() : " // " + names.front()->name;
}

bool CResourceDumper::ReadLine(
    vCMemFile& in, int64_t limit, std::u16string& units, const char* what, int32_t shortResult)
{
    units.clear();
    int64_t start = in.Tell();
    for (;;) {
        int64_t at = in.Tell();
        if (limit - at < 2) {
            return Fail(start,
                std::string("the ") + what + " is not ended by CR LF before the end of its "
                    + (shortResult == kResultEndOfData ? "file" : "chunk"),
                shortResult);
        }
        uint16_t unit = 0;
        if (in.ReadUShort(&unit))
            return Fail(at, "cut off", kResultEndOfData);
        if (unit == ResourceFormat::kCR) {
            uint16_t next = 0;
            if (limit - in.Tell() < 2)
                return Fail(at, std::string("the ") + what + "'s CR is not followed by LF", shortResult);
            if (in.ReadUShort(&next) || next != ResourceFormat::kLF)
                return Fail(at, std::string("the ") + what + "'s CR is not followed by LF", kResultBadFormat);
            return true;
        }
        if (!ResourceFormat::IsStorableUnit(unit))
            return Fail(at,
                std::string("the ") + what + " holds unit " + UnitEscape(unit) + ", which the engine cannot read back",
                kResultBadFormat);
        units.push_back(unit);
    }
}

bool CResourceDumper::DumpResourceFile(const std::string& bytes, std::string& text)
{
    m_error.clear();
    m_result = 0;
    vCMemFile in;
    if (!LoadStream(bytes, in))
        return Fail(0, "out of memory", kResultOutOfMemory);
    // First the chunk structure, so that a text list can be read in the form of the file's version
    // whatever the place of the version chunk; then each chunk as a statement.
    std::vector<Chunk> chunks;
    uint32_t version = 1;
    if (!ReadChunks(in, chunks, version))
        return false;
    std::string out = "// Dumped by pxrc: compiles back to the same bytes.\nresources {\n";
    for (const Chunk& chunk : chunks) {
        if (!DumpChunk(in, chunk, version, out))
            return false;
    }
    out += "}\n";
    text = std::move(out);
    return true;
}

bool CResourceDumper::ReadChunks(vCMemFile& in, std::vector<Chunk>& chunks, uint32_t& version)
{
    const int64_t size = in.GetSize();
    std::set<std::tuple<uint32_t, uint32_t, std::u16string>> seen;
    bool haveVersion = false;
    while (in.Tell() < size) {
        Chunk chunk;
        chunk.offset = in.Tell();
        uint32_t chunkSize = 0;
        if (size - chunk.offset < ResourceFormat::kChunkHeader || in.ReadULong(&chunk.tag) || in.ReadULong(&chunkSize))
            return Fail(chunk.offset, "chunk header cut off", kResultEndOfData);
        const int64_t remaining = size - in.Tell();
        if (chunk.tag == ResourceFormat::kTagVersion) {
            if (chunkSize != 4)
                return Fail(chunk.offset, "version chunk of size " + std::to_string(chunkSize) + " (it is 4)",
                    kResultBadFormat);
            if (remaining < 4 || in.ReadULong(&chunk.version))
                return Fail(chunk.offset, "version chunk cut off", kResultEndOfData);
            if (haveVersion)
                return Fail(chunk.offset, "a second version chunk", kResultBadFormat);
            haveVersion = true;
            version = chunk.version;
            chunks.push_back(chunk);
            continue;
        }
        if (chunkSize < ResourceFormat::kMinChunkSize)
            return Fail(chunk.offset, "chunk size " + std::to_string(chunkSize) + " cannot hold an ID and a name",
                kResultBadFormat);
        if (static_cast<int64_t>(chunkSize) > remaining) {
            return Fail(chunk.offset,
                "chunk of size " + std::to_string(chunkSize) + " runs past the end of the file ("
                    + std::to_string(remaining) + " bytes remain)",
                kResultEndOfData);
        }
        chunk.payloadEnd = in.Tell() + chunkSize;
        if (in.ReadULong(&chunk.id) || !ReadLine(in, chunk.payloadEnd, chunk.name, "resource name", kResultBadFormat))
            return m_result ? false : Fail(chunk.offset, "chunk cut off", kResultEndOfData);
        chunk.payloadStart = in.Tell();
        if (!seen.emplace(chunk.tag, chunk.id, chunk.name).second)
            return Fail(chunk.offset, "the same kind, id and name appear twice", kResultBadFormat);
        if (in.Seek(chunk.payloadEnd))
            return Fail(chunk.offset, "chunk cut off", kResultEndOfData);
        chunks.push_back(std::move(chunk));
    }
    return true;
}

bool CResourceDumper::DumpChunk(vCMemFile& in, const Chunk& chunk, uint32_t version, std::string& out)
{
    if (chunk.tag == ResourceFormat::kTagVersion) {
        out += "    version " + std::to_string(chunk.version) + "\n";
        return true;
    }
    const std::string head = std::to_string(chunk.id) + " " + QuoteText(chunk.name);
    const std::string comment = IdComment(chunk.id);
    if (in.Seek(chunk.payloadStart))
        return Fail(chunk.offset, "chunk cut off", kResultEndOfData);
    if (chunk.tag == ResourceFormat::kTagText) {
        std::u16string units;
        if (!ReadTextPayload(in, chunk, units))
            return false;
        out += "    text " + head + " " + QuoteText(units) + comment + "\n";
        return true;
    }
    if (chunk.tag == ResourceFormat::kTagTextList) {
        std::string list;
        if (!DumpTextList(in, chunk, version, list))
            return false;
        out += "    textlist " + head + " {" + comment + "\n" + list + "    }\n";
        return true;
    }
    const int64_t payloadSize = chunk.payloadEnd - chunk.payloadStart;
    std::string data(static_cast<size_t>(payloadSize), '\0');
    if (payloadSize > 0 && in.ReadExact(data.data(), static_cast<int32_t>(payloadSize)) != kResultOK)
        return Fail(chunk.offset, "chunk cut off", kResultEndOfData);
    // An image or mask list the list statement writes back byte for byte; any other stays raw.
    if (std::string lines; (chunk.tag == ResourceFormat::kTagImageList || chunk.tag == ResourceFormat::kTagMaskList)
        && ImageListLines(data, lines)) {
        out += std::string(chunk.tag == ResourceFormat::kTagImageList ? "    imagelist " : "    masklist ") + head
            + " {" + comment + "\n" + lines + "    }\n";
        return true;
    }
    // A widget whose block the widget statement writes back byte for byte; any other stays raw.
    if (std::string block;
        ResourceFormat::IsWidgetClass(chunk.tag) && !chunk.name.empty() && DumpWidgetBlock(chunk.tag, data, block)) {
        out += "    widget " + ResourceFormat::TagText(chunk.tag) + " " + head + " {" + comment + "\n" + block
            + "    }\n";
        return true;
    }
    // An image whose payload is the PNG file's byte count and then the file is written back with the
    // image statement; any other payload of an image chunk (a JPEG, a count that does not match) stays
    // raw, which compiles back to the same bytes.
    const bool image = chunk.tag == ResourceFormat::kTagImage && payloadSize >= 12
        && LoadU32(data, 0) == static_cast<uint64_t>(payloadSize - 4)
        && std::memcmp(data.data() + 4, ResourceFormat::kPNGSignature, 8) == 0;
    if (image) {
        data.erase(0, 4);
        out += "    image " + head + " {" + comment + "\n";
    } else {
        out += "    raw " + ResourceFormat::TagText(chunk.tag) + " " + head + " {" + comment + "\n";
    }
    AppendByteLines(data, out);
    out += "    }\n";
    return true;
}

bool CResourceDumper::ReadTextPayload(vCMemFile& in, const Chunk& chunk, std::u16string& units)
{
    // Units then one 0 unit, filling the payload.
    const int64_t payloadSize = chunk.payloadEnd - chunk.payloadStart;
    if (payloadSize < 2 || payloadSize % 2 != 0)
        return Fail(chunk.offset, "a text chunk holds UTF-16 units ended by a 0 unit", kResultBadFormat);
    units.clear();
    for (int64_t i = 0; i + 1 < payloadSize / 2; ++i) {
        uint16_t unit = 0;
        if (in.ReadUShort(&unit) != kResultOK)
            return Fail(chunk.payloadStart + 2 * i, "text cut off", kResultEndOfData);
        if (!ResourceFormat::IsStorableUnit(unit))
            return Fail(chunk.payloadStart + 2 * i,
                "the text holds unit " + UnitEscape(unit) + ", which the engine cannot read back", kResultBadFormat);
        units.push_back(unit);
    }
    uint16_t terminator = 1;
    if (in.ReadUShort(&terminator) != kResultOK || terminator != 0)
        return Fail(chunk.payloadEnd - 2, "the text is not ended by a 0 unit", kResultBadFormat);
    return true;
}

bool CResourceDumper::DumpTextList(vCMemFile& in, const Chunk& chunk, uint32_t version, std::string& text)
{
    if (version < 1 || version > 3)
        return Fail(chunk.offset, "a text list in a file of version " + std::to_string(version) + " has no entry form",
            kResultBadFormat);
    const int64_t end = chunk.payloadEnd;
    uint32_t exclusivity = 0;
    int32_t count = 0;
    if (end - in.Tell() < 8 || in.ReadULong(&exclusivity) != kResultOK || in.ReadLong(&count) != kResultOK)
        return Fail(chunk.payloadStart, "text list header cut off", kResultBadFormat);
    if (count < 0)
        return Fail(chunk.payloadStart + 4, "negative entry count", kResultBadFormat);
    text += "        exclusivity " + std::to_string(exclusivity) + "\n";
    for (int32_t i = 0; i < count; ++i) {
        int64_t at = in.Tell();
        if (version == 3) {
            uint32_t textId = 0;
            uint32_t field = 0;
            if (end - at < 8 || in.ReadULong(&textId) != kResultOK || in.ReadULong(&field) != kResultOK)
                return Fail(at, "entry " + std::to_string(i) + " of " + std::to_string(count) + " runs past the chunk",
                    kResultBadFormat);
            text += "        entry " + std::to_string(textId) + " " + std::to_string(field) + IdComment(textId) + "\n";
            continue;
        }
        std::u16string units;
        if (!ReadLine(in, end, units, "entry", kResultBadFormat))
            return false;
        text += "        entry " + QuoteText(units);
        if (version == 2) {
            uint32_t id = 0;
            const int64_t idAt = in.Tell();
            if (end - idAt < 4 || in.ReadULong(&id) != kResultOK)
                return Fail(idAt, "entry " + std::to_string(i) + "'s id runs past the chunk", kResultBadFormat);
            text += " " + std::to_string(id);
        }
        text += "\n";
    }
    if (in.Tell() != end)
        return Fail(
            in.Tell(), std::to_string(end - in.Tell()) + " bytes after the text list's entries", kResultBadFormat);
    return true;
}

bool CResourceDumper::DumpStringFile(const std::string& bytes, std::string& text)
{
    m_error.clear();
    m_result = 0;
    vCMemFile in;
    if (!LoadStream(bytes, in))
        return Fail(0, "out of memory", kResultOutOfMemory);
    const int64_t size = in.GetSize();
    std::string out = "// Dumped by pxrc: compiles back to the same bytes.\nstrings {\n";
    while (in.Tell() < size) {
        int64_t at = in.Tell();
        uint32_t id = 0;
        uint32_t second = 0;
        if (size - at < 8 || in.ReadULong(&id) || in.ReadULong(&second))
            return Fail(at, "record header cut off", kResultEndOfData);
        std::u16string key;
        std::u16string value;
        if (!ReadLine(in, size, key, "key", kResultEndOfData) || !ReadLine(in, size, value, "text", kResultEndOfData))
            return false;
        out += "    string " + std::to_string(id) + " " + QuoteText(value);
        if (!key.empty() || second != 0) {
            out += " {";
            if (!key.empty())
                out += " key " + QuoteText(key);
            if (!key.empty() && second != 0)
                out += ";";
            if (second != 0)
                out += " value " + std::to_string(second);
            out += " }";
        }
        out += IdComment(id) + "\n";
    }
    out += "}\n";
    text = std::move(out);
    return true;
}
