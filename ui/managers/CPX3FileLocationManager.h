#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class vCFRef;
class vCFTypeList;
class vCFolderRef;

// Content locations: one numbered location per kind of user content (0xFF004101 + n, n = 0..28), each
// with the painter's folder for it, its built-in folder in the bundle, the folder a file choice starts
// in, a default name for saving and the file types offered. On this system the program's content lives
// in its documents folder ($XDG_DATA_HOME/pinxora/Documents; the paintings directly in it), settings in
// $XDG_CONFIG_HOME/pinxora, and what the painter shares ("Documents" in the table) in the Exports folder
// of the user's documents; one home folder (PINXORA_HOME) holds them all. Folder names come from
// interface texts: field 0 the built-in folder under the bundle, field 1 the painter's folder.
// Results: 0, 6 bad argument or unknown location, 16 folder missing, 24 failure.
namespace FileLocation {
constexpr uint32_t kFirst = 0xFF004101u;
constexpr uint32_t kCount = 29;
constexpr uint32_t kPaintings = 0xFF004101u;
constexpr uint32_t kSamples = 0xFF004106u;
constexpr uint32_t kCanvasPresets = 0xFF004103u;
constexpr uint32_t kPresets = 0xFF00410Fu;
constexpr uint32_t kExports = 0xFF00410Eu;
// The painter's scripts and kept recordings (kind 19).
constexpr uint32_t kScripts = 0xFF004114u;
} // namespace FileLocation

// The program's content folder (what the table calls the caches folder), created when missing.
[[nodiscard]] int32_t GetAppCachesFolder(vCFolderRef* folder);
// The settings folder, created when missing.
[[nodiscard]] int32_t GetSettingsFolder(vCFolderRef* folder);
// The painter's folder for the location; with create made when missing (24 when it cannot be).
[[nodiscard]] int32_t ResolveContentFolder(uint32_t location, vCFolderRef* folder, int32_t create);
// The location's built-in folder in the bundle (or its user folder where the table says so).
[[nodiscard]] int32_t ResolveBuiltInContentFolder(uint32_t location, vCFolderRef* folder, int32_t create);
// Shows the location's folder in the system's file browser (nothing on this system); a folder that
// cannot be had is told to the painter. Always 0.
int32_t OpenContentFolder(uint32_t location);
// The folder a file choice in the location starts in; "unchanged" rows leave folder as it was.
[[nodiscard]] int32_t GetDefaultLocationFolder(uint32_t location, vCFolderRef* folder);
// The default name for saving into the location (name and extension texts); empty when it has none
// or either text is missing.
void GetDefaultFileNameForLocation(uint32_t location, vCString& name);
// A name for a new file in the folder that no existing entry has: the name itself, else "stem 2.ext",
// "stem 3.ext" and so on. Empty when the name is no single file name.
vCString MakeUniqueFileName(const vCFolderRef& folder, const vCString& name);

// Lets the painter choose a file: the program's file list (a screen of its own) fills this in. file
// holds the suggested file and receives the choice; chosenType the type chosen when saving. 0, 2 when
// the painter cancels, or another failure. A chooser whose list stays up while the program runs on
// answers kAnswerLater instead, but only while the location manager says the asker can take a later
// answer (CPX3FileLocationManager::CanAnswerLater); the choice then comes through
// CPX3FileLocationManager::AnswerChoice.
// Threads: main thread. Not owned by the location manager.
class CContentFileChooser {
public:
    static constexpr int32_t kAnswerLater = -1;
    virtual ~CContentFileChooser() = default;
    [[nodiscard]] virtual int32_t ChooseFile(
        uint32_t location, int32_t open, vCFRef& file, const vCFTypeList& types, int32_t* chosenType)
        = 0;
};

// The folder remembered for one location.
class CPX3FileLocation : public vCBaseObject {
public:
    ~CPX3FileLocation();
    CPX3FileLocation() = default;
    CPX3FileLocation(const CPX3FileLocation&) = delete;
    CPX3FileLocation& operator=(const CPX3FileLocation&) = delete;
    int32_t m_locationId { -1 };
    vCFolderRef* m_pFolder { nullptr }; // owned
};

// The export type remembered for one location.
class CPX3FileExportType : public vCBaseObject {
public:
    int32_t m_locationId { -1 };
    uint32_t m_typeId { 0 };
};

// The content-location manager: lets the painter choose a file in a location, and remembers for each
// location the folder and the export type last used (for this run only).
// Threads: main thread only. Owned by the interface manager.
class CPX3FileLocationManager {
public:
    CPX3FileLocationManager();
    ~CPX3FileLocationManager();
    CPX3FileLocationManager(const CPX3FileLocationManager&) = delete;
    CPX3FileLocationManager& operator=(const CPX3FileLocationManager&) = delete;

    // Where choices are made; not owned. Without one, choosing refuses with 10 (not supported).
    void SetChooser(CContentFileChooser* chooser) { m_pChooser = chooser; }
    // The type record offered for paintings, samples, canvas presets or presets.
    void SetTypeRecord(uint32_t location, const vCFileTypeInfo& record);

    // file := the remembered folder (unless ignoreRemembered) or the start folder, followed by the name
    // (one file name only: a path is refused with 6). 24 when neither folder exists or file is null.
    [[nodiscard]] int32_t MakeFileInLocation(
        uint32_t location, const vCString& name, vCFRef* file, int32_t ignoreRemembered);
    [[nodiscard]] int32_t RememberLocationFolder(uint32_t location, const vCFRef* file);
    [[nodiscard]] int32_t RememberExportType(uint32_t location, uint32_t typeId);
    // The types offered; offerAll receives whether "all files" is offered too. 6 for a null list.
    [[nodiscard]] int32_t BuildTypeListForLocation(
        uint32_t location, vCFTypeList* list, int32_t open, int32_t* offerAll);
    [[nodiscard]] int32_t SelectExportTypeForLocation(uint32_t location, vCFTypeList* list);
    // Lets the painter choose a file in the location (see CContentFileChooser); an empty name when
    // saving becomes the location's default name, made unique in its folder. 0, 2 when cancelled, 6 for
    // null, 16 when the start folder is missing, 10 without a chooser.
    // With again, the chooser may answer later: then this answers 2 at once (the asker does nothing
    // yet, as for a cancel), and when the painter has chosen, again runs and its own call of this for
    // the same location and direction gets the chosen file at once, without asking.
    [[nodiscard]] int32_t ChooseContentFile(uint32_t location, int32_t open, vCFRef* file, const vCString& name,
        int32_t ignoreRemembered, std::function<void()> again = {});
    // Whether the choice being asked for may be answered later (see CContentFileChooser).
    bool CanAnswerLater() const { return m_askingWithAgain; }
    // Whether the choice being asked for offers every file beside the listed types (opening in a
    // location whose type record is kept here, or an image location).
    bool OffersAllFiles() const { return m_offeringAllFiles; }
    // The later answer of a chooser: result 0 with the file and type chosen runs the asker's again;
    // 2 (cancelled) ends the choice silently; another failure is told to the painter. Nothing happens
    // when no choice waits.
    void AnswerChoice(int32_t result, const vCFRef& file, int32_t chosenType);
    // Whether a choice waits for its later answer.
    bool IsChoiceWaiting() const { return m_waiting.has_value(); }

    const vCFolderRef* GetRememberedFolder(uint32_t location) const;
    int32_t GetOpenDialogCount() const { return m_openDialogs; }

private:
    // Remembers the folder and, when saving, the type of a choice (unless told to ignore them); 0.
    int32_t RememberChoice(
        uint32_t location, int32_t open, const vCFRef& file, int32_t chosenType, int32_t ignoreRemembered);
    const vCFileTypeInfo* TypeRecord(uint32_t location) const;
    vCFileTypeInfo* TypeRecordSlot(uint32_t location);

    vCArray<CPX3FileLocation*> m_locations; // owned
    vCFileTypeInfo m_paintingsType;
    vCFileTypeInfo m_samplesType;
    vCFileTypeInfo m_canvasPresetsType;
    vCFileTypeInfo m_presetsType;
    vCArray<CPX3FileExportType*> m_exportTypes; // owned
    CContentFileChooser* m_pChooser { nullptr };
    bool m_offeringAllFiles { false };
    int32_t m_openDialogs { 0 };
    // A choice whose answer comes later: where and which way it was asked, and what to run again.
    struct WaitingChoice {
        uint32_t location { 0 };
        int32_t open { 0 };
        int32_t ignoreRemembered { 0 };
        std::function<void()> again;
    };
    // The answer given while again runs, taken by its call of ChooseContentFile.
    struct GivenAnswer {
        uint32_t location { 0 };
        int32_t open { 0 };
        vCFRef file;
        int32_t type { 0 };
    };
    std::optional<WaitingChoice> m_waiting;
    std::optional<GivenAnswer> m_given;
    bool m_askingWithAgain { false };
};
