#pragma once

#include <buildtools/pxrc/IdTable.h>
#include <buildtools/pxrc/SourceParser.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CImage;
class CToolBase;

// The program's built-in content, compiled from one readable source into the files the collections
// list: paper grains (grey PNG pictures of value noise, as the resource compiler makes them), canvas
// presets (each with its grain inside), gradient files and tool presets and sticker sheets (a real tool of the engine
// takes the source's settings and writes them, so a preset holds exactly what the tool reads back; its
// icon is a picture the build rasterised from our own SVG drawing). The files are written by the
// engine's own writers, under the bundle's content folders:
//   Resources/Papers/<category>/<name>.png    grain "category" "name" { noise W H; seed N;
//                                                 octave CELLS WEIGHT ... }
//   Resources/Canvases/<category>/<name>.cpr  canvas "category" "name" { grain "grain name";
//                                                 colour 0xAARRGGBB; opacity N; scale X; depth X; shine X;
//                                                 reflect X }
// (the grain and canvas collections list only the sub-folders of their folders, as categories)
//   Resources/Gradients/<name>.pxg         gradient "name" { smooth X; colour POS MID TYPE R G B;
//                                              alpha POS MID ALPHA }  (TYPE 0 own colour, 1 fore, 2 back)
//   Resources/Presets/<tool>/<name>.pxp    preset TOOL "name" { icon "picture"; applysize N; size X;
//                                              set PROPERTY VALUE ... }
//   Resources/Stickers/<category>/<name>.pxst  sheet "category" "name" { id "32 hex digits"; grid C R;
//                                                 sticker "picture" ... }  (a sticker sheet file: each picture
//                                                 at 2x, centred in its cell of the grid, cells as large as the
//                                                 largest sticker; the id is the sheet's for good)
// TOOL and PROPERTY are names of the id table (ToolOilBrush, PropSoftness); a preset's folder is its
// tool's select-tool command name, as the preset manager names it. Names become file names as they are
// and must be plain (no separators, no leading dot). The five folders are the compiler's own: they are
// emptied first, so a removed item leaves no file behind.
// Threads: one thread. Owned by main (or a test).
class CContentCompiler {
public:
    // ids: the id table; images: the folder of rasterised icons (<picture>@2x.png is used).
    CContentCompiler(const CIdTable& ids, std::string images);

    // Compiles the source's statements into files under outputRoot (the bundle's AppResources): true,
    // or false with Error() set ("file:line:column: message") and nothing more written.
    bool Compile(const std::vector<SourceNode>& nodes, const std::string& outputRoot);
    const std::string& Error() const { return m_error; }
    // Every file written, relative to the output root, in writing order.
    const std::vector<std::string>& Written() const { return m_written; }

private:
    bool Fail(const SourceLocation& where, const std::string& message);
    bool Name(const SourceNode& node, size_t index, std::string& out);
    bool Float(const SourceNode& node, size_t index, float& out);
    bool Id(const SourceNode& node, size_t index, uint32_t& out);
    bool Write(const SourceNode& node, const std::string& relative, const std::string& bytes);

    bool Grain(const SourceNode& node);
    bool Canvas(const SourceNode& node);
    bool Gradient(const SourceNode& node);
    bool Preset(const SourceNode& node);
    bool Sheet(const SourceNode& node);
    // Decodes the picture the build rasterised at 2x from our drawing name.
    bool Picture(const SourceNode& node, const std::string& name, CImage* picture);
    bool ApplyPresetSetting(const SourceNode& child, CToolBase* tool, int32_t& applySize, std::string& icon);

    const CIdTable& m_ids;
    std::string m_images;
    std::string m_root;
    // Each grain's PNG by its name, for the canvas presets that use it.
    std::map<std::string, std::string> m_grains;
    std::vector<std::string> m_written;
    std::string m_error;
};
