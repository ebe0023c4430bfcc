#pragma once

#include <canvas/CCanvas.h>
#include <canvas/CanvasHosts.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CPX3Renderer;
class CToolBase;
struct CCanvasPresetInfo;

// A small canvas of its own that shows previews: a sample stroke of a tool (what the tool and its size
// look like) and a grey pastel stroke over a paper (a canvas preset's grain). It has its own layer
// stack, composite and paper; the bottom layer is the sample layer, cleared and painted again for
// every sample.
// Nothing of a preview reaches the painting: the preview's own canvas host keeps no undo blocks, no
// sticker steps and no recording, and the undo operations of the canvas do nothing here. The tool a
// sample is drawn with is the painting's tool object: everything of it a sample changes (random state,
// head flip, pattern offset) and everything process-wide it changes (the foreground colour and metallic
// value of the backbone, the pen curve's first parameter, the compositor's lighting switch) is put back
// before a sample returns, on success and on failure. While the painting's stroke is open (its canvas in
// a stroke, or the tool's deferred end still to come) no sample is drawn (22): the stroke and its end
// belong to the painting, never to the preview.
// A sample stroke is bounded in time: once 200 ms (the tick clock) have passed since its start, the
// remaining middle points are skipped and the stroke is ended.
// Each sample stroke drawn is told to the interface (0xFF0010C8, data 1 when its time limit cut it
// short).
// Attached to a widget, it makes a painting of the widget's size and draws its composite into the
// widget through the widget's own picture (an image widget's image is the shape the preview shows
// through; a widget without one shows the whole composite); each brush-size dab redraws the widget.
// The phone screens read the composite (RenderBrushSizePreview) and show it in their views instead.
// FIXME: the main backdrop's busy count around a sample stroke is not kept: the widget library's
// backdrop has no busy state and nothing on this platform (cursor, idle pacing) would read one; a
// sample is bounded to 200 ms on the main thread instead.
// Threads: main thread only, but for the paper sample (RenderPaperSample), which a document job may draw
// on its own thread. Ownership: whoever creates it (a screen or pane); the compositor and the tool are
// not its own and outlive it.
class CProxyCanvas : public CCanvas {
public:
    static constexpr uint32_t kSampleColour = 0xFF6070A0u;
    // The paper sample's colour on the new-painting screens.
    static constexpr uint32_t kPaperSampleColour = 0xFFAAAAAAu;
    // The time after which a sample stroke skips its remaining middle points.
    static constexpr uint32_t kSampleTimeLimitMs = 200;

    // The compositor is the painting's (the backbone's); null composites nothing.
    explicit CProxyCanvas(CPX3Renderer* compositor);
    ~CProxyCanvas() override;

    // 0xFF000002: a new painting from the CProjectInfo at data (its failure is reported and returned);
    // 0xFF000034 with proxy flag 1: the backbone's current tool becomes the preview's; 0xFF000035: no
    // tool; 0xFF001001: composited again. Every other id: 0, nothing done.
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // Makes a painting of the widget's size, shows the preview in the widget through PaintHook (the
    // widget's own draw hook is replaced; it is not owned) and fills the composite with the paper
    // colour. 6 for a null widget, the new painting's failure, 2 when the painting already had that
    // size, else 0. No pointer hook is installed: touches on the preview paint nothing.
    [[nodiscard]] int32_t AttachToWidget(CWidget* widget) override;
    // The attached widget's draw hook: the target moves toward the composite by the alpha of the
    // widget's own picture at each pixel (times the opacity). 0, or 5 when an image cannot be locked.
    static int32_t PaintHook(void* context, CWidget* widget, const vCRect& clip, CImage* image, uint32_t opacity);
    // The preview's paper through its stack; the compositor's lighting switch stays as it was.
    void AccessCanvasPaper(CCanvasPresetInfo* record, bool set);

    // The undo of a preview is kept nowhere.
    void UndoStoreRegion(SStrokeTarget*, const vCRect*) override { }
    void UndoStoreRegionCells(SStrokeTarget*, const vCRect*) override { }
    void UndoBeginStep(int32_t) override { }
    [[nodiscard]] int32_t UndoEndStep() override { return 0; }
    [[nodiscard]] int32_t UndoRecordLayer(int32_t) override { return 0; }
    void UndoStickerAdded(CLayerBase*, PXMsgWord, PXMsgWord) override { }
    void UndoStickerRemoved(CLayerBase*, PXMsgWord, PXMsgWord) override { }
    void UndoStickerChanged(CLayerBase*, PXMsgWord, PXMsgWord) override { }

    // Clears the sample layer and lays the eraser's or the palette knife's ground into it.
    void PrepareSampleLayer();
    // The current tool's sample stroke over the prepared sample layer, composited. 0 (also without
    // layers, tool or size property), 22 while the painting's stroke is open, 5 when the
    // grain cannot be locked, or the first failing stroke or composite result. skipped (may be null) is
    // set to 1 when the time limit skipped middle points.
    [[nodiscard]] int32_t RenderSampleStroke(int32_t* skipped = nullptr);
    // One dab of the current tool at its size (property 3000000100), a tap at the canvas's centre in the
    // sample colour (black for the pencil) at full pressure, over the prepared sample layer, composited:
    // what the brush-size previews show. Without a tool or a size property (the move tools, the fill)
    // the sample layer is only cleared, so no other tool's dab stays in the picture. redrawNow: the
    // attached view widget (if any) is redrawn at once. 0 (also without layers), 22 while the
    // painting's stroke is open, 5 when the grain cannot be locked or memory runs out, or the
    // first failing stroke or composite result. What the dab changes of the tool and the process is
    // put back as for the sample stroke.
    [[nodiscard]] int32_t RenderBrushSizePreview(int32_t redrawNow);
    // A pastel stroke in colour (always opaque) from start down past the bottom edge over the paper,
    // composited with its own pastel tool, its pressures through the pen curve of second parameter
    // curveB (the caller reads it where the curve lives). 0, 5 when the grain cannot be locked, or the
    // first failing result. It sets nothing of the backbone or the pen curve and tells the interface
    // nothing (its composite only asks the backbone's colour and metallic value, which the backbone
    // answers itself), so a document job may draw it off the main thread (the compositor it shares
    // with the painting is the job's while the job holds the document lock).
    [[nodiscard]] int32_t RenderPaperSample(const vCRPoint& start, uint32_t colour, float curveB);

    CToolBase* GetPreviewTool() const { return m_pTool; }
    void SetPreviewTool(CToolBase* tool) { m_pTool = tool; }

    // The sample pressure of amplitude q and factor f through the pen curve (a, b).
    static float SamplePressure(float q, float f, float a, float b);

private:
    // The preview's one role: the painting's compositor, nothing else (no undo, no recording).
    class Host : public CCanvasCompositorHost {
    public:
        CPX3Renderer* GetCompositor() override { return compositor; }
        CPX3Renderer* compositor { nullptr };
    };
    // Whether the painting's own stroke is not finished (its end pending, or its canvas in a stroke):
    // the samples then draw nothing and answer 22, since they would run the tool's stroke over it.
    bool PaintingStrokeOpen(CToolBase* tool);
    // The start both samples share: layer becomes the sample layer, and with none the sample draws
    // nothing (0); 22 while the painting's stroke is open (PaintingStrokeOpen); else the layer is made
    // ready (PrepareSampleLayer) and 0.
    int32_t StartSample(CLayer*& layer);
    // Readies the painting's tool for a sample: the pen curve's first parameter, the lighting (off but
    // for the oil brush and the paint tube), the head flip (the pencil's flipped), no usage, a fixed
    // random state and the sample colour (black for the pencil). The caller's SavedState puts it back.
    void SetUpSampleTool(CToolBase* tool, float secondSetting);
    // Composites the whole preview with the lighting switch at lit (restored afterwards).
    [[nodiscard]] int32_t CompositeAll(int32_t lit);

    Host m_host;
    CToolBase* m_pTool { nullptr };
    uint32_t m_SampleColour { kSampleColour };
};
