#pragma once

#include <ui/views/CViewController.h>

#include <foundation/vCGeometry.h>

#include <cstdint>
#include <memory>
#include <string>

class CButton;
class CImage;
class CImageView;
class CPlatformServices;
class CPX3UIManager;
class CSegmentedControl;
class CSlider;
class CViewRuntime;
class vCStream;

// The layout of the tracing screen is in this bundle file, under the name "PXiPhone_TraceView".
constexpr const char16_t* kTraceLayoutFile = u"Resources:TraceView.vrf";

// The screen the painting screen pushes to manage the tracing image: a picture shown over the painting
// as a guide. The painter loads one from the photo list (the Pictures and paintings folders and files
// dropped on the window; there is no camera, so the photo button never shows and the load button sits
// half a button lower), removes it, sets its opacity with a slider and chooses how it fits the canvas
// (0 stretched over it, 1 fitted inside it, 2 covering it); a preview shows the picture inside a box that
// stands for the canvas, placed as the engine places it, at half the tracing opacity.
//
// The picture itself lives in the canvas's tracing manager: the screen only sends the backbone the
// tracing messages (the picture, show, opacity, mode), asks whether there is a picture, and runs the
// clear command; it reads the picture (for the preview) from the current canvas and never keeps it.
// Pictures are outside data: a regular file, decoded within the load budget and fitted into 960 x 960;
// a bad one is told to the painter and changes nothing.
//
// Threads: main thread only. Ownership: the navigation stack it is pushed on; the interface manager and
// the platform services are not owned and outlive it; the screen owns its view, its bar buttons and the
// preview's image.
class PXiPhone_TraceView : public CViewController {
public:
    static constexpr int32_t kPictureSide = 960;
    static constexpr double kFadeSeconds = 0.2;
    // The scale modes the segments choose.
    static constexpr int32_t kModeStretch = 0;
    static constexpr int32_t kModeFit = 1;
    static constexpr int32_t kModeCover = 2;

    // manager: the interface manager (null: nothing is sent and the controls stay as laid out).
    // services: the photo list and whether there is a camera (null: no pictures, no camera). layout: the
    // stream the layout is read from (null: the bundle's TraceView.vrf).
    PXiPhone_TraceView(CPX3UIManager* manager, CPlatformServices* services, vCStream* layout = nullptr);
    ~PXiPhone_TraceView() override;

    // --- The outlets (null until the view is loaded, or when the layout lacks them). ---
    CButton* bRemove { nullptr };
    CButton* bLoad { nullptr };
    CButton* bPhoto { nullptr };
    CButton* bHelp { nullptr };
    CButton* bBack { nullptr };
    CImageView* imCanvas { nullptr };
    CImageView* imPreview { nullptr };
    CImageView* imEyeOff { nullptr };
    CImageView* imEyeOn { nullptr };
    CSlider* sOpacity { nullptr };
    CSegmentedControl* scAspect { nullptr };

    // Problems of the layout's binding (empty when it bound whole).
    const std::string& LayoutProblems() const { return m_layoutProblems; }

    // --- The actions. ---
    void doClearTracingImage();
    void doLoadTracingImage();
    void doTakeTracingPhoto();
    void doSetTraceScaleMode();
    void doOpacitySliderChange();
    void doHelp();
    void doBack();

    // --- The screen's operations. ---
    // Offers the photo list (source 0); source 1, the camera, is not available: told, nothing changes.
    void loadTracingImage(int32_t source);
    // The photo list's picture at path becomes the tracing image and shows: 0; else the failure's result,
    // told to the painter, with the engine's picture as it was.
    int32_t loadTracingPicture(const std::string& path);
    // The controls follow whether there is a tracing image, faded over 0.2 s when animated.
    void updateUIForTracingImageState(bool animated);
    void updateRemoveTracingButton(bool has);
    void updateLoadTracingButton(bool has);
    void updateImagePreview(bool has);
    // Shows the engine's tracing image in the preview, placed in the box.
    void setPreviewFromStoredImage();
    // Where the preview lies in the box's space for image (null: the engine's current picture) in the
    // engine's scale mode: {left, top, right, bottom}; all zero without a manager, a box or a picture.
    vCRect getPreviewFrame(const CImage* image) const;
    // The same for a box size, a picture size and a mode: the placement the engine makes.
    static vCRect PreviewFrame(
        int32_t boxWidth, int32_t boxHeight, int32_t imageWidth, int32_t imageHeight, int32_t mode);

    void ViewDidLoad() override;
    void ViewWillAppear(bool animated) override;

protected:
    CView* LoadView() override;

private:
    // A question to the backbone: data set beforehand by the caller; false without a manager.
    bool Ask(uint32_t id, void* data) const;
    // The engine's tracing picture (read only, never kept), or null.
    CImage* StoredImage() const;
    // Gives the preview its frame for image and a copy of image scaled to it.
    void ShowPreviewOf(CImage* image);
    CViewRuntime* Runtime();

    CPX3UIManager* m_manager;
    CPlatformServices* m_services;
    vCStream* m_layout;
    std::string m_layoutProblems;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};
