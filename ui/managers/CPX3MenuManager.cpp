// The popup menu manager: menus from the command-id resource or built in code become a tree of rows
// with check marks and disabled rows; the choice goes to the asker, the dispatcher, or a menu of its own.
#include <ui/managers/CPX3MenuManager.h>

#include <app/CHCRApp.h>
#include <canvas/CLayerBase.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/managers/CommandTable.h>
#include <widgets/CTextList.h>

#include <algorithm>

namespace {

// Queries write their answer through this address, so the variable behind it must live until the
// call returns and have the type the message expects.
PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

bool Contains(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Besides an empty text, one that begins with "%%" counts as missing; a single "%" at the start is
// still a real text.
bool IsMissing(const vCString& text)
{
    return text.IsEmpty() || (text.Length() >= 2 && text[0] == u'%' && text[1] == u'%');
}

constexpr int32_t kBumpBlendMenu = 100016;
constexpr int32_t kLanguageMenu = 100010;
constexpr int32_t kRecentFilesMenu = 100011;
constexpr int32_t kFiltersMenu = 100012;
constexpr int32_t kTracingScaleMenu = 100020;
constexpr int32_t kStencilMenu = 100007;
constexpr int32_t kPresetMenu = 100019;
constexpr int32_t kSwatchMenu = 100022;

// The range includes kBumpBlendMenu (100016), so code that must treat the bump menu differently
// tests for it again to pick its message or command.
bool IsBlendMenu(int32_t menu)
{
    return menu >= 100014 && menu <= 100018;
}

// The blend-mode menus' fixed entries: S the separator, T the tail every colour blend menu shares.
constexpr uint32_t S = ResourceIds::kMenuSeparator;
constexpr uint32_t kBlendTail[] = { 0xB2D05EB2u, S, 0xB2D05EAAu, 0xB2D05EB0u, 0xB2D05EB9u, 0xB2D05EBAu, S, 0xB2D05EABu,
    0xB2D05EB1u, 0xB2D05EB8u, 0xB2D05EBBu, S, 0xB2D05EB3u, 0xB2D05EB5u, 0xB2D05EB4u, 0xB2D05EBCu, 0xB2D05EBDu,
    0xB2D05EBEu, 0xB2D05EBFu, S, 0xB2D05EB6u, 0xB2D05EB7u, S, 0xB2D05EACu, 0xB2D05EADu, 0xB2D05EAEu, 0xB2D05EAFu };
struct BlendHead {
    int32_t menu;
    std::vector<uint32_t> head;
    bool tail;
};
// Menu 100015 is the shared tail alone and 100016 its own three entries alone; the others put
// their head before the tail, and those heads end in a separator to keep the two parts apart.
const BlendHead kBlendHeads[] = {
    { 100014,
        { ResourceIds::kCmdLayerPaintEntryB, 0xB2D05EA9u, S, 0xB2D05EC2u, 0xB2D05EC0u, 0xB2D05EC1u, S, 0xB2D05EC3u, S },
        true },
    { 100015, {}, true },
    { 100016, { 0xB2D05EC5u, 0xB2D05EC6u, 0xB2D05EC7u }, false },
    { 100017, { 0xB2D05EC4u, S, 0xB2D05EC3u, S, 0xB2D05EA9u, S }, true },
    { 100018, { 0xB2D05EC3u, S, 0xB2D05EA9u, S }, true },
};

constexpr uint32_t kTracingNeedsImage[] = { ResourceIds::kCmdToggleAutoTrace, ResourceIds::kCmdToggleTraceVisibility,
    ResourceIds::kCmdClearTracingImage, ResourceIds::kCmdConvertTracingImageToPaint, ResourceIds::kCmdResetTracingScale,
    ResourceIds::kCmdSetNoTracingScale, ResourceIds::kCmdSetFitTracingScale, ResourceIds::kCmdSetTileTracingScale,
    ResourceIds::kCmdSetInsideFitTracingScale, ResourceIds::kCmdSetOutsideFitTracingScale,
    ResourceIds::kCmdTracingEntry };

bool IsLayerMenu(int32_t menu)
{
    return menu == 10057 || menu == 10058 || menu == 100006 || menu == 100030;
}

} // namespace

// The default loader captures this, so it is valid only while the manager stays at the same
// address.
CPX3MenuManager::CPX3MenuManager(CPX3UIManager* manager)
    : m_pManager(manager)
    , m_loader([this](int32_t id, const vCString& name, std::vector<CPX3MenuEntry>* out, int32_t* foundId) {
        return DefaultLoad(id, name, out, foundId);
    })
{
}

// Looks the list up by name when there is one, otherwise by id. A submenu is known just by its
// name, so foundId is how the caller learns which menu's rules apply to it. On failure out and
// foundId are left as they were.
int32_t CPX3MenuManager::DefaultLoad(
    int32_t id, const vCString& name, std::vector<CPX3MenuEntry>* out, int32_t* foundId)
{
    const vCResIndex* index = m_pManager->GetCommandIdIndex();
    if (!index)
        return kResultCreateFailure;
    CTextList* list = name.IsEmpty() ? CTextList::FindOrLoadFromRes(static_cast<uint32_t>(id),
                          m_pManager->GetCommandIdStream(), index, m_pManager->GetCommandTexts())
                                     : CTextList::FindOrLoadFromResByName(
                                         name, m_pManager->GetCommandIdStream(), index, m_pManager->GetCommandTexts());
    if (!list)
        return kResultCreateFailure;
    *foundId = static_cast<int32_t>(list->GetID());
    for (int32_t i = 0; i < list->GetCount(); ++i)
        out->push_back({ list->GetTextAt(i), list->GetIDAt(i) });
    return kResultOK;
}

// Reports the failure to the painter and hands the same code back, so a caller can report and
// leave in one statement.
int32_t CPX3MenuManager::Refuse(int32_t code) const
{
    ReportFailure(code, m_pManager->InterfaceText(ResourceIds::kTextMenuUnavailable));
    return code;
}

// Loads a menu's entries and then adds what depends on the program's state. Missing output
// pointers fail without a report; a failing loader is reported through Refuse, whatever code it
// gave.
int32_t CPX3MenuManager::LoadMenu(int32_t id, const vCString& name, std::vector<CPX3MenuEntry>* out, int32_t* foundId,
    std::vector<uint32_t>* checked, std::vector<uint32_t>* disabled)
{
    if (!out || !foundId)
        return kResultCreateFailure;
    out->clear();
    *foundId = id;
    if (m_loader(id, name, out, foundId) != kResultOK)
        return Refuse(kResultCreateFailure);
    // The found id is used, not the one asked for: a submenu comes in as -1 and would otherwise
    // match none of the dynamic menus.
    return FillDynamicMenu(*foundId, out, checked, disabled);
}

// Replaces or marks the entries of the menus whose content changes at run time; a menu without
// such content passes through unchanged. Either state list may be null, and its marks are then
// dropped.
int32_t CPX3MenuManager::FillDynamicMenu(
    int32_t menuId, std::vector<CPX3MenuEntry>* list, std::vector<uint32_t>* checked, std::vector<uint32_t>* disabled)
{
    if (!list)
        return kResultBadArgument;
    const auto disable = [disabled](uint32_t command) {
        if (disabled)
            disabled->push_back(command);
    };
    CHCRApp* app = m_pManager->GetApp();
    // The application's list replaces the resource's entries; its separator is a popup separator.
    const auto take = [list](const CTextList& from) {
        list->clear();
        for (int32_t i = 0; i < from.GetCount(); ++i) {
            const int32_t id = from.GetIDAt(i);
            list->push_back({ from.GetTextAt(i),
                id == CHCRApp::kRecentSeparatorId ? static_cast<int32_t>(ResourceIds::kMenuSeparator) : id });
        }
    };
    switch (menuId) {
    case kLanguageMenu: {
        CTextList languages;
        // Without the string file's name the resource's entries stay.
        if (app && app->BuildLanguageList(&languages) == kResultOK)
            take(languages);
        return kResultOK;
    }
    case kRecentFilesMenu: {
        CTextList files;
        // The count is what the application answers, not the length of the list it filled, so the
        // list may hold rows while the clear command is disabled. Without an application the count
        // is 0 and the resource's rows stay.
        const int32_t count = app ? app->BuildFileMenuList(&files) : 0;
        if (app)
            take(files);
        if (count < 1)
            disable(ResourceIds::kCmdClearRecentFileList);
        return kResultOK;
    }
    case kFiltersMenu: {
        // Redoing a filter needs an extra menu item and, further down, a filter the backbone
        // remembers; failing either disables the row.
        if (!app || app->GetExtraMenuItemCount() < 1) {
            disable(ResourceIds::kCmdRedoLastFilter);
            return kResultOK;
        }
        // The backbone fills this record through its raw address, so the order and widths of the
        // fields are part of the message. Starting at -1 makes an unanswered query look like "no
        // filter".
        struct {
            int64_t layer;
            int32_t selection;
            int32_t filter;
        } record { -1, -1, -1 };
        (void)m_pManager->QueryBackbone(ResourceIds::kMsgFilterRedo, Word(m_pManager), Word(&record), 0); // -1 stays
        if (record.filter == -1)
            disable(ResourceIds::kCmdRedoLastFilter);
        return kResultOK;
    }
    case kTracingScaleMenu: {
        // The scale modes 0 to 4 and their entries.
        constexpr uint32_t kModeEntries[] = { ResourceIds::kCmdSetFitTracingScale,
            ResourceIds::kCmdSetInsideFitTracingScale, ResourceIds::kCmdSetOutsideFitTracingScale,
            ResourceIds::kCmdSetNoTracingScale, ResourceIds::kCmdSetTileTracingScale };
        // An unanswered query leaves -1, which the range check turns into no mark. Mode 3, for
        // example, marks kCmdSetNoTracingScale. The table is the inverse of kModes in
        // IsItemChecked, and the two must change together.
        const int32_t mode = AskBackbone(ResourceIds::kMsgTracingMode, -1);
        if (checked && mode >= 0 && mode < 5)
            checked->push_back(kModeEntries[mode]);
        return kResultOK;
    }
    default:
        return IsBlendMenu(menuId) ? FillBlendModeMenu(menuId, list, checked) : kResultOK;
    }
}

int32_t CPX3MenuManager::FillBlendModeMenu(
    int32_t menuId, std::vector<CPX3MenuEntry>* list, std::vector<uint32_t>* checked)
{
    // A loaded list of exactly one entry is taken as a placeholder and replaced by the fixed
    // entries; a list of another length is kept as loaded.
    if (list->size() == 1) {
        list->clear();
        for (const BlendHead& blend : kBlendHeads) {
            if (blend.menu != menuId)
                continue;
            std::vector<uint32_t> ids = blend.head;
            if (blend.tail)
                ids.insert(ids.end(), std::begin(kBlendTail), std::end(kBlendTail));
            for (uint32_t id : ids) {
                vCString text;
                // The id decides the text table: 0xB2D05EB2 lies below the limit and is an
                // interface text, while ids from 0xB2DFA000 up are command texts.
                if (id >= 0xB2DFA000u)
                    m_pManager->GetCommandText(id, text);
                else
                    text = m_pManager->InterfaceText(id);
                list->push_back({ text, static_cast<int32_t>(id) });
            }
        }
    }
    // The mark belongs to the layer the popup is about, which need not be the current one.
    LayerValueRecord record;
    record.nIndex = MenuLayer();
    record.value.u = 0;
    const uint32_t message
        = menuId == kBumpBlendMenu ? ResourceIds::kMsgLayerBumpBlendMode : ResourceIds::kMsgLayerBlendMode;
    // The answered mode is used directly as the id of the row to mark, just as OnMenuItemSelected
    // sends the chosen row's id back as the mode. A failed query leaves the menu without a mark
    // and is no failure of the menu.
    if (checked && m_pManager->QueryBackbone(message, Word(m_pManager), Word(&record), 0) == kResultOK)
        checked->push_back(record.value.u);
    return kResultOK;
}

// Turns a flat list into the rows under item, calling itself for entries that name a submenu.
// Separators become a flag on the row after them. A submenu that cannot be loaded or built fails
// the whole call, leaving item partly filled, so a caller must drop it on failure.
int32_t CPX3MenuManager::BuildMenuItem(const std::vector<CPX3MenuEntry>& list, int32_t menuId,
    const std::vector<uint32_t>& checked, const std::vector<uint32_t>& disabled, vCCmdTarget* handler,
    CPX3MenuItem* item, int32_t depth)
{
    // Menu texts name their submenus, so a menu that leads back to itself would recurse without
    // end; this limit ends it with a reported failure.
    if (depth >= kMaxDepth)
        return Refuse(kResultCreateFailure);
    vCString separator;
    m_pManager->GetCommandText(ResourceIds::kMenuSeparator, separator);
    item->m_subMenu.clear();
    bool afterSeparator = false;
    for (const CPX3MenuEntry& entry : list) {
        // An entry whose text is missing is no separator, even when the separator's text is missing too.
        const bool separatorText = entry.m_sText == separator && !IsMissing(separator);
        if (separatorText || entry.m_nId == static_cast<int32_t>(ResourceIds::kMenuSeparator)) {
            // The flag waits for the next real row. Several separators in a row therefore count as
            // one, and one at the end of the list leaves no trace.
            afterSeparator = true;
            continue;
        }
        CPX3MenuItem row;
        row.m_bAfterSeparator = afterSeparator;
        afterSeparator = false;
        row.m_nCommandID = static_cast<uint32_t>(entry.m_nId);
        row.m_nMenuID = menuId;
        row.m_pHandler = handler;
        const std::u16string_view text = entry.m_sText.View();
        // The text before the first '>' is the label and the rest the submenu's name:
        // "Scale>ScaleMenu" shows "Scale" and loads "ScaleMenu". Without a '>' the whole text is
        // the label.
        const size_t split = text.find(u'>');
        row.m_sText = vCString(std::u16string(text.substr(0, split)).c_str());
        if (split != std::u16string_view::npos) {
            const vCString subName(std::u16string(text.substr(split + 1)).c_str());
            std::vector<CPX3MenuEntry> subList;
            int32_t subId = -1;
            // The submenu starts from copies of its parent's marks. It inherits them, but what its
            // own rules add does not reach the parent's remaining rows.
            std::vector<uint32_t> subChecked = checked;
            std::vector<uint32_t> subDisabled = disabled;
            if (int32_t r = LoadMenu(-1, subName, &subList, &subId, &subChecked, &subDisabled))
                return r;
            // The rules depend on the menu id, so they run again with the submenu's own id before
            // its rows are built.
            AddRuleStates(subList, subId, &subChecked, &subDisabled);
            if (int32_t r = BuildMenuItem(subList, subId, subChecked, subDisabled, handler, &row, depth + 1))
                return r;
        }
        // These look in this level's lists, not in the submenu's, so a row that opens a submenu
        // gets its state from the menu it stands in.
        row.m_bChecked = Contains(checked, row.m_nCommandID);
        row.m_bDisabled = Contains(disabled, row.m_nCommandID);
        item->m_subMenu.push_back(std::move(row));
    }
    return kResultOK;
}

// Tries the interface texts first, then the command texts, and falls back to a fixed word, so a
// popup has a title even when the menu id has no text.
vCString CPX3MenuManager::MenuTitle(int32_t listId) const
{
    vCString title = m_pManager->InterfaceText(static_cast<uint32_t>(listId));
    if (IsMissing(title))
        m_pManager->GetCommandText(static_cast<uint32_t>(listId), title);
    return IsMissing(title) ? vCString(u"Menu") : title;
}

// Prepares the popup's data, gathers its entries and states, builds the tree and gives it to the
// presenter. The custom data and popup layer must be set before loading, because the fill and rule
// steps ask MenuLayer. The shown tree, title and size change only once the presenter has accepted
// the menu.
int32_t CPX3MenuManager::ShowPopupMenu(const CPX3MenuInfo* info, vCCmdTarget* handler)
{
    if (!info)
        return Refuse(kResultBadArgument);
    // Allocation failures while copying leave fewer values; the popup is still shown.
    (void)m_customData.CopyFrom(info->m_customData);
    const CPX3StringPromptCustomData* layer = m_customData.Find(ResourceIds::kDataLayerIndex);
    m_pManager->SetPopupLayer(layer ? static_cast<int32_t>(layer->m_nValue) : -1);
    // The lists are copied because loading and the rules append to them; the asker's own lists
    // stay unchanged.
    std::vector<uint32_t> checked = info->m_pCheckedIds ? *info->m_pCheckedIds : std::vector<uint32_t>();
    std::vector<uint32_t> disabled = info->m_pDisabledIds ? *info->m_pDisabledIds : std::vector<uint32_t>();
    // Kept so that IsItemChecked answers true for marks the asker supplied; emptied otherwise, so
    // marks from an earlier popup do not carry over.
    m_suppliedChecked = info->m_bStatesSupplied ? checked : std::vector<uint32_t>();

    std::vector<CPX3MenuEntry> loaded;
    int32_t listId = info->m_nMenuId;
    const std::vector<CPX3MenuEntry>* list = info->m_pList;
    // A list given by the asker is used as it is, without loading or dynamic filling; menu
    // m_nMenuId then serves for the rules and the title.
    if (!list) {
        if (int32_t r = LoadMenu(info->m_nMenuId, vCString(), &loaded, &listId, &checked, &disabled))
            return r;
        list = &loaded;
    }
    // Must be set before the rules run: AddRuleStates reads it here and again for the submenus
    // built below.
    m_statesSupplied = info->m_bStatesSupplied != 0;
    AddRuleStates(*list, listId, &checked, &disabled);
    CPX3MenuItem root;
    root.m_nCommandID = static_cast<uint32_t>(listId);
    root.m_nMenuID = listId;
    root.m_pHandler = handler;
    if (int32_t r = BuildMenuItem(*list, listId, checked, disabled, handler, &root, 0))
        return r;
    const vCString title = MenuTitle(listId);
    const int32_t rows = static_cast<int32_t>(root.m_subMenu.size());
    // Only top-level rows count towards the height: separators are no rows, and submenu rows sit
    // inside theirs. Beyond kMaxPopupHeight the popup stops growing.
    const vCPoint size { kPopupWidth, std::min(kMaxPopupHeight, rows * kRowHeight) };
    if (!m_pPresenter)
        return Refuse(kResultNotFound);
    // The presenter gets a local tree that is moved away just below, so it must not keep a
    // reference to it after returning.
    if (int32_t r = m_pPresenter->ShowMenu(root, title, size))
        return Refuse(r);
    m_root = std::move(root);
    m_title = title;
    m_size = size;
    m_shown = true;
    // Lets OnMenuItemSelected notice that handling a choice has opened another popup.
    ++m_showCount;
    return kResultOK;
}

// Offers the choice to the handler first. kResultOK from it means the choice goes on to the
// dispatcher; another reply ends the handling and becomes the result. Failures of dispatched
// commands do not change the result.
int32_t CPX3MenuManager::OnMenuItemSelected(int32_t menuId, uint32_t command, vCCmdTarget* handler)
{
    int32_t result = kResultOK;
    bool handled = false;
    const uint32_t shownBefore = m_showCount;
    if (handler) {
        (void)m_pManager->NotifyCommandStart(command); // the backbone's answer does not stop the choice
        // The id is sent twice, the second time through int32_t: one with the top bit set, such as
        // 0xB2D05EB2, arrives sign-extended there when the message word is wider than 32 bits.
        const int32_t reply = handler->OnMessage(ResourceIds::kMsgMenuItemChosen, static_cast<PXMsgWord>(menuId),
            static_cast<PXMsgWord>(command), static_cast<PXMsgWord>(static_cast<int32_t>(command)), 1);
        if (reply != kResultOK) {
            result = reply;
            handled = true;
        }
    }
    // A menu command (a row between the table's first separator and the one that ends the menu commands).
    if (!handled && command > CommandTable::kFirstRowId && command < CommandTable::kMenuCommandsEnd) {
        (void)m_pManager->ExecuteCommand(command, 0, 0, nullptr, 0); // the dispatcher tells a failure
    } else if (!handled && IsBlendMenu(menuId)) {
        // A blend row's id is the mode itself, so it goes in the record as the value, together
        // with the popup's layer. The layer must be read before the custom data is cleared below.
        LayerPairRecord record { MenuLayer(), 0, static_cast<int32_t>(command) };
        (void)m_pManager->ExecuteCommand(menuId == kBumpBlendMenu ? ResourceIds::kParamSetSpecificLayerBumpBlend
                                                                  : ResourceIds::kParamSetSpecificLayerBlend,
            Word(&record), 0, nullptr, 0); // the dispatcher tells a failure
    }
    // A popup the choice showed (a handler or a command may show one) keeps its data and stays shown.
    if (m_showCount == shownBefore) {
        // If the count was 3 and a handler opened a popup, it is now 4 and this is skipped;
        // clearing would otherwise wipe the new popup's data and layer.
        m_customData.Clear();
        m_pManager->SetPopupLayer(-1);
        m_shown = false;
    }
    return result;
}

// --- Check marks and disabled rows. ---

void CPX3MenuManager::AddRuleStates(const std::vector<CPX3MenuEntry>& list, int32_t menuId,
    std::vector<uint32_t>* checked, std::vector<uint32_t>* disabled)
{
    // Appends to both lists and removes nothing, so a row the asker disabled stays disabled. An id
    // may end up in a list twice, which does no harm because the lists are just searched.
    for (const CPX3MenuEntry& entry : list) {
        const auto id = static_cast<uint32_t>(entry.m_nId);
        // States supplied by the asker switch off the check rules alone; the disabling rules below
        // still run.
        if (!m_statesSupplied && IsItemChecked(menuId, id))
            checked->push_back(id);
        if (IsItemDisabled(menuId, id))
            disabled->push_back(id);
    }
}

// Gives the layer the popup was opened for, and the current layer when the popup's data has none
// or holds -1. Layer 0 is the answer when the backbone gives none.
int32_t CPX3MenuManager::MenuLayer()
{
    if (const CPX3StringPromptCustomData* layer = m_customData.Find(ResourceIds::kDataLayerIndex)) {
        if (layer->m_nValue != -1)
            return static_cast<int32_t>(layer->m_nValue);
    }
    return AskBackbone(ResourceIds::kMsgLayerCurrent, 0);
}

// The answer is an int32_t written over the fallback, so a message that answers with a larger
// record must not be asked this way.
int32_t CPX3MenuManager::AskBackbone(uint32_t message, int32_t fallback)
{
    int32_t value = fallback;
    (void)m_pManager->QueryBackbone(message, Word(m_pManager), Word(&value), 0); // fallback when unanswered
    return value;
}

// The flag is read from the record's float member; an unanswered query counts as not set.
bool CPX3MenuManager::LayerFlag(uint32_t message, int32_t layer)
{
    LayerValueRecord record;
    record.nIndex = layer;
    record.value.f = 0.0f;
    (void)m_pManager->QueryBackbone(message, Word(m_pManager), Word(&record), 0); // unset when unanswered
    return record.value.f != 0.0f;
}

// Applies the rules of the menu the row is in: the first matching menu group decides alone, so the
// same command can be marked in one menu and not in another.
bool CPX3MenuManager::IsItemChecked(int32_t menuId, uint32_t command)
{
    if (Contains(m_suppliedChecked, command))
        return true;
    if (menuId == 10056) {
        // The array is indexed by the distance from kCmdToggleLayerLock, so its order must follow
        // the ids of the four lock commands.
        const uint32_t messages[] = { ResourceIds::kMsgLayerLocked, ResourceIds::kMsgLayerPaintLock,
            ResourceIds::kMsgLayerPositionLock, ResourceIds::kMsgLayerLockAll };
        if (command >= ResourceIds::kCmdToggleLayerLock && command <= ResourceIds::kCmdToggleLockAll)
            return LayerFlag(messages[command - ResourceIds::kCmdToggleLayerLock], MenuLayer());
        return false;
    }
    if (IsLayerMenu(menuId)) {
        if (command == ResourceIds::kCmdCanvasToggleLighting)
            return AskBackbone(ResourceIds::kMsgLighting, 0) != 0;
        if (command == ResourceIds::kCmdToggleLayerVisibility)
            return LayerFlag(ResourceIds::kMsgLayerVisibility, MenuLayer());
        return false;
    }
    if (menuId == 100005) {
        if (command == ResourceIds::kCmdRotate || command == ResourceIds::kCmdScale)
            return false;
        // The current tool is turned into its command and compared with the row. Rotate and scale
        // have already left above and so carry no mark.
        const int32_t tool = AskBackbone(ResourceIds::kMsgCurrentToolId, -1);
        return CPX3UIManager::CommandFromToolType(tool) == static_cast<int32_t>(command);
    }
    if (menuId == 100009 || menuId == 100022 || menuId == 100024 || menuId == 100031 || menuId == 100039) {
        // A negative mode means the command is no picker choice, and the option rows below are
        // tried. Menu 100031 is compared with the second picker's mode, the others with the
        // first's.
        const int32_t mode = CPX3UIManager::PickerModeForCommand(command);
        if (mode >= 0) {
            const uint32_t current
                = menuId == 100031 ? m_pManager->Options().SecondPickerMode() : m_pManager->Options().PickerMode();
            return current == static_cast<uint32_t>(mode);
        }
        if (command == ResourceIds::kCmdToggleRealBlending)
            return AskBackbone(ResourceIds::kMsgRealMixMode, 0) != 0;
        if (command == ResourceIds::kCmdShowSwatchesWithNames) {
            int32_t shown = 0;
            (void)m_pManager->OnMessage(ResourceIds::kMsgOptionSwatchNames, 0, Word(&shown), 0, 0); // always 0
            return shown != 0;
        }
        return false;
    }
    if (menuId == 100008 || menuId == 100020) {
        if (command == ResourceIds::kCmdToggleAutoTrace)
            return AskBackbone(ResourceIds::kMsgTracingAuto, 0) != 0;
        if (command == ResourceIds::kCmdToggleTraceVisibility)
            return AskBackbone(ResourceIds::kMsgTracingVisible, 0) != 0;
        // Holds the mode for each scale command in id order: the first command,
        // kCmdSetNoTracingScale, stands for mode 3. The ids must stay consecutive for the
        // subtraction to find the right entry.
        constexpr int32_t kModes[] = { 3, 0, 4, 1, 2 };
        if (command >= ResourceIds::kCmdSetNoTracingScale && command <= ResourceIds::kCmdSetOutsideFitTracingScale)
            return AskBackbone(ResourceIds::kMsgTracingMode, -1)
                == kModes[command - ResourceIds::kCmdSetNoTracingScale];
        return false;
    }
    if (IsBlendMenu(menuId))
        return false; // the blend menus' mark is added when they are filled
    if (command == ResourceIds::kParamSetCanvasLightingState)
        return AskBackbone(ResourceIds::kMsgLighting, 0) != 0;
    return false;
}

// With a fallback of 0, a query nobody answers disables the row.
bool CPX3MenuManager::IsEditDisabled(uint32_t command)
{
    switch (command) {
    case ResourceIds::kCmdUndo:
        return AskBackbone(ResourceIds::kMsgCanUndo, 0) == 0;
    case ResourceIds::kCmdRedo:
        return AskBackbone(ResourceIds::kMsgCanRedo, 0) == 0;
    case ResourceIds::kCmdPaste:
        return AskBackbone(ResourceIds::kMsgLayerQueryZeroA, 0) == 0;
    case ResourceIds::kCmdCropToSelection:
    case ResourceIds::kCmdDeselectAll:
    case ResourceIds::kCmdInvertSelection:
        return AskBackbone(ResourceIds::kMsgSelectionState, 0) == 0;
    default:
        return false;
    }
}

// Tells through decided whether the command has a layer rule at all, so that false for "enabled"
// is not confused with false for "no rule here".
bool CPX3MenuManager::IsLayerDisabled(uint32_t command, bool* decided)
{
    *decided = true;
    const int32_t layer = MenuLayer();
    const auto lockedAll = [&] { return LayerFlag(ResourceIds::kMsgLayerLockAll, layer); };
    switch (command) {
    case ResourceIds::kCmdDeleteLayer: {
        // The layer the popup is about, not the current one, is the one that would go.
        if (AskBackbone(ResourceIds::kMsgLayerCount, 0) < 2)
            return true;
        LayerValueRecord record;
        record.nIndex = layer;
        // Starting at 1 keeps the row enabled when the backbone does not answer, unlike LayerFlag,
        // which starts at 0.
        record.value.i = 1;
        (void)m_pManager->QueryBackbone(ResourceIds::kMsgLayerCanDelete, Word(m_pManager), Word(&record), 0);
        return record.value.i == 0;
    }
    case ResourceIds::kCmdClearLayer: {
        LayerValueRecord record;
        record.nIndex = layer;
        record.value.i = 1;
        (void)m_pManager->QueryBackbone(ResourceIds::kMsgLayerHasClearable, Word(m_pManager), Word(&record), 0);
        return record.value.i == 0;
    }
    case ResourceIds::kCmdTransformLayer:
        return lockedAll() || LayerFlag(ResourceIds::kMsgLayerPositionLock, layer);
    case ResourceIds::kCmdMergeLayerDown: {
        // Only a paint layer or a layer that merges like one (types 0, 4, 5) takes the layer above.
        if (layer <= 0)
            return true;
        // Merging layer 3 looks at layer 2; layer 0 has nothing below it and was refused above. An
        // unknown type, -1, also disables the row.
        const int32_t below = LayerKindOf(layer - 1).type;
        return below != 0 && below != 4 && below != 5;
    }
    case ResourceIds::kCmdCloseLayerGroup: {
        const LayerKind kind = LayerKindOf(layer);
        // Disabled just for a type 0 layer whose parent is missing or not of type 1; a type 0
        // layer inside a type 1 parent, and other types, leave the row enabled.
        return kind.type == 0 && (kind.parent < 0 || LayerKindOf(kind.parent).type != 1);
    }
    case ResourceIds::kCmdMergeAllLayers:
        return AskBackbone(ResourceIds::kMsgLayerCount, 0) < 2;
    case ResourceIds::kCmdEditPaperSettings:
    case ResourceIds::kCmdSetLayerOpacity:
    case ResourceIds::kCmdLayerPaintEntryA:
    case ResourceIds::kCmdLayerPaintEntryB:
        return lockedAll() || LayerFlag(ResourceIds::kMsgLayerPaintLock, layer);
    default:
        *decided = false;
        return false;
    }
}

// The parent is reported as -1 when the type is unknown, so that a caller does not follow a parent
// from an unanswered query.
LayerKind CPX3MenuManager::LayerKindOf(int32_t layer)
{
    LayerGroupState state;
    state.nLeading = layer;
    (void)m_pManager->QueryBackbone(ResourceIds::kMsgLayerGroupState, Word(m_pManager), Word(&state), 0); // -1 stays
    return LayerKind { state.nType, state.nType < 0 ? -1 : state.nParent };
}

// Asks about the current layer, not the popup's. A query without an answer leaves the pointer
// null, which counts as not paint.
bool CPX3MenuManager::CurrentLayerIsPaint()
{
    LayerValueRecord record;
    record.nIndex = AskBackbone(ResourceIds::kMsgLayerCurrent, -1);
    record.value.p = nullptr;
    (void)m_pManager->QueryBackbone(ResourceIds::kMsgLayerBySerial, Word(m_pManager), Word(&record), 0); // none stays
    const auto* layer = static_cast<const CLayerBase*>(record.value.p);
    return layer && layer->GetType() == 0;
}

// The order matters: the first command depends on the layer alone, commands outside
// kTracingNeedsImage have no rule, and the rest need a tracing image before their own conditions
// are looked at.
bool CPX3MenuManager::IsTracingDisabled(uint32_t command)
{
    if (command == ResourceIds::kCmdTracingToPaintLayer)
        return !CurrentLayerIsPaint();
    if (std::find(std::begin(kTracingNeedsImage), std::end(kTracingNeedsImage), command)
        == std::end(kTracingNeedsImage))
        return false;
    if (AskBackbone(ResourceIds::kMsgTracingExists, 0) == 0)
        return true;
    if (command == ResourceIds::kCmdConvertTracingImageToPaint)
        return !CurrentLayerIsPaint();
    if (command == ResourceIds::kCmdResetTracingScale) {
        const int32_t mode = AskBackbone(ResourceIds::kMsgTracingMode, -1);
        // Resetting is offered only in modes 3 and 4, the ones kModes gives for the "no scale" and
        // "tile" commands.
        return mode != 3 && mode != 4;
    }
    return false;
}

bool CPX3MenuManager::IsContentDisabled(int32_t menuId, uint32_t command)
{
    // Menu -1 stands for a command asked about outside a menu, so the rules of all the menus here
    // may apply to it.
    const bool any = menuId == -1;
    if ((any || menuId == kStencilMenu) && command >= ResourceIds::kCmdHideAllStencils
        && command <= ResourceIds::kCmdRemoveAllStencils) {
        // The interface manager keeps no stencils on this platform: its count stays 0 unless answered.
        int32_t count = 0;
        (void)m_pManager->OnMessage(ResourceIds::kMsgOverlayCount, 0, Word(&count), 0, 0); // always 0
        return count < 1;
    }
    if ((any || menuId == kPresetMenu) && command == ResourceIds::kCmdCreateNewPreset) {
        CToolBase* tool = nullptr;
        (void)m_pManager->QueryBackbone(ResourceIds::kMsgCurrentTool, Word(m_pManager), Word(&tool), 0); // null stays
        return !tool || !tool->IsPaintingTool();
    }
    if (any || menuId == kSwatchMenu) {
        // "Clear Local Swatches" asks about the global list, as "Clear Global Swatches" does.
        const CPX3SwatchManager* swatches = m_pManager->GetSwatches();
        // The swatch commands return their answer here; another command leaves the switch and goes
        // on to the script rules. Without a swatch manager the rows are disabled.
        switch (command) {
        case ResourceIds::kCmdExportGlobalSwatches:
        case ResourceIds::kCmdClearGlobalSwatches:
        case ResourceIds::kCmdClearLocalSwatches:
        case ResourceIds::kCmdAddGlobalSwatchesToCollection:
            return !swatches || swatches->GetSwatchCount(0) < 1;
        case ResourceIds::kCmdExportLocalSwatches:
        case ResourceIds::kCmdAddLocalSwatchesToCollection:
            return !swatches || swatches->GetSwatchCount(1) < 1;
        default:
            break;
        }
    }
    if ((any || menuId == static_cast<int32_t>(ResourceIds::kMenuScripts))
        && (command == ResourceIds::kCmdRecordScript || command == ResourceIds::kCmdLoadScript)) {
        const CScriptRecordHost* scripts = m_pManager->GetScriptRecorder();
        // A missing recorder counts as idle, so it does not by itself disable recording or
        // loading.
        const CScriptRecordHost::State state = scripts ? scripts->GetState() : CScriptRecordHost::State::Idle;
        // A script the window plays counts as the recorder's own playing state.
        const CScriptPlayHost* player = m_pManager->GetScriptPlayer();
        return state == CScriptRecordHost::State::Recording || state == CScriptRecordHost::State::Playing
            || (player && player->IsPlaying());
    }
    // "Stop Script" only while there is something to stop.
    if ((any || menuId == static_cast<int32_t>(ResourceIds::kMenuScripts)) && command == ResourceIds::kCmdStopScript)
        return !m_pManager->IsScriptRunning();
    return false;
}

// Runs the rule groups in order until one decides. With menu -1 the groups tied to a menu through
// any are tried in turn; the focus rule and menu 10056 need their real id.
bool CPX3MenuManager::IsItemDisabled(int32_t menuId, uint32_t command)
{
    if (menuId >= 100000 && menuId <= 100004) {
        CPX3PanelStateManager* states = m_pManager->GetPanelStates();
        // While anything is on the focus stack, every row of menus 100000 to 100004 is disabled,
        // whatever the command.
        if (states && states->GetFocusStack().GetCount() > 0)
            return true;
    }
    const bool any = menuId == -1;
    if ((any || menuId == 100001) && IsEditDisabled(command))
        return true;
    if (any || IsLayerMenu(menuId)) {
        bool decided = false;
        const bool disabled = IsLayerDisabled(command, &decided);
        // In a layer menu a decided answer is final. For menu -1 an "enabled" goes on to the later
        // rules, except for merging all layers, while a "disabled" ends the search at once.
        if (decided && (disabled || !any || command == ResourceIds::kCmdMergeAllLayers))
            return disabled;
    }
    if (menuId == 10056) {
        const int32_t layer = MenuLayer();
        // While everything on the layer is locked, the single locks cannot be toggled; the layer
        // lock below is also held back by the paint lock. Other rows of this menu stay enabled.
        if (command == ResourceIds::kCmdTogglePaintLock || command == ResourceIds::kCmdTogglePositionLock)
            return LayerFlag(ResourceIds::kMsgLayerLockAll, layer);
        if (command == ResourceIds::kCmdToggleLayerLock)
            return LayerFlag(ResourceIds::kMsgLayerLockAll, layer) || LayerFlag(ResourceIds::kMsgLayerPaintLock, layer);
        return false;
    }
    if ((any || menuId == 100008) && IsTracingDisabled(command))
        return true;
    // Reference images are not kept on this platform.
    if ((any || menuId == 100036) && command >= ResourceIds::kCmdHideAllReferences
        && command <= ResourceIds::kCmdRemoveAllReferences)
        return true;
    return IsContentDisabled(menuId, command);
}
