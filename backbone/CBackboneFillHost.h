#pragma once

#include <canvas/CanvasHosts.h>
#include <foundation/vCCmdTarget.h>
#include <imaging/ColourModels.h>

#include <cstdint>

class CImage;
class vCString;

// What the backbone reaches of the fill tool's gradient and texture: the gradient and texture-fill
// managers, whose library lies above it. The interface manager owns them and hands the backbone this
// link at start-up; without one there is no gradient and no texture (the fills paint nothing and a
// decoded texture is refused with 22).
// Threads: main thread; GetFillGradient's answer is read by the fill's band jobs while the fill runs.
// Not owned by the backbone; its owner takes it back before it goes.
class CBackboneFillHost {
public:
    virtual ~CBackboneFillHost() = default;

    // Offered every message the backbone forwards, after the current tool: the gradient manager first,
    // then the texture-fill manager. A non-zero answer ends the offering.
    [[nodiscard]] virtual int32_t OnFillMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
        = 0;
    // The current gradient, its Fore and Back stops standing for these two colours (the backbone's
    // colours at the moment of the fill).
    virtual const CFillGradient* GetFillGradient(const CColourFloats& fore, const CColourFloats& back) = 0;
    // The current texture and its pyramid; the image null when there is none.
    virtual SFillTexture GetFillTexture() = 0;
    // Makes a decoded image (taken over on success) the current texture under the name: 0, or the
    // failure (the image is then still the caller's).
    [[nodiscard]] virtual int32_t SetFillTexture(CImage* image, const vCString& name) = 0;
    // Makes the current gradient empty, as a new current gradient (its notice and its recording
    // included): 0, or the failure. A link without a gradient manager has nothing to empty: 0.
    [[nodiscard]] virtual int32_t ClearFillGradient() { return 0; }
};
