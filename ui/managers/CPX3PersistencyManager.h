#pragma once

#include <ui/managers/CPX3UIBaseObject.h>

#include <cstdint>
#include <memory>

class vCFRef;
class vCStream;

// The tags of the settings file's records. The file is a flat run of records {u32 tag, i64 size,
// payload}, little-endian, without header or terminator; each manager finds its own by tag.
namespace SettingsTag {
constexpr uint32_t kCurrentTool = 0xFF003004u;
constexpr uint32_t kAnimatePanes = 0xFF003013u;
constexpr uint32_t kCurrentColour = 0xFF00301Bu;
constexpr uint32_t kPressureCurve = 0xFF00301Fu;
constexpr uint32_t kToolSettings = 0xFF003082u;
constexpr uint32_t kMetallic = 0xFF00308Eu;
constexpr uint32_t kOptionWord2 = 0xFF003094u;
constexpr uint32_t kEngineSwitch = 0xFF0030A0u;
constexpr uint32_t kBackdropColour = 0xFF0030A1u;
constexpr uint32_t kStoredFlag = 0xFF003203u;
constexpr uint32_t kOptionWord3 = 0xFF003204u;
constexpr uint32_t kInitialPainting = 0xFF003403u;
constexpr uint32_t kRecentMaximum = 0xFF003900u;
constexpr uint32_t kRecentFile = 0xFF003901u;
constexpr uint32_t kPanelStates = 0xFF003E99u;
constexpr uint32_t kPanelThirdSetting = 0xFF003E9Fu;
constexpr uint32_t kPanelFourthSetting = 0xFF003EA0u;
constexpr uint32_t kInterfaceTint = 0xFF003F81u;
constexpr uint32_t kPickerMode = 0xFF003F85u;
constexpr uint32_t kGlobalSwatches = 0xFF003F89u;
constexpr uint32_t kOptionFlagA = 0xFF003F8Au;
constexpr uint32_t kOptionFlagB = 0xFF003F8Bu;
constexpr uint32_t kPanelFirstDefault = 0xFF003F8Cu;
constexpr uint32_t kPanelSecondDefault = 0xFF003F8Du;
constexpr uint32_t kWheelPans = 0xFF003F91u;
constexpr uint32_t kSecondPickerMode = 0xFF003F92u;
constexpr uint32_t kSwatchNamesShown = 0xFF003F93u;
constexpr uint32_t kRealColourMixing = 0xFF004000u;
constexpr uint32_t kInkServices = 0xFF004080u;
constexpr uint32_t kPenOption = 0xFF004083u;
constexpr uint32_t kThreading = 0xFF004200u;
constexpr uint32_t kScratchFolder = 0xFF004201u;
constexpr uint32_t kBackupGenerations = 0xFF004202u;
constexpr uint32_t kForegroundHLS = 0xFF004240u;
constexpr uint32_t kBackgroundHLS = 0xFF004241u;
} // namespace SettingsTag

// The settings file's owner: it settles the file's path once at start-up (copying the bundle's default
// settings file at the first start) and answers lookups of single records by tag, each typed by its
// tag. A damaged file never harms the program: a record whose size runs past what remains, or a frame
// that cannot be read, ends the lookup with "not found" (2), and the asking manager keeps its defaults.
// Threads: main thread only, no locks; the file is opened and closed within each call. Owned by the
// interface manager.
class CPX3PersistencyManager : public CPX3UIBaseObject {
public:
    // The file name in the settings folder, and the bundle's default settings file.
    static constexpr const char16_t* kFileName = u"Pinxora4.prs";
    static constexpr const char16_t* kDefaultFile = u"Resources:default.prs";

    explicit CPX3PersistencyManager(CPX3UIManager* manager);
    ~CPX3PersistencyManager() override;

    // Finds the settings file, copying the default one when there is none; 0 (a file without a path
    // leaves path null), or 24 when the path cannot be kept.
    [[nodiscard]] int32_t Initialise();
    // The settings path into file: 0 when set, 2 without a settings folder or (unless assume) without a
    // file there, 6 for null. With copyDefault a missing file is first copied from the default one
    // (whole, through an atomic write).
    [[nodiscard]] static int32_t GetSettingsPath(vCFRef* file, int32_t assume, int32_t copyDefault);
    // The first record with this tag, read into destination by the tag's type: 0; 2 when there is none
    // (no file, disabled, not found, a damaged frame); 16 for a record too short for its type; 24 for a
    // failing read. Blobs go to a vCStream (rewound), strings to a vCString, the rest to their value.
    [[nodiscard]] int32_t ReadRecord(uint32_t tag, void* destination, void* second = nullptr);
    // The same for the payload at the stream's position with this size.
    [[nodiscard]] int32_t ReadRecordValue(
        vCStream* stream, uint32_t tag, int64_t size, void* destination, void* second);

    const vCFRef* GetPath() const { return m_pPath.get(); }
    int32_t IsEnabled() const { return m_enabled; }
    void SetEnabled(int32_t enabled) { m_enabled = enabled; }

private:
    std::unique_ptr<vCFRef> m_pPath;
    int32_t m_enabled { 1 };
};

// Walks the records of a settings stream (or of a blob in the same framing) from its position.
// Next gives 0 with the header of the next record and the stream at its payload, 2 at the clean end
// (also with no more than 4 bytes left), 16 for a frame that cannot be read or a size that is negative
// or runs past the end of the data.
class SettingsRecordWalker {
public:
    explicit SettingsRecordWalker(vCStream* stream);
    [[nodiscard]] int32_t Next(uint32_t& tag, int64_t& size);

    // Reads a record's payload of exactly width bytes (a longer one keeps its first bytes): 0, 16 when
    // it is shorter, or the read's failure.
    [[nodiscard]] static int32_t ReadPayload(vCStream* stream, int64_t size, void* value, int32_t width);

private:
    vCStream* m_pStream;
    int64_t m_next;
    int64_t m_end;
};
