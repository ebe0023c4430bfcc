#pragma once

#include <app/CAppStartHost.h>
#include <app/CBackboneBase.h>
#include <app/CHCRApp.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <tests/app/UIManagerStandIn.h>
#include <tests/support/TempDir.h>

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// One message as the fake backbone received it.
struct SeenMessage {
    uint32_t id;
    int32_t set;
    PXMsgWord data;
};

// A backbone that records every message and answers the queries start-up, the services and the main
// backdrop ask: the view corner, the tool's size setting, the modified flag, the recent files.
// Threads: the test's. Owned by the test, or by the application once handed over.
class FakeBackbone : public CBackboneBase {
public:
    int32_t DoIdleWork() override { return 0; }
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        seen.push_back({ id, set, data });
        auto* words = reinterpret_cast<int32_t*>(data);
        switch (id) {
        case ResourceIds::kMsgViewOrigin:
            if (set) {
                corners.push_back({ words[0], words[1] });
            } else {
                words[0] = corner.x;
                words[1] = corner.y;
            }
            return 0;
        case ResourceIds::kMsgToolHasSize:
            *words = hasSize;
            return 0;
        case ResourceIds::kMsgToolSize:
            *reinterpret_cast<float*>(data) = size;
            return 0;
        case ResourceIds::kMsgProperty:
            sizesSent.push_back(reinterpret_cast<const float*>(data)[1]);
            return 0;
        case ResourceIds::kMsgModifiedFlag:
            *words = modified;
            return 0;
        case ResourceIds::kMsgCurrentCanvas:
            *reinterpret_cast<void**>(data) = this;
            return 0;
        case ResourceIds::kMsgRecentCount:
            *words = static_cast<int32_t>(recentFiles.size());
            return 0;
        case ResourceIds::kMsgRecentEntry: {
            struct Query {
                int32_t index;
                vCString path;
            };
            auto* query = reinterpret_cast<Query*>(data);
            EXPECT_EQ(kResultOK, query->path.SetFromUTF8(recentFiles[static_cast<size_t>(query->index)]));
            return 0;
        }
        default:
            return 0;
        }
    }
    int32_t Count(uint32_t id) const
    {
        int32_t n = 0;
        for (const SeenMessage& m : seen)
            n += m.id == id ? 1 : 0;
        return n;
    }

    std::vector<SeenMessage> seen;
    vCPoint corner;
    std::vector<vCPoint> corners;
    int32_t hasSize { 0 };
    float size { 0 };
    std::vector<float> sizesSent;
    int32_t modified { 0 };
    std::vector<std::string> recentFiles;
};

// The upper libraries' side of start-up for tests of the application alone: it hands out the stand-in
// interface manager and a fake backbone, and records the document messages.
class FakeStartHost : public CAppStartHost {
public:
    CUIManagerHost* CreateUIManager() override { return PXNew<CUIManagerStandIn>(); }
    CBackboneBase* CreateBackbone() override
    {
        if (!makeBackbone)
            return nullptr;
        backbone = PXNew<FakeBackbone>();
        return backbone;
    }
    int32_t InitBackbone(CBackboneBase*) override { return 0; }
    void SetCompositorSuspended(CBackboneBase*, int32_t suspended) override { suspensions.push_back(suspended); }
    int32_t NewPainting(vCCmdTarget*, int32_t width, int32_t height, const vCString&, int32_t) override
    {
        newPaintings.push_back({ width, height });
        return 0;
    }
    int32_t OpenPainting(vCCmdTarget*, const vCString& path, const vCString&) override
    {
        opened.push_back(path);
        return openResult;
    }
    int32_t SavePainting(vCCmdTarget*, const vCString& path) override
    {
        saved.push_back(path);
        return 0;
    }
    int32_t WriteGallerySavedMarker() override { return 0; }
    bool GetDocumentName(vCCmdTarget*, vCString& out) override
    {
        if (!hasDocument)
            return false;
        out = documentName;
        return true;
    }

    bool makeBackbone { true };
    bool hasDocument { false };
    int32_t openResult { 0 }; // what opening a painting answers
    vCString documentName;
    FakeBackbone* backbone { nullptr }; // owned by the application once made
    std::vector<int32_t> suspensions;
    std::vector<vCPoint> newPaintings;
    std::vector<vCString> opened;
    std::vector<vCString> saved;
};

// The painting application with the bundle the build compiled for the tests (PINXORA_BUNDLE) and every
// special folder under a temporary home.
class StartupApp : public CHCRApp {
public:
    StartupApp()
    {
        host::SetHomeOverride(home.Path());
        if (const char* bundle = std::getenv("PINXORA_BUNDLE")) {
            vCString path;
            EXPECT_EQ(kResultOK, path.SetFromUTF8(bundle));
            EXPECT_EQ(kResultOK, MakeBaseFolder(path, m_baseFolder));
        }
    }
    ~StartupApp() override { host::SetHomeOverride(""); }
    std::u16string String(uint32_t id)
    {
        vCString out;
        vCStringTable::GetString(out, m_stringTable, id, 0);
        return std::u16string(out.View());
    }

    TempDir home;
};
