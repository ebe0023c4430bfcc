/*
 * Puts stickers on a painting and edits them afterwards. For a new one, AddStickerToLayer or
 * CreateSheetFromImage registers its sheet with the document, sees that a sticker layer is
 * current, fills a placement and ends in PlaceOnCurrentLayer. An existing one is addressed by
 * layer and instance index: QueryInstance reads a request from the layer, a menu command or an
 * editor's answer changes it, and ApplyInstance writes it back. Editors answer through OnMessage,
 * so ShowInstanceEditor first stores the two indexes that OnSelectedEdited will use. Sheets are
 * remembered by handle and resolved again after calls that may run other code.
 */
#include <ui/stickers/CStickerManager.h>

#include <foundation/InterfaceText.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCStream.h>
#include <foundation/vCStringTable.h>

#include <imaging/CImage.h>
#include <imaging/ColourModels.h>
#include <imaging/ImageCodec.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>

#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3UIManager.h>

#include <backbone/CHCRBackbone.h>

#include <stickers/CStickerGun.h>
#include <stickers/CStickerLayer.h>
#include <stickers/CStickerSheet.h>
#include <stickers/StickerSheetTable.h>

#include <resources/ResourceIds.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The shadow editor's settings: enabled, colour, opacity, softness, offsets.
struct ShadowSettings {
    // InstanceShadow fills this record for the editor, and OnSelectedEdited casts the answer's raw
    // message word back to it, so the order and widths of the fields must agree on both sides.
    int32_t nEnabled;
    uint32_t nColour;
    float fOpacity;
    float fSoftness;
    int32_t nOffsetX;
    int32_t nOffsetY;
};

PXMsgWord Word(const void* p)
{
    // Only the address travels: a local passed this way is valid just until the call it is passed
    // to returns.
    return reinterpret_cast<PXMsgWord>(p);
}

float Unit(float v)
{
    // NaN is the one value unequal to itself; it becomes 0 here because clamp would let it
    // through.
    return v == v ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

float SheetSize(const CStickerSheet& sheet)
{
    // The larger side of the largest sticker, capped at 300: widths up to 120 and heights up to 80
    // give 120, while 500 by 200 gives 300.
    return std::min(300.0f, static_cast<float>(std::max(sheet.LargestStickerWidth(), sheet.LargestStickerHeight())));
}

// A sheet made in memory (an import, a copy of the spray's) has no file to be read from: only a sheet
// with a file is loaded on demand.
int32_t LoadSheet(CStickerSheet* sheet)
{
    if (sheet->IsLoaded() || sheet->FilePath().Length() == 0)
        return kResultOK;
    return sheet->EnsureLoaded();
}

} // namespace

// --- Sheets. ---

uint32_t CStickerManager::SetCurrentSheet(CStickerSheet* sheet)
{
    if (!sheet)
        return 0;
    // The caller gives the sheet up. If another object with the same identifier is already kept,
    // the new one is deleted and the kept one becomes current, so callers must go on with the
    // returned handle and not with their pointer.
    CStickerSheet* kept = FindSheet(sheet->Identifier());
    if (kept != sheet) {
        if (kept) {
            delete sheet;
        } else if (AddDocumentSheet(sheet, true) == kResultOK) {
            kept = FindSheet(sheet->Identifier());
        }
    }
    m_nCurrentSheet = kept ? kept->Handle() : 0;
    // The sticker spray sprays the current sheet from its next stroke on (it keeps the handle only).
    if (m_nCurrentSheet) {
        CHCRBackbone::SFindTool find { ResourceIds::kToolStickerSpray, 0, nullptr };
        (void)QueryBackbone(ResourceIds::kMsgFindTool, 0, Word(&find), 0); // no spray made yet: nothing to tell
        if (auto* spray = dynamic_cast<CStickerGun*>(find.pTool))
            spray->SetCurrentSheet(m_nCurrentSheet);
    }
    return m_nCurrentSheet;
}

// Covers a spray made after the sheet was chosen; SetCurrentSheet tells one that exists already.
// Between them the order of choosing a sheet and making the spray does not matter.
CToolBase* CStickerManager::MakeStickerSpray()
{
    CToolBase* tool = CStickerPainting::MakeStickerSpray();
    if (auto* spray = dynamic_cast<CStickerGun*>(tool); spray && m_nCurrentSheet)
        spray->SetCurrentSheet(m_nCurrentSheet);
    return tool;
}

// Null for no canvas, an index outside the stack or a layer of another type, so callers use the
// result as their only check of a layer index.
CStickerLayer* CStickerManager::StickerLayerAt(int32_t index) const
{
    if (!m_pCanvas)
        return nullptr;
    CLayerManager* stack = m_pCanvas->GetLayerManager();
    if (index < 0 || index >= stack->GetCount())
        return nullptr;
    CLayerBase* layer = stack->GetLayers()[index];
    return layer && layer->GetType() == kLayerTypeSticker ? dynamic_cast<CStickerLayer*>(layer) : nullptr;
}

CStickerLayer* CStickerManager::CurrentStickerLayer() const
{
    return m_pCanvas ? StickerLayerAt(m_pCanvas->GetLayerManager()->GetCurrent()) : nullptr;
}

void CStickerManager::RandomFractions(float* r1, float* r2)
{
    // A generator seeded from the clock; each draw v folded as v XOR (v << 16), low 28 bits / 2^28.
    auto seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    auto draw = [&seed]() {
        // The unsigned arithmetic wraps modulo 2^32 by design. seed is captured by reference, so
        // the second draw continues the sequence instead of repeating the first. Turning 28 bits
        // into a float rounds the topmost values up to 2^28, so a draw lies in 0 to 1 with 1
        // itself possible.
        seed = seed * 1664525u + 1013904223u;
        const uint32_t v = seed ^ (seed << 16);
        return static_cast<float>(v & 0x0FFFFFFFu) / 268435456.0f;
    };
    *r1 = draw();
    *r2 = draw();
}

// The last step of both ways to add a sticker. The current layer must already be a sticker layer;
// when AddInstance fails, neither the redraw nor the notice follows.
int32_t CStickerManager::PlaceOnCurrentLayer(const SStickerPlacement& placement)
{
    CStickerLayer* layer = CurrentStickerLayer();
    if (!layer)
        return kResultOutOfMemory;
    vCRect area {};
    if (int32_t result = layer->AddInstance(placement, &area, 1))
        return result;
    if (area.right > area.left && area.bottom > area.top) {
        // The area's right and bottom lie one past the last pixel, but the redraw wants them
        // included: left 10, right 20 becomes 10 to 19. An empty area skips the redraw, not the
        // notice.
        const vCRect inclusive { area.left, area.top, area.right - 1, area.bottom - 1 };
        (void)m_pCanvas->RecompositeAndRedraw(&inclusive, 1); // a stale picture mends at the next redraw
    }
    (void)NotifyBackbone(ResourceIds::kMsgStrokeEnded, Word(this), Word(m_pCanvas),
        static_cast<PXMsgWord>(m_pCanvas->GetLayerManager()->GetCurrent())); // a notice
    return kResultOK;
}

int32_t CStickerManager::AddStickerToLayer(const SStickerAddRecord& record)
{
    if (!m_pCanvas)
        return kResultBadArgument;
    // A zero identifier takes the library's sheet at the index; the sheet becomes a document sheet.
    int32_t index = record.nSheetIndex;
    CStickerSheet* sheet = QuerySheet(&index, record.aIdentifier);
    if (!sheet)
        return kResultBadArgument;
    if (int32_t result = LoadSheet(sheet))
        return result;
    if (int32_t result = AddDocumentSheet(sheet, false))
        return result;
    // Taken before the layer is added, because the pointer may not outlive that step. A sticker
    // layer that is already current is reused, so stickers added in a row gather on it.
    const uint32_t handle = sheet->Handle();
    if (!CurrentStickerLayer()) {
        if (int32_t result = NotifyBackbone(ResourceIds::kMsgLayerAdd, Word(this), kLayerTypeSticker, 0))
            return result;
    }
    if (!CurrentStickerLayer())
        return kResultOutOfMemory;
    // Adding the layer may have run anything: the sheet is looked up again through its handle.
    sheet = StickerSheetTable::Resolve(handle);
    if (!sheet)
        return kResultBadArgument;
    SStickerPlacement p;
    InitStickerPlacement(&p);
    p.nSheet = handle;
    p.nStickerIndex = record.nStickerIndex;
    // A random place lies between 70 and 95 % of the width and 20 and 45 % of the height: on a
    // canvas 1000 wide, r1 = 0.5 gives 1000 * 0.825 = 825. The record's scale and rotation are not
    // read here; those of InitStickerPlacement stay.
    if (record.fX == kRandomPosition) {
        float r1 = 0.0f, r2 = 0.0f;
        RandomFractions(&r1, &r2);
        p.fX = static_cast<float>(m_pCanvas->GetWidth()) * (0.7f + 0.25f * r1);
        p.fY = static_cast<float>(m_pCanvas->GetHeight()) * (0.2f + 0.25f * r2);
    } else {
        const float limit = 1.0e6f;
        // NaN fails the self-comparison and becomes 0; anything else is held to plus or minus a
        // million.
        p.fX = record.fX == record.fX ? std::clamp(record.fX, -limit, limit) : 0.0f;
        p.fY = record.fY == record.fY ? std::clamp(record.fY, -limit, limit) : 0.0f;
        p.fScale = ClampStickerScale(record.fScale);
        p.fRotation = WrapStickerRotation(record.fRotation);
    }
    p.fSize = SheetSize(*sheet);
    if (record.bShadow) {
        // The top byte is the alpha, as InstanceShadow reads it: 0x80 is 128 of 255, so this is
        // black at about half opacity.
        p.nShadowColour = 0x80000000u;
        p.fShadowSoftness = 4.0f;
        p.nShadowOffsetX = 2;
        p.nShadowOffsetY = 2;
    } else {
        p.nShadowColour = 0;
        p.fShadowSoftness = 0.0f;
        p.nShadowOffsetX = 0;
        p.nShadowOffsetY = 0;
    }
    return PlaceOnCurrentLayer(p);
}

// Owns the image from the start: the early exits delete it and InitFromImage takes it over, so the
// caller must not touch it after the call, whatever the result.
int32_t CStickerManager::CreateSheetFromImage(CImage* image)
{
    if (!image || !m_pCanvas || image->Width() <= 0 || image->Height() <= 0) {
        delete image;
        return image ? kResultOutOfMemory : kResultBadArgument;
    }
    std::unique_ptr<CStickerSheet> sheet(new (std::nothrow) CStickerSheet());
    if (!sheet) {
        delete image;
        return kResultOutOfMemory;
    }
    // The sheet takes the image over, also when it fails.
    if (int32_t result = sheet->InitFromImage(image))
        return result;
    const uint32_t handle = sheet->Handle();
    // release() ends the unique_ptr's ownership, so from here on the sheet is reached only through
    // its handle. Resolving it at once makes sure that the sheet really was kept.
    if (AddDocumentSheet(sheet.release(), true) != kResultOK || !StickerSheetTable::Resolve(handle))
        return kResultOutOfMemory;
    // An import always makes a sticker layer of its own.
    if (int32_t result = NotifyBackbone(ResourceIds::kMsgLayerAdd, Word(this), kLayerTypeSticker, 0))
        return result;
    CStickerSheet* kept = StickerSheetTable::Resolve(handle);
    if (!CurrentStickerLayer() || !kept)
        return kResultOutOfMemory;
    SStickerPlacement p;
    InitStickerPlacement(&p);
    p.nSheet = handle;
    float r1 = 0.0f, r2 = 0.0f;
    RandomFractions(&r1, &r2);
    // Between 20 and 40 % of the width and 40 and 60 % of the height: 1000 wide with r1 = 0.5
    // gives 1000 * 0.3 = 300.
    p.fX = static_cast<float>(m_pCanvas->GetWidth()) * (0.2f + r1 / 5.0f);
    p.fY = static_cast<float>(m_pCanvas->GetHeight()) * (0.4f + r2 / 5.0f);
    p.fSize = SheetSize(*kept);
    p.nShadowColour = 0x80000000u;
    p.fShadowSoftness = 4.0f;
    p.nShadowOffsetX = 2;
    p.nShadowOffsetY = 2;
    return PlaceOnCurrentLayer(p);
}

// --- Instances. ---

bool CStickerManager::QueryInstance(int32_t layer, int32_t instance, SStickerRequest* request)
{
    std::memset(request, 0, sizeof(*request));
    request->nLayer = layer;
    request->nInstance = instance;
    // A marker: if TransformInstance leaves the order unset, the comparison at the end fails for
    // every instance from 0 up. The 0 passed there only reads; ApplyInstance passes 1 to write. An
    // instance's index must equal its order position to be accepted.
    request->nOrder = -1;
    CStickerLayer* target = StickerLayerAt(layer);
    if (!target || target->TransformInstance(request, 0) != kResultOK)
        return false;
    return request->nOrder == instance;
}

int32_t CStickerManager::ApplyInstance(SStickerRequest* request)
{
    CStickerLayer* target = StickerLayerAt(request->nLayer);
    if (!target)
        return kResultOK;
    // The notice goes out whether or not the change succeeded, and the caller still gets the
    // layer's own result.
    const int32_t result = target->TransformInstance(request, 1);
    (void)NotifyBackbone(ResourceIds::kMsgStrokeEnded, Word(this), Word(m_pCanvas), 0); // a notice
    return result;
}

int32_t CStickerManager::OpenStickerInstance(CCanvas* canvas, CLayerBase* layer, int32_t layerIndex, int32_t instance)
{
    // Must be set first: QueryInstance finds the layer through m_pCanvas. A layer that is no
    // sticker layer, sits at another position or lacks the instance opens no menu, and that is not
    // an error.
    m_pCanvas = canvas;
    SStickerRequest request {};
    auto* stickers = dynamic_cast<CStickerLayer*>(layer);
    if (!stickers || stickers->PositionInCanvas() != layerIndex || !QueryInstance(layerIndex, instance, &request))
        return kResultOK;
    ShowInstanceMenu(request);
    return kResultOK;
}

void CStickerManager::ShowInstanceMenu(const SStickerRequest& request)
{
    auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
    CPX3MenuManager* menus = ui ? ui->GetMenuManager() : nullptr;
    if (!menus)
        return;
    std::vector<uint32_t> ids = { kEntryTransform, kEntrySeparator, kEntryColour, kEntryShadow, kEntryOpacity,
        kEntrySeparator, kEntryDelete };
    std::vector<uint32_t> disabled;
    CStickerLayer* layer = StickerLayerAt(request.nLayer);
    const int32_t count = layer ? layer->InstanceCount() : 0;
    // Order entries make sense only from two stickers up. Position 0 is the back and count - 1 the
    // front: of three stickers, 0 disables the two back entries, 2 the two front ones, and 1
    // neither.
    if (count >= 2) {
        ids.insert(ids.end(),
            { kEntrySeparator, kEntryToFront, kEntryForward, kEntrySeparator, kEntryToBack, kEntryBackward });
        if (request.nOrder <= 0)
            disabled.insert(disabled.end(), { kEntryToBack, kEntryBackward });
        if (request.nOrder >= count - 1)
            disabled.insert(disabled.end(), { kEntryToFront, kEntryForward });
    }
    std::vector<CPX3MenuEntry> list;
    for (uint32_t id : ids) {
        list.push_back(id == kEntrySeparator
                ? CPX3MenuEntry { vCString(), static_cast<int32_t>(ResourceIds::kMenuSeparator) }
                : CPX3MenuEntry { ShownInterfaceTextField(id, 0), static_cast<int32_t>(id) });
    }
    const std::vector<uint32_t> checked;
    CPX3MenuInfo info;
    info.m_pList = &list;
    info.m_nMenuId = kInstanceMenuId;
    info.m_pCheckedIds = &checked;
    info.m_pDisabledIds = &disabled;
    info.m_bStatesSupplied = 1;
    // The menu carries its target with it: the choice comes back as a message without indexes, and
    // PopupTarget reads them from here. If they cannot be stored, no menu is shown.
    if (info.m_customData.Add(ResourceIds::kDataLayerIndex, request.nLayer) != kResultOK
        || info.m_customData.Add(ResourceIds::kDataStickerIndex, request.nInstance) != kResultOK)
        return;
    // The menu manager tells the painter of a menu it cannot show.
    (void)menus->ShowPopupMenu(&info, this);
}

namespace {

// The layer and instance a popup was shown for, from its custom data, where the caller named none (-1).
void PopupTarget(CPX3MenuManager* menus, int32_t& layer, int32_t& instance)
{
    if (!menus)
        return;
    // An index the caller did give is kept. Without stored data it stays -1, and OnMenuCommand
    // then does nothing.
    if (layer == -1) {
        if (const CPX3StringPromptCustomData* data = menus->FindCustomData(ResourceIds::kDataLayerIndex))
            layer = static_cast<int32_t>(data->m_nValue);
    }
    if (instance == -1) {
        if (const CPX3StringPromptCustomData* data = menus->FindCustomData(ResourceIds::kDataStickerIndex))
            instance = static_cast<int32_t>(data->m_nValue);
    }
}

// The instance's tint as a colour for the picker: hue, lightness and saturation (held offsets from
// 0.5), opaque, with its RGB.
CColourFloats InstanceColour(const SStickerRequest& request)
{
    CColourFloats colour {};
    colour.H = Unit(request.fHue);
    // Shifts the stored offset into the picker's range: -0.2 becomes 0.3. OnSelectedEdited
    // subtracts the same 0.5, so both places must change together.
    colour.L = Unit(request.fLightness + 0.5f);
    colour.S = Unit(request.fSaturation + 0.5f);
    colour.A = 1.0f;
    // Without saturation, or at full black or white, the colour is a grey of the lightness alone
    // and the hue plays no part.
    if (colour.S == 0.0f || colour.L == 0.0f || colour.L == 1.0f)
        colour.R = colour.G = colour.B = colour.L;
    else
        HLSToRGB(colour.H, colour.L, colour.S, &colour.R, &colour.G, &colour.B);
    return colour;
}

// The instance's shadow as the shadow editor's settings.
ShadowSettings InstanceShadow(const SStickerRequest& request)
{
    ShadowSettings settings { 1, 0xFF000000u, 0.625f, 4.0f, 2, 2 };
    settings.nOffsetX = request.nShadowOffsetX;
    settings.nOffsetY = request.nShadowOffsetY;
    settings.fOpacity = static_cast<float>(request.nShadowColour >> 24) / 255.0f;
    settings.fSoftness = request.fShadowSoftness;
    return settings;
}

} // namespace

int32_t CStickerManager::OnMenuCommand(int32_t menuId, uint32_t command, int32_t layer, int32_t instance)
{
    if (menuId != kInstanceMenuId)
        return OnLibraryMenu(menuId, command);
    auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
    PopupTarget(ui ? ui->GetMenuManager() : nullptr, layer, instance);
    if (layer == -1 || instance == -1)
        return kResultOK;
    // Relies on the ids of this menu lying between kEntryDelete and kEntryBackward; a new entry
    // outside that span would be dropped here without effect.
    if (command < kEntryDelete || command > kEntryBackward)
        return 2;
    // Deleting and transforming need only the two indexes, so they are served before the request
    // is read.
    if (command == kEntryDelete) {
        DeleteInstance(ui, layer, instance);
        return 2;
    }
    if (command == kEntryTransform) {
        if (CStickerLayer* target = StickerLayerAt(layer))
            (void)target->LinkTransformOverlay(instance); // a locked layer has told the painter
        return 2;
    }
    SStickerRequest request {};
    if (!QueryInstance(layer, instance, &request))
        return 2;
    switch (command) {
    case kEntryColour: {
        CColourFloats colour = InstanceColour(request);
        ShowInstanceEditor(ui, ResourceIds::kParamShowPreciseColourPickerForItem, Word(&colour), layer, instance);
        break;
    }
    case kEntryShadow: {
        ShadowSettings settings = InstanceShadow(request);
        struct {
            int32_t nZero;
            ShadowSettings* pSettings;
        } setup { 0, &settings };
        ShowInstanceEditor(ui, ResourceIds::kParamShowShadowEditDialog, Word(&setup), layer, instance);
        break;
    }
    case kEntryOpacity:
        PromptInstanceOpacity(ui, request, layer, instance);
        break;
    // Order commands arrive here. They set a position and ApplyInstance moves the sticker: at 2,
    // forward asks for 3 and backward for 1. The last branch takes whatever is left, so a new id
    // in the span without a case of its own would step the sticker backward.
    default:
        // The layer holds the order position to its list.
        if (command == kEntryToFront)
            request.nOrder = 10000000;
        else if (command == kEntryToBack)
            request.nOrder = -1;
        else if (command == kEntryForward)
            request.nOrder += 1;
        else
            request.nOrder -= 1;
        (void)ApplyInstance(&request);
        break;
    }
    return 2;
}

void CStickerManager::DeleteInstance(CPX3UIManager* ui, int32_t layer, int32_t instance)
{
    CStickerLayer* target = StickerLayerAt(layer);
    if (!target)
        return;
    if (target->InstanceCount() == 1) {
        // The last sticker goes with its layer.
        if (ui)
            (void)ui->ExecuteCommand(ResourceIds::kParamDeleteSpecificLayer, static_cast<PXMsgWord>(layer), 0, this, 0);
    } else {
        const SStickerDeleteRequest remove { layer, instance };
        (void)NotifyBackbone(ResourceIds::kMsgLayerStickerB, Word(this), Word(&remove), 0);
    }
}

void CStickerManager::ShowInstanceEditor(
    CPX3UIManager* ui, uint32_t command, PXMsgWord setup, int32_t layer, int32_t instance)
{
    // Stored before the command runs, so that an answer given during the call already finds its
    // target. There is room for one pair only: opening another editor redirects later answers to
    // the newer sticker.
    m_nSelectedLayer = layer;
    m_nSelectedInstance = instance;
    if (ui)
        (void)ui->ExecuteCommand(command, setup, 0, this, 0);
}

void CStickerManager::PromptInstanceOpacity(
    CPX3UIManager* ui, const SStickerRequest& request, int32_t layer, int32_t instance)
{
    // The prompt works in whole percent: 0.4 is shown as 40, and OnSelectedEdited divides the
    // answer by 100 again.
    const vCString text = vCString::ConcatInt(vCString(), RoundHalfAway(static_cast<double>(request.fOpacity) * 100.0));
    CPX3StringPromptSetup setup(static_cast<int32_t>(kOpacityPrompt), text, 0, vCString(), -1, 0);
    // The command id marks the prompt as this one; OpacityAnswer looks for it, as other prompts
    // answer with the same message. Without the data no prompt opens.
    if (setup.m_customData.Add(ResourceIds::kDataPromptCommand, kOpacityPrompt) != kResultOK
        || setup.m_customData.Add(ResourceIds::kDataLayerIndex, layer) != kResultOK
        || setup.m_customData.Add(ResourceIds::kDataStickerIndex, instance) != kResultOK)
        return;
    ShowInstanceEditor(ui, ResourceIds::kParamShowStringPrompt, Word(&setup), layer, instance);
}

// --- Messages. ---

int32_t CStickerManager::OnStickerMessage(
    CCanvas* canvas, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    // Stored only when the backbone's canvas changed: every message passes it, from whichever thread
    // sends (a document job's among them), and a store of the same pointer would race the other
    // thread's pass for nothing.
    if (m_pCanvas != canvas)
        m_pCanvas = canvas;
    return OnMessage(id, sender, data, extra, set);
}

int32_t CStickerManager::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord, int32_t set)
{
    // The sheet library is asked first; a message it claims ends here with its answer and never
    // reaches the switch.
    if (int32_t answer = 0; OnLibraryMessage(id, sender, data, set, &answer))
        return answer;
    const bool selected = m_nSelectedLayer != -1 && m_nSelectedInstance != -1;
    switch (id) {
    case ResourceIds::kMsgNewPainting:
        if (set)
            DropDocumentSheets();
        return kResultOK;
    case ResourceIds::kMsgStickerAddSheet:
        if (set && data)
            return SetCurrentSheet(reinterpret_cast<CStickerSheet*>(data)) != 0 ? kResultOK : kResultOutOfMemory;
        return kResultOK;
    case ResourceIds::kMsgStickerAdd: {
        if (!data)
            return kResultOK;
        if (int32_t result = AddStickerToLayer(*reinterpret_cast<const SStickerAddRecord*>(data)))
            return result;
        // The newest sticker is taken to be the last one: with three on the layer the overlay goes
        // to index 2.
        CStickerLayer* layer = CurrentStickerLayer();
        if (!layer)
            return kResultOutOfMemory;
        (void)layer->LinkTransformOverlay(layer->InstanceCount() - 1); // a locked layer has told the painter
        return kResultOK;
    }
    case ResourceIds::kMsgStickerInstanceMenu:
        if (data)
            ShowInstanceMenu(*reinterpret_cast<const SStickerRequest*>(data));
        return kResultOK;
    case ResourceIds::kMsgStickerManager:
        // Here data is the address of a CStickerManager pointer to be filled, and only a query
        // (set 0) fills it.
        if (!set && data)
            *reinterpret_cast<CStickerManager**>(data) = this;
        return kResultOK;
    case ResourceIds::kMsgStickerImport: {
        auto* stream = reinterpret_cast<vCStream*>(data);
        return set && stream ? ImportSticker(stream) : kResultOK;
    }
    case ResourceIds::kMsgMenuItemChosen:
        // The sender word carries the menu id and data the command; the two -1 make OnMenuCommand
        // take the target from the popup's custom data.
        return OnMenuCommand(static_cast<int32_t>(sender), static_cast<uint32_t>(data), -1, -1);
    case ResourceIds::kMsgShadowEdited:
    case ResourceIds::kMsgItemColourPicked:
    case ResourceIds::kMsgPromptAnswered:
        // Without a stored pair no editor of this manager is waiting, so the answer is ignored.
        return selected ? OnSelectedEdited(id, sender, data) : kResultOK;
    default:
        return kResultOK;
    }
}

int32_t CStickerManager::ImportSticker(vCStream* stream)
{
    if (!IsImageStream(stream))
        return kResultEndOfData;
    auto* image = new (std::nothrow) CImage();
    if (!image)
        return kResultOutOfMemory;
    // Up to here the image belongs to this method and is deleted on failure. CreateSheetFromImage
    // takes it over, which is why its failure below deletes nothing.
    if (int32_t result = ReadImageFromStream(stream, image)) {
        delete image;
        return result;
    }
    if (int32_t result = CreateSheetFromImage(image))
        return result;
    CStickerLayer* layer = CurrentStickerLayer();
    if (layer)
        (void)layer->LinkTransformOverlay(layer->InstanceCount() - 1); // a locked layer has told the painter
    return kResultOK;
}

int32_t CStickerManager::OnSelectedEdited(uint32_t id, PXMsgWord sender, PXMsgWord data)
{
    if (!data)
        return kResultOK;
    // Only the prompt's message needs this test; it turns away answers to other prompts and texts
    // that are no number.
    if (id == ResourceIds::kMsgPromptAnswered && !OpacityAnswer(sender, data))
        return kResultOK;
    // Read afresh, since the sticker may have changed while the editor was open. Only the edited
    // fields are replaced below; the others go back as they were just read.
    SStickerRequest request {};
    if (!QueryInstance(m_nSelectedLayer, m_nSelectedInstance, &request))
        return kResultOK;
    if (id == ResourceIds::kMsgShadowEdited) {
        const auto* settings = reinterpret_cast<const ShadowSettings*>(data);
        // The opacity becomes the alpha byte and replaces the one in the colour: 0.2 gives 51, or
        // 0x33, so 0xFF102030 is stored as 0x33102030. Unit turns NaN into 0 before the rounding.
        const uint32_t alpha = static_cast<uint32_t>(
            std::clamp(RoundHalfAway(static_cast<double>(Unit(settings->fOpacity)) * 255.0), 0, 255));
        request.nShadowColour = (settings->nColour & 0xFFFFFFu) | (alpha << 24);
        request.fShadowSoftness = settings->fSoftness;
        request.nShadowOffsetX = settings->nOffsetX;
        request.nShadowOffsetY = settings->nOffsetY;
    } else if (id == ResourceIds::kMsgItemColourPicked) {
        const auto* colour = reinterpret_cast<const CColourFloats*>(data);
        request.fHue = colour->H;
        request.fLightness = colour->L - 0.5f;
        request.fSaturation = colour->S - 0.5f;
    } else {
        request.fOpacity = static_cast<float>(reinterpret_cast<const vCString*>(data)->ToInteger()) / 100.0f;
    }
    return ApplyInstance(&request);
}

bool CStickerManager::OpacityAnswer(PXMsgWord sender, PXMsgWord data)
{
    const auto* setup = reinterpret_cast<const CPX3StringPromptSetup*>(sender);
    const auto* text = reinterpret_cast<const vCString*>(data);
    if (!setup)
        return false;
    const CPX3StringPromptCustomData* field = FindDialogResultField(setup, ResourceIds::kDataPromptCommand);
    if (!field || field->m_nValue != static_cast<int64_t>(kOpacityPrompt))
        return false;
    // Only a number is an answer; the layer holds the opacity to [0, 1].
    const vCString trimmed = vCString::TrimmedCopy(*text, vCString(u" "));
    // The length is tested first, so an empty text is never indexed. Only the first character
    // decides: "40" and "-5" pass, and the layer then limits the value, while "abc" or blanks
    // leave the sticker as it is.
    return trimmed.Length() > 0
        && ((trimmed.Text()[0] >= u'0' && trimmed.Text()[0] <= u'9') || trimmed.Text()[0] == u'-');
}
