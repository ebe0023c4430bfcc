#pragma once

#include <backbone/CBackboneSwatchHost.h>
#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCString.h>
#include <ui/managers/CPX3UIBaseObject.h>

#include <cstdint>
#include <functional>

class vCFRef;
class vCStream;

// One swatch: a named colour. The name "%%" means no name. Ids are unique in the process.
// Threads: main thread. Owned by the swatch list that holds it.
class CPX3SwatchInfo : public vCBaseObject {
public:
    // list: 0 made by AddSwatch, the list number when read from a stream, -1 for a start-up white
    // swatch. id -1 takes the next serial number.
    CPX3SwatchInfo(int32_t list, int32_t id);

    uint32_t m_colour { 0x00FFFFFFu }; // 0xAARRGGBB
    vCString m_name;
    int32_t m_id;
    int32_t m_list;
};

// The swatches: a global list kept in the settings file (record 0xFF003F89, a whole swatch file) and
// the local list of the open painting, with sorting, swatch files (import, export, append) and the
// swatch data block that painting documents carry.
// Swatch file: the header line kFileHeader, then one chunk {u32 0xFF00308F, i64 size, data block}. Data
// block: i32 count n, n packed colours, the title (kDataTitle and the format version, 3), then n names
// (UTF-16, each closed by a 16-bit 0); version 1 blocks have no title or names. The header and the title
// are fixed, not interface texts: a file must read the same whatever the language.
// Reading never trusts the file: the count is checked against the bytes that remain, and a damaged block
// (16) or a foreign file (17) leaves every list as it was, even when it was to replace one.
// Threads: main thread only, no locks. Owned by the interface manager.
class CPX3SwatchManager : public CPX3UIBaseObject, public CBackboneSwatchHost {
public:
    static constexpr uint32_t kDataTag = 0xFF00308Fu;
    static constexpr const char16_t* kFileHeader = u"Pinxora Swatch File";
    static constexpr const char16_t* kDataTitle = u"Pinxora Swatches ";
    static constexpr int32_t kGlobal = 0;
    static constexpr int32_t kLocal = 1;
    static constexpr int32_t kBoth = 3;
    static constexpr int32_t kStartSwatches = 10;
    static constexpr int32_t kWrittenVersion = 3;
    // Sort keys: 1 name, 2 red, 3 green, 4 blue, 5 hue, 6 lightness, 7 saturation.
    enum SortKey : int32_t {
        kSortName = 1,
        kSortRed,
        kSortGreen,
        kSortBlue,
        kSortHue,
        kSortLightness,
        kSortSaturation
    };

    explicit CPX3SwatchManager(CPX3UIManager* manager);
    ~CPX3SwatchManager() override;

    // Loads the global list from the settings file and fills it up to ten white swatches; 0.
    [[nodiscard]] int32_t Initialise();
    void LoadGlobalSwatches();

    // The list for 0 (global) or 1 (local), else null.
    vCArray<CPX3SwatchInfo*>* GetSwatchList(int32_t list);
    // 0 the global count, 1 the local count, 2 both, else 0.
    int32_t GetSwatchCount(int32_t which) const;
    // The list holding the swatch with that id (global first) and its index; null and -1 when none.
    vCArray<CPX3SwatchInfo*>* FindSwatch(int32_t id, int32_t* index);
    // Appends an unnamed, opaque swatch of the colour to the global list (whatever the list number);
    // colour gets its alpha set, name "%%". 0, or 24 without memory.
    [[nodiscard]] int32_t AddSwatch(int32_t list, uint32_t* colour, vCString* name, int32_t notify, int32_t* id);
    // The same into list 1 (local) or else 0 (global).
    [[nodiscard]] int32_t AddSwatchTo(int32_t list, uint32_t* colour, vCString* name, int32_t notify, int32_t* id);
    // List -1: the swatch with that id; 0 or 1: every swatch of that list. 0.
    int32_t RemoveSwatches(int32_t id, int32_t list, int32_t notify);
    // Sorts list 0, 1 or 3 (both) by the key (clamped to 1..7); asking for a list's last key again
    // reverses the direction. 0, or 5 without memory.
    [[nodiscard]] int32_t SortSwatches(int32_t key, int32_t ascending, int32_t list, int32_t notify);

    // Reads a swatch file from the start of the stream into the target (null: list 1 or 0 by number):
    // 0; 17 for a file that is no swatch file; 16 for a damaged data block; 6 for a bad list number.
    [[nodiscard]] int32_t ReadSwatchStream(
        int32_t list, vCStream* stream, int32_t replace, vCArray<CPX3SwatchInfo*>* target);
    // Reads a data block at the stream's position and appends its swatches to the target (null: by
    // number); 0, 16 for a damaged block (nothing is added), 6 for a bad list number.
    [[nodiscard]] int32_t ParseSwatches(int32_t list, vCStream* stream, vCArray<CPX3SwatchInfo*>* target);
    // The header line and the data block of the list (or of source); 6 for a null stream.
    [[nodiscard]] int32_t WriteSwatchFile(int32_t list, vCStream* stream, const vCArray<CPX3SwatchInfo*>* source);
    // The data block as one chunk; nothing for an empty list. 0, 6 for a bad list number.
    [[nodiscard]] int32_t WriteSwatchData(int32_t list, vCStream* stream, const vCArray<CPX3SwatchInfo*>* source);
    // Imports (replace 1) or appends (replace 0) a swatch file; without a file the painter chooses one
    // among the samples. Failures are told to the painter; 0.
    int32_t ImportSwatches(int32_t list, const vCFRef* file, int32_t replace);
    // Exports the list to the file (or to one the painter chooses), written whole or not at all. 0, or
    // the writer's failure (also told to the painter).
    int32_t ExportSwatches(int32_t list, const vCFRef* file);
    // A painting document's data block replaces the local list, without notices: 0, or 16 for a damaged
    // block (the local list is then left as it was).
    [[nodiscard]] int32_t ReadLocalSwatches(const uint8_t* bytes, int64_t size) override;
    // Swatch collections are not kept on this platform: nothing is added. 0.
    int32_t AddSwatchesToCollection(int32_t) { return 0; }
    // With a file, runs the import or append the command names; without one, asks for the collection
    // pane (run 0xB2DFA1BC). 0.
    int32_t CollectionCommand(uint32_t command, const vCFRef* file);
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    int32_t GetPendingCollectionCommand() const { return m_pendingCollectionCommand; }
    int32_t GetLastKey(int32_t list) const { return list == kLocal ? m_lastLocalKey : m_lastGlobalKey; }
    int32_t GetLastAscending(int32_t list) const
    {
        return list == kLocal ? m_lastLocalAscending : m_lastGlobalAscending;
    }

private:
    vCArray<CPX3SwatchInfo*>* TargetList(int32_t list, vCArray<CPX3SwatchInfo*>* given);
    void ClearList(vCArray<CPX3SwatchInfo*>& list);
    void SortList(vCArray<CPX3SwatchInfo*>& list, int32_t key, int32_t ascending);
    [[nodiscard]] int32_t WriteSettingsRecord(vCStream* settings);
    void Report(int32_t code, uint32_t textId) const;
    // A swatch file chosen in the samples location, to open (1) or to write (0); false when there is no
    // chooser, the painter cancelled, the choice failed (told) or its answer comes later, when again
    // runs the command once more on the interface manager's swatch manager.
    bool ChooseSwatchFile(int32_t forOpening, vCFRef* chosen, std::function<void(CPX3SwatchManager&)> again) const;

    int32_t m_pendingCollectionCommand { -1 };
    vCArray<CPX3SwatchInfo*> m_localSwatches;
    vCArray<CPX3SwatchInfo*> m_globalSwatches;
    int32_t m_lastGlobalKey { 0 };
    int32_t m_lastGlobalAscending { 0 };
    int32_t m_lastLocalKey { 0 };
    int32_t m_lastLocalAscending { 0 };
};
