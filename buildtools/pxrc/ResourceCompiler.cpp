/*
 * Turns a parsed source tree into the bytes of one resource, string or settings file. Compile
 * picks the single top-level block that fits the wanted output and hands it to one of three block
 * compilers, which check each statement and write into a memory stream. Resource statements build
 * their payload in a stream of its own first, because a chunk's size stands ahead of its content;
 * widgets add a further inner stream and recurse into their children. A failed check records
 * place, message and result code through Fail, and its false is passed straight up, so the first
 * failure is the one reported and the caller's bytes stay untouched.
 */
#include <buildtools/pxrc/ResourceCompiler.h>

#include <buildtools/pxrc/ResourceFormat.h>
#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <host/HostText.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <tuple>

namespace {

// Images above this are a mistake in the sources rather than interface pictures.
constexpr int64_t kMaxDataBytes = 64 * 1024 * 1024;

// Gives the value of one hex digit in either case, or -1 for another unit, so callers test the
// sign. 'b' and 'B' both give 11.
int HexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Writes the units and a CR LF pair, with no 0 unit, and returns the first nonzero write result.
// The text must have passed ToStorableText, since a break inside it would end the line early. An
// empty text still makes a line of 4 bytes.
int32_t WriteLine(vCMemFile& out, const std::u16string& units)
{
    for (char16_t unit : units) {
        if (int32_t result = out.WriteUShort(unit))
            return result;
    }
    if (int32_t result = out.WriteUShort(ResourceFormat::kCR))
        return result;
    return out.WriteUShort(ResourceFormat::kLF);
}

// Copies the stream's content out. The length is passed along with the pointer, so 0 bytes within
// the data are kept.
std::string StreamBytes(vCMemFile& stream)
{
    int64_t size = stream.GetSize();
    // An empty stream returns before its data pointer is used.
    if (size <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(size));
}

// Returns false in every case, so a check can end in "return Fail(...)" or "ok || Fail(...)". A
// second call would replace the first message, which is why callers return at once after a
// failure.
bool CResourceCompiler::Fail(const SourceLocation& where, const std::string& message, int32_t result)
{
    m_error = where.Describe() + ": " + message;
    m_result = result;
    return false;
}

// Both bounds are inclusive. Call it before indexing node.args: the code after it relies on the
// count and does not test it again. The usage text completes a sentence that begins with "write".
bool CResourceCompiler::ExpectArgs(const SourceNode& node, size_t minimum, size_t maximum, const char* usage)
{
    if (node.args.size() < minimum || node.args.size() > maximum)
        return Fail(node.where, std::string("write ") + usage);
    return true;
}

// Looks at the block flag and not at the children, so an empty pair of braces is refused as well.
bool CResourceCompiler::NoBlock(const SourceNode& node)
{
    if (node.hasBlock)
        return Fail(node.where, "'" + node.word + "' takes no block");
    return true;
}

// Accepts an id name, an integer or a four-character code and yields one 32-bit word. Names are
// looked up in m_ids and skip the range test below. With allowNegative the word may be written
// signed or unsigned.
bool CResourceCompiler::ToU32(const SourceValue& value, uint32_t& out, bool allowNegative)
{
    if (value.kind == SourceValue::Kind::Name) {
        std::string problem;
        return m_ids.ValueOfName(value, out, problem) || Fail(value.where, problem);
    }
    if (value.kind != SourceValue::Kind::Integer && value.kind != SourceValue::Kind::FourCC)
        return Fail(value.where, "a number or an id name belongs here");
    // Only the lower bound moves with allowNegative. With it, -1 passes and is stored as
    // 4294967295, the same word that writing 4294967295 gives; without it, -1 is refused.
    int64_t lowest = allowNegative ? INT32_MIN : 0;
    if (value.integer < lowest || value.integer > static_cast<int64_t>(UINT32_MAX))
        return Fail(value.where, "number out of range for 32 bits");
    out = static_cast<uint32_t>(value.integer);
    return true;
}

// Checks the kind of the value but not its units. It serves text that is used up during the
// compile, such as paths and hex digits; text that goes into the output takes ToStorableText
// instead.
bool CResourceCompiler::ToText(const SourceValue& value, std::u16string& out, const char* what)
{
    if (value.kind != SourceValue::Kind::String)
        return Fail(value.where, std::string("a quoted ") + what + " belongs here");
    out = value.text;
    return true;
}

bool CResourceCompiler::ToStorableText(const SourceValue& value, std::u16string& out, const char* what)
{
    if (!ToText(value, out, what))
        return false;
    // The result is an index, negative when no unit is bad. Index 0 is a real finding, hence the
    // test for >= 0.
    int64_t bad = ResourceFormat::FirstUnstorableUnit(out);
    if (bad >= 0) {
        return Fail(value.where,
            std::string("the ") + what + " holds unit " + std::to_string(out[bad]) + " at index " + std::to_string(bad)
                + ", which the engine cannot read back (0, CR, LF, FEFF, FFFE)");
    }
    return true;
}

// Clears the error of an earlier run, finds the one block that matches kind and compiles it. On
// failure bytes keeps its old content.
bool CResourceCompiler::Compile(const std::vector<SourceNode>& nodes, OutputKind kind, std::string& bytes)
{
    m_error.clear();
    m_result = 0;
    const char* wanted = kind == OutputKind::ResourceFile ? "resources"
        : kind == OutputKind::StringFile                  ? "strings"
                                                          : "settings";
    const SourceNode* block = nullptr;
    for (const SourceNode& node : nodes) {
        // A define writes nothing to the output, so it may stand beside the block in any number.
        if (node.word == "define")
            continue;
        if (node.word != "resources" && node.word != "strings" && node.word != "settings")
            return Fail(node.where, "unknown top-level statement '" + node.word + "'");
        // The block is of a known kind but belongs to another output, so the message names the
        // extension that was asked for rather than calling the word unknown.
        if (node.word != wanted) {
            const char* extension = kind == OutputKind::ResourceFile ? ".vrf"
                : kind == OutputKind::StringFile                     ? ".vsf"
                                                                     : ".prs";
            return Fail(node.where, "a '" + node.word + "' block cannot make a " + extension + " file");
        }
        if (block)
            return Fail(node.where, std::string("a source holds one '") + wanted + "' block");
        if (!node.args.empty() || !node.hasBlock)
            return Fail(node.where, std::string("write ") + wanted + " { ... }");
        block = &node;
    }
    // There is no statement to point at here, so the error is set directly, without the location
    // that Fail would put in front.
    if (!block) {
        m_error = std::string("no '") + wanted + "' block";
        m_result = kResultBadArgument;
        return false;
    }
    // The output gathers in a local stream and is copied to bytes only after success, so
    // half-written chunks vanish with the stream when a later statement fails.
    vCMemFile out;
    bool ok = kind == OutputKind::ResourceFile ? CompileResources(*block, out)
        : kind == OutputKind::StringFile       ? CompileStrings(*block, out)
                                               : CompileSettings(*block, out);
    if (!ok)
        return false;
    bytes = StreamBytes(out);
    return true;
}

// Works in two passes: the first settles the file's version, the second writes the chunks in
// source order. Text lists are the one kind whose form depends on the version.
bool CResourceCompiler::CompileResources(const SourceNode& block, vCMemFile& out)
{
    // The engine's index takes the version of the file's 'vers' chunk, wherever it lies, and reads
    // every text list in the form of that version; without one the version is 1.
    uint32_t version = 1;
    // Serves as the "already seen" flag and as the place to name when a second version statement
    // turns up.
    const SourceNode* versionNode = nullptr;
    // This pass has to finish before anything is written: a textlist above a "version 3" statement
    // must already be written in the form of version 3.
    for (const SourceNode& node : block.children) {
        if (node.word != "version")
            continue;
        if (versionNode)
            return Fail(node.where,
                "a resource file holds one version (the first is at " + versionNode->where.Describe() + ")");
        if (!ExpectArgs(node, 1, 1, "version NUMBER") || !NoBlock(node) || !ToU32(node.args[0], version))
            return false;
        versionNode = &node;
    }

    // One set for the whole block. It is handed down to nested widgets too, so a duplicate is
    // found at whatever depth it stands.
    ChunkKeys seen;
    for (const SourceNode& node : block.children) {
        if (node.word == "version") {
            // The version chunk is a tag, the size 4 and the number. It has no id and no name, so
            // it cannot go through WriteChunk. Its arguments were checked in the first pass.
            if (out.WriteULong(ResourceFormat::kTagVersion) || out.WriteULong(4) || out.WriteULong(version))
                return Fail(node.where, "out of memory", kResultOutOfMemory);
            continue;
        }
        if (node.word == "widget") {
            if (!CompileWidget(node, out, seen))
                return false;
            continue;
        }
        uint32_t tag = 0;
        // Index of the id within the arguments, with the name right after it. It is 0 except for
        // raw, whose first argument is the tag.
        size_t first = 0;
        // Filled before the chunk is written, because WriteChunk needs the payload's size for the
        // chunk's head.
        vCMemFile payload;
        if (node.word == "text") {
            tag = ResourceFormat::kTagText;
            if (!ExpectArgs(node, 3, 3, "text ID \"name\" \"the text\"") || !NoBlock(node))
                return false;
        } else if (node.word == "textlist") {
            tag = ResourceFormat::kTagTextList;
            if (!ExpectArgs(node, 2, 2, "textlist ID \"name\" { entry ... }"))
                return false;
        } else if (node.word == "image") {
            tag = ResourceFormat::kTagImage;
            if (!ExpectArgs(node, 2, 2, "image ID \"name\" { file \"picture.png\" }"))
                return false;
        } else if (node.word == "imagelist" || node.word == "masklist") {
            tag = node.word == "imagelist" ? ResourceFormat::kTagImageList : ResourceFormat::kTagMaskList;
            if (!ExpectArgs(node, 2, 2, "imagelist ID \"name\" { exclusivity N; entry \"image name\" ... }"))
                return false;
        } else if (node.word == "raw") {
            if (!ExpectArgs(node, 3, 3, "raw 'tag ' ID \"name\" { bytes \"hex\" }"))
                return false;
            if (node.args[0].kind != SourceValue::Kind::FourCC)
                return Fail(node.args[0].where, "the chunk's four-character code belongs here");
            tag = static_cast<uint32_t>(node.args[0].integer);
            // The first pass looks at version statements alone, so a raw version chunk would leave
            // the text lists in the wrong form. It would also carry an id and a name, which that
            // chunk does not have.
            if (tag == ResourceFormat::kTagVersion)
                return Fail(node.where, "write the version chunk as 'version NUMBER'");
            first = 1;
        } else {
            return Fail(node.where,
                "unknown resource kind '" + node.word
                    + "' (version, text, textlist, image, imagelist, masklist, raw, widget)");
        }
        uint32_t id = 0;
        std::u16string name;
        if (!ToU32(node.args[first], id) || !ToStorableText(node.args[first + 1], name, "resource name"))
            return false;
        // The key is the tag, id and name together: two texts may share an id if their names
        // differ, and a text and an image may share both. The test comes before the payload, so a
        // duplicate costs no file read.
        if (!seen.emplace(tag, id, name).second)
            return Fail(node.where, "the same kind, id and name are already defined");

        // The kind is chosen a second time because the id and name, which are common to these
        // statements, are checked in between. What is left for the last branch is raw, which takes
        // its data without the image rules.
        bool ok = false;
        if (node.word == "text")
            ok = TextPayload(node, payload);
        else if (node.word == "textlist")
            ok = TextListPayload(node, version, payload);
        else if (node.word == "image")
            ok = ImagePayload(node, payload);
        else if (node.word == "imagelist" || node.word == "masklist")
            ok = ImageListPayload(node, payload);
        else
            ok = DataPayload(node, false, payload);
        if (!ok || !WriteChunk(out, node, tag, id, name, payload))
            return false;
    }
    return true;
}

bool CResourceCompiler::TextPayload(const SourceNode& node, vCMemFile& payload)
{
    // The text is read with the string reader, which on the resource file stops at a 0 unit (and at a
    // line break, which a text therefore cannot hold): the units and one 0.
    std::u16string text;
    if (!ToStorableText(node.args[2], text, "text"))
        return false;
    for (char16_t unit : text) {
        if (payload.WriteUShort(unit))
            return Fail(node.where, "out of memory", kResultOutOfMemory);
    }
    // Written for an empty text too, so a payload has at least 2 bytes. The text "ab" makes 6.
    if (payload.WriteUShort(0))
        return Fail(node.where, "out of memory", kResultOutOfMemory);
    return true;
}

// Writes the exclusivity word, the entry count and then the entries in source order. An entry is a
// line in version 1, a line and an id in version 2, and a text id and a field number in version 3.
bool CResourceCompiler::TextListPayload(const SourceNode& node, uint32_t version, vCMemFile& payload)
{
    // Checked here and not at the version statement, so a file without text lists may carry
    // another version number.
    if (version < 1 || version > 3)
        return Fail(node.where,
            "text lists need a resource file of version 1, 2 or 3 (this one is " + std::to_string(version) + ")");
    // A text list that does not mention exclusivity gets 0, whereas an image list gets 1.
    uint32_t exclusivity = 0;
    bool haveExclusivity = false;
    // Entries are gathered first because the count and the exclusivity word stand ahead of them in
    // the payload; an exclusivity statement may therefore follow the entries in the source.
    std::vector<const SourceNode*> entries;
    for (const SourceNode& child : node.children) {
        if (child.word == "exclusivity") {
            if (haveExclusivity)
                return Fail(child.where, "exclusivity is already set");
            if (!ExpectArgs(child, 1, 1, "exclusivity NUMBER") || !NoBlock(child) || !ToU32(child.args[0], exclusivity))
                return false;
            haveExclusivity = true;
        } else if (child.word == "entry") {
            entries.push_back(&child);
        } else {
            return Fail(child.where, "a text list holds 'exclusivity' and 'entry' statements");
        }
    }
    // The count is stored as a signed 32-bit number, so a larger one would turn negative in the
    // cast.
    if (entries.size() > static_cast<size_t>(INT32_MAX))
        return Fail(node.where, "too many entries");
    if (payload.WriteULong(exclusivity) || payload.WriteLong(static_cast<int32_t>(entries.size())))
        return Fail(node.where, "out of memory", kResultOutOfMemory);
    for (const SourceNode* entry : entries) {
        if (!NoBlock(*entry))
            return false;
        int32_t result = 0;
        if (version == 3) {
            // The entry's text is field n of a string-table text; the list keeps the text's id.
            uint32_t textId = 0;
            // Stays 0 when the entry gives no field, so "entry 7" and "entry 7 0" write the same 8
            // bytes.
            uint32_t field = 0;
            if (!ExpectArgs(*entry, 1, 2, "entry TEXT_ID [FIELD] (this file is version 3)")
                || !ToU32(entry->args[0], textId))
                return false;
            if (entry->args.size() == 2 && !ToU32(entry->args[1], field))
                return false;
            result = payload.WriteULong(textId);
            if (!result)
                result = payload.WriteULong(field);
        } else {
            // The reader drops the last character of the line it reads: the break.
            std::u16string text;
            const char* usage = version == 2 ? "entry \"text\" ID (this file is version 2)"
                                             : "entry \"text\" (this file is version 1)";
            // Used as both minimum and maximum: an id in a version 1 list is refused just like a
            // missing one in version 2.
            size_t count = version == 2 ? 2 : 1;
            if (!ExpectArgs(*entry, count, count, usage) || !ToStorableText(entry->args[0], text, "entry"))
                return false;
            uint32_t id = 0;
            // Entry ids may be negative here, unlike the text id and field of version 3; -1 is
            // stored as FFFFFFFF.
            if (version == 2 && !ToU32(entry->args[1], id, true))
                return false;
            // In version 2 the id follows directly after the line's CR LF. The entry "ab" with an
            // id takes 12 bytes: 4 for the units, 4 for the break and 4 for the id.
            result = WriteLine(payload, text);
            if (!result && version == 2)
                result = payload.WriteULong(id);
        }
        if (result)
            return Fail(entry->where, "out of memory", kResultOutOfMemory);
    }
    return true;
}

bool CResourceCompiler::ImageListPayload(const SourceNode& node, vCMemFile& payload)
{
    // An exclusivity word, a count and the image names, each a stored string (the units, one extra
    // character the reader drops, a 0 unit): the engine's file and memory streams both read that form
    // to the 0, where a line break would end the name only in a file.
    uint32_t exclusivity = 1;
    bool haveExclusivity = false;
    // Names are kept until the loop ends, since their count and the exclusivity word are written
    // ahead of them.
    std::vector<std::u16string> names;
    for (const SourceNode& child : node.children) {
        if (!NoBlock(child))
            return false;
        if (child.word == "exclusivity") {
            if (haveExclusivity)
                return Fail(child.where, "exclusivity is already set");
            if (!ExpectArgs(child, 1, 1, "exclusivity NUMBER (0 shared, else exclusive)")
                || !ToU32(child.args[0], exclusivity))
                return false;
            haveExclusivity = true;
        } else if (child.word == "entry") {
            std::u16string name;
            if (!ExpectArgs(child, 1, 1, "entry \"image name\"") || !ToStorableText(child.args[0], name, "image name"))
                return false;
            names.push_back(std::move(name));
        } else {
            return Fail(child.where, "an image list holds 'exclusivity' and 'entry' statements");
        }
    }
    if (names.size() > static_cast<size_t>(INT32_MAX))
        return Fail(node.where, "too many entries");
    // After the first nonzero result the writes below are skipped, so one test at the end covers
    // them.
    int32_t result = payload.WriteULong(exclusivity);
    if (!result)
        result = payload.WriteLong(static_cast<int32_t>(names.size()));
    for (const std::u16string& name : names) {
        // The name "ab" becomes four units: a, b, a space and 0. Without the space the reader
        // would drop the b.
        for (char16_t unit : name) {
            if (!result)
                result = payload.WriteUShort(unit);
        }
        if (!result)
            result = payload.WriteUShort(u' ');
        if (!result)
            result = payload.WriteUShort(0);
    }
    if (result)
        return Fail(node.where, "out of memory", kResultOutOfMemory);
    return true;
}

// Writes one effect as its tag followed by the values in the order and types given by the layout.
// No size is written, so the reader has to know the layout from the tag; the number of values must
// match it exactly.
bool CResourceCompiler::PutEffect(const SourceNode& node, const ResourceFormat::EffectLayout& layout, vCMemFile& out)
{
    using ResourceFormat::EffectField;
    const size_t count = static_cast<size_t>(layout.fieldCount);
    const std::string usage = std::string(layout.word) + " (" + std::to_string(count) + " values"
        + (layout.pointsAfter >= 0 ? ") { point COLOUR LOCATION ... }" : ")");
    if (!ExpectArgs(node, count, count, usage.c_str()))
        return false;
    // A negative pointsAfter marks an effect without a point list, which may then have no block.
    // Where points are allowed the block may be left out, which gives a count of 0.
    if (layout.pointsAfter < 0 && !NoBlock(node))
        return false;
    // Points are read before the tag is written, because their list can stand in the middle of the
    // fields.
    std::vector<std::pair<uint32_t, float>> points;
    for (const SourceNode& point : node.children) {
        uint32_t colour = 0;
        float location = 0;
        if (point.word != "point")
            return Fail(point.where, "a gradient fill's block holds 'point COLOUR LOCATION' statements");
        if (!ExpectArgs(point, 2, 2, "point COLOUR LOCATION") || !NoBlock(point) || !ToU32(point.args[0], colour, true)
            || !ToFloat(point.args[1], location))
            return false;
        points.emplace_back(colour, location);
    }
    if (points.size() > static_cast<size_t>(INT32_MAX))
        return Fail(node.where, "too many points");
    int32_t result = out.WriteULong(layout.tag);
    for (size_t i = 0; i < count && !result; ++i) {
        // The layout decides how a value is read: a Real field is stored as a float, another field
        // as a 32-bit word that may be written negative. A value refused here leaves a partial
        // effect in the stream, which goes away with the failed compile.
        if (layout.fields[i] == EffectField::Real) {
            float real = 0;
            if (!ToFloat(node.args[i], real))
                return false;
            result = out.WriteFloat(real);
        } else {
            uint32_t word = 0;
            if (!ToU32(node.args[i], word, true))
                return false;
            result = out.WriteULong(word);
        }
        // pointsAfter counts the fields that stand before the list. With 4, the count and the
        // points are written after the field at i = 3, and the remaining fields follow them.
        if (!result && static_cast<int>(i) + 1 == layout.pointsAfter) {
            result = out.WriteLong(static_cast<int32_t>(points.size()));
            for (const auto& [colour, location] : points) {
                if (!result)
                    result = out.WriteULong(colour);
                if (!result)
                    result = out.WriteFloat(location);
            }
        }
    }
    if (result)
        return Fail(node.where, "out of memory", kResultOutOfMemory);
    return true;
}

// Adds one line to the recipe. The caller passes noise, seed or octave lines, so what is left
// after the first two tests is an octave. A later noise or seed line replaces the earlier one,
// while octaves add up.
bool CResourceCompiler::NoiseStatement(const SourceNode& child, NoiseRecipe& recipe)
{
    uint32_t a = 0;
    uint32_t b = 0;
    if (child.word == "noise") {
        if (!ExpectArgs(child, 2, 2, "noise WIDTH HEIGHT") || !ToU32(child.args[0], a) || !ToU32(child.args[1], b))
            return false;
        // The range is tested while the numbers are unsigned; after it the casts to int32_t cannot
        // change the value.
        if (a < 1 || b < 1 || a > static_cast<uint32_t>(kMaxNoiseSide) || b > static_cast<uint32_t>(kMaxNoiseSide))
            return Fail(child.where, "a noise picture's sides are 1 to " + std::to_string(kMaxNoiseSide));
        recipe.width = static_cast<int32_t>(a);
        recipe.height = static_cast<int32_t>(b);
        return true;
    }
    if (child.word == "seed") {
        if (!ExpectArgs(child, 1, 1, "seed N") || !ToU32(child.args[0], a))
            return false;
        recipe.seed = a;
        return true;
    }
    float weight = 0.0f;
    if (!ExpectArgs(child, 2, 2, "octave CELLS WEIGHT") || !ToU32(child.args[0], a) || !ToFloat(child.args[1], weight))
        return false;
    // Written as !(weight > 0) so that a NaN, which fails every comparison, is refused too;
    // isfinite then catches infinity. The cells are compared with the picture's width later, as
    // the noise line may still be to come.
    if (a < 1 || a > static_cast<uint32_t>(kMaxNoiseSide) || !(weight > 0.0f) || !std::isfinite(weight))
        return Fail(
            child.where, "an octave has 1 to " + std::to_string(kMaxNoiseSide) + " cells and a positive weight");
    // Tested before the push, so the list can reach exactly kMaxNoiseOctaves entries.
    if (recipe.octaves.size() >= kMaxNoiseOctaves)
        return Fail(child.where, "at most " + std::to_string(kMaxNoiseOctaves) + " octaves");
    recipe.octaves.push_back(NoiseOctave { static_cast<int32_t>(a), static_cast<double>(weight) });
    return true;
}

// Fills payload from one kind of source: a single file, a single icon, one or more bytes lines, or
// a set of noise lines. The image flag permits icon and noise and demands a PNG signature on data
// that comes from a file or from bytes. The three flags below keep the kinds from being mixed.
bool CResourceCompiler::DataPayload(const SourceNode& node, bool image, vCMemFile& payload)
{
    bool fromFile = false;
    bool fromBytes = false;
    bool fromNoise = false;
    NoiseRecipe noise;
    for (const SourceNode& child : node.children) {
        if (!NoBlock(child))
            return false;
        if (image && (child.word == "noise" || child.word == "seed" || child.word == "octave")) {
            // Earlier noise lines are no obstacle here, since a picture is described by several of
            // them.
            if (fromFile || fromBytes)
                return Fail(child.where, "give 'file', 'bytes' or 'noise' lines, not two kinds");
            fromNoise = true;
            if (!NoiseStatement(child, noise))
                return false;
        } else if (child.word == "file") {
            if (fromNoise)
                return Fail(child.where, "give 'file', 'bytes' or 'noise' lines, not two kinds");
            if (fromFile || fromBytes)
                return Fail(child.where, "give either one 'file' or 'bytes' lines");
            std::u16string name;
            if (!ExpectArgs(child, 1, 1, "file \"path\"") || !ToText(child.args[0], name, "file name"))
                return false;
            fromFile = true;
            // Paths are taken relative to the source file that holds the statement, not to the
            // working directory. In "res/ui.src" the path "../img/a.png" becomes
            // "res/../img/a.png" and is then shortened to "img/a.png", without looking at the
            // disk. An absolute path replaces the base.
            std::filesystem::path base = std::filesystem::path(child.where.file).parent_path();
            std::string path = (base / host::UTF16ToUTF8(name)).lexically_normal().string();
            if (!ReadFileInto(child, path, payload))
                return false;
        } else if (image && child.word == "icon") {
            // One of our drawings as the build rasterised it: <name>.png at scale 1, <name>@2x.png at 2.
            if (fromNoise || fromFile || fromBytes)
                return Fail(child.where, "give one 'icon', 'file', 'bytes' or 'noise' source");
            std::u16string name;
            uint32_t scale = 0;
            if (!ExpectArgs(child, 2, 2, "icon \"drawing name\" SCALE") || !ToText(child.args[0], name, "drawing name")
                || !ToU32(child.args[1], scale))
                return false;
            if (scale != 1 && scale != 2)
                return Fail(child.where, "an icon is rasterised at scale 1 or 2");
            const std::string stem = host::UTF16ToUTF8(name);
            // The name is joined to the images folder, and a separator in it would lead to another
            // folder.
            if (stem.empty() || stem.find_first_of("/\\") != std::string::npos)
                return Fail(child.where, "an icon is named by its drawing's name alone");
            if (m_imagesFolder.empty())
                return Fail(child.where, "'icon' needs the folder of the rasterised drawings (--images)");
            // From here on an icon counts as a file, so a file, bytes, noise or second icon
            // statement after it is refused.
            fromFile = true;
            const std::string path
                = (std::filesystem::path(m_imagesFolder) / (stem + (scale == 2 ? "@2x.png" : ".png"))).string();
            if (!ReadFileInto(child, path, payload))
                return false;
        } else if (child.word == "bytes") {
            // An earlier bytes line is allowed, so long data can be spread over several lines,
            // which are appended in order.
            if (fromFile || fromNoise)
                return Fail(child.where, "give either one 'file' or 'bytes' lines");
            fromBytes = true;
            for (const SourceValue& value : child.args) {
                std::u16string hex;
                if (!ToText(value, hex, "run of hex digits"))
                    return false;
                // Holds the first digit of a pair until the second arrives; -1 means none is
                // waiting. For "1F" it becomes 1, then 1 * 16 + 15 writes the byte 31. Spaces are
                // skipped even inside a pair.
                int high = -1;
                for (char16_t c : hex) {
                    if (c == ' ')
                        continue;
                    int digit = HexDigit(c);
                    if (digit < 0)
                        return Fail(value.where, "bytes are written as hex digits");
                    if (high < 0) {
                        high = digit;
                        continue;
                    }
                    if (payload.WriteUChar(static_cast<uint8_t>(high * 16 + digit)))
                        return Fail(value.where, "out of memory", kResultOutOfMemory);
                    high = -1;
                }
                // The waiting digit belongs to one quoted string, so a pair cannot be split over
                // two strings.
                if (high >= 0)
                    return Fail(value.where, "an odd number of hex digits");
                // Measures the whole payload so far, not this string, so many short lines are held
                // to the same limit as one file.
                if (payload.GetSize() > kMaxDataBytes)
                    return Fail(value.where, "larger than 64 MB");
            }
        } else {
            return Fail(child.where,
                "'" + node.word + "' holds 'file' or 'bytes' statements"
                    + (image ? " ('icon' or 'noise' for an image)" : ""));
        }
    }
    if (fromNoise) {
        // NoiseStatement stores no side below 1, so a width under 1 can only mean that no noise
        // line was given.
        if (noise.width < 1 || noise.octaves.empty())
            return Fail(node.where, "a noise picture needs 'noise WIDTH HEIGHT' and at least one 'octave'");
        // Done after the loop because octave lines may stand above the noise line that sets the
        // width. As many cells as the width is still allowed.
        for (const NoiseOctave& octave : noise.octaves) {
            if (octave.cells > noise.width)
                return Fail(node.where, "an octave has at most as many cells as the picture is wide");
        }
        // The picture is made and encoded as a PNG here, so this branch returns without the
        // signature test further down.
        const std::string png = EncodeGreyPNG(noise.width, noise.height, MakeNoiseImage(noise));
        if (payload.WriteBytes(png.data(), static_cast<int32_t>(png.size())))
            return Fail(node.where, "out of memory", kResultOutOfMemory);
        return true;
    }
    // A bytes line sets its flag even with no digits, so a raw chunk may have an empty payload as
    // long as the source says so.
    if (!fromFile && !fromBytes)
        return Fail(node.where, "'" + node.word + "' needs a 'file' or 'bytes' statement");
    if (image) {
        int64_t size = payload.GetSize();
        // The size is tested first, so memcmp does not read past the end of a shorter payload.
        if (size < 8 || std::memcmp(payload.Data(), ResourceFormat::kPNGSignature, 8) != 0)
            return Fail(node.where, "the image is not a PNG file", kResultBadFormat);
    }
    return true;
}

// Appends a whole file to payload. Errors are reported at the statement that named the file, with
// the path in the message.
bool CResourceCompiler::ReadFileInto(const SourceNode& statement, const std::string& path, vCMemFile& payload)
{
    vCFile file;
    if (file.Open(std::string_view(path), vCFile::kModeRead))
        return Fail(statement.where, path + ": cannot be read", kResultCannotOpen);
    int64_t length = file.GetLength();
    // Refused before the buffer is allocated. The limit of 67108864 bytes also lets the length fit
    // the int32_t casts below.
    if (length > kMaxDataBytes)
        return Fail(statement.where, path + ": larger than 64 MB");
    std::string data(static_cast<size_t>(length), '\0');
    // An empty file skips both the read and the write and succeeds, adding nothing to the payload.
    if (length > 0 && file.ReadExact(data.data(), static_cast<int32_t>(length)))
        return Fail(statement.where, path + ": cannot be read", kResultReadFailure);
    if (length > 0 && payload.WriteBytes(data.data(), static_cast<int32_t>(length)))
        return Fail(statement.where, "out of memory", kResultOutOfMemory);
    return true;
}

bool CResourceCompiler::ImagePayload(const SourceNode& node, vCMemFile& payload)
{
    // The engine's image loader reads the encoded file's byte count, then that many bytes.
    vCMemFile png;
    // The PNG goes to its own stream so that its byte count can be written ahead of it. A PNG of
    // 1000 bytes makes a payload of 1004.
    if (!DataPayload(node, true, png))
        return false;
    const int64_t size = png.GetSize();
    if (payload.WriteULong(static_cast<uint32_t>(size)) || payload.WriteBytes(png.Data(), static_cast<int32_t>(size)))
        return Fail(node.where, "out of memory", kResultOutOfMemory);
    return true;
}

// Writes the tag, the size, the id, the name as a line and the payload. The name must be storable
// text, as its line break is what separates it from the payload.
bool CResourceCompiler::WriteChunk(
    vCMemFile& out, const SourceNode& node, uint32_t tag, uint32_t id, const std::u16string& name, vCMemFile& payload)
{
    // size counts the ID, the name with its CR LF and the payload.
    uint64_t size = 4 + 2 * static_cast<uint64_t>(name.size()) + 4 + static_cast<uint64_t>(payload.GetSize());
    // The sum is made in 64 bits so that it cannot wrap before this test. With the name "ok" and a
    // payload of 10 bytes the size is 4 + 4 + 4 + 10 = 22; the chunk takes 30 bytes, because the
    // tag and the size word are not counted.
    if (size > static_cast<uint64_t>(INT32_MAX))
        return Fail(node.where, "the resource is too large");
    int32_t result = out.WriteULong(tag);
    if (!result)
        result = out.WriteULong(static_cast<uint32_t>(size));
    if (!result)
        result = out.WriteULong(id);
    if (!result)
        result = WriteLine(out, name);
    // An empty payload is legal: the chunk then ends after the name's line.
    if (!result && payload.GetSize() > 0)
        result = out.WriteBytes(payload.Data(), static_cast<int32_t>(payload.GetSize()));
    if (result)
        return Fail(node.where, "out of memory", kResultOutOfMemory);
    return true;
}

// Writes a plain run of records in source order, with no file header: a tag, a 64-bit byte count
// and one or three 32-bit words.
bool CResourceCompiler::CompileSettings(const SourceNode& block, vCMemFile& out)
{
    for (const SourceNode& node : block.children) {
        const bool triple = node.word == "float3";
        if (node.word != "u32" && node.word != "bool" && node.word != "float" && !triple)
            return Fail(node.where, "a settings file holds 'u32', 'bool', 'float' and 'float3' records");
        const size_t values = triple ? 3 : 1;
        // One argument more than the values, for the tag in front.
        if (!ExpectArgs(node, 1 + values, 1 + values, "TYPE TAG VALUE...") || !NoBlock(node))
            return false;
        uint32_t tag = 0;
        if (!ToU32(node.args[0], tag))
            return false;
        // Holds the raw bits of the values whatever their type, so integers and floats leave
        // through the same loop.
        uint32_t words[3] = {};
        for (size_t i = 0; i < values; ++i) {
            if (node.word == "u32" || node.word == "bool") {
                if (!ToU32(node.args[1 + i], words[i], true))
                    return false;
                // Any nonzero number is stored as 1, so "bool TAG 5" and "bool TAG 1" give the
                // same record.
                if (node.word == "bool")
                    words[i] = words[i] ? 1 : 0;
            } else {
                float value = 0;
                if (!ToFloat(node.args[1 + i], value))
                    return false;
                // Copies the bit pattern and does not convert the number: 1.0 is stored as
                // 3F800000, not as 1.
                std::memcpy(&words[i], &value, sizeof(value));
            }
        }
        int32_t result = out.WriteULong(tag);
        // The byte count is 12 for float3 and 4 for the others. It takes 64 bits here, unlike the
        // 32-bit size of a resource chunk.
        if (!result)
            result = out.WriteInt64(static_cast<int64_t>(4 * values));
        for (size_t i = 0; i < values && !result; ++i)
            result = out.WriteULong(words[i]);
        if (result)
            return Fail(node.where, "out of memory", kResultOutOfMemory);
    }
    return true;
}

// Writes one record per statement: the id, a second word, the key's line and the text's line.
// Parts left out are still written, the word as 0 and the key as an empty line, so the reader
// finds the same four parts in each record.
bool CResourceCompiler::CompileStrings(const SourceNode& block, vCMemFile& out)
{
    for (const SourceNode& node : block.children) {
        if (node.word != "string")
            return Fail(node.where, "a string file holds 'string ID \"text\"' statements");
        if (!ExpectArgs(node, 2, 2, "string ID \"text\" [{ key \"KEY\" }]"))
            return false;
        uint32_t id = 0;
        std::u16string text;
        if (!ToU32(node.args[0], id) || !ToStorableText(node.args[1], text, "text"))
            return false;
        std::u16string key;
        uint32_t second = 0;
        bool haveKey = false;
        bool haveValue = false;
        for (const SourceNode& child : node.children) {
            if (!NoBlock(child))
                return false;
            // A second key fails this test and falls through to the last branch, which reports
            // that at most one is allowed; a second value does the same.
            if (child.word == "key" && !haveKey) {
                if (!ExpectArgs(child, 1, 1, "key \"KEY\"") || !ToStorableText(child.args[0], key, "key"))
                    return false;
                haveKey = true;
            } else if (child.word == "value" && !haveValue) {
                // The record's second word, which the engine reads and ignores.
                if (!ExpectArgs(child, 1, 1, "value NUMBER") || !ToU32(child.args[0], second, true))
                    return false;
                haveValue = true;
            } else {
                return Fail(child.where, "a string holds at most one 'key' and one 'value'");
            }
        }
        int32_t result = out.WriteULong(id);
        if (!result)
            result = out.WriteULong(second);
        // The key comes before the text, the reverse of their order in the source.
        if (!result)
            result = WriteLine(out, key);
        if (!result)
            result = WriteLine(out, text);
        if (result)
            return Fail(node.where, "out of memory", kResultOutOfMemory);
    }
    return true;
}

namespace {

// Supplies the words for error messages and has no effect on the output. The switch has no default
// label, so a compiler can warn when a new class group is not handled; All leaves the switch and
// gets the general wording.
std::string ClassNames(ResourceFormat::WidgetClasses classes)
{
    switch (classes) {
    case ResourceFormat::WidgetClasses::Backdrop:
        return "backdrops ('bkdp')";
    case ResourceFormat::WidgetClasses::Colour:
        return "colour widgets and the classes built on them ('cowg', 'fmwg', 'txwg' ...)";
    case ResourceFormat::WidgetClasses::Frame:
        return "frame widgets ('fmwg')";
    case ResourceFormat::WidgetClasses::Image:
        return "image and mask widgets and the text classes ('imwg', 'mkwg', 'txwg', 'tewg')";
    case ResourceFormat::WidgetClasses::RoundedRect:
        return "rounded rectangles ('rrwg')";
    case ResourceFormat::WidgetClasses::Shade:
        return "shades ('shwg')";
    case ResourceFormat::WidgetClasses::Text:
        return "text and text-edit widgets ('txwg', 'tewg')";
    case ResourceFormat::WidgetClasses::TextWidget:
        return "text widgets ('txwg')";
    case ResourceFormat::WidgetClasses::TextEdit:
        return "text-edit widgets ('tewg')";
    case ResourceFormat::WidgetClasses::All:
        break;
    }
    return "every widget";
}

} // namespace

// Fail runs only when the conversion returns false, and then adds the value's place to the problem
// text.
bool CResourceCompiler::ToFloat(const SourceValue& value, float& out)
{
    std::string problem;
    return SourceValueToFloat(value, out, problem) || Fail(value.where, problem);
}

// A widget's chunks as they are written: 32-bit tags, each followed by its payload, little-endian.
// After the first failed write (memory ran out) nothing more is written and failed stays set.
struct CResourceCompiler::WidgetChunks {
    // Its final size becomes the byte count at the head of the widget's data block.
    vCMemFile bytes;
    bool failed { false };

    void Put(uint32_t value) { failed = failed || bytes.WriteULong(value) != kResultOK; }
    void PutFloat(uint32_t tag, float real)
    {
        // Both words go through Put, so a failed tag also stops the number after it.
        Put(tag);
        uint32_t bits = 0;
        std::memcpy(&bits, &real, 4);
        Put(bits);
    }
    // A stored string: the units, one extra character (the reader drops it) and a 16-bit 0.
    void PutString(const std::u16string& text)
    {
        // No tag is written here. Callers put it first, and a child list puts several strings
        // under one tag. The text "ok" takes 8 bytes.
        for (char16_t unit : text)
            failed = failed || bytes.WriteUShort(unit) != kResultOK;
        failed = failed || bytes.WriteUShort(u' ') != kResultOK || bytes.WriteUShort(0) != kResultOK;
    }
};

// Writes the widget's own chunk and then, by calling itself, the chunks of its nested children.
// They lie one after another in the file and not inside each other: a parent refers to its
// children by name and class code in its 'hier' list.
bool CResourceCompiler::CompileWidget(const SourceNode& node, vCMemFile& out, ChunkKeys& seen)
{
    if (!ExpectArgs(node, 3, 3, "widget 'clss' ID \"name\" { frame X Y W H; value 'tag' N; children { widget ... } }"))
        return false;
    if (node.args[0].kind != SourceValue::Kind::FourCC)
        return Fail(node.args[0].where, "the widget's class code belongs here ('wdgt', 'txwg' ...)");
    // The class code doubles as the chunk's tag.
    const uint32_t type = static_cast<uint32_t>(node.args[0].integer);
    uint32_t id = 0;
    std::u16string name;
    if (!ToU32(node.args[1], id) || !ToStorableText(node.args[2], name, "resource name"))
        return false;
    if (name.empty())
        return Fail(node.args[2].where, "a widget needs a name: its parent's list names it");
    // The set is shared with the other resource kinds, so a raw chunk with this class code, id and
    // name counts as a duplicate too.
    if (!seen.emplace(type, id, name).second)
        return Fail(node.where, "the same kind, id and name are already defined");

    WidgetChunks chunks;
    // Nested widgets met among the properties are remembered here and compiled later, since the
    // parent's chunk is not complete yet. The pointers lead into the source tree, which has to
    // stay unchanged meanwhile.
    std::vector<const SourceNode*> children;
    for (const SourceNode& property : node.children) {
        if (!CompileWidgetProperty(node, type, property, chunks, children))
            return false;
    }
    // The widget data block: the chunks' byte count, then the chunks.
    vCMemFile payload;
    // The Put calls do not report a failure themselves; the flag they leave behind is looked at
    // here, once for the whole widget.
    bool failed = chunks.failed;
    if (!failed)
        failed = payload.WriteULong(static_cast<uint32_t>(chunks.bytes.GetSize())) != kResultOK;
    // A widget without properties has a count of 0 and nothing after it. With a single number
    // property the chunks take 8 bytes and the payload 12.
    if (!failed && chunks.bytes.GetSize() > 0)
        failed = payload.WriteBytes(chunks.bytes.Data(), static_cast<int32_t>(chunks.bytes.GetSize())) != kResultOK;
    if (failed)
        return Fail(node.where, "out of memory", kResultOutOfMemory);
    if (!WriteChunk(out, node, type, id, name, payload))
        return false;
    // Children follow once the parent's chunk is written, each with its own descendants before the
    // next sibling.
    for (const SourceNode* child : children) {
        if (!CompileWidget(*child, out, seen))
            return false;
    }
    return true;
}

// Finds the writer for one property by its word. Words in the table for this class need one value
// and go to PutTyped; those with several values or a block have methods of their own. Words that
// fit nothing end in one of the error messages at the bottom.
bool CResourceCompiler::CompileWidgetProperty(const SourceNode& widget, uint32_t type, const SourceNode& property,
    WidgetChunks& chunks, std::vector<const SourceNode*>& children)
{
    const ResourceFormat::WidgetTag* other = nullptr;
    // Gives the table entry for this word and class. When there is none, other tells whether the
    // word is known for a different class, which decides between the two closing messages.
    const ResourceFormat::WidgetTag* named = ResourceFormat::FindWidgetWord(type, property.word, &other);
    if (property.word == "frame")
        return PutFrame(property, chunks);
    if (named) {
        return ExpectArgs(property, 1, 1, "PROPERTY VALUE") && NoBlock(property)
            && PutTyped(named->tag, named->payload, property.args[0], chunks);
    }
    // These methods check the widget's class themselves, as does PutTextID.
    if (property.word == "centre" || property.word == "cursor")
        return PutBackdropProperty(type, property, chunks);
    if (property.word == "textid")
        return PutTextID(type, property, chunks);
    if (property.word == "value" || property.word == "real" || property.word == "string")
        return PutRawChunk(property, chunks);
    if (property.word == "children" || property.word == "child")
        return PutChildList(widget, property, chunks, children);
    if (const ResourceFormat::EffectLayout* effect = ResourceFormat::FindEffectWord(property.word)) {
        if (!ResourceFormat::IsColourClass(type))
            return Fail(property.where,
                "'" + property.word + "' belongs to " + ClassNames(ResourceFormat::WidgetClasses::Colour) + ", not to "
                    + ResourceFormat::TagText(type));
        // Writes to the stream directly and reports its own failed writes, without setting the
        // failed flag.
        return PutEffect(property, *effect, chunks.bytes);
    }
    // The word exists but not for this class. It can stand in the table several times with
    // different classes, so the owners are collected and joined with "and".
    if (other) {
        std::string owners;
        for (const ResourceFormat::WidgetTag& entry : ResourceFormat::kWidgetTags) {
            // An entry may have no word, and comparing a string with a null pointer is undefined,
            // so the pointer is tested first.
            if (entry.word && property.word == entry.word)
                owners += (owners.empty() ? "" : " and ") + ClassNames(entry.classes);
        }
        return Fail(property.where,
            "'" + property.word + "' belongs to " + owners + ", not to " + ResourceFormat::TagText(type));
    }
    return Fail(property.where,
        "unknown widget property '" + property.word
            + "' (frame, visible, active, opacity, focus, propagate, opaque, hittest, keepinside, colour, "
              "framecolour, shown, fillimage, gradient, gradientopacity, angle, radial, centre, cursor, "
              "defaultcursor, fullscreen, image, imagelist, imageindex, sharedimage, sizetoimage, compress, "
              "radius, borderwidth, topband, bordercolour, roundtopleft, roundtopright, roundbottomleft, "
              "roundbottomright, faderadius, fadetop, fadebottom, fadeleft, faderight, shadow, glow, cutout, "
              "gradientfill, border, text, textid, font, pointsize, pixelsize, bold, italic, underline, "
              "justify, list, listindex, autosize, wrap, textcolour, value, real, string, children, child)");
}

// Writes one tag with a single value. The value is converted before the tag is put, so a refused
// value leaves no tag without its payload. A payload type other than U32 and Float is written as a
// string.
bool CResourceCompiler::PutTyped(
    uint32_t tag, ResourceFormat::WidgetPayload payload, const SourceValue& value, WidgetChunks& chunks)
{
    using ResourceFormat::WidgetPayload;
    if (payload == WidgetPayload::U32) {
        uint32_t word = 0;
        if (!ToU32(value, word, true))
            return false;
        chunks.Put(tag);
        chunks.Put(word);
    } else if (payload == WidgetPayload::Float) {
        float real = 0;
        if (!ToFloat(value, real))
            return false;
        chunks.PutFloat(tag, real);
    } else {
        std::u16string text;
        if (!ToStorableText(value, text, "text"))
            return false;
        chunks.Put(tag);
        chunks.PutString(text);
    }
    return true;
}

// Splits one statement into four float chunks for position and size, in the order of the
// arguments.
bool CResourceCompiler::PutFrame(const SourceNode& property, WidgetChunks& chunks)
{
    if (!ExpectArgs(property, 4, 4, "frame X Y WIDTH HEIGHT") || !NoBlock(property))
        return false;
    const uint32_t tags[4] = { 'xpos', 'ypos', 'xsiz', 'ysiz' };
    for (size_t i = 0; i < 4; ++i) {
        // Up to 16777216, which is 2 to the power 24, a float holds each integer exactly; 16777217
        // would already be rounded. Id names and fractions are refused because the value must be
        // an integer.
        if (property.args[i].kind != SourceValue::Kind::Integer || property.args[i].integer < -(1 << 24)
            || property.args[i].integer > (1 << 24))
            return Fail(property.args[i].where, "a frame value is an integer of at most 16777216");
        chunks.PutFloat(tags[i], static_cast<float>(property.args[i].integer));
    }
    return true;
}

// Handles the two backdrop words that take several values: centre becomes two float chunks, cursor
// a single string chunk.
bool CResourceCompiler::PutBackdropProperty(uint32_t type, const SourceNode& property, WidgetChunks& chunks)
{
    if (type != 'bkdp')
        return Fail(property.where, "'" + property.word + "' belongs to backdrops ('bkdp')");
    if (!NoBlock(property))
        return false;
    if (property.word == "centre") {
        float x = 0;
        float y = 0;
        if (!ExpectArgs(property, 2, 2, "centre X Y (fractions of the width and height)")
            || !ToFloat(property.args[0], x) || !ToFloat(property.args[1], y))
            return false;
        chunks.PutFloat('grcx', x);
        chunks.PutFloat('grcy', y);
        return true;
    }
    std::u16string cursor;
    if (!ExpectArgs(property, 3, 3, "cursor \"widget name\" HOTX HOTY")
        || !ToStorableText(property.args[0], cursor, "cursor widget's name"))
        return false;
    // The '|' ends the name in the stored string, so a name that contains one could not be told
    // apart from the coordinates.
    if (cursor.empty() || cursor.find(u'|') != std::u16string::npos)
        return Fail(property.args[0].where, "a cursor names a widget, without '|'");
    // Name and hot spot are joined into one string: cursor "hand" 4 -2 is stored as "hand|4,-2".
    cursor += u'|';
    for (size_t i = 1; i < 3; ++i) {
        const SourceValue& hot = property.args[i];
        if (hot.kind != SourceValue::Kind::Integer || hot.integer < INT32_MIN || hot.integer > INT32_MAX)
            return Fail(hot.where, "a hot-spot coordinate is a 32-bit integer");
        std::string digits = std::to_string(hot.integer);
        // The digits and the minus sign are ASCII, so widening each char to a 16-bit unit keeps
        // its meaning.
        cursor.append(digits.begin(), digits.end());
        if (i == 1)
            cursor += u',';
    }
    chunks.Put('curs');
    chunks.PutString(cursor);
    return true;
}

// Writes one tag followed by two words, 12 bytes in all, which PutTyped with its single value
// could not do. Both numbers may be written negative.
bool CResourceCompiler::PutTextID(uint32_t type, const SourceNode& property, WidgetChunks& chunks)
{
    if (!ResourceFormat::IsTextClass(type))
        return Fail(property.where, "'textid' belongs to text and text-edit widgets ('txwg', 'tewg')");
    uint32_t textID = 0;
    uint32_t field = 0;
    if (!ExpectArgs(property, 2, 2, "textid TEXT_ID FIELD") || !NoBlock(property)
        || !ToU32(property.args[0], textID, true) || !ToU32(property.args[1], field, true))
        return false;
    chunks.Put('tex+');
    chunks.Put(textID);
    chunks.Put(field);
    return true;
}

// Lets a source write a chunk by its tag, with the statement's word choosing number, float or
// string. The tag is not compared with the table or the widget's class, so its payload type is up
// to the source.
bool CResourceCompiler::PutRawChunk(const SourceNode& property, WidgetChunks& chunks)
{
    using ResourceFormat::WidgetPayload;
    const char* usage = property.word == "value" ? "value 'tag' NUMBER"
        : property.word == "real"                ? "real 'tag' NUMBER"
                                                 : "string 'tag' \"text\"";
    const WidgetPayload payload = property.word == "value" ? WidgetPayload::U32
        : property.word == "real"                          ? WidgetPayload::Float
                                                           : WidgetPayload::String;
    if (!ExpectArgs(property, 2, 2, usage) || !NoBlock(property))
        return false;
    if (property.args[0].kind != SourceValue::Kind::FourCC)
        return Fail(property.args[0].where, "the chunk's four-character tag belongs here");
    return PutTyped(static_cast<uint32_t>(property.args[0].integer), payload, property.args[1], chunks);
}

// Writes one 'hier' chunk: the number of children, then a name and a class code for each. A
// children block holds the widgets themselves, which are also queued in children for
// CompileWidget; child lines merely name widgets and queue nothing.
bool CResourceCompiler::PutChildList(const SourceNode& widget, const SourceNode& property, WidgetChunks& chunks,
    std::vector<const SourceNode*>& children)
{
    std::vector<const SourceNode*> entries;
    if (property.word == "children") {
        if (!ExpectArgs(property, 0, 0, "children { widget ... }"))
            return false;
        for (const SourceNode& child : property.children) {
            if (child.word != "widget")
                return Fail(child.where, "a children block holds widgets");
            // CompileWidget checks this again, but only after the list is written, and the loop
            // below already reads the class and the name.
            if (!ExpectArgs(child, 3, 3, "widget 'clss' ID \"name\" { ... }"))
                return false;
            entries.push_back(&child);
            children.push_back(&child);
        }
    } else {
        // A run of child lines makes one list, written when its first line is met. Lines A, B,
        // then another property, then C give a list of two at A, nothing at B and a list of one at
        // C. The step back needs property to be an element of widget.children itself, not a copy,
        // and the front is tested first because nothing lies before it.
        if (&property != &widget.children.front() && (&property - 1)->word == "child")
            return true; // written with the first of its run
        // One past the last property; a run ends there or at the first other word.
        const SourceNode* last = widget.children.data() + widget.children.size();
        for (const SourceNode* run = &property; run != last && run->word == "child"; ++run) {
            if (!ExpectArgs(*run, 2, 2, "child 'clss' \"name\"") || !NoBlock(*run))
                return false;
            entries.push_back(run);
        }
    }
    // Tag and count go out before the entries are checked, since a bad entry fails the whole
    // compile anyway. An empty children block writes a count of 0.
    chunks.Put('hier');
    chunks.Put(static_cast<uint32_t>(entries.size()));
    for (const SourceNode* entry : entries) {
        // A widget's arguments are class, id and name, a child line's are class and name, so the
        // name is at index 2 or 1 and the class at 0 in both.
        const size_t nameArg = entry->word == "widget" ? 2 : 1;
        if (entry->args[0].kind != SourceValue::Kind::FourCC)
            return Fail(entry->args[0].where, "the widget's class code belongs here");
        std::u16string childName;
        if (!ToStorableText(entry->args[nameArg], childName, "resource name"))
            return false;
        if (childName.empty())
            return Fail(entry->args[nameArg].where, "a child needs a name");
        chunks.PutString(childName);
        // In the list the class code follows the name, the reverse of the order in the source.
        chunks.Put(static_cast<uint32_t>(entry->args[0].integer));
    }
    return true;
}
