#pragma once

#include <ui/views/CControl.h>
#include <ui/views/CViewController.h>
#include <ui/views/CViewRuntime.h>

#include <foundation/vCString.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CActivityIndicator;
class CButton;
class CPlatformServices;
class CDocumentLock;
class CImageView;
class CLabel;
class CPX3UIManager;
class CPXiPhone_CanvasMessageReceiver;
class PXiPhone_ColourPod;
class PXiPhone_GestureSizingProxy;
class PXiPhone_PodPicker;
class PXiPhone_PreviewCanvas;
class PXiPhone_ToolPod;
class vCStream;

// The painting screen: the screen over the canvas, whose view lets the touches on its empty parts
// through to the canvas behind it. It carries a toolbar with undo and redo and the way to the gallery,
// the tool pod and the colour pod, the brush-size preview, the view-scale label, the sampled-colour pip
// and the save pane shown while the painting is saved. The engine speaks to it only through its message
// receiver; it reaches the engine only through the interface manager (commands, queries to the
// backbone, panes), and does nothing that needs the manager while there is none.
//
// Leaving for the gallery saves a changed painting first, on a background thread under the document
// lock (the idle loop is held off engine work and touches are ignored for the length of the job): the
// painting into the documents folder under its name (trimmed, without a ".ptg" ending, made one file
// name by the documents' sanitiser; a blank name, or the untitled text, gets a generated unique name),
// then the restart painting. A failed painting save is told to the painter and the screen stays; the
// restart painting is written all the same, so nothing is lost.
//
// The pickers the pods open and the gallery are made by the functions the program hands in; without
// one a pod's tap tells the painter the picker is not available, and the gallery is made with the screen's
// own manager, lock and services (and no export handler).
//
// Threads: main thread, except the save job's work on its background thread (the two saves through the
// engine, under the document lock, and the save state, which is atomic; the name is made before, on
// the main thread). Ownership: the navigation
// stack or its maker; it owns its receiver; the interface manager, the document lock and the preview
// canvas are not owned and outlive it.
class PXiPhone_CanvasView : public CViewController {
public:
    // The save states while the painting goes to the gallery.
    enum SaveState : int32_t { kSaveIdle = 0, kSavePainting = 1, kSaveRestart = 2 };
    static constexpr int32_t kUndoTag = 100;
    static constexpr int32_t kToolbarMargin = 44;
    // The sample magnifier, in the screen's units: its side, the white ring around the swatch, and how far its corner
    // lies to the left of and above the finger.
    static constexpr int32_t kMagnifierSide = 64;
    static constexpr int32_t kMagnifierRing = 5;
    static constexpr int32_t kMagnifierLeft = 74;
    static constexpr int32_t kMagnifierAbove = 98;
    using PickerFactory = std::function<PXiPhone_PodPicker*()>;
    using GalleryFactory = std::function<std::unique_ptr<CViewController>()>;

    // manager: the interface manager (null: the engine operations do nothing). lock: the document lock
    // the save runs under. layout: the stream the screen's layout is read from (null: the bundle's
    // "PaintingScreen.vrf"). scale: the screen's pixels per point.
    PXiPhone_CanvasView(CPX3UIManager* manager, CDocumentLock* lock, vCStream* layout, float scale);
    ~PXiPhone_CanvasView() override;

    void SetToolPickerFactory(PickerFactory factory) { m_makeToolPicker = std::move(factory); }
    void SetColourPickerFactory(PickerFactory factory) { m_makeColourPicker = std::move(factory); }
    void SetGalleryFactory(GalleryFactory factory) { m_makeGallery = std::move(factory); }
    // The layers screen the toolbar's Layers button pushes (none: a plain layers screen).
    void SetLayersFactory(GalleryFactory factory) { m_makeLayers = std::move(factory); }
    // The preview canvas the brush-size preview renders with (null: none; not owned).
    void SetPreviewCanvas(PXiPhone_PreviewCanvas* canvas) { m_proxyCanvas = canvas; }
    PXiPhone_PreviewCanvas* getProxyCanvas() const { return m_proxyCanvas; }

    CPX3UIManager* Manager() const { return m_manager; }
    float ScreenScale() const { return m_scale; }
    // The runtime of the window the screen is in, or null.
    CViewRuntime* Runtime();
    // Problems of the layout's binding (empty when it bound whole).
    const std::string& LayoutProblems() const { return m_layoutProblems; }

    // --- The outlets (null until the view is loaded). ---
    CView* m_pToolbar { nullptr };
    CButton* bUndo { nullptr };
    CButton* bRedo { nullptr };
    CButton* bGallery { nullptr };
    PXiPhone_ToolPod* podTools { nullptr };
    PXiPhone_ColourPod* podColour { nullptr };
    CView* savePane { nullptr };
    CLabel* saveTitle { nullptr };
    CActivityIndicator* saveInd { nullptr };
    PXiPhone_GestureSizingProxy* sizingProxy { nullptr };
    CLabel* canvasSize { nullptr };
    CImageView* dragPip { nullptr };
    // The sample magnifier: the colour under the finger, enlarged above and to the left of it while a
    // long press samples (made by the screen, not the layout; alpha 0 when idle).
    CView* sampleMagnifier { nullptr };
    // Shown while a script records; a tap stops the recording ("Stop Script").
    CButton* bRecording { nullptr };
    PXiPhone_PodPicker* toolPicker() const { return m_toolPicker; }
    PXiPhone_PodPicker* colourPicker() const { return m_colourPicker; }
    CPXiPhone_CanvasMessageReceiver* MessageReceiver() const { return m_messageReceiver.get(); }
    int32_t currentSaveState() const { return m_currentSaveState.load(); }

    // --- What the receiver and the window call. ---
    void setToolPodIcon(int32_t toolId);
    void updateUndoStateButtons();
    void checkPodsOnDrag(vCPoint point);
    void unhidePanesAfterDrag();
    void setBrushProxyVisibility(bool show);
    void setCanvasSizeVisibility(bool show, float size);
    void updateCanvasSizeIndicator(float size);
    void colourSampledAtPoint(float x, float y, uint32_t colour);
    void colourSamplingEnded();
    void setToolbarVisibility(bool show);
    void setPodPositions();
    void doCanvasUIClose();
    void doCanvasUIOpen();
    // Shows or hides the recording indicator by the script recorder's state (the manager's recorder
    // when state is -1).
    void setRecordingIndicator(int32_t state);

    // --- The actions. ---
    void doUndoRedo(CControl& sender);
    void doToolPod();
    void doColourPod();
    void openGalleryView();
    // Pushes the help screen, flipping; its web pages open through the services given (none: they refuse).
    void openHelpView();
    // Pushes the tracing screen, flipping; its photo list comes from the services given (none: no pictures).
    void openTraceView();
    // Pushes the layers screen, flipping; only from the painting screen on top.
    void openLayersView();
    // Shows the script menu (record a script, load one) as a popup.
    void openScriptMenu();
    void SetPlatformServices(CPlatformServices* services) { m_services = services; }
    // Told each time the recording indicator shows ("recording indicator shown at X Y", its centre in
    // window points) or goes ("recording indicator hidden"); for the window test.
    void SetRecordingReport(std::function<void(const std::string&)> report) { m_recordingReport = std::move(report); }

    void ViewWillAppear(bool animated) override;
    void MotionEnded(Motion motion) override;

protected:
    CView* LoadView() override;

private:
    // The magnifier's views: a dark rim, a white ring and the swatch of the sampled colour.
    void MakeSampleMagnifier(CView* root);
    // The magnifier's corner for a finger at (x, y) points: above and to the left of it, kept on screen.
    void PlaceSampleMagnifier(int32_t x, int32_t y);
    static constexpr int32_t kRecordingWidth = 180;
    static constexpr int32_t kRecordingHeight = 36;
    static constexpr uint32_t kRecordingColour = 0xFFC62828u;
    void AddRecordingIndicator(CView* root);
    void FitToBounds();
    // A question to the backbone through the interface manager: data set beforehand by the caller.
    void Query(uint32_t id, void* data);
    void TogglePicker(
        PXiPhone_PodPicker*& picker, const PickerFactory& factory, bool prepareEveryTap, const char* what);
    void ShowSavePane(const vCString& name);
    void StartBackgroundSave();
    void SaveDone(int32_t paintingResult, int32_t restartResult);
    void PushGallery();
    // The name the painting is saved under, given to its description; false without a description or
    // a canvas. Main thread.
    bool SaveNameNow(vCString& name);
    // The work of the background save: the painting, then the restart painting.
    void BackgroundSave(const vCString& name, int32_t* paintingResult, int32_t* restartResult);

    CPX3UIManager* m_manager;
    CDocumentLock* m_lock;
    vCStream* m_layout;
    float m_scale;
    CView* m_magnifierSwatch { nullptr };
    std::unique_ptr<CPXiPhone_CanvasMessageReceiver> m_messageReceiver;
    PXiPhone_PreviewCanvas* m_proxyCanvas { nullptr };
    PXiPhone_PodPicker* m_toolPicker { nullptr };
    PXiPhone_PodPicker* m_colourPicker { nullptr };
    PickerFactory m_makeToolPicker;
    PickerFactory m_makeColourPicker;
    GalleryFactory m_makeGallery;
    GalleryFactory m_makeLayers;
    std::atomic<int32_t> m_currentSaveState { kSaveIdle };
    bool m_colourPickerShowing { false };
    CViewRuntime::InteractionToken m_ignoreToken { 0 };
    std::string m_layoutProblems;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
    CPlatformServices* m_services { nullptr };
    std::function<void(const std::string&)> m_recordingReport;
};
