// Writes the seed corpora of the harnesses whose seeds are binary files made by the engine's own
// writers rather than pxrc sources: pictures from the host encoders, painting documents around them,
// tagged chunks and gradients from the chunk and gradient writers, stream programs, and file names.
//
//   px_fuzz_seed_writer FUZZ_FOLDER     writes FUZZ_FOLDER/corpus/<Name>/<seed> for each of them
//
// The output is the same on every run (fixed pictures, no time or randomness), so the committed corpus
// is exactly what this program writes. Exits 0, or 1 when a file cannot be written.
// Threads: one.

#include <app/CHCRApp.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <host/HostAtomicFile.h>
#include <host/HostFileSystem.h>
#include <host/HostFolders.h>
#include <host/HostJPEG.h>
#include <host/HostPNG.h>
#include <imaging/CGradient.h>
#include <imaging/vCPXPtgIO.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CGradientManager.h>
#include <ui/managers/CPX3CanvasPreset.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CPX3ToolPreset.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/PresetText.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string g_folder;
bool g_failed = false;

// Notes a writer's result: a seed whose bytes were not all written is a failure of this program.
void Wrote(int32_t result)
{
    if (result != kResultOK) {
        std::fprintf(stderr, "a seed's bytes cannot be written (result %d)\n", static_cast<int>(result));
        g_failed = true;
    }
}

void Put(const std::string& harness, const std::string& name, const std::string& bytes)
{
    const std::string folder = g_folder + "/corpus/" + harness;
    (void)host::CreateFolders(folder); // a folder that cannot be made fails the write just below
    if (host::WriteFileAtomically(folder + "/" + name, bytes.data(), bytes.size()) != host::HostError::None) {
        std::fprintf(stderr, "%s/%s: cannot be written\n", folder.c_str(), name.c_str());
        g_failed = true;
    }
}

std::string Contents(vCMemFile& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

bool Append(void* context, const uint8_t* bytes, size_t n)
{
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
    return true;
}

// A width x height picture of smooth ramps with varied alpha, as ARGB32 or Grey8 pixels.
std::vector<uint8_t> Ramp(int32_t width, int32_t height, host::CodecPixels form)
{
    const int32_t bytes = form == host::CodecPixels::ARGB32 ? 4 : 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * bytes));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * bytes)];
            p[0] = static_cast<uint8_t>(x * 255 / width);
            if (bytes == 4) {
                p[1] = static_cast<uint8_t>(y * 255 / height);
                p[2] = static_cast<uint8_t>((x + y) * 7);
                p[3] = static_cast<uint8_t>(x < width / 2 ? 255 : 128 + y);
            }
        }
    }
    return pixels;
}

std::string EncodePicture(bool png, int32_t width, int32_t height, host::CodecPixels form, int32_t quality = 85)
{
    const std::vector<uint8_t> pixels = Ramp(width, height, form);
    const int32_t rowBytes = width * (form == host::CodecPixels::ARGB32 ? 4 : 1);
    std::string out;
    const host::ByteWriter sink { Append, &out };
    const host::CodecError error = png ? host::EncodePNG(pixels.data(), width, height, rowBytes, form, sink)
                                       : host::EncodeJPEG(pixels.data(), width, height, rowBytes, form, quality, sink);
    if (error != host::CodecError::None) {
        std::fprintf(stderr, "a %dx%d seed picture cannot be encoded\n", width, height);
        std::exit(1);
    }
    return out;
}

void WritePictures()
{
    Put("ImageCodec", "rgba-13x7.png", EncodePicture(true, 13, 7, host::CodecPixels::ARGB32));
    Put("ImageCodec", "grey-16x3.png", EncodePicture(true, 16, 3, host::CodecPixels::Grey8));
    Put("ImageCodec", "colour-17x9.jpg", EncodePicture(false, 17, 9, host::CodecPixels::ARGB32));
    Put("ImageCodec", "grey-8x8.jpg", EncodePicture(false, 8, 8, host::CodecPixels::Grey8, 40));
    Put("ImageCodec", "colour-33x2-q100.jpg", EncodePicture(false, 33, 2, host::CodecPixels::ARGB32, 100));
}

void PutLE(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Chunk(uint32_t tag, const std::string& payload)
{
    std::string out;
    PutLE(out, tag, 4);
    PutLE(out, payload.size(), 8);
    return out + payload;
}

std::string Header(const std::string& producer)
{
    std::string out = std::string(vCPXPtgIO::kSignature) + "\r\n" + producer + "\r\n";
    PutLE(out, 7, 4);
    return out;
}

void WritePreviews()
{
    const std::string png = EncodePicture(true, 6, 4, host::CodecPixels::ARGB32);
    const std::string jpeg = EncodePicture(false, 9, 5, host::CodecPixels::ARGB32);
    std::string paper;
    PutLE(paper, 0xFFF4EEDDu, 4);
    Put("Preview", "generation2-paper-png.ptg",
        Header("Pinxora 2") + Chunk(1, "xyz") + Chunk(vCPXPtgIO::kTagPaperColour, paper)
            + Chunk(vCPXPtgIO::kTagPreview2, png));
    Put("Preview", "generation2-group-jpeg.ptg",
        Header("Pinxora 2") + Chunk(vCPXPtgIO::kTagPreviewGroup, "") + Chunk(vCPXPtgIO::kTagPreview2, jpeg));
    Put("Preview", "generation2-group-payload.ptg", Header("Pinxora 2") + Chunk(vCPXPtgIO::kTagPreviewGroup, png));
    Put("Preview", "generation1-paper.ptg",
        Header("Huecrate") + Chunk(vCPXPtgIO::kTagPaperColour, paper) + Chunk(vCPXPtgIO::kTagPreview1, png));
    Put("Preview", "no-preview.ptg", Header("Pinxora") + Chunk(5, "abcd"));
}

// Documents as the gallery's quick reader meets them: a current one with its information block,
// thumbnail, full-size composite and recording marker; an earlier one with its paper colour; one whose
// name has no terminator.
void WriteGalleryPreviews()
{
    const std::string thumbnail = EncodePicture(true, 6, 4, host::CodecPixels::ARGB32);
    const std::string full = EncodePicture(true, 12, 8, host::CodecPixels::ARGB32);
    std::string info = std::string("S\0e\0a\0\0\0", 8);
    PutLE(info, 300, 4);
    PutLE(info, 200, 4);
    std::string marker;
    PutLE(marker, 1, 4);
    Put("GalleryPreview", "current.ptg",
        Header("Pinxora 2") + Chunk(0xFF003002u, info) + Chunk(0xFF003081u, thumbnail) + Chunk(0xFF003B00u, full)
            + Chunk(0xFF004285u, marker) + Chunk(0xFF003082u, "tool"));
    std::string paper;
    PutLE(paper, 0xFFF4EEDDu, 4);
    Put("GalleryPreview", "earlier-paper.ptg",
        Header("Pinxora") + Chunk(0xFF003002u, info) + Chunk(0xFF003007u, paper) + Chunk(0xFF00300Bu, thumbnail));
    std::string bare = std::string("S\0e\0a\0", 6);
    PutLE(bare, 1600, 4);
    PutLE(bare, 900, 4);
    Put("GalleryPreview", "unterminated-large.ptg", Header("Pinxora 2") + Chunk(0xFF003002u, bare));
}

void WriteChunks()
{
    vCMemFile flat;
    Wrote(WriteFloatChunk(&flat, 'lght', 0.5f));
    Wrote(WriteLongChunk(&flat, 'size', 12));
    Wrote(WriteStringChunk(&flat, 'name', vCString(u"Oil brush")));
    Wrote(WriteRPointChunk(&flat, 'posn', vCRPoint { 1.5f, -2.0f }));
    Put("TaggedChunk", "flat.chunks", Contents(flat));

    vCMemFile nested;
    int64_t outer = 0;
    int64_t inner = 0;
    Wrote(BeginGroupChunk(&nested, 'lyrs', &outer));
    Wrote(WriteInt64Chunk(&nested, 'cnt ', 2));
    Wrote(BeginGroupChunk(&nested, 'layr', &inner));
    Wrote(WriteFloat3Chunk(&nested, 'rgb ', C3RPoint { 0.25f, 0.5f, 1.0f }));
    Wrote(WriteBytesChunk(&nested, 'pixl', "\x01\x02\x03\x04", 4));
    Wrote(EndGroupChunk(&nested, inner));
    Wrote(BeginGroupChunk(&nested, 'layr', &inner));
    Wrote(EndGroupChunk(&nested, inner));
    Wrote(EndGroupChunk(&nested, outer));
    Wrote(WriteULongChunk(&nested, 'end ', 7));
    Put("TaggedChunk", "nested-groups.chunks", Contents(nested));
}

void WriteStreams()
{
    // Each: 32 operation bytes (see StreamReadFuzz.cpp), then the data.
    auto program = [](std::initializer_list<uint8_t> ops) {
        std::string out(32, '\x17');
        size_t i = 0;
        for (uint8_t op : ops)
            out[i++] = static_cast<char>(op);
        return out;
    };
    vCMemFile text;
    Wrote(text.WriteBOM());
    Wrote(text.WriteString(vCString(u"First line"), 1));
    Wrote(text.WriteString(vCString(u"Zweite Zeile \u00E4"), 1));
    Wrote(text.WriteString8(vCString(u"eight-bit text"), 1));
    Wrote(text.WriteLong(-7));
    Wrote(text.WriteDouble(0.125));
    Put("StreamRead", "lines.stream",
        program({ 1, 1, 0, 2, 21, 3 | 32, 1, 2, 0, 4, 9, 19 | 96, 17 | 64 }) + Contents(text));
    vCMemFile values;
    const vCRect rect { 1, 2, 3, 4 };
    Wrote(values.WriteRect(&rect));
    Wrote(values.WriteFloat(1.5f));
    Wrote(values.WriteInt64(1234567890123));
    Wrote(values.WriteShort(-2));
    Put("StreamRead", "values.stream", program({ 15, 8, 7, 6, 18 | 32, 22, 23, 20, 4, 13, 14, 16 }) + Contents(values));
}

void WriteGradients()
{
    CGradient gradient(0xFF102030u, 0xFFFFEEDDu);
    gradient.SetPoint(0x80FF0000u, 0.25f);
    gradient.SetPoint(0xFF00FF00u, 0.75f);
    vCMemFile tagged;
    Wrote(gradient.Write(&tagged));
    Put("Gradient", "three-points.grad", Contents(tagged));

    vCMemFile list;
    Wrote(list.WriteLong(3));
    for (const auto& point :
        { std::pair<uint32_t, float> { 0xFF000000u, 0.0f }, { 0xFF808080u, 0.5f }, { 0xFFFFFFFFu, 1.0f } }) {
        Wrote(list.WriteULong(point.first));
        Wrote(list.WriteFloat(point.second));
    }
    Put("Gradient", "point-list.payload", Contents(list));
}

void WriteNames()
{
    // First byte: bits 0-1 the URL's host form, bit 2 whether the URL starts at the allowed folder.
    Put("FileURL", "inside", std::string("\x04") + "a.ptg");
    Put("FileURL", "escaped", std::string("\x05") + "My%20Painting.ptg");
    Put("FileURL", "sub-folder", std::string("\x06") + "sub/b.ptg");
    Put("FileURL", "link-out", std::string("\x04") + "out.ptg");
    Put("FileURL", "dot-dot", std::string("\x00", 1) + "allowed/../outside/secret.ptg");
    Put("FileURL", "escaped-dots", std::string("\x07") + "%2E%2E/outside/secret.ptg");
    Put("FileURL", "through-link", std::string("\x04") + "up/outside/secret.ptg");
    Put("FileURL", "utf8", std::string("\x04") + "%C3%A4.ptg?query#frag");
}

// Canvas presets, tool presets and gradient files from their writers: plain ones, ones with pictures,
// and a gradient file whose header chunk is not the first.
void WritePresets()
{
    // Pictures are left out: the encoders need the application's file types, which this program does
    // not load; the harness's own round trip writes and reads them.
    CCanvasPresetInfo settings;
    CColouredPaperInfo paper;
    vCMemFile plain;
    Wrote(WriteCanvasPresetFile(&plain, &settings, &paper));
    Put("CanvasPreset", "default.cpr", Contents(plain));
    settings.sName = vCString(u"Rough");
    settings.nOpacity = 128;
    vCMemFile named;
    Wrote(WriteCanvasPresetFile(&named, &settings, &paper));
    Put("CanvasPreset", "named.cpr", Contents(named));

    vCMemFile preset;
    Wrote(WriteTextRecord(&preset, CPX3ToolPreset::kTagHeader, vCString(CPX3ToolPreset::kHeader)));
    Wrote(WriteLongChunk(&preset, CPX3ToolPreset::kTagVersion, CPX3ToolPreset::kVersion));
    Wrote(WriteTextRecord(&preset, CPX3ToolPreset::kTagToolName, vCString(u"crayon")));
    const uint8_t settingsBytes[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    Wrote(WriteBytesChunk(&preset, CPX3ToolPreset::kTagSettings, settingsBytes, 8));
    Wrote(WriteLongChunk(&preset, CPX3ToolPreset::kTagApplySize, 1));
    Wrote(WriteLongChunk(&preset, CPX3ToolPreset::kTagApplyColour, 1));
    Wrote(WriteFloat3Chunk(&preset, CPX3ToolPreset::kTagColourA, C3RPoint { 0.1f, 0.2f, 0.3f }));
    Wrote(WriteFloat3Chunk(&preset, CPX3ToolPreset::kTagColourB, C3RPoint { 0.4f, 0.5f, 0.6f }));
    Wrote(WriteFloatChunk(&preset, CPX3ToolPreset::kTagMetallic, 0.25f));
    const uint8_t notAPicture[4] = { 0x89, 'P', 'N', 'G' };
    Wrote(WriteBytesChunk(&preset, CPX3ToolPreset::kTagIcon, notAPicture, 4));
    Put("ToolPreset", "crayon.pxp", Contents(preset));

    CGradientDef gradient;
    gradient.name = vCString(u"Dusk");
    gradient.AddColourPoint({ 0.0f, 0.5f, CGradientDef::kFore, { 0.0f, 0.0f, 0.0f } });
    gradient.AddColourPoint({ 1.0f, 0.3f, CGradientDef::kUser, { 0.9f, 0.4f, 0.1f } });
    gradient.AddAlphaPoint({ 0.0f, 0.5f, 1.0f });
    gradient.AddAlphaPoint({ 1.0f, 0.5f, 0.0f });
    vCMemFile file;
    Wrote(gradient.WriteFile(&file));
    Put("GradientFile", "dusk.grd", Contents(file));
    vCMemFile later;
    Wrote(WriteLongChunk(&later, 7, 1));
    Wrote(gradient.WriteFile(&later));
    Put("GradientFile", "header-second.grd", Contents(later));
}

// Scripts at the language's limits, for both script harnesses: tens of thousands of nested
// parentheses, calls nested ten thousand deep, and an array literal of ten thousand elements, each just
// under the harnesses' 64 KiB.
void WriteScripts()
{
    constexpr size_t kMaxScript = 60000;
    const size_t parens = (kMaxScript - 16) / 2;
    const std::string deepParentheses = "int x = " + std::string(parens, '(') + "1" + std::string(parens, ')') + "\n";
    std::string calls = "real r = ";
    std::string closing;
    while (calls.size() + closing.size() + 8 < kMaxScript) {
        calls += "abs(";
        closing += ")";
    }
    const std::string deepCalls = calls + "-1" + closing + "\n";
    std::string array = "intarray a = {0";
    for (int32_t i = 1; array.size() + 16 < kMaxScript; ++i)
        array += ", " + std::to_string(i);
    array += "}\nint n = a.GetSize()\n";
    for (const std::string harness : { "ScriptInterpreter", "ScriptPlayback" }) {
        Put(harness, "long-array.txt", array);
        // Nesting far past the interpreter's depth bound: the script stops with an error at its line.
        Put(harness, "deep-parentheses.txt", deepParentheses);
        Put(harness, "deep-calls.txt", deepCalls);
    }
}

// The content folders of the resource-collection harness, at the fixed place it makes them.
std::string CollectionRoot()
{
    return "/tmp/px-fuzz-ResourceCollection";
}

// Resource-collection records as a collection writes them (each a settings file of one record): a
// current category and item, extra items (one that exists, one that does not), and names that match no
// category or file.
void WriteCollectionRecords()
{
    const std::string root = CollectionRoot();
    auto text = [](const std::string& s) {
        vCString out;
        (void)out.SetFromUTF8(s); // ASCII
        return out;
    };
    auto record = [&](std::initializer_list<std::pair<uint32_t, std::string>> chunks) {
        vCMemFile payload;
        for (const auto& chunk : chunks)
            Wrote(WriteStringChunk(&payload, chunk.first, text(chunk.second)));
        vCMemFile file;
        Wrote(WriteBytesChunk(
            &file, CGradientManager::kSettingsTag, payload.Data(), static_cast<int32_t>(payload.GetSize())));
        return Contents(file);
    };
    using C = CPX3ResourceCollection;
    Put("ResourceCollection", "current.prs",
        record({ { C::kChunkCurrentCategory, "Warm" }, { C::kChunkCurrentItem, root + "/builtin/Warm/dusk.grd" } }));
    Put("ResourceCollection", "extra-items.prs",
        record({ { C::kChunkExtraItem, root + "/user/Mine/dawn.grd" }, { C::kChunkExtraItem, root + "/gone.grd" },
            { C::kChunkExtraItem, root + "/user/Mine/notes.txt" }, { C::kChunkCurrentCategory, "Mine" } }));
    Put("ResourceCollection", "unknown-names.prs",
        record({ { C::kChunkCurrentCategory, " cool " }, { C::kChunkCurrentItem, root + "/nowhere.grd" },
            { 103, "an unknown chunk" }, { C::kChunkCurrentCategory, "Nowhere" } }));
}

// Pictures a fill texture takes: PNG and JPEG, colour and grey.
void WriteTextures()
{
    Put("TextureFill", "rgba-12x10.png", EncodePicture(true, 12, 10, host::CodecPixels::ARGB32));
    Put("TextureFill", "grey-9x9.png", EncodePicture(true, 9, 9, host::CodecPixels::Grey8));
    Put("TextureFill", "colour-16x16.jpg", EncodePicture(false, 16, 16, host::CodecPixels::ARGB32));
}

} // namespace

// Settings files as the interface manager writes them, in full and in short, and a swatch file, from a
// manager started without any settings (under a home of its own), with a few named swatches and a moved
// panel.
void WriteSettings()
{
    const std::string home = g_folder + "/.settings-seed-home";
    host::SetHomeOverride(home);
    {
        CHCRApp app;
        CPX3UIManager manager(&app);
        Wrote(manager.InitialiseSettings());
        Wrote(manager.CreateManagers());
        CPX3SwatchManager* swatches = manager.GetSwatches();
        for (uint32_t colour : { 0x8B4513u, 0x2050A0u }) {
            int32_t id = -1;
            Wrote(swatches->AddSwatch(0, &colour, nullptr, 0, &id));
        }
        (*swatches->GetSwatchList(0))[10]->m_name = vCString(u"Sienna");
        CPX3PanelState* state = manager.GetPanelStates()->GetPanelState(0xFF003E86u, 1);
        state->m_x = 120;
        state->m_y = 40;
        for (int32_t full : { 1, 0 }) {
            vCMemFile stream;
            Wrote(manager.WriteSettingsTo(&stream, full));
            Put("SettingsFile", full ? "full.prs" : "short.prs", Contents(stream));
        }
        vCMemFile swatchFile;
        Wrote(swatches->WriteSwatchFile(0, &swatchFile, nullptr));
        Put("SettingsFile", "swatches.pxs", Contents(swatchFile));
    }
    host::SetHomeOverride("");
    (void)host::RemoveTree(home); // a scratch home left behind is harmless
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FUZZ_FOLDER\n", argc > 0 ? argv[0] : "px_fuzz_seed_writer");
        return 2;
    }
    g_folder = argv[1];
    WritePictures();
    WritePreviews();
    WriteGalleryPreviews();
    WriteChunks();
    WriteStreams();
    WriteGradients();
    WriteNames();
    WritePresets();
    WriteSettings();
    WriteScripts();
    WriteCollectionRecords();
    WriteTextures();
    return g_failed ? 1 : 0;
}
