#include <buildtools/pxrc/ResourceDumper.h>

#include <buildtools/pxrc/ResourceFormat.h>
#include <buildtools/pxrc/SourceParser.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>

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

// The widget class codes whose chunks hold widget data blocks.
bool IsWidgetClass(uint32_t tag)
{
    switch (tag) {
    case 'wdgt':
    case 'bkdp':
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

// The plain widget's tags with one 32-bit payload (the string tag 'usrd' and 'hier' aside).
bool IsWidgetValueTag(uint32_t tag)
{
    static const uint32_t kTags[]
        = { 'actv', 'autt', 'focs', 'hrtb', 'kydn', 'kyup', 'lbdn', 'lbup', 'mbdn', 'mbup', 'msmv', 'mswh', 'oblt',
              'opac', 'opct', 'prop', 'rbdn', 'rbup', 'sipr', 'tfpt', 'timr', 'ttrg', 'ttrt', 'vsbl', 'xcnt', 'xgrd',
              'xpos', 'xpsd', 'xpsr', 'xsiz', 'xszr', 'ycnt', 'ygrd', 'ypos', 'ypsd', 'ypsr', 'ysiz', 'yszr' };
    for (uint32_t known : kTags) {
        if (known == tag)
            return true;
    }
    return false;
}

const char* WidgetPropertyName(uint32_t tag)
{
    switch (tag) {
    case 'vsbl':
        return "visible";
    case 'actv':
        return "active";
    case 'opac':
        return "opacity";
    case 'focs':
        return "focus";
    case 'prop':
        return "propagate";
    case 'oblt':
        return "opaque";
    case 'opct':
        return "hittest";
    case 'sipr':
        return "keepinside";
    default:
        return nullptr;
    }
}

uint32_t LoadU32(const std::string& data, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
    return value;
}

// The properties of a widget data block as source lines, or false when the block holds anything that
// the widget statement cannot write back byte for byte (the caller then dumps the chunk as raw bytes).
bool DumpWidgetBlock(const std::string& payload, std::string& lines)
{
    if (payload.size() < 4 || LoadU32(payload, 0) != payload.size() - 4)
        return false;
    size_t at = 4;
    uint32_t previous = 0;
    while (at < payload.size()) {
        if (payload.size() - at < 8)
            return false;
        const uint32_t tag = LoadU32(payload, at);
        const uint32_t value = LoadU32(payload, at + 4);
        at += 8;
        if (tag == 'hier') {
            // A run of child statements writes one list: two lists in a row, or an empty one, stay raw.
            if (previous == 'hier' || value == 0)
                return false;
            for (uint32_t i = 0; i < value; ++i) {
                std::u16string name;
                for (;;) {
                    if (payload.size() - at < 2)
                        return false;
                    char16_t unit = static_cast<char16_t>(
                        static_cast<unsigned char>(payload[at]) | static_cast<unsigned char>(payload[at + 1]) << 8);
                    at += 2;
                    if (unit == 0)
                        break;
                    name.push_back(unit);
                }
                // The compiler stores one space after each name.
                if (name.size() < 2 || name.back() != u' ')
                    return false;
                name.pop_back();
                for (char16_t unit : name) {
                    if (!ResourceFormat::IsStorableUnit(unit))
                        return false;
                }
                if (payload.size() - at < 4)
                    return false;
                const uint32_t type = LoadU32(payload, at);
                at += 4;
                lines += "        child " + ResourceFormat::TagText(type) + " " + QuoteText(name) + "\n";
            }
        } else if (IsWidgetValueTag(tag)) {
            if (const char* word = WidgetPropertyName(tag))
                lines += std::string("        ") + word + " " + std::to_string(value) + "\n";
            else
                lines += "        value " + ResourceFormat::TagText(tag) + " " + std::to_string(value) + "\n";
        } else {
            return false;
        }
        previous = tag;
    }
    return true;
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
            out += EncodeUTF8(units.substr(i, 2));
            ++i;
        } else if (unit == '"' || unit == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x20 || unit == 0x7F || (unit >= 0x80 && unit < 0xA0) || (unit >= 0xD800 && unit <= 0xDFFF)
            || unit == 0xFEFF || unit == 0xFFFE || unit == 0xFFFF) {
            out += UnitEscape(unit);
        } else {
            out += EncodeUTF8(std::u16string(1, unit));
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

std::string CResourceDumper::IdText(uint32_t id) const
{
    std::string out = std::to_string(id);
    return out;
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
    const int64_t size = in.GetSize();

    // First the chunk structure, so that a text list can be read in the form of the file's version
    // whatever the place of the version chunk.
    std::vector<Chunk> chunks;
    std::set<std::tuple<uint32_t, uint32_t, std::u16string>> seen;
    uint32_t version = 1;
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

    std::string out = "// Dumped by pxrc: compiles back to the same bytes.\nresources {\n";
    for (const Chunk& chunk : chunks) {
        if (chunk.tag == ResourceFormat::kTagVersion) {
            out += "    version " + std::to_string(chunk.version) + "\n";
            continue;
        }
        std::string head = IdText(chunk.id) + " " + QuoteText(chunk.name);
        std::string comment;
        if (m_ids) {
            std::vector<const CIdTable::Entry*> names = m_ids->NamesOf(chunk.id);
            if (!names.empty())
                comment = " // " + names.front()->name;
        }
        in.Seek(chunk.payloadStart);
        const int64_t payloadSize = chunk.payloadEnd - chunk.payloadStart;
        if (chunk.tag == ResourceFormat::kTagText) {
            // Units then one 0 unit, filling the payload.
            if (payloadSize < 2 || payloadSize % 2 != 0)
                return Fail(chunk.offset, "a text chunk holds UTF-16 units ended by a 0 unit", kResultBadFormat);
            std::u16string units;
            for (int64_t i = 0; i + 1 < payloadSize / 2; ++i) {
                uint16_t unit = 0;
                in.ReadUShort(&unit);
                if (!ResourceFormat::IsStorableUnit(unit))
                    return Fail(chunk.payloadStart + 2 * i,
                        "the text holds unit " + UnitEscape(unit) + ", which the engine cannot read back",
                        kResultBadFormat);
                units.push_back(unit);
            }
            uint16_t terminator = 1;
            in.ReadUShort(&terminator);
            if (terminator != 0)
                return Fail(chunk.payloadEnd - 2, "the text is not ended by a 0 unit", kResultBadFormat);
            out += "    text " + head + " " + QuoteText(units) + comment + "\n";
        } else if (chunk.tag == ResourceFormat::kTagTextList) {
            std::string list;
            if (!DumpTextList(in, chunk, version, list))
                return false;
            out += "    textlist " + head + " {" + comment + "\n" + list + "    }\n";
        } else if (std::string block; IsWidgetClass(chunk.tag) && !chunk.name.empty() && [&] {
                       std::string data(static_cast<size_t>(payloadSize), '\0');
                       if (payloadSize > 0)
                           in.ReadExact(data.data(), static_cast<int32_t>(payloadSize));
                       in.Seek(chunk.payloadStart);
                       return DumpWidgetBlock(data, block);
                   }()) {
            out += "    widget " + ResourceFormat::TagText(chunk.tag) + " " + head + " {" + comment + "\n" + block
                + "    }\n";
        } else {
            bool image = chunk.tag == ResourceFormat::kTagImage;
            std::string data(static_cast<size_t>(payloadSize), '\0');
            if (payloadSize > 0)
                in.ReadExact(data.data(), static_cast<int32_t>(payloadSize));
            if (image) {
                // The PNG file's byte count, then the file, filling the payload.
                if (payloadSize < 4 || LoadU32(data, 0) != static_cast<uint64_t>(payloadSize - 4))
                    return Fail(chunk.payloadStart,
                        "the image's byte count does not match the " + std::to_string(payloadSize - 4)
                            + " bytes after it",
                        kResultBadFormat);
                data.erase(0, 4);
                if (data.size() < 8 || std::memcmp(data.data(), ResourceFormat::kPNGSignature, 8) != 0)
                    return Fail(chunk.payloadStart + 4, "the image is not a PNG file", kResultBadFormat);
            }
            const int64_t dataSize = static_cast<int64_t>(data.size());
            if (image)
                out += "    image " + head + " {" + comment + "\n";
            else
                out += "    raw " + ResourceFormat::TagText(chunk.tag) + " " + head + " {" + comment + "\n";
            if (dataSize == 0)
                out += "        bytes \"\"\n";
            for (int64_t i = 0; i < dataSize; i += kBytesPerLine) {
                out += "        bytes \"";
                for (int64_t k = i; k < dataSize && k < i + kBytesPerLine; ++k) {
                    unsigned char b = static_cast<unsigned char>(data[static_cast<size_t>(k)]);
                    out.push_back(kHex[b >> 4]);
                    out.push_back(kHex[b & 15]);
                }
                out += "\"\n";
            }
            out += "    }\n";
        }
    }
    out += "}\n";
    text = std::move(out);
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
    if (end - in.Tell() < 8)
        return Fail(chunk.payloadStart, "text list header cut off", kResultBadFormat);
    in.ReadULong(&exclusivity);
    in.ReadLong(&count);
    if (count < 0)
        return Fail(chunk.payloadStart + 4, "negative entry count", kResultBadFormat);
    text += "        exclusivity " + std::to_string(exclusivity) + "\n";
    for (int32_t i = 0; i < count; ++i) {
        int64_t at = in.Tell();
        if (version == 3) {
            uint32_t textId = 0;
            uint32_t field = 0;
            if (end - at < 8)
                return Fail(at, "entry " + std::to_string(i) + " of " + std::to_string(count) + " runs past the chunk",
                    kResultBadFormat);
            in.ReadULong(&textId);
            in.ReadULong(&field);
            std::string comment;
            if (m_ids) {
                std::vector<const CIdTable::Entry*> names = m_ids->NamesOf(textId);
                if (!names.empty())
                    comment = " // " + names.front()->name;
            }
            text += "        entry " + std::to_string(textId) + " " + std::to_string(field) + comment + "\n";
            continue;
        }
        std::u16string units;
        if (!ReadLine(in, end, units, "entry", kResultBadFormat))
            return false;
        text += "        entry " + QuoteText(units);
        if (version == 2) {
            uint32_t id = 0;
            if (end - in.Tell() < 4)
                return Fail(in.Tell(), "entry " + std::to_string(i) + "'s id runs past the chunk", kResultBadFormat);
            in.ReadULong(&id);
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
        if (m_ids) {
            std::vector<const CIdTable::Entry*> names = m_ids->NamesOf(id);
            if (!names.empty())
                out += " // " + names.front()->name;
        }
        out += "\n";
    }
    out += "}\n";
    text = std::move(out);
    return true;
}
