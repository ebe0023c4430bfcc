#pragma once

// The painting the sticker tests that run the whole backbone start from, and their fixture's base.

#include <tests/support/TempDir.h>
#include <tests/ui/managers/UIManagerTestSupport.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <stickers/CStickerLayer.h>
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

// A fixture's base: a private home, the application (App, a BundleApp) and the backbone of a sticker
// painting. The fixture holds its sticker manager (it must outlive the backbone, which TearDown hands
// back) and starts the painting with it in its SetUp.
template<class App> class StickerSession : public ::testing::Test {
protected:
    // The private home, then a fresh painting with stickers as its sticker part; failures are fatal.
    void StartPainting(CStickerManager& stickers)
    {
        host::SetHomeOverride(m_home.Path());
        StartStickerPainting(app, stickers, backbone);
    }
    void TearDown() override
    {
        app.SetBackbone(nullptr);
        host::SetHomeOverride("");
    }
    // A fresh application, backbone and painting for the next case of a table.
    void Restart()
    {
        TearDown();
        SetUp();
    }
    int32_t Notify(uint32_t id, const void* data)
    {
        return GetBackboneTarget()->NotifyBackbone(id, 0, PXMsgWord(data), 0);
    }
    CLayerManager* Stack() { return backbone->GetCanvas()->GetLayerManager(); }
    CStickerLayer* Layer() { return dynamic_cast<CStickerLayer*>(Stack()->GetLayerAt(Stack()->GetCurrent())); }
    int32_t Undo() { return backbone->OnMessage(ResourceIds::kMsgUndo, 0, 0, 0, 1); }
    int32_t Redo() { return backbone->OnMessage(ResourceIds::kMsgRedo, 0, 0, 0, 1); }

    TempDir m_home;
    App app;
    CHCRBackbone* backbone { nullptr }; // owned by the application
};

} // namespace stickertest
