#pragma once

#include <buildtools/pxrc/IdTable.h>
#include <buildtools/pxrc/NoiseImage.h>
#include <buildtools/pxrc/ResourceFormat.h>
#include <buildtools/pxrc/SourceParser.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class vCMemFile;

// Turns parsed sources into the bytes of a resource file (".vrf", from a "resources { ... }" block)
// or a string file (".vsf", from a "strings { ... }" block). Everything is written through a memory
// stream in the engine's byte order. Ids are numbers or names from the id table. Strings that the
// engine's line readers could not read back unchanged (0, CR, LF, byte-order marks) are refused.
// Threads: one thread uses a compiler. Owned by the compiler driver (or a test); it borrows the id
// table, which must outlive it.
class CResourceCompiler {
public:
    enum class OutputKind { ResourceFile, StringFile, SettingsFile };

    explicit CResourceCompiler(const CIdTable& ids)
        : m_ids(ids)
    {
    }

    // The folder of the rasterised drawings (<name>.png and <name>@2x.png) that 'icon' statements read;
    // empty: none, and an 'icon' statement is refused.
    void SetImagesFolder(const std::string& folder) { m_imagesFolder = folder; }

    // Compiles the one output block among nodes ("define" statements are skipped: the id table has
    // them); false with Error() and Result() set on the first fault.
    bool Compile(const std::vector<SourceNode>& nodes, OutputKind kind, std::string& bytes);

    const std::string& Error() const { return m_error; }
    // The result code of the failure: 6 for a fault in the source, 14 for a file that cannot be read,
    // 5 when memory runs out, 10 for an image that is not a PNG file.
    int32_t Result() const { return m_result; }

private:
    bool Fail(const SourceLocation& where, const std::string& message, int32_t result = 6);
    bool ExpectArgs(const SourceNode& node, size_t minimum, size_t maximum, const char* usage);
    bool NoBlock(const SourceNode& node);
    // The value as an unsigned 32-bit id: a number or a name of the id table. With allowNegative,
    // -2147483648..-1 are taken as their two's-complement bits.
    bool ToU32(const SourceValue& value, uint32_t& out, bool allowNegative = false);
    // An integer or a real number as a 32-bit float, rounded once from its decimal spelling.
    bool ToFloat(const SourceValue& value, float& out);
    bool ToText(const SourceValue& value, std::u16string& out, const char* what);
    bool ToStorableText(const SourceValue& value, std::u16string& out, const char* what);

    // The (type, id, name) of every chunk written so far: a file holds each at most once, because the
    // engine's readers find the first and --dump cannot tell two apart.
    using ChunkKeys = std::set<std::tuple<uint32_t, uint32_t, std::u16string>>;

    bool CompileResources(const SourceNode& block, vCMemFile& out);
    bool CompileStrings(const SourceNode& block, vCMemFile& out);
    // Appends the whole file at path (at most 64 MB) to payload.
    bool ReadFileInto(const SourceNode& statement, const std::string& path, vCMemFile& payload);
    // A settings file (.prs): records {u32 tag, i64 size, payload}, one per statement "u32 TAG N",
    // "bool TAG N", "float TAG X" or "float3 TAG X Y Z".
    bool CompileSettings(const SourceNode& block, vCMemFile& out);
    bool TextPayload(const SourceNode& node, vCMemFile& payload);
    // A widget and, after it, the widgets nested in its children block (depth first), each a chunk of
    // its class's type code holding a widget data block.
    bool CompileWidget(const SourceNode& node, vCMemFile& out, ChunkKeys& seen);
    struct WidgetChunks;
    // One statement of a widget's block as its chunks; a nested widget of a children block is added
    // to children, to be compiled after the widget.
    bool CompileWidgetProperty(const SourceNode& widget, uint32_t type, const SourceNode& property,
        WidgetChunks& chunks, std::vector<const SourceNode*>& children);
    // One chunk of tag whose payload is a word, a float or a stored string, its value from the source.
    bool PutTyped(uint32_t tag, ResourceFormat::WidgetPayload payload, const SourceValue& value, WidgetChunks& chunks);
    // "frame X Y W H": the position and size as four float chunks.
    bool PutFrame(const SourceNode& property, WidgetChunks& chunks);
    // The backdrop's radial gradient centre (two floats) and a cursor entry "name|x,y".
    bool PutBackdropProperty(uint32_t type, const SourceNode& property, WidgetChunks& chunks);
    // A string-table text of the text classes: 'tex+' with the text's id and its field.
    bool PutTextID(uint32_t type, const SourceNode& property, WidgetChunks& chunks);
    // Any chunk of a 32-bit word, a float or a string ("value", "real", "string"): tags without a
    // property word, and tags of classes the compiler has no words for.
    bool PutRawChunk(const SourceNode& property, WidgetChunks& chunks);
    // A children block nests whole widgets (compiled after this one); a run of child statements names
    // widgets defined elsewhere. Either becomes one 'hier' list, written at the first of the run.
    bool PutChildList(const SourceNode& widget, const SourceNode& property, WidgetChunks& chunks,
        std::vector<const SourceNode*>& children);
    bool TextListPayload(const SourceNode& node, uint32_t version, vCMemFile& payload);
    // An image or mask list: exclusivity (1 unless given), the entry count, each image name as a line.
    bool ImageListPayload(const SourceNode& node, vCMemFile& payload);
    // An effect statement of a widget as its effect chunk: the tag, the fields in order, and for the
    // gradient fill the count and records of the points in its block.
    bool PutEffect(const SourceNode& node, const ResourceFormat::EffectLayout& layout, vCMemFile& out);
    // An image resource's payload: the PNG file's byte count, then the file (from DataPayload).
    bool ImagePayload(const SourceNode& node, vCMemFile& payload);
    // Bytes from "file" or "bytes" properties; image set: the data must be a PNG file, or "noise",
    // "seed" and "octave" properties describe a grey noise picture that the compiler makes.
    bool DataPayload(const SourceNode& node, bool image, vCMemFile& payload);
    // One "noise WIDTH HEIGHT", "seed N" or "octave CELLS WEIGHT" statement into recipe.
    bool NoiseStatement(const SourceNode& child, NoiseRecipe& recipe);
    bool WriteChunk(vCMemFile& out, const SourceNode& node, uint32_t tag, uint32_t id, const std::u16string& name,
        vCMemFile& payload);

    const CIdTable& m_ids;
    std::string m_error;
    int32_t m_result { 0 };
    std::string m_imagesFolder;
};

// Units followed by CR LF, through the stream's 16-bit writer; 0 or the stream's failure.
[[nodiscard]] int32_t WriteLine(vCMemFile& out, const std::u16string& units);
// Whole bytes of a memory stream.
std::string StreamBytes(vCMemFile& stream);
