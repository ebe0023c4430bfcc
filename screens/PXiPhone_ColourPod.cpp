/*
 * Draws the pod's button picture multiplied by the engine's current colour and hands drags on to
 * the colour picker. Each draw asks the backbone for the colour through the screen's manager,
 * tints a fresh copy of the stored image and paints that copy, so no tinted picture is kept
 * between draws. The drag handlers find the picker through the same screen pointer and leave the
 * work to the shared pod helpers.
 */
#include <screens/PXiPhone_ColourPod.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_PodPicker.h>

#include <foundation/Rounding.h>
#include <foundation/vCCmdTarget.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CImageView.h>

#include <algorithm>
#include <vector>

namespace {

// The current colour as three floats R, G, B: the second form of the foreground colour's messages.
constexpr uint32_t kMsgForegroundRGB = ResourceIds::kMsgForegroundColour + 1;

} // namespace

PXiPhone_ColourPod::PXiPhone_ColourPod()
{
    SetType(kType);
}

PXiPhone_ColourPod::Colour PXiPhone_ColourPod::CurrentColour(CPX3UIManager* manager)
{
    // The query receives the array's address as a message word and fills it in place; the zeros
    // remain as black when there is no manager.
    float rgb[3] = { 0, 0, 0 };
    if (manager)
        (void)manager->QueryBackbone(kMsgForegroundRGB, 0, reinterpret_cast<PXMsgWord>(rgb), 0);
    return Colour { std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f), std::clamp(rgb[2], 0.0f, 1.0f) };
}

ViewImage PXiPhone_ColourPod::TintedImage(const Colour& colour) const
{
    const ViewImage& base = StoredImage();
    if (!base)
        return {};
    // Tinting a new image leaves the stored one untouched; otherwise every redraw would multiply
    // the colour in again.
    ViewImage tinted = AdoptViewImage(PXNew<CImage>(base.get()));
    if (!tinted || !tinted->IsValid())
        return {};
    std::vector<uint8_t> shape;
    // The shape is indexed with the tinted image's width, so its size must match exactly. Without
    // a usable shape the weight is 1 and the whole picture is tinted.
    const bool hasShape = m_alphaImage && m_alphaImage->Width() == tinted->Width()
        && m_alphaImage->Height() == tinted->Height() && ImageAlphaBytes(m_alphaImage.get(), shape);
    CImNav nav(tinted.get());
    if ((!nav.IsLocked() || nav.BytesPerPixel() != 4))
        return {};
    // Inside the shape (weight a = its alpha / 255) each channel c of the base becomes
    // c (1 - a) + c k a with k the current colour's channel: the multiply blend of the colour over it.
    const float factor[3] = { colour.r, colour.g, colour.b };
    const int32_t width = tinted->Width();
    for (int32_t y = 0; y < tinted->Height(); ++y) {
        uint32_t* row = nav.PixelRow(y);
        for (int32_t x = 0; x < width; ++x) {
            const float a = hasShape ? static_cast<float>(shape[static_cast<size_t>(y * width + x)]) / 255.0f : 1.0f;
            uint32_t pixel = row[x];
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t shift = 16 - 8 * c;
                const auto value = static_cast<float>((pixel >> shift) & 0xFF);
                // A base value of 200 with colour channel 0.5 and alpha 128 gives about 99.6 +
                // 50.2 = 149.8, stored as 150.
                const float mixed = value * (1.0f - a) + value * factor[c] * a;
                const auto out = static_cast<uint32_t>(std::clamp(RoundHalfAway(mixed), 0, 255));
                // Only the channel's own eight bits are replaced, and the shifts are 16, 8 and 0,
                // so the base's alpha survives.
                pixel = (pixel & ~(0xFFu << shift)) | (out << shift);
            }
            row[x] = pixel;
        }
    }
    return tinted;
}

int32_t PXiPhone_ColourPod::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    ViewImage tinted = TintedImage(CurrentColour(m_canvasView ? m_canvasView->Manager() : nullptr));
    // No base image, or a failed copy, draws nothing and still reports success.
    if (!tinted)
        return 0;
    return DrawImageInto(image, clip, Bounds(), tinted.get(), opacity);
}

void PXiPhone_ColourPod::TouchesMoved(vCPoint point)
{
    PodDragMoved(*this, m_canvasView ? m_canvasView->colourPicker() : nullptr, point, true);
}

void PXiPhone_ColourPod::TouchesEnded(vCPoint point)
{
    PodDragEnded(*this, m_canvasView ? m_canvasView->colourPicker() : nullptr, point);
}
