/*
 * Shows the engine's current tool in a panel that fades in and out, and changes the tool, its
 * preset or its brush size. Taps and drags from the pod end in the same few update methods, which
 * read tool and size back from the engine through the backbone. Presets come from the first
 * category of the tool's collection, whose current item remembers the last one picked. The size
 * strip sends its size to the engine, then refreshes the label and its dab. A tool change must
 * reach the engine before a preset is applied, since presets go to whatever tool is current.
 */
#include <screens/PXiPhone_ToolPicker.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_GestureSizingProxy.h>
#include <screens/PXiPhone_ToolPod.h>

#include <backbone/CHCRBackbone.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3ToolPreset.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/ViewImages.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kLayoutName = u"PXiPhone_ToolPicker";
// The picker's layout lives in the painting screen's file.
constexpr const char16_t* kLayoutFile = u"Resources:PaintingScreen.vrf";

// The eight tool buttons: tag, tool, row, slot.
constexpr PXiPhone_ToolPicker::ToolSlot kToolSlots[] = {
    { 100, ResourceIds::kToolOilBrush, 1, 0 },
    { 101, ResourceIds::kToolPaletteKnife, 1, 1 },
    { 103, ResourceIds::kToolPaintTube, 1, 2 },
    { 107, ResourceIds::kToolFill, 1, 3 },
    { 102, ResourceIds::kToolPencil, 2, 0 },
    { 104, ResourceIds::kToolInkPen, 2, 1 },
    { 105, ResourceIds::kToolPastel, 2, 2 },
    { 106, ResourceIds::kToolEraser, 2, 3 },
};

// Backbone messages carry addresses as plain words. The callers here pass the address of a local
// or a parameter and read the answer from it right after the call.
PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

void Tell(int32_t code, const std::string& text)
{
    vCString message;
    (void)message.SetFromUTF8(text); // short of memory the text is empty; the code stays
    ReportFailure(code, message);
}

// A size from the engine or a drag, held to 0..1 (NaN counts as 0) before anything turns it into an
// integer.
float ClampUnit(double value)
{
    // Written as a negated comparison because every comparison with NaN is false, so NaN lands
    // here together with zero and the negative sizes.
    if (!(value > 0.0))
        return 0.0f;
    return value >= 1.0 ? 1.0f : static_cast<float>(value);
}

// The picture a preset file carries as its icon, or "PXIP_NoPreset" when it has none or it does not
// decode.
ViewImage PresetIcon(const vCFRef* file, int32_t scale)
{
    std::vector<uint8_t> bytes;
    // The upper bound keeps the length within the int32_t that WriteBytes is given below.
    if (CPX3ToolPreset::LoadIconFromFile(bytes, file) == kResultOK && !bytes.empty()
        && bytes.size() < static_cast<size_t>(INT32_MAX)) {
        vCMemFile stream;
        ViewImage icon = AdoptViewImage(PXNew<CImage>());
        // Writing leaves the stream at its end, so it goes back to 0 before the decoder reads. A
        // failure at any step falls through to the "PXIP_NoPreset" picture.
        if (icon && stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())) == kResultOK
            && stream.Seek(0) == kResultOK && ReadImageFromStream(&stream, icon.get()) == kResultOK)
            return icon;
    }
    return ViewImageNamed("PXIP_NoPreset", scale);
}

// The presets of a command's collection's first category, loaded (files only); the collection and the
// category's serial id are handed out when both exist (else null and -1, and the list is empty).
std::vector<std::unique_ptr<CPX3ToolPreset>> FirstCategoryPresets(
    CPX3PresetManager* presets, int32_t command, CPX3ResourceCollection** collectionOut, int32_t* categoryOut)
{
    std::vector<std::unique_ptr<CPX3ToolPreset>> list;
    *collectionOut = nullptr;
    *categoryOut = -1;
    // Command -1 would ask for the current tool's collection: a tool without a command has none.
    CPX3ResourceCollection* collection = presets && command != -1 ? presets->GetPresetCollection(command, 1) : nullptr;
    CPX3ResourceCategory* category
        = collection && collection->GetCategoryCount() > 0 ? collection->GetCategory(0) : nullptr;
    // A collection without categories leaves here too, with the collection still null, so a caller
    // that finds a collection also has a valid category id.
    if (!category)
        return list;
    *collectionOut = collection;
    *categoryOut = category->GetSerialId();
    (void)presets->LoadCategoryPresets(command, category->GetSerialId(), list); // a failure is told inside
    // The collection stays handed out even when the load failed, so callers must check an index
    // against the list's size and not rely on the collection alone.
    return list;
}

// A null file gives an empty path. That cannot match a remembered preset, because the search is
// made only when the remembered path is not empty.
vCString FullPath(const vCFRef* file)
{
    vCString path;
    if (file)
        file->GetFullPath(path);
    return path;
}

} // namespace

// --- The size strip. ---

PXiPhone_BrushSizeDragView::PXiPhone_BrushSizeDragView()
{
    SetType(kType);
}

// Each whole point of drag is one hundredth of the size, growing to the right. From 0.5, a drag
// from x 100 to 130 gives trunc(-30) points and 0.5 + 0.30 = 0.8; a drag from 100 to 80 gives 0.3.
// Less than a whole point changes nothing, and the result is held to 0..1.
float PXiPhone_BrushSizeDragView::SizeAfterDrag(double startSize, double dragStart, double x)
{
    const double start = ClampUnit(startSize);
    const double points = std::trunc(dragStart - x);
    // Only NaN differs from itself; a drag distance that is not a number leaves the size where the
    // drag began.
    if (!(points == points))
        return static_cast<float>(start);
    return ClampUnit(start - 0.01 * points);
}

void PXiPhone_BrushSizeDragView::TouchesBegan(vCPoint point)
{
    // The start point and start size stay fixed for the whole drag. Every move is worked out from
    // them and not from the move before, so truncated fractions of a point do not add up.
    m_dragStart = point.x;
    CPX3UIManager* manager = m_picker ? m_picker->Manager() : nullptr;
    if (!manager) {
        m_startSize = 0.5f;
        return;
    }
    float size = 0.0f; // unanswered: 0
    (void)manager->QueryBackbone(ResourceIds::kMsgToolSize, Word(manager), Word(&size), 0);
    m_startSize = ClampUnit(size);
}

void PXiPhone_BrushSizeDragView::TouchesMoved(vCPoint point)
{
    CPX3UIManager* manager = m_picker ? m_picker->Manager() : nullptr;
    if (!manager)
        return;
    // The engine gets the new size before the dab is rendered, because the render works with the
    // size the engine's tool holds.
    float size = SizeAfterDrag(m_startSize, m_dragStart, point.x);
    (void)manager->NotifyBackbone(ResourceIds::kMsgToolSize, Word(manager), Word(&size), 0); // no tool: ignored
    // The size is within 0..1 here, so it can't be mistaken for the -1 that makes updateToolSize
    // ask the engine.
    m_picker->updateToolSize(size);
    renderSizeProxy();
}

// For a change of tool or preset: the preview canvas must be given the current tool before the
// render. A size drag keeps the tool and calls renderSizeProxy directly.
void PXiPhone_BrushSizeDragView::updateSizeProxy()
{
    PXiPhone_CanvasView* screen = m_picker ? m_picker->canvasView() : nullptr;
    CPX3UIManager* manager = m_picker ? m_picker->Manager() : nullptr;
    PXiPhone_PreviewCanvas* canvas = screen ? screen->getProxyCanvas() : nullptr;
    if (!manager || !canvas)
        return;
    int32_t tool = 0;
    (void)manager->QueryBackbone(ResourceIds::kMsgCurrentToolId, Word(manager), Word(&tool), 0);
    canvas->SelectTool(tool);
    renderSizeProxy();
}

std::optional<uint32_t> PXiPhone_BrushSizeDragView::NowMs()
{
    CViewRuntime* runtime = Runtime();
    if (!runtime)
        return std::nullopt;
    // The nearest whole millisecond as an unsigned word: differences stay right across a wrap.
    const double ms = std::round(runtime->Now() * 1000.0);
    // A time that is negative or NaN counts as 0, since converting it to an unsigned integer would
    // be undefined.
    if (!(ms >= 0.0))
        return 0u;
    return static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(ms, 4294967296.0)));
}

void PXiPhone_BrushSizeDragView::renderSizeProxy()
{
    const std::optional<uint32_t> now = NowMs();
    // Moves that follow too closely on the last dab skip the render, while the size itself has
    // already been sent. The unsigned difference holds across the wrap: from 4294967290 to 5 it is
    // 11 ms.
    if (now && m_lastRender && *now - *m_lastRender < kThrottleMs)
        return;
    PXiPhone_CanvasView* screen = m_picker ? m_picker->canvasView() : nullptr;
    PXiPhone_PreviewCanvas* canvas = screen ? screen->getProxyCanvas() : nullptr;
    if (!canvas)
        return;
    // The dab shows the brush at its size in points: the tool's size is divided by the screen scale for
    // the render only.
    const float scale = screen->ScreenScale();
    // At a screen scale of 2 the factor is 0.5, so a tool size of 0.6 is rendered as 0.3. A scale
    // of zero or less changes nothing.
    const float f = scale > 0 ? 1.0f / scale : 1.0f;
    CToolBase* tool = nullptr;
    float saved = 0.0f;
    // With a factor of 1 the tool is not even asked for; it stays null, and the restore at the end
    // is skipped with it.
    if (f != 1.0f && screen->Manager()) {
        (void)screen->Manager()->QueryBackbone(ResourceIds::kMsgCurrentTool, Word(screen->Manager()), Word(&tool), 0);
        if (tool) {
            saved = tool->GetSize();
            tool->SetSize(saved * f);
        }
    }
    // A failed render keeps the dab already shown and leaves the time of the last render alone, so
    // the next move may try again at once.
    ViewImage dab;
    if (canvas->RenderBrushSizePreview(&dab) == kResultOK && dab) {
        m_preview = std::move(dab);
        ++m_renders;
        SetNeedsDisplay();
        m_lastRender = now; // without a clock nothing holds the next render back
    }
    // This is the engine's own tool, so the size must go back whether or not the render worked. A
    // return added between the change and this line would leave the user painting with the
    // shrunken brush.
    if (tool)
        tool->SetSize(saved);
}

int32_t PXiPhone_BrushSizeDragView::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    // Nothing has been rendered yet, which is a normal state and not an error.
    if (!m_preview)
        return kResultOK;
    // Whole pixels from the top-left corner: the part of the clip the dab covers, nothing outside it.
    const vCRect area = MakeRect(0, 0, m_preview->Width(), m_preview->Height());
    if (clip.right <= area.left || clip.bottom <= area.top || clip.left >= area.right || clip.top >= area.bottom)
        return kResultOK;
    return DrawImageInto(image, clip, area, m_preview.get(), opacity);
}

// --- The picker's tables. ---

const PXiPhone_ToolPicker::ToolSlot* PXiPhone_ToolPicker::SlotForTag(int32_t tag)
{
    for (const ToolSlot& slot : kToolSlots) {
        if (slot.tag == tag)
            return &slot;
    }
    return nullptr;
}

// Null means the tool has no button in the picker; updateDrawersForTool then hides both
// highlights.
const PXiPhone_ToolPicker::ToolSlot* PXiPhone_ToolPicker::SlotForTool(int32_t tool)
{
    for (const ToolSlot& slot : kToolSlots) {
        if (slot.tool == tool)
            return &slot;
    }
    return nullptr;
}

int32_t PXiPhone_ToolPicker::RowForCommand(int32_t command)
{
    // Row 1: the oil brush, knife, tube and fill (offsets 0, 2, 8 and 13 from the oil brush's command).
    const int32_t oil = CPX3UIManager::CommandFromToolType(ResourceIds::kToolOilBrush);
    // Unsigned arithmetic turns a command below the oil brush's into a very large number, so the
    // single test n < 14 rejects both sides and also keeps the shift below the width of the word.
    const uint32_t n = static_cast<uint32_t>(command) - static_cast<uint32_t>(oil);
    // 0x2105 has bits 0, 2, 8 and 13 set, one for each command of row 1. For n = 8 the shifted
    // word is 0x21, whose low bit is 1: row 1. For n = 1 it is 0x1082, low bit 0: row 2, as for
    // every other command.
    return n < 14 && ((0x2105u >> n) & 1u) ? 1 : 2;
}

// The left edge of the highlight: slots are 73 points apart, and the last two sit one point
// further right. Slots 0 to 3 give 11, 84, 158 and 231.
int32_t PXiPhone_ToolPicker::HighlightX(int32_t slot)
{
    return 73 * slot + 11 + (slot >= 2 ? 1 : 0);
}

// The same spacing and the same extra point as HighlightX, but for a centre: presets 0 to 3 give
// 50, 123, 197 and 270, each 39 points right of the highlight's edge for that slot.
int32_t PXiPhone_ToolPicker::ArrowCentreX(int32_t preset)
{
    return (preset < 2 ? 50 : 51) + 73 * preset;
}

// --- Making and binding. ---

PXiPhone_ToolPicker::PXiPhone_ToolPicker()
{
    SetType(kType);
}

PXiPhone_ToolPicker* PXiPhone_ToolPicker::Create(PXiPhone_CanvasView* screen, vCStream* layout)
{
    // Declared outside the test because layout may point at it; the file has to stay open until
    // LoadLayout has read from it.
    vCFile file;
    if (!layout && vCFile::OpenAppRelative(&file, vCString(kLayoutFile), vCFile::kModeRead, 0) == kResultOK)
        layout = &file;
    CView* root = layout ? LoadLayout(kLayoutName, layout) : nullptr;
    auto* picker = dynamic_cast<PXiPhone_ToolPicker*>(root);
    if (!picker) {
        // A layout whose root is some other kind of view is deleted here, since nobody else would
        // hold it once null is returned.
        if (root)
            PXDelete(root);
        Tell(kResultCreateFailure, "The tool picker's layout is missing from the bundle.");
        return nullptr;
    }
    picker->Bind(screen);
    return picker;
}

void PXiPhone_ToolPicker::Bind(PXiPhone_CanvasView* screen)
{
    // Set before anything else, because Manager() reaches the interface manager through the
    // screen.
    m_canvasView = screen;
    CLayoutBinding binding;
    binding.Outlet("brushSize", &brushSize);
    binding.Outlet("toolType", &toolType);
    binding.Outlet("toolSize", &toolSize);
    binding.Outlet("controlContainer", &controlContainer);
    binding.Outlet("rank1", &rank1);
    binding.Outlet("rank2", &rank2);
    binding.Outlet("preset1", &preset1);
    binding.Outlet("preset2", &preset2);
    binding.Outlet("presetArrow1", &presetArrow1);
    binding.Outlet("presetArrow2", &presetArrow2);
    binding.Outlet("toolSelected1", &toolSelected1);
    binding.Outlet("toolSelected2", &toolSelected2);
    binding.Action("pickTool", [this](CControl& sender, uint32_t) { pickTool(sender); });
    binding.Action("pickPreset", [this](CControl& sender, uint32_t) { pickPreset(sender); });
    binding.Action("closePicker", [this](CControl&, uint32_t) { closePicker(); });
    // An incomplete layout is told but does not stop the picker. Outlets may therefore be null
    // from here on, and each use has to test for it.
    if (binding.Bind(this, &m_layoutProblems) != kResultOK)
        Tell(kResultCreateFailure, "The tool picker's layout is incomplete: " + m_layoutProblems);
    // A long tool and preset name shrinks a little before it ends in an ellipsis.
    if (toolType)
        toolType->SetShrinkToFit(true, 13.0f);
    // Touches beside the panel go on to the canvas.
    SetPassesEmptyTouches(true);
    // Until a tool is shown, row 1's drawer is the open one.
    if (preset2)
        preset2->SetAlpha(0.0f);
    m_hideOnDragEnd = false;
    if (brushSize) {
        brushSize->SetPicker(this);
        brushSize->initBrushSizeView();
    }
    const int32_t scale = screen ? static_cast<int32_t>(screen->ScreenScale()) : 1;
    for (const ToolSlot& slot : kToolSlots) {
        if (auto* button = dynamic_cast<CButton*>(ViewWithTag(slot.tag))) {
            // A tool without an icon name keeps the picture its button got from the layout.
            if (const char* icon = PXiPhone_ToolPod::IconNameForTool(slot.tool))
                button->SetImage(ViewImageNamed(icon, scale), ControlState::Normal);
        }
    }
    // The drawers' tray, the arrows and the highlights are pictures behind and between the buttons.
    for (CView* drawer : { preset1, preset2 }) {
        if (!drawer)
            continue;
        auto* tray = PXNew<CImageView>();
        VERIFY(tray && "out of memory making a view");
        tray->SetImage(ViewImageNamed("PXIP_PresetTray", scale));
        tray->SetFrame(drawer->Bounds());
        tray->SetUserInteractionEnabled(false);
        drawer->AddSubview(tray);
        // The tray is added after the drawer's buttons and would cover them if it were not sent
        // behind them.
        drawer->SendSubviewToBack(tray);
    }
    for (CView* arrow : { presetArrow1, presetArrow2 }) {
        if (auto* image = dynamic_cast<CImageView*>(arrow))
            image->SetImage(ViewImageNamed("PXIP_PresetArrow", scale));
        // The arrows, like the highlights and labels below, are only for show and must not take
        // touches meant for the controls around them.
        if (arrow)
            arrow->SetUserInteractionEnabled(false);
    }
    for (CView* highlight : { toolSelected1, toolSelected2 }) {
        if (auto* image = dynamic_cast<CImageView*>(highlight))
            image->SetImage(ViewImageNamed("PXIP_ToolSelected", scale));
        if (highlight)
            highlight->SetUserInteractionEnabled(false);
    }
    for (CView* label : { static_cast<CView*>(toolType), static_cast<CView*>(toolSize) }) {
        if (label)
            label->SetUserInteractionEnabled(false);
    }
}

// Null without a screen or when the screen has no manager. The methods that need the engine test
// this first and then do nothing.
CPX3UIManager* PXiPhone_ToolPicker::Manager() const
{
    return m_canvasView ? m_canvasView->Manager() : nullptr;
}

// Answers -1 when there is no manager or the query leaves the value untouched, so that "no tool"
// stays distinct from a real id.
int32_t PXiPhone_ToolPicker::CurrentToolId()
{
    int32_t tool = -1;
    if (CPX3UIManager* manager = Manager())
        (void)manager->QueryBackbone(ResourceIds::kMsgCurrentToolId, Word(manager), Word(&tool), 0);
    return tool;
}

// The engine's value as it comes, or 0 without a manager; it is not held to 0..1 here, so
// updateToolSize does that before showing it.
float PXiPhone_ToolPicker::EngineBrushSize()
{
    float size = 0.0f;
    if (CPX3UIManager* manager = Manager())
        (void)manager->QueryBackbone(ResourceIds::kMsgToolSize, Word(manager), Word(&size), 0);
    return size;
}

void PXiPhone_ToolPicker::SetEngineBrushSize(float size)
{
    if (CPX3UIManager* manager = Manager())
        (void)manager->NotifyBackbone(ResourceIds::kMsgToolSize, Word(manager), Word(&size), 0);
}

// The id goes in and out: -1 is replaced by the current tool's id in the caller's own variable, so
// the caller's later steps work with the same tool as the command returned.
int32_t PXiPhone_ToolPicker::CommandForTool(int32_t& toolId)
{
    if (toolId == -1)
        toolId = CurrentToolId();
    return CPX3UIManager::CommandFromToolType(toolId);
}

// The engine is asked for each tool in turn. Without a manager no tool is found and every button
// is disabled, which also makes pickTool refuse it.
void PXiPhone_ToolPicker::RefreshToolButtons()
{
    CPX3UIManager* manager = Manager();
    for (const ToolSlot& slot : kToolSlots) {
        auto* button = dynamic_cast<CControl*>(ViewWithTag(slot.tag));
        if (!button)
            continue;
        // A tool the engine cannot make yet shows disabled.
        CHCRBackbone::SFindTool find { slot.tool, 0, nullptr };
        if (manager)
            (void)manager->QueryBackbone(ResourceIds::kMsgFindTool, Word(manager), Word(&find), 0);
        button->SetEnabled(find.pTool != nullptr);
    }
}

// --- Showing. ---

void PXiPhone_ToolPicker::PrepareForShow(bool hasToolbar, int32_t toolbarHeight)
{
    prepareForShow(-1, hasToolbar, toolbarHeight);
}

// Showing the picker is not passive: it applies the remembered preset, or the first one, to the
// current tool again while keeping its size. The dab and the size label come last so that they
// show the result.
void PXiPhone_ToolPicker::prepareForShow(int32_t toolId, bool hasToolbar, int32_t toolbarHeight)
{
    if (!Manager())
        return;
    const int32_t command = CommandForTool(toolId);
    // The picker takes its parent's full height first, because the position of the container below
    // is worked out from the picker's own bounds.
    if (CView* parent = Superview()) {
        const vCRect frame = Frame();
        SetFrame(MakeRect(frame.left, frame.top, frame.Width(), parent->Bounds().Height()));
    }
    if (controlContainer) {
        const vCRect box = controlContainer->Frame();
        const int32_t height = Superview() ? Superview()->Bounds().Height() : Bounds().Height();
        // The container sits on the bottom edge, or on top of the toolbar when there is one. In a
        // height of 480 with a box of 200, a toolbar of 44 gives 480 - 44 - 200 = 236; without it
        // the top is 280.
        const int32_t top = hasToolbar ? Bounds().Height() - toolbarHeight - box.Height() : height - box.Height();
        controlContainer->SetFrame(MakeRect(box.left, top, box.Width(), box.Height()));
    }
    RefreshToolButtons();
    // Forgets a size drag left from before, so the next drag that reaches the strip takes a new
    // start point and start size.
    m_hasDraggedSize = false;
    updateDrawersForTool(toolId);
    selectPreviousPresetForToolID(command);
    // Named after the preset is applied, so the first showing names the preset it applied too.
    updatePickerName(toolId);
    if (brushSize)
        brushSize->updateSizeProxy();
    updateToolSize(-1.0f);
}

// Follows a change of tool with the name, the drawers and the dab. The size percentage and the
// preset arrow are not touched; pickTool sees to those itself.
void PXiPhone_ToolPicker::updatePickerForTool(int32_t toolId)
{
    if (!Manager())
        return;
    if (toolId == -1)
        toolId = CurrentToolId();
    m_hasDraggedSize = false;
    updatePickerName(toolId);
    updateDrawersForTool(toolId);
    if (brushSize)
        brushSize->updateSizeProxy();
}

vCString PXiPhone_ToolPicker::NameLabelText(const vCString& commandText, const CPX3ResourceCollection* collection)
{
    // With the command text "Oil" and a remembered file whose base name is "Round" the label reads
    // "Oil: Round". With no preset remembered it ends after the colon and blank, and without a
    // collection it is just "Oil".
    vCString text;
    // The string table answers a missing text with its error text, which starts "%%".
    if (!(commandText.Length() >= 2 && commandText[0] == u'%' && commandText[1] == u'%'))
        text = commandText;
    if (!collection)
        return text;
    text += vCString(u": "); // short of memory the label is shorter
    const vCString& path = collection->GetCurrentItemPath();
    if (!path.IsEmpty()) {
        vCFRef file;
        vCString name;
        if (file.SetFullPath(path) == kResultOK)
            file.GetBaseName(name);
        text += name;
    }
    return text;
}

void PXiPhone_ToolPicker::updatePickerName(int32_t toolId)
{
    CPX3UIManager* manager = Manager();
    if (!manager)
        return;
    const int32_t command = CommandForTool(toolId);
    vCString text;
    manager->GetCommandText(static_cast<uint32_t>(command), text);
    // A tool without a command (none, or one no command selects) has no presets either.
    CPX3PresetManager* presets = command != -1 ? manager->GetPresets() : nullptr;
    CPX3ResourceCollection* collection = presets ? presets->GetPresetCollection(command, 1) : nullptr;
    if (toolType)
        toolType->SetText(NameLabelText(text, collection));
}

void PXiPhone_ToolPicker::updateToolSize(float size)
{
    if (!Manager())
        return;
    // Exactly -1 asks for the engine's size; any other negative value is held to 0 and shows as
    // 0%.
    if (size == -1.0f)
        size = EngineBrushSize();
    // In single precision, as the size is kept: 0.7f shows 70, not 69.
    const int32_t n = TruncateToInt32(ClampUnit(size) * 100.0f);
    vCString text;
    (void)text.SetFromUTF8(std::to_string(n) + "%"); // short of memory the label is empty
    if (toolSize)
        toolSize->SetText(text);
}

void PXiPhone_ToolPicker::updateDrawersForTool(int32_t toolId)
{
    CPX3UIManager* manager = Manager();
    if (!manager)
        return;
    CViewRuntime* runtime = Runtime();
    // Changes made from here to the commit are animated together. No path returns in between, and
    // none may be added, or the animation would be left open.
    if (runtime)
        runtime->BeginAnimations("drawers");
    const int32_t command = CommandForTool(toolId);
    const bool firstRow = RowForCommand(command) == 1;
    CPX3ResourceCollection* collection = nullptr;
    int32_t category = -1;
    const std::vector<std::unique_ptr<CPX3ToolPreset>> list
        = FirstCategoryPresets(manager->GetPresets(), command, &collection, &category);
    // Only the drawer of the tool's own row is filled. A tool without a collection leaves the
    // pictures of both drawers as they were.
    if (CView* drawer = firstRow ? preset1 : preset2; drawer && collection) {
        const int32_t scale = m_canvasView ? static_cast<int32_t>(m_canvasView->ScreenScale()) : 1;
        for (int32_t i = 0; i < kPresetSlots; ++i) {
            auto* button = dynamic_cast<CButton*>(drawer->ViewWithTag(kFirstPresetTag + i));
            if (!button)
                continue;
            // A slot past the end of the list, or one whose preset is null, has its button made
            // transparent; PodTouchesEnded checks that alpha before it picks a preset.
            const bool present = i < static_cast<int32_t>(list.size()) && list[static_cast<size_t>(i)];
            button->SetAlpha(present ? 1.0f : 0.0f);
            if (present)
                // The icon fills the button whatever its pixel size (preset icons are drawn for scale 2).
                button->SetBackgroundImage(
                    PresetIcon(list[static_cast<size_t>(i)]->GetFile(), scale), ControlState::Normal);
        }
    }
    if (const ToolSlot* slot = SlotForTool(toolId)) {
        // The closed drawer is the one of the other row. The second row of tools moves to that
        // drawer's top-left corner and keeps its own size, so the open drawer is left uncovered.
        CView* under = slot->row == 1 ? preset2 : preset1;
        if (rank2 && under) {
            const vCRect frame = rank2->Frame();
            rank2->SetFrame(MakeRect(under->Frame().left, under->Frame().top, frame.Width(), frame.Height()));
        }
        if (preset1)
            preset1->SetAlpha(slot->row == 1 ? 1.0f : 0.0f);
        if (preset2)
            preset2->SetAlpha(slot->row == 1 ? 0.0f : 1.0f);
        CView* shown = slot->row == 1 ? toolSelected1 : toolSelected2;
        CView* other = slot->row == 1 ? toolSelected2 : toolSelected1;
        if (other)
            other->SetAlpha(0.0f);
        if (shown) {
            const vCRect frame = shown->Frame();
            // Only the horizontal position follows the slot; the top and the size stay as the
            // layout set them.
            shown->SetFrame(MakeRect(HighlightX(slot->slot), frame.top, frame.Width(), frame.Height()));
            shown->SetAlpha(1.0f);
        }
    } else {
        // A tool without a button here (chosen by a script or a menu): no button is highlighted.
        for (CView* highlight : { toolSelected1, toolSelected2 }) {
            if (highlight)
                highlight->SetAlpha(0.0f);
        }
    }
    if (runtime)
        runtime->CommitAnimations();
}

void PXiPhone_ToolPicker::selectPreviousPresetForToolID(int32_t command)
{
    CPX3UIManager* manager = Manager();
    if (!manager)
        return;
    // The first preset is the choice when nothing is remembered, or when the remembered file is
    // not in the first category.
    int32_t index = 0;
    CPX3PresetManager* presets = manager->GetPresets();
    CPX3ResourceCollection* collection = presets && command != -1 ? presets->GetPresetCollection(command, 1) : nullptr;
    if (collection && !collection->GetCurrentItemPath().IsEmpty()) {
        // A copy of the path, taken before the call below, which sets collection to null and then
        // loads the category again.
        const vCString remembered = collection->GetCurrentItemPath();
        int32_t category = -1;
        const std::vector<std::unique_ptr<CPX3ToolPreset>> list
            = FirstCategoryPresets(presets, command, &collection, &category);
        for (size_t i = 0; i < list.size(); ++i) {
            // The full paths are compared without regard to case, so a path that differs only in
            // its letters' case still finds its preset.
            if (list[i] && FullPath(list[i]->GetFile()).CompareNoCase(remembered) == 0) {
                index = static_cast<int32_t>(i);
                break;
            }
        }
    }
    // Without updates: the name, dab and size are left to the caller, which refreshes them itself,
    // and the arrow jumps to its place instead of sliding.
    activatePresetWithIndex(index, false);
}

void PXiPhone_ToolPicker::activatePresetWithIndex(int32_t index, bool doUpdate)
{
    CPX3UIManager* manager = Manager();
    if (!manager)
        return;
    // The preset goes to the tool the engine has now, whatever tool the caller had in mind, so a
    // switch of tool must be finished before this call.
    int32_t toolId = CurrentToolId();
    const int32_t command = CPX3UIManager::CommandFromToolType(toolId);
    // Read before Apply, which may change the size along with the other settings; it is written
    // back afterwards.
    const float size = EngineBrushSize();
    CPX3ResourceCollection* collection = nullptr;
    int32_t category = -1;
    const std::vector<std::unique_ptr<CPX3ToolPreset>> list
        = FirstCategoryPresets(manager->GetPresets(), command, &collection, &category);
    if (collection) {
        if (index < 0 || static_cast<int32_t>(list.size()) <= index)
            return; // no such preset: the arrow stays
        if (const std::unique_ptr<CPX3ToolPreset>& preset = list[static_cast<size_t>(index)]) {
            // The preset's settings, never its size: the size is written back as it was.
            m_presetFailure = preset->Apply(manager);
            if (m_presetFailure != kResultOK)
                Tell(m_presetFailure, "The preset could not be applied.");
            (void)collection->SetCurrentItemByName(category, preset->GetFile());
            SetEngineBrushSize(size);
            // Must follow SetCurrentItemByName, because the label takes the preset's name from the
            // collection's current item.
            if (doUpdate)
                updatePickerName(toolId);
        }
    }
    if (doUpdate) {
        updateToolSize(-1.0f);
        if (brushSize)
            brushSize->updateSizeProxy();
    }
    // Reached without a collection as well, so the arrow of the current tool's row still moves to
    // the index asked for.
    CView* arrow = RowForCommand(command) == 1 ? presetArrow1 : presetArrow2;
    if (!arrow)
        return;
    CViewRuntime* runtime = doUpdate ? Runtime() : nullptr;
    if (runtime)
        runtime->BeginAnimations("arrow");
    const vCRect frame = arrow->Frame();
    // The centre is turned into a left edge: for preset 1 and an arrow 20 points wide, 123 - 10 =
    // 113.
    arrow->SetFrame(MakeRect(ArrowCentreX(index) - frame.Width() / 2, frame.top, frame.Width(), frame.Height()));
    if (runtime)
        runtime->CommitAnimations();
}

// --- Actions and touches. ---

void PXiPhone_ToolPicker::pickTool(CControl& sender)
{
    CPX3UIManager* manager = Manager();
    const ToolSlot* slot = SlotForTag(sender.Tag());
    // PodTouchesEnded calls this directly with the view under the finger, so a disabled button has
    // to be refused here too.
    if (!manager || !slot || !sender.IsEnabled())
        return;
    const int32_t command = CPX3UIManager::CommandFromToolType(slot->tool);
    // A failure is told by the manager.
    (void)manager->ExecuteCommand(static_cast<uint32_t>(command), 0, 0, nullptr, 0);
    // Only after the command has run, because the preset is applied to the engine's current tool;
    // in the other order the old tool would receive it.
    selectPreviousPresetForToolID(command);
    updatePickerForTool(-1);
    // Shows the engine's size for the newly picked tool, since updatePickerForTool leaves the
    // percentage alone.
    updateToolSize(-1.0f);
}

void PXiPhone_ToolPicker::pickPreset(CControl& sender)
{
    // The buttons' tags run on from kFirstPresetTag, so the difference is the index; one outside
    // the loaded list is turned away by activatePresetWithIndex.
    activatePresetWithIndex(sender.Tag() - kFirstPresetTag, true);
}

void PXiPhone_ToolPicker::FadeOut()
{
    CViewRuntime* runtime = Runtime();
    // Already hidden, so no animation is started for nothing.
    if (Alpha() == 0.0f)
        return;
    if (runtime)
        runtime->BeginAnimations("close");
    SetAlpha(0.0f);
    if (runtime)
        runtime->CommitAnimations();
}

void PXiPhone_ToolPicker::closePicker()
{
    FadeOut();
}

void PXiPhone_ToolPicker::PodTouchesMoved(vCPoint windowPoint)
{
    const vCPoint point = ConvertFrom(windowPoint, nullptr);
    CView* hit = HitTestView(point);
    // Leaving the strip ends the size drag. When the finger comes back, a new one starts from that
    // point with the size the engine has by then.
    if (!hit || hit->Tag() != kStripTag || !brushSize) {
        m_hasDraggedSize = false;
        return;
    }
    // A drag that comes onto the strip starts a size drag there, from the point of entry.
    const vCPoint local = brushSize->ConvertFrom(windowPoint, nullptr);
    // Entering at x 40 with a size of 0.3 only records the start; a later move to x 60 then gives
    // 0.5.
    if (m_hasDraggedSize) {
        brushSize->TouchesMoved(local);
    } else {
        brushSize->TouchesBegan(local);
        m_hasDraggedSize = true;
    }
}

void PXiPhone_ToolPicker::PodTouchesEnded(vCPoint windowPoint)
{
    CView* hit = HitTestView(ConvertFrom(windowPoint, nullptr));
    // A drag that ends beside the picker's views changes nothing and does not hide the picker,
    // even when hiding was asked for.
    if (!hit)
        return;
    const int32_t tag = hit->Tag();
    if (tag >= kFirstToolTag && tag <= kLastToolTag) {
        if (auto* control = dynamic_cast<CControl*>(hit))
            pickTool(*control);
    } else if (tag >= kFirstPresetTag && tag < kFirstPresetTag + kPresetSlots) {
        // An empty preset slot picks nothing, yet the code still goes on to the fade below.
        if (hit->Alpha() > 0.0f)
            activatePresetWithIndex(tag - kFirstPresetTag, true);
    } else if (tag != kStripTag && tag != kCloseTags[0] && tag != kCloseTags[1]) {
        return;
    }
    // Reached after a tool or preset slot, and for the strip and the two close tags, which do
    // nothing else here. Any other view has returned above and leaves the picker open.
    if (m_hideOnDragEnd)
        FadeOut();
}
