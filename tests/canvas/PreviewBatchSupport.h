#pragma once
// A layer stack whose previews are stale, for comparing thumbnails asked for in one batch (the stale
// previews rebuilt at once on the workers) with the same thumbnails asked for one at a time.

#include "LayerCommandSupport.h"

#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerMessages.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <widgets/CImWidget.h>

#include <tests/support/ImagePixels.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace previewbatch {

// The stack, bottom first: paint layers at 0, 2, 3, 5, 6 and 7, a group (1 opens it, 4 ends it) around
// 2 and 3.
constexpr char kLetters[] = { 'P', 'G', 'P', 'P', 'E', 'P', 'P', 'P' };
constexpr int32_t kEntries = static_cast<int32_t>(sizeof kLetters);

// How the previews are stale: as a new preview size leaves them (every layer as a whole), after a
// patch of a few layers' cells was painted over once the previews were up to date (the patch only), or
// as an open leaves them (every layer read from its record, its preview not made yet).
enum class Stale { Whole, Patch, Opened };

inline const char* StaleName(Stale stale)
{
    return stale == Stale::Whole ? "whole" : stale == Stale::Patch ? "patch" : "opened";
}

struct StackCase {
    int32_t width, height; // the layers
    int32_t previewWidth, previewHeight;
    Stale stale;
    bool pageOut; // layers 3 and 6 paged out before the thumbnails
};

inline CLayer* PaintAt(CLayerManager& manager, int32_t index)
{
    return dynamic_cast<CLayer*>(manager.GetLayers()[index]);
}

// Paints the cells of rect on layer index with a pattern of its own: colours and alphas from a
// generator seeded by the index and seed, every fifth cell left alone and every seventh transparent.
inline void PaintPattern(CLayer& layer, int32_t index, const vCRect& rect, uint32_t seed)
{
    uint32_t state = seed * 2654435761u + static_cast<uint32_t>(index) * 40503u + 1u;
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            state = state * 1664525u + 1013904223u;
            if ((x + y + index) % 5 == 0)
                continue;
            const uint32_t alpha = (x * 3 + y) % 7 == 0 ? 0u : 0x20u + (state >> 25) % 0xE0u;
            const PaintCell cell { alpha << 24 | (state & 0xFFFFFFu), 1, 0, 0 };
            nav.WriteCellAt(x, y, &cell);
        }
    }
}

// Adds a layer of width x height to manager for each letter (as LayerCommandFixture::MakeLayer makes
// them, a group's end named and its start given the group blend mode), then normalises the stack.
template<size_t N>
inline void AddLetteredLayers(CLayerManager& manager, const char (&letters)[N], int32_t width, int32_t height)
{
    for (char letter : letters) {
        CLayerBase* layer = layercmd::LayerCommandFixture::MakeLayer(letter);
        ASSERT_EQ(layer->SetSize(width, height), kResultOK);
        if (letter == 'E')
            layer->SetName(layercmd::Str(CLayerManager::kGroupEndName));
        else if (letter == 'G')
            layer->SetBlendMode(CLayerManager::kGroupStartBlendMode);
        ASSERT_EQ(manager.GetLayers().Add(layer), kResultOK);
    }
    manager.Normalise();
}

// Builds the stack with the case's sizes and staleness; the fresh flags alternate. Layer 2 is current.
inline void BuildStack(CLayerManager& manager, const StackCase& c)
{
    ASSERT_NO_FATAL_FAILURE(AddLetteredLayers(manager, kLetters, c.width, c.height));
    manager.SetCurrentLayer(2);
    for (int32_t i = 0; i < kEntries; ++i) {
        if (CLayer* paint = PaintAt(manager, i))
            PaintPattern(*paint, i, vCRect { 0, 0, c.width, c.height }, 1);
    }
    int32_t size[2] = { c.previewWidth, c.previewHeight };
    ASSERT_EQ(manager.OnMessage(ResourceIds::kMsgLayerImageSize, 0, reinterpret_cast<PXMsgWord>(size), 0, 1), 0);
    if (c.stale == Stale::Patch) {
        // Every preview up to date, then a patch painted over on three layers (one of them in the group).
        const vCRPoint extent { static_cast<float>(c.width), static_cast<float>(c.height) };
        for (int32_t i = 0; i < kEntries; ++i) {
            if (CLayer* paint = PaintAt(manager, i)) {
                ASSERT_EQ(paint->UpdateWholePreview(extent), kResultOK);
                paint->ClearDirtyRect();
            }
        }
        const vCRect patch { c.width / 3, c.height / 4, c.width / 3 + c.width / 5, c.height / 4 + c.height / 6 };
        for (int32_t i : { 2, 5, 7 }) {
            PaintPattern(*PaintAt(manager, i), i, patch, 2);
            PaintAt(manager, i)->AddDirtyRect(patch);
        }
    }
    if (c.stale == Stale::Opened) {
        // Each layer's record written and read back into it, as an open reads it.
        for (int32_t i = 0; i < kEntries; ++i) {
            CLayer* paint = PaintAt(manager, i);
            if (!paint)
                continue;
            vCMemFile stream;
            ASSERT_EQ(paint->WriteToStream(&stream, 0, 0, nullptr, nullptr), kResultOK);
            const int64_t size = stream.GetSize();
            ASSERT_EQ(stream.Seek(0), kResultOK);
            ASSERT_EQ(paint->ReadRecord(&stream, size, nullptr, LayerReadContext {}), kResultOK);
            ASSERT_EQ(paint->IsPreviewPending(), 1);
        }
    }
    for (int32_t i = 0; i < kEntries; ++i) {
        if (CLayer* paint = PaintAt(manager, i))
            paint->SetFreshFlag(i % 3 == 0 ? 1 : 0);
    }
    if (c.pageOut) {
        for (int32_t i : { 3, 6 })
            ASSERT_EQ(PaintAt(manager, i)->PageOutCells(), kResultOK);
    }
}

// The thumbnails (w x h) of the layers at indices as one request each; every request asked twice, the
// second time into a new widget, so that each is the whole preview scaled once it is up to date.
inline std::vector<std::vector<uint32_t>> OneAtATime(
    CLayerManager& manager, const std::vector<int32_t>& indices, int32_t w, int32_t h)
{
    std::vector<std::vector<uint32_t>> out;
    for (int32_t index : indices) {
        std::vector<uint32_t> pixels;
        for (int32_t pass = 0; pass < 2; ++pass) {
            CImWidget widget;
            EXPECT_EQ(widget.SetSize(w, h, 0), kResultOK);
            CThumbnailRequest request;
            request.widget = &widget;
            LayerThumbnailRecord record { &request, index };
            EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgLayerThumbnail, 0, reinterpret_cast<PXMsgWord>(&record), 0, 0),
                kResultOK);
            pixels = ImagePixels(widget.GetImage());
        }
        out.push_back(pixels);
    }
    return out;
}

// The same thumbnails asked for in one batch.
inline std::vector<std::vector<uint32_t>> InOneBatch(
    CLayerManager& manager, const std::vector<int32_t>& indices, int32_t w, int32_t h)
{
    std::vector<CImWidget> widgets(indices.size());
    std::vector<CThumbnailRequest> requests(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        EXPECT_EQ(widgets[i].SetSize(w, h, 0), kResultOK);
        requests[i].widget = &widgets[i];
    }
    LayerThumbnailRecord record;
    record.request = requests.data();
    record.indices = indices.data();
    record.count = static_cast<int32_t>(indices.size());
    EXPECT_EQ(
        manager.OnMessage(ResourceIds::kMsgLayerThumbnail, 0, reinterpret_cast<PXMsgWord>(&record), 0, 0), kResultOK);
    std::vector<std::vector<uint32_t>> out;
    for (CImWidget& widget : widgets)
        out.push_back(ImagePixels(widget.GetImage()));
    return out;
}

// The application's pool with the given worker count for the life of the object.
class ScopedWorkers {
public:
    explicit ScopedWorkers(int32_t workers)
        : m_saved(g_nWorkerCount.load())
        , m_pool(workers)
    {
        CThreadPool::SetAppPool(&m_pool);
        g_nWorkerCount = workers;
    }
    ~ScopedWorkers()
    {
        CThreadPool::SetAppPool(nullptr);
        g_nWorkerCount = m_saved;
    }
    ScopedWorkers(const ScopedWorkers&) = delete;
    ScopedWorkers& operator=(const ScopedWorkers&) = delete;

private:
    int32_t m_saved;
    CThreadPool m_pool;
};

} // namespace previewbatch
