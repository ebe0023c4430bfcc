#pragma once

#include <foundation/vCBaseObject.h>
#include <foundation/vCString.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3UIBaseObject.h>

#include <cstdint>
#include <memory>
#include <vector>

class CImage;
class CPX3ToolPreset;
class vCFRef;
class vCStream;

// What the add-preset dialog hands over to save a preset.
// Threads: main thread. Owned by its maker.
class CPX4CreatePresetData : public vCBaseObject {
public:
    CPX4CreatePresetData(
        const vCString& name, const vCString& category, CImage* icon, int32_t applySize, int32_t applyColour)
        : m_name(name)
        , m_category(category)
        , m_pIcon(icon)
        , m_applySize(applySize)
        , m_applyColour(applyColour)
    {
    }
    vCString m_name;
    vCString m_category;
    CImage* m_pIcon; // not owned
    int32_t m_applySize;
    int32_t m_applyColour;
};

// The tool presets of every tool: one resource collection per tool over the painter's presets folder
// for that tool (<presets>/<tool's command name>), whose first category is that folder itself and whose
// further categories are its sub-folders. The bundle's presets are copied there once (the marker file
// "PresetsInstalled.dat" in the caches folder says it was done), so the installed copy is where presets
// are both listed and saved: a saved preset is listed at once and after a restart.
// Each collection's current category and preset are kept in the settings file (record 0xFF003F98, one
// string chunk "command|category|item path" per collection that has one).
// Popup menus of presets are numbered by serial ids: menu = category id + 100, item = index + 100; menu
// 100019 carries commands.
// Threads: main thread only. Owned by the interface manager.
class CPX3PresetManager : public CPX3UIBaseObject {
public:
    static constexpr uint32_t kStateTag = 0xFF003F98u;
    static constexpr int32_t kCommandMenu = 100019;
    static constexpr const char16_t* kMarkerName = u"PresetsInstalled.dat";

    explicit CPX3PresetManager(CPX3UIManager* manager);
    ~CPX3PresetManager() override;

    // Installs the bundle's presets unless the marker says it was done, makes the collections of the
    // painting tools and reads the state record. 0.
    [[nodiscard]] int32_t Initialise();
    // The tool's collection (command -1: the current tool), made with create; null when there is none.
    CPX3ResourceCollection* GetPresetCollection(int32_t command, int32_t create);
    // Appends a preset (its file only) for every preset file of the category, then makes the tool
    // current. 0.
    int32_t LoadCategoryPresets(int32_t command, int32_t categoryId, std::vector<std::unique_ptr<CPX3ToolPreset>>& out);
    // Saves the current tool's settings as a new preset in the named category (made when missing). 6 for
    // null data; otherwise 0, failures being told to the painter. file (optional) receives the path.
    int32_t AddPreset(CPX4CreatePresetData* data, int32_t overwrite, vCFRef* file);
    // Shows the current tool's preset folder (made when missing) in the desktop's file browser; a
    // failure is told to the painter (a missing browser opener by name). 0.
    int32_t ShowUserPresetFolder();
    // A popup-menu choice: 2 for a menu of the current tool's categories or the command menu, else 0
    // (another menu's choice goes on to its owner).
    int32_t ChooseFromMenu(int32_t menu, int32_t item);
    int32_t LoadState();
    [[nodiscard]] int32_t WriteState(vCStream* stream);
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    int32_t GetCurrentTool();
    int32_t GetCollectionCount() const { return static_cast<int32_t>(m_collections.size()); }
    // Copies the bundle's presets into the presets folder; 0, 24 without the folder, or the copy's code.
    [[nodiscard]] int32_t InstallPresets();

private:
    int32_t SelectPreset(CPX3ResourceCollection* collection, int32_t categoryId, int32_t item);
    void Report(int32_t code, uint32_t textId) const;
    void Report(int32_t code, const vCString& text) const;
    // Tells the painter that the installed-presets marker is there but could not be opened.
    void TellUnreadMarker(int32_t code, const vCFRef& marker) const;

    int32_t m_currentTool { -1 };
    std::vector<std::unique_ptr<CPX3ResourceCollection>> m_collections;
};
