#pragma once

#include <screens/PXiPhone_PodPicker.h>

#include <foundation/vCString.h>
#include <ui/views/ViewTypes.h>

#include <cstdint>
#include <optional>
#include <string>

class CButton;
class CImageView;
class CLabel;
class CPX3ResourceCollection;
class CPX3UIManager;
class PXiPhone_CanvasView;
class PXiPhone_ToolPicker;
class vCStream;

// The tool picker's size strip: a horizontal drag on it sets the brush size (100 points of rightward
// drag add the whole range), the picker's size label follows every move, and the strip shows one dab of
// the tool at that size, rendered by the painting screen's preview canvas at most once every 20 ms.
// The throttle is the strip's own (so tests and a second picker start afresh); its clock is the
// window's run loop, read in whole milliseconds as an unsigned word so that a wrap does not stall it.
// Threads: main thread only. Ownership: the picker's layout; the picker is not owned.
class PXiPhone_BrushSizeDragView : public CView {
public:
    static constexpr uint32_t kType = 'bszs';
    static constexpr uint32_t kThrottleMs = 20;
    PXiPhone_BrushSizeDragView();

    void initBrushSizeView() { }
    void SetPicker(PXiPhone_ToolPicker* picker) { m_picker = picker; }
    PXiPhone_ToolPicker* picker() const { return m_picker; }
    int32_t dragStart() const { return m_dragStart; }
    float startSize() const { return m_startSize; }

    // Points the preview canvas at the engine's current tool, then renderSizeProxy.
    void updateSizeProxy();
    // Renders the dab when the throttle allows; the strip shows it.
    void renderSizeProxy();
    // Forgets the last render, so the next one is not held back.
    void ResetThrottle() { m_lastRender.reset(); }
    // The dab shown (null before the first render).
    const ViewImage& PreviewImage() const { return m_preview; }
    // How many renders ran (each one drew a new dab).
    int32_t RenderCount() const { return m_renders; }

    // The brush size after a drag from dragStart to x (points) that began at startSize: startSize less
    // 0.01 per whole point of (dragStart - x), in double precision; NaN or out-of-range inputs and
    // results never leave 0..1 (a NaN start counts as 0, a NaN position as no drag).
    static float SizeAfterDrag(double startSize, double dragStart, double x);

    void TouchesBegan(vCPoint point) override;
    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint) override { }
    void TouchesCancelled(vCPoint) override { }

protected:
    // The dab's pixels inside the dirty rectangle, from the strip's top-left corner.
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;

private:
    // The clock in milliseconds, or none outside a window.
    std::optional<uint32_t> NowMs();

    int32_t m_dragStart { 0 };
    float m_startSize { 0.0f };
    PXiPhone_ToolPicker* m_picker { nullptr };
    std::optional<uint32_t> m_lastRender;
    ViewImage m_preview;
    int32_t m_renders { 0 };
};

// The tool picker: the panel the painting screen lays over the canvas from its tool pod. Two rows of
// four tool buttons (tags 100 to 107), a drawer with up to four presets of the current tool (tags 201
// to 204) under that tool's row with an arrow at the active one, the current tool's name with its
// preset ("Pencil: Sharp HB"), its brush size in per cent, and the size strip (tag 120). Tools are
// chosen through their select-tool commands (the command table links tool and command); a tool the
// engine cannot make shows disabled and cannot be picked. Everything it changes goes to the engine as
// a command or a message to the backbone; apart from what it shows it keeps no tool state.
//
// Row 1 holds the oil brush, knife, tube and fill, row 2 the pencil, ink pen, pastel and eraser; any
// other tool counts as row 2 for its drawer. Slot k of a row has its highlight at x 73 k + 11 (one
// more for slots 2 and 3), and preset i its arrow centred at x 73 i + 50 (one more from preset 2).
// Choosing a preset applies it and writes the brush size back as it was, so a preset never changes
// the size. Each showing and each tool pick applies the tool's remembered preset again (the first one
// when none is remembered), and the label names the preset applied.
//
// A drag that began on the tool pod is fed here: moving onto the strip starts a size drag there (from
// the point of entry), releasing over a tool, the strip, a preset, or the places tagged 900 and 901
// acts and (while the pod asked for it) hides the picker; releasing anywhere else does nothing.
// Without the interface manager every operation does nothing.
// Threads: main thread only. Ownership: the painting screen's view, once added; the screen is not
// owned.
class PXiPhone_ToolPicker : public PXiPhone_PodPicker {
public:
    static constexpr uint32_t kType = 'tpkr';
    static constexpr int32_t kFirstToolTag = 100;
    static constexpr int32_t kLastToolTag = 107;
    static constexpr int32_t kStripTag = 120;
    static constexpr int32_t kFirstPresetTag = 201;
    static constexpr int32_t kPresetSlots = 4;
    static constexpr int32_t kCloseTags[2] = { 900, 901 };

    // A tool button: its tag, the tool it selects, its row (1 or 2) and slot (0 to 3).
    struct ToolSlot {
        int32_t tag;
        int32_t tool;
        int32_t row;
        int32_t slot;
    };
    static const ToolSlot* SlotForTag(int32_t tag);
    static const ToolSlot* SlotForTool(int32_t tool);
    // Row 1 or 2 of a select-tool command (any other tool belongs to row 2).
    static int32_t RowForCommand(int32_t command);
    // Where a row's highlight sits for slot k, and the arrow's centre for preset i.
    static int32_t HighlightX(int32_t slot);
    static int32_t ArrowCentreX(int32_t preset);
    // The name label for a command's text and the tool's preset collection (null: none): the text (none
    // when it is the string table's error text), then ": " and the remembered preset's base name when
    // there is a collection.
    static vCString NameLabelText(const vCString& commandText, const CPX3ResourceCollection* collection);

    PXiPhone_ToolPicker();

    // Loads the picker's layout (null stream: the bundle's painting screen file), binds it and sets its
    // pictures; null when the layout is missing (told to the painter). The screen's manager and preview
    // canvas serve it.
    static PXiPhone_ToolPicker* Create(PXiPhone_CanvasView* screen, vCStream* layout);

    // --- What the painting screen and its pod call. ---
    void PrepareForShow(bool hasToolbar, int32_t toolbarHeight) override;
    void PodTouchesMoved(vCPoint windowPoint) override;
    void PodTouchesEnded(vCPoint windowPoint) override;
    void SetHideOnDragEnd(bool hide) override { m_hideOnDragEnd = hide; }

    // --- The picker's operations (tool id -1: the engine's current tool). ---
    void prepareForShow(int32_t toolId, bool hasToolbar, int32_t toolbarHeight);
    void updatePickerForTool(int32_t toolId);
    void updatePickerName(int32_t toolId);
    void updateDrawersForTool(int32_t toolId);
    // Exactly -1: the size is asked from the engine.
    void updateToolSize(float size);
    void selectPreviousPresetForToolID(int32_t command);
    void activatePresetWithIndex(int32_t index, bool doUpdate);
    void pickTool(CControl& sender);
    void pickPreset(CControl& sender);
    void closePicker();

    // --- What it shows and holds. ---
    PXiPhone_CanvasView* canvasView() const { return m_canvasView; }
    CPX3UIManager* Manager() const;
    bool hideOnDragEnd() const { return m_hideOnDragEnd; }
    bool hasDraggedSize() const { return m_hasDraggedSize; }
    const std::string& LayoutProblems() const { return m_layoutProblems; }
    // The failure of the last preset that could not be applied (0: none).
    int32_t LastPresetFailure() const { return m_presetFailure; }

    PXiPhone_BrushSizeDragView* brushSize { nullptr };
    CLabel* toolType { nullptr };
    CLabel* toolSize { nullptr };
    CView* controlContainer { nullptr };
    CView* rank1 { nullptr };
    CView* rank2 { nullptr };
    CView* preset1 { nullptr };
    CView* preset2 { nullptr };
    CView* presetArrow1 { nullptr };
    CView* presetArrow2 { nullptr };
    CView* toolSelected1 { nullptr };
    CView* toolSelected2 { nullptr };

private:
    // Binds the layout's outlets and actions and sets the pictures; the problems are kept.
    void Bind(PXiPhone_CanvasView* screen);
    // Enables each tool button whose tool the engine can make.
    void RefreshToolButtons();
    int32_t CurrentToolId();
    float EngineBrushSize();
    void SetEngineBrushSize(float size);
    // The tool's command for a tool id, -1 first becoming the current tool.
    int32_t CommandForTool(int32_t& toolId);
    void FadeOut();

    PXiPhone_CanvasView* m_canvasView { nullptr };
    bool m_hasDraggedSize { false };
    bool m_hideOnDragEnd { false };
    int32_t m_presetFailure { 0 };
    std::string m_layoutProblems;
};
