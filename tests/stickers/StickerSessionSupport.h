#pragma once

// The painting the sticker tests that run the whole backbone start from.

#include <tests/ui/managers/UIManagerTestSupport.h>

#include <backbone/CHCRBackbone.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/stickers/CStickerManager.h>

#include <gtest/gtest.h>

namespace stickertest {

// Makes a backbone whose painting's sticker part is stickers, hands it to app (backbone is set before
// anything can fail, so a TearDown hands it back) and opens a new 200 x 150 painting with the manager on
// its canvas. Failures are fatal to the calling test.
inline void StartStickerPainting(uitest::BundleApp& app, CStickerManager& stickers, CHCRBackbone*& backbone)
{
    backbone = PXNew<CHCRBackbone>();
    backbone->SetPaintingStickers(&stickers);
    app.SetBackbone(backbone);
    ASSERT_EQ(backbone->Init(), kResultOK);
    CProjectInfo request;
    request.nWidth = 200;
    request.nHeight = 150;
    ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgNewPainting, 0, PXMsgWord(&request), 0), kResultOK);
    stickers.SetCanvas(backbone->GetCanvas());
}

} // namespace stickertest
