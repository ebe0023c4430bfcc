/*
 * Keeps remembered state records, looked up by panel id, and coordinates which panes are dimmed,
 * made invisible or told to hide. At start-up Initialise pulls the saved blob through the
 * persistency manager, splits it into records that parse themselves, then fills in the missing
 * standard ids; the settings-write message sends the same list back out as one chunk. The records
 * are owned, while the focus stack, the solo list and the single pane pointers are borrowed, so
 * ForgetPane has to run before a pane is deleted. Solo mode and hide-all are linked: while a solo
 * pane is set, hide-all cannot change.
 */
#include <ui/managers/CPX3PanelStateManager.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3Pane.h>
#include <ui/managers/CPX3PersistencyManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

namespace {

constexpr float kDimmedOpacity = 0.75f;

void RemoveEvery(vCArray<CPX3Pane*>& list, const CPX3Pane* pane)
{
    // Walks from the end, because RemoveAt shifts later entries down and a forward walk would skip
    // the one after a removed match.
    for (int32_t i = list.GetCount() - 1; i >= 0; --i) {
        if (list[i] == pane)
            list.RemoveAt(i);
    }
}

bool Contains(const vCArray<CPX3Pane*>& list, const CPX3Pane* pane)
{
    for (const CPX3Pane* entry : list) {
        if (entry == pane)
            return true;
    }
    return false;
}

} // namespace

// Walks items made of a 4-byte number, an 8-byte length and a value. An item that is absent leaves
// its field at the initial value, and a repeated item overwrites the earlier one.
int32_t CPX3PanelState::Read(vCStream* stream)
{
    if (!stream || stream->IsEOF() || stream->GetSize() < 4)
        return kResultBadArgument;
    const int64_t end = stream->GetSize();
    int32_t result = kResultOK;
    while (end - stream->Tell() >= 4) {
        uint32_t item = 0;
        if (stream->ReadULong(&item))
            return kResultEndOfData;
        // An item number with fewer than 8 bytes after it ends the read as a success, and the
        // fields read so far stay.
        if (stream->IsEOF() || end - stream->Tell() < 8)
            return kResultOK;
        int64_t length = 0;
        if (stream->ReadInt64(&length))
            return kResultEndOfData;
        if (stream->IsEOF())
            return kResultOK;
        const int64_t start = stream->Tell();
        // Reset for each item, so the returned result is that of the last item walked.
        result = kResultOK;
        if (end - start >= 4) {
            switch (item) {
            case 0:
                result = stream->ReadULong(&m_id);
                break;
            case 1:
                result = stream->ReadFloat(&m_firstValue);
                break;
            case 2:
                result = stream->ReadFloat(&m_secondValue);
                break;
            case 3:
            case 6:
            case 8: {
                int32_t value = 0;
                result = stream->ReadLong(&value);
                // Items 3 and 6 are flags and are reduced to 0 or 1, while item 8 keeps its raw
                // number: a stored 5 becomes 1 in m_shown but stays 5 in m_thirdFlag.
                if (result == kResultOK)
                    (item == 3          ? m_shown
                            : item == 6 ? m_defaultPlacement
                                        : m_thirdFlag)
                        = item == 8 ? value : value != 0;
                break;
            }
            case 4:
                result = stream->ReadLong(&m_x);
                break;
            case 5:
                result = stream->ReadLong(&m_y);
                break;
            case 7:
                result = stream->ReadLong(&m_lastValue);
                break;
            // Unknown item numbers are passed over by their length, so a record with additional
            // items still loads.
            default:
                break;
            }
        }
        // A negative length or one past the end ends the walk.
        if (length < 0 || length > end - start)
            return result;
        // Positions by the stated length and not by what was read: for a length of 12, 4 bytes are
        // taken as the value and the other 8 are skipped.
        if (stream->Seek(start + length))
            return kResultEndOfData;
    }
    return result;
}

int32_t CPX3PanelState::Write(vCStream* stream) const
{
    if (!stream)
        return kResultBadArgument;
    // The items are gathered in memory first, because the enclosing chunk needs their total size.
    // An item that fails returns before anything has reached the caller's stream.
    vCMemFile items;
    // Indexed by item number. Slots 1 and 2 are fillers, since those two items are written as
    // floats from their own fields.
    const int32_t words[]
        = { static_cast<int32_t>(m_id), 0, 0, m_shown, m_x, m_y, m_defaultPlacement ? 1 : 0, m_lastValue, m_thirdFlag };
    for (uint32_t item = 0; item <= 8; ++item) {
        const int32_t r = item == 1 ? WriteFloatChunk(&items, item, m_firstValue)
            : item == 2             ? WriteFloatChunk(&items, item, m_secondValue)
                                    : WriteLongChunk(&items, item, words[item]);
        if (r)
            return r;
    }
    return WriteBytesChunk(stream, kRecordTag, items.Data(), static_cast<int32_t>(items.GetSize()));
}

CPX3PanelStateManager::CPX3PanelStateManager(CPX3UIManager* manager)
    : CPX3UIBaseObject(manager)
{
}

CPX3PanelStateManager::~CPX3PanelStateManager()
{
    for (CPX3PanelState* state : m_panelStates)
        PXDelete(state);
}

// Loading has to come first: GetPanelState then creates only the ids that were not loaded, using
// the loaded default values. In the reverse order the fresh records would stand ahead of the saved
// ones, and lookups return the first match.
int32_t CPX3PanelStateManager::Initialise()
{
    // A damaged record leaves the defaults; start-up goes on.
    (void)LoadPanelStates();
    for (uint32_t id : kStandardIds)
        (void)GetPanelState(id, 1); // a record that cannot be made leaves its pane without one
    return kResultOK;
}

int32_t CPX3PanelStateManager::LoadPanelStates()
{
    CPX3UIManager* manager = GetManager();
    CPX3PersistencyManager* persistency = manager ? manager->GetPersistencyManager() : nullptr;
    if (!persistency)
        return kResultOK;
    vCMemFile payload;
    // ReadRecord leaves a blob rewound, so the walk below starts at its first byte. A missing or
    // empty record is an ordinary first start, not an error.
    if (persistency->ReadRecord(SettingsTag::kPanelStates, &payload) || payload.GetSize() == 0)
        return kResultOK;
    if (int32_t r = ReadRecordsFrom(&payload))
        return r;
    // Reached only after a non-empty panel record was walked without error; otherwise the two
    // defaults stay at 1.0 and 0.0.
    ReadSingleValues();
    return kResultOK;
}

int32_t CPX3PanelStateManager::ReadRecordsFrom(vCStream* payload)
{
    const int64_t end = payload->GetSize();
    while (end - payload->Tell() >= 4) {
        uint32_t tag = 0;
        int64_t length = 0;
        if (payload->ReadULong(&tag))
            return kResultEndOfData;
        if (payload->IsEOF())
            break;
        if (payload->ReadInt64(&length))
            return kResultEndOfData;
        if (payload->IsEOF())
            break;
        const int64_t start = payload->Tell();
        // A length that does not fit ends the walk as a success, keeping the records already
        // added.
        if (length < 0 || length > end - start)
            break;
        if (tag == CPX3PanelState::kRecordTag) {
            // The record is copied into a stream of its own because CPX3PanelState::Read takes the
            // stream's size as the record's end; on the shared payload it would run on into the
            // next record. The rewind is needed since Read starts at the current position.
            vCMemFile record;
            auto* state = PXNew<CPX3PanelState>();
            // Clearing the pointer marks that the list has taken ownership. If a step fails the
            // pointer is still set, and the half-read record is deleted below.
            if (state && record.WriteFromStream(payload, start, length) == kResultOK && record.Rewind() == kResultOK
                && state->Read(&record) == kResultOK && m_panelStates.Add(state) == kResultOK)
                state = nullptr;
            PXDelete(state);
        }
        if (payload->Seek(start + length))
            return kResultEndOfData;
    }
    return kResultOK;
}

// The manager and its persistency manager must exist; LoadPanelStates has checked both before
// calling.
void CPX3PanelStateManager::ReadSingleValues()
{
    CPX3PersistencyManager* persistency = GetManager()->GetPersistencyManager();
    // A missing or short record leaves its field as it was.
    (void)persistency->ReadRecord(SettingsTag::kPanelFirstDefault, &m_firstDefault);
    (void)persistency->ReadRecord(SettingsTag::kPanelSecondDefault, &m_secondDefault);
    (void)persistency->ReadRecord(SettingsTag::kPanelThirdSetting, &m_thirdSetting);
    (void)persistency->ReadRecord(SettingsTag::kPanelFourthSetting, &m_fourthSetting);
}

int32_t CPX3PanelStateManager::SavePanelStates(vCStream* stream)
{
    if (!stream || m_panelStates.GetCount() == 0)
        return kResultOK;
    vCMemFile records;
    for (const CPX3PanelState* state : m_panelStates) {
        // A record that cannot be written is left out; the others are kept.
        if (state)
            (void)state->Write(&records);
    }
    return WriteBytesChunk(stream, SettingsTag::kPanelStates, records.Data(), static_cast<int32_t>(records.GetSize()));
}

int32_t CPX3PanelStateManager::OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t)
{
    // For this message the data word must hold a vCStream pointer; with zero, SavePanelStates
    // returns 0 and writes nothing.
    if (id == ResourceIds::kMsgWriteSettings)
        return SavePanelStates(reinterpret_cast<vCStream*>(data));
    return kResultOK;
}

CPX3PanelState* CPX3PanelStateManager::GetPanelState(uint32_t id, int32_t create)
{
    if (id == 0)
        return nullptr;
    for (CPX3PanelState* state : m_panelStates) {
        if (state && state->m_id == id)
            return state;
    }
    return create ? CreatePanelState(id) : nullptr;
}

// Does not look for an existing record, so go through GetPanelState: a second record with the same
// id would be saved but not found by lookups. The list owns the returned record.
CPX3PanelState* CPX3PanelStateManager::CreatePanelState(uint32_t id)
{
    auto* state = PXNew<CPX3PanelState>();
    if (!state)
        return nullptr;
    state->m_id = id;
    state->m_firstValue = m_firstDefault;
    state->m_secondValue = m_secondDefault;
    state->m_shown = (id == 0xFF003E85u || id == 0xFF003E87u || id == 0xFF003E8Bu) ? 1 : 0;
    // Differs from the field's initial 0, which a loaded record without item 8 keeps.
    state->m_thirdFlag = 1;
    if (m_panelStates.Add(state)) {
        PXDelete(state);
        return nullptr;
    }
    return state;
}

int32_t CPX3PanelStateManager::SetClearCanvas(int32_t on, int32_t redraw)
{
    CPX3UIManager* manager = GetManager();
    CBackdrop* backdrop = manager ? manager->GetMainBackdrop() : nullptr;
    if (m_pSoloPane || !backdrop || m_hideAll == on)
        return kResultOK;
    // Stored before the message goes out, so a receiver that asks GetHideAll sees the new mode,
    // and a nested call with the same value returns at the check above. The message carries the
    // opposite sense: on = 1 sends 0 for the toolbar.
    m_hideAll = on;
    (void)manager->Panes().HidePendingPane(0);
    // The painting screen hears it (through its message receiver) and hides or shows its toolbar. The
    // panes stand in palette windows of their own here, so none has a popover to move out of the way.
    (void)manager->OnMessage(ResourceIds::kMsgToolbarShown, reinterpret_cast<PXMsgWord>(this), on ? 0 : 1, 0, 1);
    if (redraw)
        (void)backdrop->Update(); // a redraw that fails leaves the old picture until the next one
    return kResultOK;
}

int32_t CPX3PanelStateManager::BeginSoloMode(CPX3Pane* pane, int32_t redraw)
{
    // A non-empty list means solo mode is already hiding panes, and the first solo pane keeps it.
    // If that call hid nothing, a later call replaces the solo pane.
    if (m_soloHidden.GetCount() > 0)
        return kResultOK;
    m_pSoloPane = pane;
    CPX3UIManager* manager = GetManager();
    if (!manager)
        return kResultOK;
    for (CPX3Pane* other : manager->Panes().GetPanes()) {
        CWidget* widget = other && other != pane ? other->GetPaneWidget() : nullptr;
        // Panes not showing are left off the list, so EndSoloMode does not bring up a pane that
        // was hidden before solo mode began.
        if (!widget || !other->IsShown())
            continue;
        (void)widget->SetVisible(0, 1); // hiding a widget cannot fail
        (void)m_soloHidden.Add(other); // a pane the list cannot hold stays hidden until shown again
    }
    if (redraw && manager->GetMainBackdrop())
        (void)manager->GetMainBackdrop()->Update(); // as in SetClearCanvas
    return kResultOK;
}

int32_t CPX3PanelStateManager::EndSoloMode(CPX3Pane* pane, int32_t redraw)
{
    if (pane != m_pSoloPane)
        return kResultOK;
    for (CPX3Pane* hidden : m_soloHidden) {
        CWidget* widget = hidden ? hidden->GetPaneWidget() : nullptr;
        if (widget && !widget->IsVisible())
            (void)widget->SetVisible(1, 1); // showing a widget cannot fail
    }
    // Emptying the list is what lets BeginSoloMode run again.
    m_soloHidden.Truncate(0);
    m_pSoloPane = nullptr;
    CPX3UIManager* manager = GetManager();
    if (redraw && manager && manager->GetMainBackdrop())
        (void)manager->GetMainBackdrop()->Update(); // as in SetClearCanvas
    return kResultOK;
}

void CPX3PanelStateManager::UnlistPane(CPX3Pane* pane)
{
    RemoveEvery(m_shownPanes, pane);
}

void CPX3PanelStateManager::UnlistClosedPane(CPX3Pane* pane)
{
    RemoveEvery(m_closedPanes, pane);
}

int32_t CPX3PanelStateManager::BeginPaneFocus(CPX3Pane* pane)
{
    // A pane already on the stack keeps its position; it is not moved to the top.
    if (Contains(m_focusStack, pane))
        return kResultOK;
    const int32_t count = m_focusStack.GetCount();
    if (count > 0 && m_focusStack[count - 1])
        m_focusStack[count - 1]->StartFade(kDimmedOpacity, -1, 1);
    if (m_focusStack.Add(pane))
        return kResultOK; // a stack that cannot grow leaves the pane undimming
    CPX3MenuManager* menus = GetManager() ? GetManager()->GetMenuManager() : nullptr;
    // The menus are told only when the stack goes from empty to one entry, not for panes stacked
    // on top.
    if (menus && m_focusStack.GetCount() == 1)
        (void)menus->OnPaneFocusBegin(); // always 0
    return kResultOK;
}

// Unwinds from the top down to the pane. With A, B, C stacked and B ending, C and B are faded to
// full opacity and removed, then A is faded back and the loop stops with A left on top. The pane
// must be on the stack, since the walk stops only beneath it.
int32_t CPX3PanelStateManager::EndPaneFocus(CPX3Pane* pane)
{
    bool removedPane = false;
    for (int32_t i = m_focusStack.GetCount() - 1; i >= 0; --i) {
        CPX3Pane* entry = m_focusStack[i];
        if (!entry)
            continue;
        entry->StartFade(1.0f, -1, 1);
        // The entry beneath the pane stays, now the undimmed top.
        if (entry != pane && removedPane)
            break;
        removedPane = entry == pane;
        m_focusStack.RemoveAt(i);
    }
    CPX3MenuManager* menus = GetManager() ? GetManager()->GetMenuManager() : nullptr;
    // Runs whenever the stack is empty here, even if it was empty on entry.
    if (menus && m_focusStack.GetCount() == 0)
        (void)menus->OnPaneFocusEnd(); // always 0
    return kResultOK;
}

// Acts on the pane given to SetModalPane, not on the top of the focus stack.
void CPX3PanelStateManager::HideFocusPane()
{
    if (m_pModalPane)
        (void)m_pModalPane->HidePane(0, 1, 0, 0); // a pane that does not hide stays as it is
}

// Starts no fade and does not tell the menu manager, even when the last focus entry goes;
// EndPaneFocus does both.
void CPX3PanelStateManager::ForgetPane(CPX3Pane* pane)
{
    RemoveEvery(m_shownPanes, pane);
    RemoveEvery(m_closedPanes, pane);
    RemoveEvery(m_focusStack, pane);
    RemoveEvery(m_soloHidden, pane);
    if (m_pSoloPane == pane)
        m_pSoloPane = nullptr;
    if (m_pModalPane == pane)
        m_pModalPane = nullptr;
}
