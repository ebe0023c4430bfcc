/*
 * Keeps an ordered stack of layers in one flat array, where index 0 is the bottom and a group is a
 * run bounded by a start marker at its higher index and an end marker at its lower one. Creation,
 * removal and type changes edit the array and then call Normalise, which walks from top to bottom
 * and stores in each layer its depth, parent, visibility and combined opacity. Counting and paging
 * read those stored states, so they depend on that walk having run after the last change. The
 * manager owns its layers. Messages go out through SendNotice, either to an installed sink or to
 * the default message targets.
 */
#include <canvas/CLayerManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CTextLayer.h>

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// The characters trimmed from both ends of layer names.
const vCString& NameTrimSet()
{
    // Built on the first call and shared by later ones.
    static const vCString set(u"\t \n\r");
    return set;
}

bool IsGroupStart(int32_t type)
{
    // Both markers open a group. They differ only in whether the members are listed, which
    // Normalise works out.
    return type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed;
}

// The top-level group state: no enclosing group, full opacity, listed and shown.
LayerGroupState TopLevelState()
{
    // A parent of -1 means no enclosing group; CountLayers uses the same value to ask for the
    // whole stack.
    LayerGroupState state;
    state.nDepth = 0;
    state.nParent = -1;
    state.fEffectiveOpacity = 1.0f;
    state.bShown = 1;
    state.bEffectivelyVisible = 1;
    return state;
}

// The default sink: the process-wide message targets, notices with set 1 and queries with set 0.
class TargetNoticeHost : public CLayerNoticeHost {
public:
    explicit TargetNoticeHost(vCCmdTarget* from)
        : m_from(from)
    {
    }
    int32_t Send(
        LayerNoticeRoute route, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        if (route == LayerNoticeRoute::UI)
            return set ? m_from->NotifyUI(id, sender, data, extra) : m_from->QueryUI(id, sender, data, extra);
        return set ? m_from->NotifyBackbone(id, sender, data, extra) : m_from->QueryBackbone(id, sender, data, extra);
    }

private:
    // Not owned. SendNotice makes this host on its stack for a single call, so the pointer is used
    // only while the manager is alive.
    vCCmdTarget* m_from;
};

} // namespace

CLayerManager::CLayerManager() = default;

CLayerManager::~CLayerManager()
{
    // The stack owns its layers, so they go before the shared images and grain are released. Null
    // slots are harmless to delete.
    for (CLayerBase* layer : m_aLayers)
        delete layer;
    m_aLayers.Truncate(0);
    PXDelete(m_pImage1);
    PXDelete(m_pImage2);
    PXDelete(m_pBlock);
    PXDelete(m_pPaperGrain);
    ReleasePaperInfoGrain();
    PXDelete(m_pScaledGrain);
}

// --- Small helpers. ---

CLayerBase* CLayerManager::GetLayerAt(int32_t index) const
{
    // An index out of range gives the nearest layer: with three layers, -5 gives layer 0 and 9
    // gives layer 2. The result is null for an empty stack or a null slot, so callers still have
    // to test it.
    int32_t count = m_aLayers.GetCount();
    if (count == 0)
        return nullptr;
    return m_aLayers[std::clamp(index, 0, count - 1)];
}

int32_t CLayerManager::SendNotice(LayerNoticeRoute route, uint32_t id, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    // The manager is the sender whichever sink takes the message.
    PXMsgWord sender = reinterpret_cast<PXMsgWord>(this);
    if (m_pNotices)
        return m_pNotices->Send(route, id, sender, data, extra, set);
    TargetNoticeHost targets(this);
    return targets.Send(route, id, sender, data, extra, set);
}

// Frees the layer and closes the gap, so the layers above it move down by one. It leaves
// m_nCurrent and the group states alone; the caller must correct both.
void CLayerManager::DeleteSlot(int32_t index)
{
    delete m_aLayers[index];
    m_aLayers.RemoveAt(index);
}

// Keeps m_nCurrent a valid index, with 0 standing for an empty stack.
void CLayerManager::ClampCurrent()
{
    int32_t count = m_aLayers.GetCount();
    m_nCurrent = count == 0 ? 0 : std::clamp(m_nCurrent, 0, count - 1);
}

void CLayerManager::NotifyTextEdit(CLayerBase* layer, int32_t focus)
{
    // CreateLayer makes text layers as CTextLayer; a layer given the text type another way has no text.
    if (auto* text = dynamic_cast<CTextLayer*>(layer))
        CTextLayer::NotifyEdit(text, focus);
}

// Walks down from the start marker and counts nested groups, so that an inner end marker is not
// taken for the group's own. With end markers at 0 and 1, a member at 2 and start markers at 3 and
// 4, a search from 4 raises the depth to 1 at 3, drops it to 0 at 1 and returns 0. The result is
// -1 if the group is never closed.
int32_t CLayerManager::FindGroupEnd(int32_t start) const
{
    int32_t depth = 0;
    for (int32_t i = start - 1; i >= 0; --i) {
        CLayerBase* layer = m_aLayers[i];
        if (!layer)
            continue;
        int32_t type = layer->GetType();
        if (IsGroupStart(type)) {
            ++depth;
        } else if (type == kLayerTypeGroupEnd) {
            if (depth == 0)
                return i;
            --depth;
        }
    }
    return -1;
}

vCString CLayerManager::InterfaceText(uint32_t id)
{
    vCString text;
    vCAppServices* app = GetGlobalApp();
    vCStringTable* table = app ? app->GetStringTable() : nullptr;
    if (table) {
        vCStringTable::GetString(text, *table, id, 0);
    } else {
        // Without an application or a string table, the same lookup runs against an empty table.
        vCStringTable empty;
        vCStringTable::GetString(text, empty, id, 0);
    }
    return text;
}

vCPoint CLayerManager::CanvasSize() const
{
    if (m_pCanvas)
        return vCPoint { m_pCanvas->GetWidth(), m_pCanvas->GetHeight() };
    // A stack without a canvas sizes new layers like its bottom layer, so that its layers share one size.
    if (m_aLayers.GetCount() > 0 && m_aLayers[0])
        return m_aLayers[0]->GetSize();
    return vCPoint { 0, 0 };
}

CPX3Renderer* CLayerManager::Compositor() const
{
    return m_pCanvas ? m_pCanvas->GetCompositor() : nullptr;
}

// --- Creating and adding layers. ---

int32_t CLayerManager::CreateLayer(int32_t index, uint32_t type)
{
    // The unsigned comparison also refuses negative types that were cast: -1 arrives as
    // 4294967295.
    if (type > static_cast<uint32_t>(kLayerTypeSticker))
        return kResultOutOfMemory;
    CLayerBase* layer = nullptr;
    if (type == kLayerTypeText) {
        layer = new (std::nothrow) CTextLayer();
    } else if (type == kLayerTypeSticker) {
        // The canvas's host makes sticker layers (the stickers lie above the canvas); a host that makes
        // none leaves a paint layer of the sticker type, which the stack reaches through the same
        // layer interface.
        layer = m_pCanvas ? m_pCanvas->StickerHost().MakeStickerLayer(m_pCanvas) : nullptr;
        if (!layer)
            layer = new (std::nothrow) CLayer();
    } else if (type == kLayerTypePaint) {
        layer = new (std::nothrow) CLayer();
    } else {
        layer = new (std::nothrow) CLayerBase();
    }
    if (!layer)
        return kResultOutOfMemory;
    vCPoint size = CanvasSize();
    // The size is set before the layer joins the stack, so a failure here leaves the stack as it
    // was.
    if (int32_t result = layer->SetSize(size.x, size.y)) {
        delete layer;
        return result;
    }
    if (type == kLayerTypeGroupEnd)
        layer->SetName(vCString(kGroupEndName));
    if (IsGroupStart(static_cast<int32_t>(type)))
        layer->SetBlendMode(kGroupStartBlendMode);
    index = std::clamp(index, 0, m_aLayers.GetCount());
    // Until the insertion succeeds the layer belongs to this method, which must delete it on each
    // failure; afterwards the stack owns it. The index may equal the count, which puts the layer
    // on top.
    if (int32_t result = m_aLayers.InsertAt(index, layer)) {
        delete layer;
        return result;
    }
    // The type must be set before Normalise runs, because the walk finds group markers by GetType.
    layer->SetType(static_cast<int32_t>(type));
    // While m_bReaderBusy is set the walk is skipped, so the group states do not account for the
    // new layer until a later Normalise.
    if (!m_bReaderBusy)
        Normalise();
    return kResultOK;
}

int32_t CLayerManager::AddLayer(bool makeCurrent, bool recordUndo, int32_t type, int32_t index, bool asInsert)
{
    // A type of -1 asks for a paint layer that is also flagged as fresh below. Other negative
    // types are refused before the stack changes.
    int32_t made = type == -1 ? kLayerTypePaint : type;
    if (made < 0)
        return kResultOutOfMemory;
    index = std::clamp(index, 0, m_aLayers.GetCount());
    // Held as a pointer because the insertion can move the layer: if layer 2 is current and the
    // new one goes in at 1, the old current layer ends up at 3.
    CLayerBase* wasCurrent = GetLayerAt(m_nCurrent);
    if (int32_t result = CreateLayer(index, static_cast<uint32_t>(made)))
        return result;
    CLayerBase* layer = m_aLayers[index];
    if (layer->IsContentLayer()) {
        vCString name;
        // With automatic naming off, the layer is given an empty name.
        if (m_bAutoName)
            MakeUniqueLayerName(name, InterfaceText(LayerText::kLayerName), false);
        layer->SetName(name);
        if (made == kLayerTypePaint || made == kLayerTypeText || made == kLayerTypeSticker) {
            auto* paint = static_cast<CLayer*>(layer);
            // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
            (void)paint->UpdateWholePreview(
                vCRPoint { static_cast<float>(paint->GetWidth()), static_cast<float>(paint->GetHeight()) });
        }
        if (type == -1)
            layer->SetFreshFlag(1);
    } else if (IsGroupStart(made)) {
        vCString name;
        MakeUniqueLayerName(name, InterfaceText(LayerText::kGroupName), false);
        layer->SetName(name);
    }
    // The first layer of a stack is not recorded. The history gets the type as the caller passed
    // it, so -1 reaches it unconverted.
    if (recordUndo && m_aLayers.GetCount() >= 2 && m_pUndo) {
        // The change goes on whatever the history answers: a step not kept only leaves it without undo.
        if (asInsert)
            (void)m_pUndo->RecordInsertedLayer(index, type);
        else
            (void)m_pUndo->RecordNewLayer(index, type);
    }
    if (makeCurrent) {
        m_nCurrent = index;
        if (wasCurrent && wasCurrent->GetType() == kLayerTypeText)
            NotifyTextEdit(wasCurrent, 1);
    }
    return kResultOK;
}

// --- Removing layers. ---

void CLayerManager::RemoveLayerAt(int32_t index)
{
    if (m_aLayers.GetCount() == 0)
        return;
    // An index out of range removes the nearest layer rather than nothing. Locks are not tested
    // here; CanDeleteLayer is where they are checked.
    index = std::clamp(index, 0, m_aLayers.GetCount() - 1);
    CLayerBase* layer = m_aLayers[index];
    if (layer && layer->GetType() == kLayerTypeText)
        NotifyTextEdit(layer, 0);
    // A start marker takes its whole group with it, so RemoveGroup does the removal and its own
    // update of the current layer.
    if (layer && IsGroupStart(layer->GetType())) {
        RemoveGroup(index);
        return;
    }
    DeleteSlot(index);
    // Keeps the selection on the same layer when a lower one goes: with 3 current, removing 1
    // makes it 2. If the current layer itself goes, the one below it is chosen, or index 0 if it
    // was the bottom.
    if (index <= m_nCurrent)
        m_nCurrent = std::max(0, m_nCurrent - 1);
    ClampCurrent();
    CLayerBase* now = GetLayerAt(m_nCurrent);
    if (now && now->GetType() == kLayerTypeText)
        NotifyTextEdit(now, 0);
    if (m_aLayers.GetCount() > 0)
        Normalise();
}

void CLayerManager::RemoveGroup(int32_t index)
{
    int32_t count = m_aLayers.GetCount();
    if (count == 0)
        return;
    int32_t start = std::clamp(index, 0, count - 1);
    CLayerBase* marker = m_aLayers[start];
    if (!marker || !IsGroupStart(marker->GetType()))
        return;
    // A group without an end marker loses its start marker only: its members stay, so that no more is
    // removed than the group's own run.
    int32_t end = FindGroupEnd(start);
    if (end < 0)
        end = start;
    // Going downwards keeps the indices still to be deleted valid. Each deletion at or below the
    // current index lowers it by one: for a group at 1 to 3 with 4 current, it goes 4, 3, 2, 1 and
    // still names the same layer. If the current layer was inside the group, the index ends just
    // below the group, and ClampCurrent catches a result of -1.
    for (int32_t i = start; i >= end; --i) {
        DeleteSlot(i);
        if (i <= m_nCurrent)
            --m_nCurrent;
    }
    ClampCurrent();
    // The current layer moves onto a content layer: the lowest one at or below it, else the highest
    // one above it, else the bottom.
    int32_t found = -1;
    for (int32_t i = m_nCurrent; i >= 0 && i < m_aLayers.GetCount(); --i) {
        if (m_aLayers[i] && m_aLayers[i]->IsContentLayer())
            found = i;
    }
    if (found < 0) {
        for (int32_t i = m_nCurrent + 1; i < m_aLayers.GetCount(); ++i) {
            if (m_aLayers[i] && m_aLayers[i]->IsContentLayer())
                found = i;
        }
    }
    m_nCurrent = found < 0 ? 0 : found;
    CLayerBase* now = GetLayerAt(m_nCurrent);
    if (now && now->GetType() == kLayerTypeText)
        NotifyTextEdit(now, 0);
    if (m_aLayers.GetCount() > 0)
        Normalise();
}

// --- Group states. ---

void CLayerManager::Normalise()
{
    if (m_aLayers.GetCount() == 0)
        return;
    // The state describes the group around the layer being visited, and saved is a stack of the
    // outer states to return to. The walk starts at the top because a start marker lies above its
    // members.
    LayerGroupState state = TopLevelState();
    vCArray<LayerGroupState> saved;
    for (int32_t i = m_aLayers.GetCount() - 1; i >= 0; --i) {
        CLayerBase* layer = m_aLayers[i];
        if (!layer) {
            m_aLayers.RemoveAt(i);
            SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgLayerDelete, static_cast<PXMsgWord>(i), 0);
            continue;
        }
        // The layer's own opacity and visibility are applied to a copy, so they do not affect its
        // siblings. Opacity multiplies: a layer at 0.4 in a group at 0.5 gets 0.2. A layer in a
        // hidden group stays hidden whatever its own flag says.
        LayerGroupState record = state;
        record.fEffectiveOpacity = state.fEffectiveOpacity * layer->GetOpacity();
        if (!layer->IsVisible())
            record.bEffectivelyVisible = 0;
        layer->SetGroupState(&record);
        int32_t type = layer->GetType();
        if (IsGroupStart(type)) {
            if (saved.Add(state) != 0) {
                // Without room to remember the outer state the group is walked as part of it.
                continue;
            }
            // Members inherit from the marker's record, not from the outer state, so the group's
            // own opacity and visibility reach them. The marker itself keeps the outer depth and
            // parent. As bShown is inherited too, an open group inside a closed one stays
            // unlisted.
            LayerGroupState inner = record;
            if (type == kLayerTypeGroupClosed)
                inner.bShown = 0;
            inner.nDepth = state.nDepth + 1;
            inner.nParent = i;
            state = inner;
        } else if (type == kLayerTypeGroupEnd) {
            LayerGroupState outer;
            if (saved.GetCount() > 0) {
                outer = saved[saved.GetCount() - 1];
                saved.RemoveAt(saved.GetCount() - 1);
            } else {
                // An end marker without a start closes nothing: the walk goes on at the top level
                // rather than hiding every layer below it.
                outer = TopLevelState();
            }
            // The end marker keeps the depth and parent of the group it closes, and CountLayers
            // finds the group's end by that parent. Only bShown is taken from outside the group.
            LayerGroupState stored;
            layer->GetGroupState(&stored);
            stored.bShown = outer.bShown;
            layer->SetGroupState(&stored);
            state = outer;
        }
    }
    ClampCurrent();
    // Called for its notice, not its result: if the current layer is a group marker, listeners are
    // told which layer could take its place.
    FindPaintLayerAtOrBelow(m_nCurrent, true);
}

// --- The current layer. ---

void CLayerManager::SetCurrentLayer(int32_t index)
{
    CLayerBase* was = GetLayerAt(m_nCurrent);
    if (was && was->GetType() == kLayerTypeText)
        NotifyTextEdit(was, 0);
    int32_t count = m_aLayers.GetCount();
    // Only the index changes here; no kMsgLayerCurrent notice is sent and the group states are
    // untouched.
    m_nCurrent = count == 0 ? 0 : std::clamp(index, 0, count - 1);
}

CLayerBase* CLayerManager::FindPaintLayerAtOrBelow(int32_t index, bool withTextAndStickers)
{
    int32_t count = m_aLayers.GetCount();
    if (count == 0)
        return nullptr;
    auto acceptable = [withTextAndStickers](CLayerBase* layer) {
        if (!layer)
            return false;
        int32_t type = layer->GetType();
        if (type == kLayerTypePaint)
            return true;
        return withTextAndStickers && (type == kLayerTypeText || type == kLayerTypeSticker);
    };
    index = std::clamp(index, 0, count - 1);
    // A layer that fits at the requested index is returned without a notice.
    if (acceptable(m_aLayers[index]))
        return m_aLayers[index];
    // The nearest match below wins, and layers above are tried only if there is none. From index
    // 3, with matches at 1 and 4, the result is 1 although 4 is closer.
    int32_t found = -1;
    for (int32_t i = index - 1; i >= 0 && found < 0; --i) {
        if (acceptable(m_aLayers[i]))
            found = i;
    }
    for (int32_t i = index + 1; i < count && found < 0; ++i) {
        if (acceptable(m_aLayers[i]))
            found = i;
    }
    if (found < 0)
        return nullptr;
    CLayerBase* layer = m_aLayers[found];
    int32_t selected = found;
    // The notice carries the address of a local variable, so a receiver must read the index during
    // the call. m_nCurrent is not set here.
    SendNotice(LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerCurrent, reinterpret_cast<PXMsgWord>(&selected), 0);
    return layer;
}

// --- Changing a layer's type. ---

int32_t CLayerManager::ChangeLayerType(int32_t index, int32_t type)
{
    int32_t count = m_aLayers.GetCount();
    if (count == 0)
        return kResultNotFound;
    if (index < 0 || index >= count)
        return kResultBadArgument;
    CLayerBase* layer = m_aLayers[index];
    if (!layer)
        return kResultNotFound;
    int32_t old = layer->GetType();
    // Group markers keep their type, and the call still reports success.
    if (old == type || old == kLayerTypeGroupOpen || old == kLayerTypeGroupClosed || old == kLayerTypeGroupEnd)
        return kResultOK;
    if (type < 0)
        return kResultOutOfMemory;
    // The replacement is made first, just above the old layer, so a failure leaves the old one in
    // place. Deleting the old slot then moves the new layer into its position: for index 2 it is
    // created at 3 and ends at 2. Nothing is copied from the old layer.
    if (int32_t result = CreateLayer(index + 1, static_cast<uint32_t>(type)))
        return result;
    DeleteSlot(index);
    ClampCurrent();
    Normalise();
    return kResultOK;
}

// --- Queries. ---

bool CLayerManager::CanDeleteLayer(int32_t index)
{
    int32_t count = m_aLayers.GetCount();
    if (count == 0)
        return false;
    index = std::clamp(index, 0, count - 1);
    CLayerBase* layer = m_aLayers[index];
    if (!layer || layer->IsLockAll() || layer->IsPaintLocked())
        return false;
    int32_t type = layer->GetType();
    if (layer->IsContentLayer()) {
        // A content layer may go only if another one remains anywhere in the stack, inside a group
        // or out.
        for (int32_t i = 0; i < count; ++i) {
            if (i != index && m_aLayers[i] && m_aLayers[i]->IsContentLayer())
                return true;
        }
        return false;
    }
    if (!IsGroupStart(type))
        return false;
    // A group may go only if a paint layer remains outside it, above its start marker or below its
    // end marker. Text and sticker layers do not count here, although they can for a single layer.
    auto isPaint = [this](int32_t i) { return m_aLayers[i] && m_aLayers[i]->GetType() == kLayerTypePaint; };
    for (int32_t i = index + 1; i < count; ++i) {
        if (isPaint(i))
            return true;
    }
    int32_t end = FindGroupEnd(index);
    // Without an end marker, end is -1 and this loop is skipped, so only layers above the group
    // can allow the deletion.
    for (int32_t i = end - 1; end >= 0 && i >= 0; --i) {
        if (isPaint(i))
            return true;
    }
    return false;
}

void CLayerManager::CountLayers(LayerCountQuery* query)
{
    if (!query)
        return;
    query->count = 0;
    int32_t count = m_aLayers.GetCount();
    if (count == 0)
        return;
    // A group of -1 counts over the whole stack. Any other value is clamped and must name a start
    // marker, or the count stays 0.
    int32_t group = query->group;
    int32_t from = count - 1;
    if (group != -1) {
        group = std::clamp(group, 0, count - 1);
        CLayerBase* start = m_aLayers[group];
        if (!start || !IsGroupStart(start->GetType()))
            return;
        from = group;
    }
    for (int32_t i = from; i >= 0; --i) {
        CLayerBase* layer = m_aLayers[i];
        if (!layer)
            continue;
        // The parent test stops the walk at the group's own end marker and lets nested ones pass.
        // Take a group starting at 5, with a layer at 4, a nested group from 3 to 1 and the end
        // marker at 0. The count is 4 with neither filter set, and 2 with directOnly, for the
        // layer at 4 and the nested start marker at 3.
        if (layer->GetType() == kLayerTypeGroupEnd && layer->GetParentGroup() == group)
            break;
        if (i == group)
            continue;
        if (query->directOnly && layer->GetParentGroup() != group)
            continue;
        if (query->contentOnly && !layer->IsContentLayer())
            continue;
        ++query->count;
    }
}

// --- Names. ---

void CLayerManager::MakeUniqueLayerName(vCString& out, const vCString& base, bool copyMode)
{
    // A base with nothing left after trimming gives an empty name, with no search for duplicates.
    vCString trimmed = vCString::TrimmedCopy(base, NameTrimSet());
    if (trimmed.IsEmpty()) {
        out = vCString();
        return;
    }
    vCString stem = trimmed;
    // The counter is 64-bit: a name ending in the largest 32-bit number still counts up.
    int64_t n = 0;
    if (copyMode) {
        // In copy mode the ending decides the stem and the first number. If the copy word is
        // "copy", "Sky" tries "Sky copy" first, "Sky copy" tries "Sky copy 1", and "Sky copy 4"
        // tries "Sky copy 5".
        vCString copyWord = InterfaceText(LayerText::kCopyWord);
        vCArray<vCString> pieces;
        trimmed.SplitByChar(pieces, u' ');
        vCArray<vCString> words;
        for (const vCString& piece : pieces) {
            // Empty pieces come from repeated spaces and must not count as words, since the tests
            // below look at the last two.
            if (!piece.IsEmpty())
                (void)words.Add(piece); // short of memory the word is left out of the search
        }
        vCString withCopy = trimmed;
        withCopy += vCString(u" ");
        withCopy += copyWord;
        int32_t wordCount = words.GetCount();
        if (wordCount <= 1) {
            stem = trimmed == copyWord ? trimmed : withCopy;
        } else if (words[wordCount - 1].CompareNoCase(copyWord) == 0) {
            n = 1;
        } else if (words[wordCount - 2].CompareNoCase(copyWord) == 0 && words[wordCount - 1].IsInteger()) {
            n = static_cast<int64_t>(words[wordCount - 1].ToInteger()) + 1;
            // The stem is cut from the trimmed name rather than rebuilt from the words, so the
            // spacing inside it survives.
            stem = trimmed.Left(trimmed.Length() - words[wordCount - 1].Length());
            stem.TrimRight(NameTrimSet());
        } else {
            stem = withCopy;
        }
    }
    auto candidateFor = [&stem](int64_t number) {
        // Zero means no number, so the bare stem is the first candidate when counting starts
        // there.
        if (number == 0)
            return stem;
        vCString text = stem;
        text += vCString(u" ");
        vCString digits;
        // As with +=: short of memory the number is left off.
        (void)digits.SetFromUTF8(std::to_string(number));
        text += digits;
        return text;
    };
    vCString candidate = candidateFor(n);
    // Each new candidate is compared with the whole stack again, ignoring case and outer blanks.
    // With "Layer" and "layer 1" present, a base of "Layer" gives "Layer 2". Outside copy mode a
    // number in the base is not counted up: if "Layer 3" is taken, the next candidate is "Layer 3
    // 1".
    for (bool taken = true; taken;) {
        taken = false;
        for (CLayerBase* layer : m_aLayers) {
            if (!layer)
                continue;
            vCString name = vCString::TrimmedCopy(layer->GetName(), NameTrimSet());
            if (name.CompareNoCase(candidate) == 0) {
                taken = true;
                break;
            }
        }
        if (taken)
            candidate = candidateFor(++n);
    }
    out = candidate;
}

// --- Paging. ---

int32_t CLayerManager::PageLayers(bool pageOut)
{
    // A failure does not stop the loop. The remaining layers are still paged, and the last failure
    // is the one reported.
    int32_t last = kResultOK;
    for (CLayerBase* layer : m_aLayers) {
        if (!layer)
            continue;
        int32_t result = kResultOK;
        if (pageOut)
            result = layer->PageOutCells();
        else if (layer->IsEffectivelyVisible() && layer->GetEffectiveOpacity() > 0.0f)
            result = layer->PageInCells();
        if (result != kResultOK)
            last = result;
    }
    return last;
}

// --- What the canvas asks beyond the stack. ---

int32_t CLayerManager::IsProxyCanvas() const
{
    // A stack without a canvas counts as the painting's own.
    return m_pCanvas ? m_pCanvas->IsProxy() : 0;
}
