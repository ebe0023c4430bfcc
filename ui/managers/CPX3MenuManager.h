#pragma once

#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3DialogSetup.h>

#include <cstdint>
#include <functional>
#include <vector>

class CPX3UIManager;
class vCCmdTarget;

// A layer's type and the index of the group holding it, as the menu rules read them.
struct LayerKind {
    int32_t type { -1 };
    int32_t parent { -1 };
};

// One entry of a menu list: its text ("Word>Name" names a sub-menu list) and its command id.
struct CPX3MenuEntry {
    vCString m_sText;
    int32_t m_nId { 0 };
};

// One row of a popup as it is shown: the command, the list it came from, its text, its marks, whether
// one or more separators stood just before it in its list (the popup draws a divider above it), the
// object that asked for the popup, and the rows of its sub-menu.
struct CPX3MenuItem {
    uint32_t m_nCommandID { 0 };
    int32_t m_nMenuID { 0 };
    vCString m_sText;
    bool m_bChecked { false };
    bool m_bDisabled { false };
    bool m_bAfterSeparator { false };
    vCCmdTarget* m_pHandler { nullptr };
    std::vector<CPX3MenuItem> m_subMenu;
};

// What a caller asks to show: a list built in code (menu id -1) or the menu with an id, the ids to
// check or disable, values handed to the chosen command, and whether the check marks are complete.
struct CPX3MenuInfo {
    const std::vector<CPX3MenuEntry>* m_pList { nullptr };
    int32_t m_nMenuId { -1 };
    const std::vector<uint32_t>* m_pCheckedIds { nullptr };
    const std::vector<uint32_t>* m_pDisabledIds { nullptr };
    CPX3PromptCustomDataList m_customData;
    int32_t m_bStatesSupplied { 0 };
};

// Where popups are shown (the view layer's popover with a table of rows), handed in by whoever builds
// the screens. Show returns 0 once the popup is up; the choice comes back through
// CPX3MenuManager::OnMenuItemSelected and a dismissal through CPX3MenuManager::ClosePopup.
// Threads: main thread. Not owned by the menu manager.
class CPX3MenuPresenter {
public:
    virtual ~CPX3MenuPresenter() = default;
    [[nodiscard]] virtual int32_t ShowMenu(const CPX3MenuItem& root, const vCString& title, const vCPoint& size) = 0;
};

// The popup menu manager: turns a menu list into a tree of rows with check marks and disabled rows,
// has it shown, and routes the choice: first to the object that asked, then to the command dispatcher,
// then to the menus it handles itself (layer blend modes). Menus name their sub-menus by name;
// sub-menus nest at most kMaxDepth deep, so a menu that names itself, directly or through others, is
// refused with a clear error instead of recursing without end.
// Threads: main thread only. Owned by whoever starts the interface; uses the interface manager.
class CPX3MenuManager {
public:
    static constexpr int32_t kMaxDepth = 8;
    static constexpr int32_t kPopupWidth = 240;
    static constexpr int32_t kMaxPopupHeight = 420;
    static constexpr int32_t kRowHeight = 44;
    // Separator entries (ResourceIds::kMenuSeparator, whose text in the command texts marks a separator)
    // are no rows: the row after one (or after a run of them) is marked to carry a divider instead.

    // Finds a menu list by name (non-empty) or else by id: 0 with the entries and the found list's id,
    // or a failure. The default reads the command-id resource of the interface manager.
    using Loader
        = std::function<int32_t(int32_t id, const vCString& name, std::vector<CPX3MenuEntry>* out, int32_t* foundId)>;

    explicit CPX3MenuManager(CPX3UIManager* manager);
    CPX3MenuManager(const CPX3MenuManager&) = delete;
    CPX3MenuManager& operator=(const CPX3MenuManager&) = delete;

    void SetLoader(Loader loader) { m_loader = std::move(loader); }
    void SetPresenter(CPX3MenuPresenter* presenter) { m_pPresenter = presenter; }

    // Loads a menu (see Loader), then fills in what is built in code for its id (FillDynamicMenu).
    // Missing: 24, told to the painter with interface text 20.
    [[nodiscard]] int32_t LoadMenu(int32_t id, const vCString& name, std::vector<CPX3MenuEntry>* out, int32_t* foundId,
        std::vector<uint32_t>* checked, std::vector<uint32_t>* disabled = nullptr);
    // The menus filled in code: the languages (100010), the recent files (100011, "Clear Recent File
    // list" disabled without any), the filters (100012, "Redo Last Filter" disabled without a filter to
    // redo), the blend-mode menus (100014 to 100018) and the tracing scale's check mark (100020). Other
    // ids are left alone. checked and disabled may be null. 0, or the blend menus' result.
    [[nodiscard]] int32_t FillDynamicMenu(int32_t menuId, std::vector<CPX3MenuEntry>* list,
        std::vector<uint32_t>* checked, std::vector<uint32_t>* disabled);
    // Builds the popup and has it shown: 0; 6 without info, 24 for a menu that cannot be loaded or
    // nests too deep, 2 without a presenter. Every failure is told to the painter.
    [[nodiscard]] int32_t ShowPopupMenu(const CPX3MenuInfo* info, vCCmdTarget* handler);
    // Builds one level from the list (separators dropped, the row after them marked) and its sub-menus,
    // depth levels down. 0 or 24.
    [[nodiscard]] int32_t BuildMenuItem(const std::vector<CPX3MenuEntry>& list, int32_t menuId,
        const std::vector<uint32_t>& checked, const std::vector<uint32_t>& disabled, vCCmdTarget* handler,
        CPX3MenuItem* item, int32_t depth);
    // The person picked a row: see the class comment. The handler's non-zero reply is returned.
    [[nodiscard]] int32_t OnMenuItemSelected(int32_t menuId, uint32_t command, vCCmdTarget* handler);
    // The popup went: the custom data stays until the next popup (a tap outside) unless chosen.
    void ClosePopup() { m_shown = false; }
    // The first pane took the focus stack, and the last one left it: menus here are popovers of their
    // own that no pane focus dims or blocks, so neither changes anything.
    int32_t OnPaneFocusBegin() { return 0; }
    int32_t OnPaneFocusEnd() { return 0; }

    // The rules of check marks and disabled rows, by menu id.
    bool IsItemChecked(int32_t menuId, uint32_t command);
    bool IsItemDisabled(int32_t menuId, uint32_t command);
    // The blend-mode menus' fixed entries (a placeholder list of one entry is replaced) and the check
    // mark of the menu's layer's mode.
    [[nodiscard]] int32_t FillBlendModeMenu(
        int32_t menuId, std::vector<CPX3MenuEntry>* list, std::vector<uint32_t>* checked);

    const CPX3StringPromptCustomData* FindCustomData(uint32_t id) const { return m_customData.Find(id); }
    const CPX3MenuItem& GetShownRoot() const { return m_root; }
    const vCString& GetShownTitle() const { return m_title; }
    const vCPoint& GetShownSize() const { return m_size; }
    bool IsShown() const { return m_shown; }

private:
    int32_t DefaultLoad(int32_t id, const vCString& name, std::vector<CPX3MenuEntry>* out, int32_t* foundId);
    // Adds the rows the check and disable rules mark (the check marks only when the asker did not
    // supply them).
    void AddRuleStates(const std::vector<CPX3MenuEntry>& list, int32_t menuId, std::vector<uint32_t>* checked,
        std::vector<uint32_t>* disabled);
    int32_t Refuse(int32_t code) const;
    // The layer the popup is about: its custom data, else the current layer.
    int32_t MenuLayer();
    // Whether the layer's flag that the query answers in its third word (a float) is set.
    bool LayerFlag(uint32_t message, int32_t layer);
    int32_t AskBackbone(uint32_t message, int32_t fallback);
    bool IsEditDisabled(uint32_t command);
    bool IsLayerDisabled(uint32_t command, bool* decided);
    bool IsTracingDisabled(uint32_t command);
    bool IsContentDisabled(int32_t menuId, uint32_t command);
    // The layer's type and parent (-1 and -1 when there is no such layer).
    LayerKind LayerKindOf(int32_t layer);
    // Whether the current layer's object is a paint layer.
    bool CurrentLayerIsPaint();
    vCString MenuTitle(int32_t listId) const;

    CPX3UIManager* m_pManager;
    CPX3MenuPresenter* m_pPresenter { nullptr };
    Loader m_loader;
    CPX3PromptCustomDataList m_customData;
    std::vector<uint32_t> m_suppliedChecked;
    CPX3MenuItem m_root;
    vCString m_title;
    vCPoint m_size;
    bool m_shown { false };
    bool m_statesSupplied { false };
    uint32_t m_showCount { 0 }; // popups shown so far
};
