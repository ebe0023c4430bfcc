#pragma once

// The tracing picture the tools' tracing tests sample: red on its left half, blue on its right.

#include <canvas/CTracingManager.h>
#include <foundation/vCCmdTarget.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

#include <cstdint>

namespace tracingtest {

// Hands the tracing manager a width x height picture, 0xFFE01010 (red) on its left half and 0xFF1010E0
// (blue) on its right; the manager takes the picture over. The manager's answer: 1 when it took it.
inline int32_t GiveSplitPicture(CTracingManager* tracing, int32_t width, int32_t height)
{
    auto* picture = new CImage(width, height);
    {
        CImNav nav(picture);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                nav.PixelRow(y)[x] = x < width / 2 ? 0xFFE01010u : 0xFF1010E0u;
    }
    return tracing->OnMessage(ResourceIds::kMsgTracingImage, 0, reinterpret_cast<PXMsgWord>(picture), 0, 1);
}

} // namespace tracingtest
