#pragma once

#include <widgets/CWidgetEffectShadow.h>

// A soft additive light around (and by default centred on) the owner: the shadow's profiles or blurred
// mask give an amount at each pixel, and AddLight adds the colour, scaled by its alpha and the amount,
// to the pixel's channels, spilling what passes 255 into the other channels. A glow leaves white pixels
// alone and makes every other pixel it touches opaque. Casters and the cast flag are not consulted.
// Threads and ownership: as the shadow.
class CWidgetEffectGlow : public CWidgetEffectShadow {
public:
    static constexpr uint32_t kType = 'glfx';

    // The shadow's construction, then opaque yellow 0xFFFFFF00, radius 10, offset (0, 0),
    // opacity 100.
    CWidgetEffectGlow();
    ~CWidgetEffectGlow() override;

    uint32_t GetType() const override;
    [[nodiscard]] int32_t Render(const vCRect& area, CImage* target, uint32_t opacity) override;

    // Adds colour x (colour alpha x amount) / 65536 to each channel of pixel with spill (see the source);
    // the pixel becomes opaque. Nothing for amount 0, colour alpha 0 or a white pixel.
    static void AddLight(uint32_t& pixel, uint32_t colour, uint32_t amount);
};
