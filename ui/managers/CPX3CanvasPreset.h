#pragma once

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CColouredPaperInfo.h>
#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCString.h>

#include <cstdint>

class CImage;
class CImage8;
class CPX3ResourceCollection;
class vCStream;

// The paper of a new painting, as a canvas preset file holds it: a header line (kFileHeader in UTF-16
// and CR LF; fixed, not an interface text, so a file reads the same whatever the language), then records {u32 tag, u64
// size, payload}, little-endian, in any order; unknown tags are skipped by their size:
//   0 version (i32, 2)   1 a string, ignored   2 the name of a grain image to look up   3 colour (i32)
//   4 opacity (i32)   5 scale   6 4 bytes, ignored   7 depth   8 shine   9 reflect (floats)
//   10 the grain as a PNG   11 the coloured paper as a PNG   12 coloured paper scale (float)
//   13 coloured paper strength (float)   14 paper flag (i32)   15 name (UTF-16, CR LF)
// Reading trusts nothing: a record of size 0 or less, or one that runs past the end, stops the reading
// with 17 (what came before is kept); a value record shorter than its value gives 16. A grain named
// by tag 2 is looked up as a bundle image of that name, then as a file at that path inside the
// program's allowed folders (never outside them), then in the grain collection by base name.
// Threads: one thread uses a preset at a time (the new-painting screens may read one on a background
// thread). Owned by whoever made it; owns its grain and coloured paper images.
class CPX3CanvasPreset : public vCCmdTarget {
public:
    static constexpr int32_t kVersion = 2;
    static constexpr const char16_t* kFileHeader = u"Pinxora Canvas Preset";
    enum Tag : uint32_t {
        kTagVersion = 0,
        kTagIgnoredString = 1,
        kTagGrainName = 2,
        kTagColour = 3,
        kTagOpacity = 4,
        kTagScale = 5,
        kTagIgnoredFloat = 6,
        kTagDepth = 7,
        kTagShine = 8,
        kTagReflect = 9,
        kTagGrainImage = 10,
        kTagPaperImage = 11,
        kTagPaperScale = 12,
        kTagPaperStrength = 13,
        kTagPaperFlag = 14,
        kTagName = 15,
    };

    // grains: where grains named by tag 2 are looked for last (not owned; may be null).
    explicit CPX3CanvasPreset(CPX3ResourceCollection* grains = nullptr);
    ~CPX3CanvasPreset() override;
    CPX3CanvasPreset(const CPX3CanvasPreset&) = delete;
    CPX3CanvasPreset& operator=(const CPX3CanvasPreset&) = delete;

    // Reads a whole canvas preset file from its start: 0; 6 for null or a wrong header; 24 without a
    // grain image at the end (every value read is kept) or without memory; 17 for a record of size 0
    // or one past the end; 16 for a value record too short for its value; else a failing read's code.
    [[nodiscard]] int32_t ReadFromStream(vCStream* stream);
    // Fresh defaults, then ReadFromStream (its result is not passed on); a given name replaces the
    // preset's. 6 for null, 16 for a stream that is no canvas preset.
    [[nodiscard]] int32_t LoadFromStream(vCStream* stream, const vCString& name);
    // The settings with their grain pointer set to this preset's grain.
    CCanvasPresetInfo* GetSettings();
    CColouredPaperInfo* GetColouredPaper();
    // Finds the grain for a tag-2 name (see the class comment); 0, or 24 when an image cannot be read.
    [[nodiscard]] int32_t ResolveGrainByName(const vCString& name);

    int32_t GetVersion() const { return m_version; }
    CImage8* GetGrainImage() const { return m_pGrain; }
    CImage* GetPaperImage() const { return m_pPaperImage; }

private:
    void Reset();
    [[nodiscard]] int32_t ReadRecord(vCStream* stream, uint32_t tag, int64_t size);
    void SetGrain(CImage8* grain);

    int32_t m_version { -1 };
    CCanvasPresetInfo m_settings;
    CImage8* m_pGrain { nullptr }; // owned
    CColouredPaperInfo m_paper;
    CImage* m_pPaperImage { nullptr }; // owned
    CPX3ResourceCollection* m_pGrains;
};

// The canvas preset header line.
vCString CanvasPresetHeader();
// 1 when the stream's first line, trimmed of tab, space, CR and LF, is the header exactly; rewound.
int32_t IsCanvasPresetStream(vCStream* stream);
// Writes a canvas preset file from the start of the stream: header line, then records 0, 3 to 9, 10 and
// 11 when their images exist, 12 to 15. 6 for a null argument; else the first failing write or encoding.
[[nodiscard]] int32_t WriteCanvasPresetFile(
    vCStream* stream, const CCanvasPresetInfo* settings, const CColouredPaperInfo* paper);
// Copies every field; the grain and coloured paper pointers as pointers.
void CopyCanvasPresetInfo(CCanvasPresetInfo& destination, const CCanvasPresetInfo& source);
// The folders a file named by a preset, a canvas preset or a document may lie in: the program's content
// and settings folders, the painter's documents and the bundle. Entries are owned by the array's holder
// (deleted with PXDelete).
void GetAllowedContentFolders(vCArray<vCFolderRef*>& folders);
