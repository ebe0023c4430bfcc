#pragma once

// The preview canvas as its tests start it.

#include <preview/CProxyCanvas.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CPX3Renderer.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace previewtest {

// Readies the renderer and the preview canvas drawn with it, on a new 160 x 130 painting of its own.
// Failures are fatal to the caller (call it inside ASSERT_NO_FATAL_FAILURE).
inline void StartPreview(CPX3Renderer& renderer, CProxyCanvas& preview)
{
    ASSERT_EQ(renderer.Init(), kResultOK);
    ASSERT_EQ(preview.Init(), kResultOK);
    CProjectInfo project;
    project.nWidth = 160;
    project.nHeight = 130;
    ASSERT_EQ(
        preview.OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&project), 0, 1), kResultOK);
}

} // namespace previewtest
