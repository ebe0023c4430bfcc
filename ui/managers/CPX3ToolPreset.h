#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <vector>

class CImage;
class CPX3UIManager;
class CToolBase;
class vCFRef;
class vCMemFile;
class vCStream;

// One tool preset: a saved set of one tool's settings with a small icon, stored as one file of tagged
// chunks {u32 tag, u64 size, payload}, little-endian. Strings are UTF-16 with CR LF (no NUL).
//   1 header "Pinxora3ToolPreset" (first)   2 version 2 (second)   3 icon as PNG (optional)
//   4 the tool's select-tool command name   5 the tool's settings record   6 apply-size flag (i32)
//   7 apply-colour flag (i32)   8, 9 three floats each   10 one float (the metallic value)
// Tags 3 to 10 may come in any order; others are skipped. Every chunk size is checked against what
// the file still holds before anything is read or allocated for it. Old tool names ("crayon" and a few
// more) map to today's tools.
// Applying a preset of another tool switches to that tool and applies the settings in the same call.
// Threads: main thread only. Owned by whoever made it; owns its settings, icon and file reference.
class CPX3ToolPreset : public vCCmdTarget {
public:
    static constexpr const char16_t* kHeader = u"Pinxora3ToolPreset";
    static constexpr int32_t kVersion = 2;
    enum Tag : uint32_t {
        kTagHeader = 1,
        kTagVersion = 2,
        kTagIcon = 3,
        kTagToolName = 4,
        kTagSettings = 5,
        kTagApplySize = 6,
        kTagApplyColour = 7,
        kTagColourA = 8,
        kTagColourB = 9,
        kTagMetallic = 10,
    };

    CPX3ToolPreset();
    ~CPX3ToolPreset() override;
    CPX3ToolPreset(const CPX3ToolPreset&) = delete;
    CPX3ToolPreset& operator=(const CPX3ToolPreset&) = delete;

    // Writes the file for the tool (null: the current tool): 0, 6 for a null stream, 24 without a tool,
    // else the first failing write.
    [[nodiscard]] int32_t WriteToStream(vCStream* stream, CToolBase* tool);
    // Reads a preset file: 0; 6 for null or a file that is no preset of version 2; 16 for a damaged
    // file (chunks read before the damage are kept); 24 without memory; else the open's failure.
    [[nodiscard]] int32_t ReadFromStream(const vCFRef* file, int32_t skipSettings);
    // The same from an open stream (the file reference is left as it is).
    [[nodiscard]] int32_t ReadFromOpenStream(vCStream* stream, int32_t skipSettings);
    // A copy of the image (null: no icon); 24 when it cannot be made.
    [[nodiscard]] int32_t SetIcon(CImage* image);
    [[nodiscard]] int32_t SetFile(const vCFRef* file);
    // Applies the preset: switches to its tool when another is current, resets the tool and reads the
    // settings into it, then sets the colours when the preset carries them. 0; 6 without settings; 24
    // when the preset cannot be read or there is no tool. A preset whose tool is unknown does nothing (0).
    // ui null: the interface target.
    [[nodiscard]] int32_t Apply(CPX3UIManager* ui = nullptr);
    // The raw PNG bytes of the file's icon chunk into block (untouched without one): 0, 6 for null or a
    // foreign file, 16 for one that cannot be opened or is damaged.
    [[nodiscard]] static int32_t LoadIconFromFile(std::vector<uint8_t>& block, const vCFRef* file);

    int32_t IsLoaded() const { return m_loaded; }
    vCMemFile* GetSettingsStream() const { return m_pSettings; }
    CImage* GetIcon() const { return m_pIcon; }
    const vCFRef* GetFile() const { return m_pFile; }
    int32_t GetTool() const { return m_tool; }
    int32_t m_applyColour { 0 };
    int32_t m_applySize { 0 };
    float m_colourA[3] { -1.0f, -1.0f, -1.0f };
    float m_colourB[3] { -1.0f, -1.0f, -1.0f };
    float m_metallic { -1.0f };

private:
    // Reads one chunk's payload of size bytes (already checked against the file).
    [[nodiscard]] int32_t ReadChunk(vCStream* stream, uint32_t tag, int64_t size, int32_t skipSettings);
    // ui: whose script recorder (while it records) gets the applied settings; null records nothing.
    [[nodiscard]] int32_t ApplySettings(CToolBase* tool, CPX3UIManager* ui);

    int32_t m_loaded { 0 };
    vCMemFile* m_pSettings { nullptr }; // owned
    CImage* m_pIcon { nullptr }; // owned
    vCFRef* m_pFile { nullptr }; // owned
    int32_t m_tool { 0 };
};

// 1 when the stream starts with the preset header chunk (the text trimmed, case kept); rewound.
int32_t IsToolPresetStream(vCStream* stream);
int32_t IsToolPresetFile(const vCFRef* file);
// The select-tool command of a tool name from a preset, with the old names mapped; -1 when none.
int32_t ToolPresetCommandFromName(const vCString& name);
