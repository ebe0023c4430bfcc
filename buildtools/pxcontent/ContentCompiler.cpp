/*
 * Turns parsed source nodes into the content files of the bundle: paper grains, canvases,
 * gradients, tool presets and sticker sheets. Compile empties the output folders, then hands the
 * nodes in source order to the method for their word, which checks the node, builds the object in
 * memory, serialises it and passes the bytes to Write. Order matters between nodes, because Grain
 * leaves its PNG in m_grains and Canvas can use only grains that are already there. The first
 * failure stops the run; its message and source position stay in m_error, while m_written lists
 * the files finished so far.
 */
#include <buildtools/pxcontent/ContentCompiler.h>

#include <backbone/CHCRBackbone.h>
#include <buildtools/pxrc/NoiseImage.h>
#include <buildtools/pxrc/PxrcDriver.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CColouredPaperInfo.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <stickers/CSticker.h>
#include <stickers/CStickerSheet.h>
#include <tools/CToolBase.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CPX3CanvasPreset.h>
#include <ui/managers/CPX3ToolPreset.h>
#include <ui/managers/CPX3UIManager.h>

#include <filesystem>
#include <memory>

namespace {

// The bundle's content folders: field 0 of the folder texts (TextFolderPaperGrains, ...), with ':' as '/'.
constexpr const char* kGrainFolder = "Resources/Papers";
// Compile deletes these folders whole before writing, so nothing made by hand can be kept in them.
constexpr const char* kCanvasFolder = "Resources/Canvases";
constexpr const char* kGradientFolder = "Resources/Gradients";
constexpr const char* kPresetFolder = "Resources/Presets";
constexpr const char* kStickerFolder = "Resources/Stickers";

std::string Bytes(vCMemFile& file)
{
    return std::string(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.GetSize64()));
}

// Writing leaves the position at the end of the stream, so it is rewound for the decoder that
// reads it next. Returns true on success, unlike the calls inside it, which return a result code.
bool ReadStream(const std::string& bytes, vCMemFile& stream)
{
    return stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())) == kResultOK
        && stream.Rewind() == kResultOK;
}

// Tools made for one preset and deleted after it.
struct ToolDeleter {
    // unique_ptr would use plain delete by default; tools have to go through PXDelete instead.
    void operator()(CToolBase* tool) const { PXDelete(tool); }
};

} // namespace

CContentCompiler::CContentCompiler(const CIdTable& ids, std::string images)
    : m_ids(ids)
    , m_images(std::move(images))
{
}

// Keeps only the first message and always returns false, so callers can write "return Fail(...)".
// Keeping the first matters: when Float, Id or Name rejects an argument inside a condition, the
// caller's chain falls through to its last branch, and the general message given there must not
// replace the exact one.
bool CContentCompiler::Fail(const SourceLocation& where, const std::string& message)
{
    if (m_error.empty())
        m_error = where.Describe() + ": " + message;
    return false;
}

// Reads argument index as a quoted string and converts it from UTF-16 to UTF-8. The limit of 64
// applies to the UTF-8 bytes. Since out is filled before the checks, callers must not use it after
// a false return.
bool CContentCompiler::Name(const SourceNode& node, size_t index, std::string& out)
{
    if (index >= node.args.size() || node.args[index].kind != SourceValue::Kind::String)
        return Fail(node.where, "'" + node.word + "' needs a quoted name here");
    vCString text;
    if (text.AssignUnits(node.args[index].text.data(), static_cast<int32_t>(node.args[index].text.size())))
        return Fail(node.where, "out of memory");
    out = text.ToUTF8();
    // Names become file names as they are: nothing that would lead elsewhere or hide the file.
    if (out.empty() || out.front() == '.' || out.find_first_of("/\\:") != std::string::npos || out.size() > 64)
        return Fail(node.args[index].where,
            "'" + out + "' cannot be a file name (1 to 64 characters, no / \\ : or leading dot)");
    return true;
}

bool CContentCompiler::Float(const SourceNode& node, size_t index, float& out)
{
    if (index >= node.args.size())
        return Fail(node.where, "'" + node.word + "' needs a number here");
    std::string problem;
    // Fail returns false, so the whole expression is false when the conversion fails, and the
    // message points at the argument itself rather than at the node.
    return SourceValueToFloat(node.args[index], out, problem) || Fail(node.args[index].where, problem);
}

// Accepts either a name, looked up in the id table, or a plain integer that fits 32 unsigned bits.
bool CContentCompiler::Id(const SourceNode& node, size_t index, uint32_t& out)
{
    if (index >= node.args.size())
        return Fail(node.where, "'" + node.word + "' needs a number or an id name here");
    const SourceValue& value = node.args[index];
    if (value.kind == SourceValue::Kind::Name) {
        std::string problem;
        return m_ids.ValueOfName(value, out, problem) || Fail(value.where, problem);
    }
    // The range is checked on the wider signed value before the cast: 0xFFFFFFFF passes, while -1
    // is refused instead of wrapping round to the same number.
    if (value.kind != SourceValue::Kind::Integer || value.integer < 0
        || value.integer > static_cast<int64_t>(UINT32_MAX))
        return Fail(value.where, "a 32-bit number or an id name belongs here");
    out = static_cast<uint32_t>(value.integer);
    return true;
}

// The path is recorded only after the file has been written, and relative to the output root.
bool CContentCompiler::Write(const SourceNode& node, const std::string& relative, const std::string& bytes)
{
    if (int result = WriteFileAtomically(m_root + "/" + relative, bytes))
        return Fail(node.where, relative + " cannot be written (result " + std::to_string(result) + ")");
    m_written.push_back(relative);
    return true;
}

bool CContentCompiler::Compile(const std::vector<SourceNode>& nodes, const std::string& outputRoot)
{
    m_root = outputRoot;
    std::error_code error;
    // Emptying first means that content removed from the sources does not linger in the bundle. A
    // folder that does not exist yet is no error for remove_all. The failure has no source
    // position, hence the empty location.
    for (const char* folder : { kGrainFolder, kCanvasFolder, kGradientFolder, kPresetFolder, kStickerFolder }) {
        std::filesystem::remove_all(m_root + "/" + folder, error);
        if (error)
            return Fail(SourceLocation {}, m_root + "/" + folder + " cannot be emptied: " + error.message());
    }
    // Files written before a failing node stay on disk; there is no rollback.
    for (const SourceNode& node : nodes) {
        bool done = false;
        if (node.word == "grain")
            done = Grain(node);
        else if (node.word == "canvas")
            done = Canvas(node);
        else if (node.word == "gradient")
            done = Gradient(node);
        else if (node.word == "preset")
            done = Preset(node);
        else if (node.word == "sheet")
            done = Sheet(node);
        else
            done = Fail(node.where, "'" + node.word + "' is not grain, canvas, gradient, preset or sheet");
        if (!done)
            return false;
    }
    return true;
}

bool CContentCompiler::Grain(const SourceNode& node)
{
    std::string category;
    std::string name;
    if (!Name(node, 0, category) || !Name(node, 1, name))
        return false;
    NoiseRecipe recipe;
    for (const SourceNode& child : node.children) {
        float a = 0;
        float b = 0;
        // A child counts only if its word matches and all its numbers can be read; otherwise
        // control reaches the last branch, which fails.
        if (child.word == "noise" && Float(child, 0, a) && Float(child, 1, b)) {
            recipe.width = static_cast<int32_t>(a);
            recipe.height = static_cast<int32_t>(b);
        } else if (child.word == "seed" && Float(child, 0, a)) {
            recipe.seed = static_cast<uint32_t>(a);
        } else if (child.word == "octave" && Float(child, 0, a) && Float(child, 1, b)) {
            recipe.octaves.push_back({ static_cast<int32_t>(a), static_cast<double>(b) });
        } else {
            return Fail(child.where, "a grain holds noise W H, seed N and octave CELLS WEIGHT");
        }
    }
    // Checked after all children are read, because an octave may come before the noise line that
    // sets the width it is measured against.
    const bool sound = recipe.width >= 1 && recipe.width <= kMaxNoiseSide && recipe.height >= 1
        && recipe.height <= kMaxNoiseSide && !recipe.octaves.empty() && recipe.octaves.size() <= kMaxNoiseOctaves;
    bool octavesSound = true;
    // Cells are bounded by the width alone: with a width of 256, an octave of 256 cells passes and
    // one of 257 fails the grain.
    for (const NoiseOctave& octave : recipe.octaves)
        octavesSound = octavesSound && octave.cells >= 1 && octave.cells <= recipe.width && octave.weight > 0;
    if (!sound || !octavesSound)
        return Fail(node.where,
            "grain '" + name + "': sides 1.." + std::to_string(kMaxNoiseSide) + ", 1 to "
                + std::to_string(kMaxNoiseOctaves) + " octaves of 1..width cells with positive weights");
    const std::string png = EncodeGreyPNG(recipe.width, recipe.height, MakeNoiseImage(recipe));
    // The key is the name without the category, so a later grain of the same name in another
    // category replaces this one for the canvases that follow.
    m_grains[name] = png;
    return Write(node, std::string(kGrainFolder) + "/" + category + "/" + name + ".png", png);
}

bool CContentCompiler::Canvas(const SourceNode& node)
{
    std::string category;
    std::string name;
    if (!Name(node, 0, category) || !Name(node, 1, name))
        return false;
    CCanvasPresetInfo settings;
    CColouredPaperInfo paper;
    // Owns the decoded grain until the method returns. The settings hold just a raw pointer to it,
    // so it must stay alive until the preset file has been written.
    std::unique_ptr<CImage8> grain;
    for (const SourceNode& child : node.children) {
        float value = 0;
        uint32_t word = 0;
        std::string grainName;
        if (child.word == "grain" && Name(child, 0, grainName)) {
            auto found = m_grains.find(grainName);
            if (found == m_grains.end())
                return Fail(child.where, "no grain '" + grainName + "' comes before this canvas");
            // The grain is decoded from the PNG bytes kept in memory, so the canvas does not
            // depend on reading the output folder. If a canvas names several grains, the last one
            // wins.
            grain = std::make_unique<CImage8>();
            vCMemFile png;
            if (!ReadStream(found->second, png) || DecodeImageFromStream(&png, grain.get()) != kResultOK)
                return Fail(child.where, "grain '" + grainName + "' cannot be read back");
        } else if (child.word == "colour" && Id(child, 0, word)) {
            settings.nColour = word;
        } else if (child.word == "opacity" && Id(child, 0, word) && word <= 255) {
            // A value such as 300 is a valid Id but fails the limit here, so it ends in the
            // general message below.
            settings.nOpacity = static_cast<int32_t>(word);
        } else if (child.word == "scale" && Float(child, 0, value)) {
            settings.fScale = value;
        } else if (child.word == "depth" && Float(child, 0, value)) {
            settings.fDepth = value;
        } else if (child.word == "shine" && Float(child, 0, value)) {
            settings.fShine = value;
        } else if (child.word == "reflect" && Float(child, 0, value)) {
            settings.fReflect = value;
        } else {
            return Fail(child.where,
                "a canvas holds grain \"name\", colour 0xAARRGGBB, opacity 0..255, scale, depth, shine and reflect");
        }
    }
    // The other settings may be left out and keep the values of a fresh CCanvasPresetInfo; the
    // grain is the one required child.
    if (!grain)
        return Fail(node.where, "canvas '" + name + "' names no grain");
    vCString text;
    if (text.SetFromUTF8(name))
        return Fail(node.where, "out of memory");
    settings.sName = text;
    settings.pGrain = grain.get();
    vCMemFile file;
    if (int32_t result = WriteCanvasPresetFile(&file, &settings, &paper))
        return Fail(node.where, "canvas '" + name + "' cannot be written (result " + std::to_string(result) + ")");
    return Write(node, std::string(kCanvasFolder) + "/" + category + "/" + name + ".cpr", Bytes(file));
}

bool CContentCompiler::Gradient(const SourceNode& node)
{
    std::string name;
    if (!Name(node, 0, name))
        return false;
    CGradientDef gradient;
    gradient.Init();
    if (gradient.name.SetFromUTF8(name))
        return Fail(node.where, "out of memory");
    for (const SourceNode& child : node.children) {
        // Each slot of v matches the argument position. In "colour 0.5 0.5 0 1 0 0" the position
        // and midpoint go to v[0] and v[1], the type 0 is read by Id as argument 2, and the colour
        // 1, 0, 0 goes to v[3] to v[5].
        float v[6] {};
        uint32_t type = 0;
        if (child.word == "smooth" && Float(child, 0, v[0])) {
            gradient.smooth = v[0];
        } else if (child.word == "colour" && Float(child, 0, v[0]) && Float(child, 1, v[1]) && Id(child, 2, type)
            && type <= CGradientDef::kBack && Float(child, 3, v[3]) && Float(child, 4, v[4]) && Float(child, 5, v[5])) {
            gradient.AddColourPoint({ v[0], v[1], type, { v[3], v[4], v[5] } });
        } else if (child.word == "alpha" && Float(child, 0, v[0]) && Float(child, 1, v[1]) && Float(child, 2, v[2])) {
            gradient.AddAlphaPoint({ v[0], v[1], v[2] });
        } else {
            return Fail(
                child.where, "a gradient holds smooth X, colour POS MID TYPE(0..2) R G B and alpha POS MID ALPHA");
        }
    }
    vCMemFile file;
    if (int32_t result = gradient.WriteFile(&file))
        return Fail(node.where, "gradient '" + name + "' cannot be written (result " + std::to_string(result) + ")");
    return Write(node, std::string(kGradientFolder) + "/" + name + ".pxg", Bytes(file));
}

// Applies one child of a preset. Size and properties go straight to the tool, so a later line
// overrides an earlier one, while the icon name and applySize are handed back for Preset to use
// once all children are done.
bool CContentCompiler::ApplyPresetSetting(
    const SourceNode& child, CToolBase* tool, int32_t& applySize, std::string& icon)
{
    float value = 0;
    uint32_t property = 0;
    if (child.word == "icon")
        return Name(child, 0, icon);
    if (child.word == "applysize" && Float(child, 0, value)) {
        // Any number other than zero counts as on, so 0.5 also gives 1.
        applySize = value != 0.0f ? 1 : 0;
        return true;
    }
    if (child.word == "size" && Float(child, 0, value)) {
        tool->SetSize(value);
        return true;
    }
    if (child.word == "set" && Id(child, 0, property) && Float(child, 1, value)) {
        // Asking first separates an unknown property from a value the tool refuses, so the two get
        // different messages.
        if (!tool->HasProperty(property))
            return Fail(child.where, "the tool has no property " + std::to_string(property));
        if (int32_t result = tool->SetProperty(property, value))
            return Fail(child.where, "the tool refuses the value (result " + std::to_string(result) + ")");
        return true;
    }
    return Fail(child.where, "a preset holds icon \"picture\", applysize N, size X and set PROPERTY X");
}

bool CContentCompiler::Picture(const SourceNode& node, const std::string& name, CImage* picture)
{
    // The picture drawn for high-density screens.
    const std::string path = m_images + "/" + name + "@2x.png";
    std::string bytes;
    vCMemFile png;
    // The tests differ in sign on purpose: ReadFileBytes and DecodePictureFromStream return zero
    // on success, ReadStream returns true. The order matters too, as each step uses the output of
    // the one before.
    if (ReadFileBytes(path, bytes) || !ReadStream(bytes, png) || DecodePictureFromStream(&png, picture))
        return Fail(node.where, "the picture " + path + " cannot be read");
    return true;
}

bool CContentCompiler::Sheet(const SourceNode& node)
{
    std::string category;
    std::string name;
    if (!Name(node, 0, category) || !Name(node, 1, name))
        return false;
    CStickerSheet sheet;
    int32_t columns = 0;
    int32_t rows = 0;
    bool identified = false;
    std::vector<std::string> pictures;
    for (const SourceNode& child : node.children) {
        float a = 0;
        float b = 0;
        std::string text;
        if (child.word == "id" && child.args.size() == 1 && child.args[0].kind == SourceValue::Kind::String) {
            // 32 hex digits: a built-in sheet keeps its identifier, by which paintings name it, forever.
            const std::u16string& digits = child.args[0].text;
            uint8_t id[16] {};
            // The loop stops at the first character that is not a hex digit, and a wrong length
            // skips it altogether.
            bool hex = digits.size() == 32;
            for (size_t i = 0; hex && i < 32; ++i) {
                const char16_t c = digits[i];
                const int v = c >= u'0' && c <= u'9' ? c - u'0'
                    : c >= u'a' && c <= u'f'         ? c - u'a' + 10
                    : c >= u'A' && c <= u'F'         ? c - u'A' + 10
                                                     : -1;
                hex = v >= 0;
                // Two digits make a byte, the high half first: for "4f" the byte is 4 after the
                // first digit and then 4 << 4 | 15 = 0x4F.
                id[i / 2] = static_cast<uint8_t>(id[i / 2] << 4 | (v & 0xF));
            }
            if (!hex)
                return Fail(child.where, "a sheet's id is 32 hex digits");
            sheet.SetIdentifier(id);
            identified = sheet.HasIdentifier();
        } else if (child.word == "grid" && Float(child, 0, a) && Float(child, 1, b)) {
            columns = static_cast<int32_t>(a);
            rows = static_cast<int32_t>(b);
        } else if (child.word == "sticker" && Name(child, 0, text)) {
            pictures.push_back(text);
        } else {
            return Fail(child.where, "a sheet holds id \"32 hex digits\", grid COLUMNS ROWS and sticker \"picture\"");
        }
    }
    const int32_t count = static_cast<int32_t>(pictures.size());
    // The sides are tested against kMaxGrid before they are multiplied, so the product stays
    // small. A grid of 3 by 2 takes 1 to 6 stickers; unused cells at the end are allowed.
    if (!identified || columns < 1 || rows < 1 || columns > CStickerSheet::kMaxGrid || rows > CStickerSheet::kMaxGrid
        || count < 1 || count > columns * rows)
        return Fail(node.where,
            "sheet '" + name
                + "': an id that is not all zero, a grid of 1..50 x 1..50 and 1 to columns x rows stickers");
    for (int32_t i = 0; i < count; ++i) {
        auto picture = std::make_unique<CImage>();
        if (!Picture(node, pictures[static_cast<size_t>(i)], picture.get()))
            return false;
        // release() gives the picture to the sheet, so this loop no longer deletes it.
        if (int32_t result = sheet.SetStickerImage(i, 4, picture.release()))
            return Fail(node.where,
                "sticker '" + pictures[static_cast<size_t>(i)] + "' is refused (result " + std::to_string(result)
                    + ")");
    }
    // Each sticker sits at the centre of its cell of the grid; a cell is as large as the largest sticker.
    sheet.UpdateLargestSticker();
    const int32_t cellWidth = sheet.LargestStickerWidth();
    const int32_t cellHeight = sheet.LargestStickerHeight();
    sheet.SetGrid(columns, rows);
    sheet.SetSize(columns * cellWidth, rows * cellHeight);
    for (int32_t i = 0; i < count; ++i) {
        // Positions are fractions of the sheet, filled row by row. In a grid of 3 columns and 2
        // rows, sticker 4 is in column 1, row 1, so x = 1.5 / 3 = 0.5 and y = 1.5 / 2 = 0.75.
        const float x = (static_cast<float>(i % columns) + 0.5f) / static_cast<float>(columns);
        const float y = (static_cast<float>(i / columns) + 0.5f) / static_cast<float>(rows);
        sheet.GetSticker(i)->SetSheetPosition({ x, y });
    }
    vCString title;
    if (title.SetFromUTF8(name))
        return Fail(node.where, "out of memory");
    sheet.SetName(title);
    sheet.SetFlag(1);
    vCMemFile file;
    if (int32_t result = sheet.Write(&file, 1))
        return Fail(node.where, "sheet '" + name + "' cannot be written (result " + std::to_string(result) + ")");
    return Write(node, std::string(kStickerFolder) + "/" + category + "/" + name + ".pxst", Bytes(file));
}

bool CContentCompiler::Preset(const SourceNode& node)
{
    uint32_t toolId = 0;
    std::string name;
    if (!Id(node, 0, toolId) || !Name(node, 1, name))
        return false;
    // The output folder is named after the command that selects the tool. A tool without one
    // leaves folder empty, so no tool is created below and the preset is refused.
    const int32_t command = CPX3UIManager::CommandFromToolType(static_cast<int32_t>(toolId));
    const std::string folder
        = command == -1 ? std::string() : CPX3UIManager::GetCommandName(static_cast<uint32_t>(command)).ToUTF8();
    // Declared before the tool so that it is destroyed after it.
    CHCRBackbone factory;
    std::unique_ptr<CToolBase, ToolDeleter> tool(
        folder.empty() ? nullptr : factory.CreateTool(static_cast<int32_t>(toolId)));
    if (!tool)
        return Fail(node.where, "tool " + std::to_string(toolId) + " has no presets (no tool or no select command)");
    // Settings the source does not mention are thereby the tool's defaults, so this has to come
    // before the children are applied.
    tool->ResetToDefaults();
    int32_t applySize = 0;
    std::string icon;
    for (const SourceNode& child : node.children) {
        if (!ApplyPresetSetting(child, tool.get(), applySize, icon))
            return false;
    }
    CPX3ToolPreset preset;
    preset.m_applySize = applySize;
    // The icon is optional; a preset without one is written all the same.
    if (!icon.empty()) {
        // The icon is shown at half its picture's size.
        CImage picture;
        if (!Picture(node, icon, &picture))
            return false;
        if (preset.SetIcon(&picture))
            return Fail(node.where, "the icon " + icon + " cannot be kept");
    }
    vCMemFile file;
    // The tool is passed in its present state, so all settings must have been applied by now.
    if (int32_t result = preset.WriteToStream(&file, tool.get()))
        return Fail(node.where, "preset '" + name + "' cannot be written (result " + std::to_string(result) + ")");
    return Write(node, std::string(kPresetFolder) + "/" + folder + "/" + name + ".pxp", Bytes(file));
}
