#pragma once

#include <screens/PXiPhone_AlphaButton.h>

class CPX3UIManager;
class PXiPhone_CanvasView;

// The colour pod of the painting screen: an alpha-tested button whose base image is tinted by the
// current colour inside the shape of its alpha image (the base's colour multiplied by the current
// colour there). It redraws when the engine reports a colour change. A tap opens or closes the colour
// picker (the screen's action); a drag that moves away from the pod goes on to the picker.
// The current colour is asked of the backbone as three floats R, G, B in 0..1 (all 0, black, without an
// interface manager).
// Threads: main thread only. Ownership: the painting screen's view; the screen is not owned.
class PXiPhone_ColourPod : public PXiPhone_AlphaButton {
public:
    static constexpr uint32_t kType = 'cpod';
    PXiPhone_ColourPod();

    void SetCanvasView(PXiPhone_CanvasView* screen) { m_canvasView = screen; }
    // The shape the colour fills; its alpha weighs the tint.
    void SetAlphaImage(ViewImage image) { m_alphaImage = std::move(image); }
    // The current colour as the pod draws it.
    struct Colour {
        float r { 0 }, g { 0 }, b { 0 };
    };
    // Asked of the backbone through the manager; black without one.
    static Colour CurrentColour(CPX3UIManager* manager);
    // The base image tinted by colour (a new image), or null without a base image.
    ViewImage TintedImage(const Colour& colour) const;

    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint point) override;

protected:
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;

private:
    PXiPhone_CanvasView* m_canvasView { nullptr };
    ViewImage m_alphaImage;
};
