#pragma once

// Small fixtures for the sticker tests: a sheet of two stickers a few pixels wide, the pixels of an
// image (a compressed one through an expanded copy), and placements on it.

#include <document/CHCRUndoManager.h>
#include <foundation/ResultCode.h>

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCopy.h>

#include <stickers/CSticker.h>
#include <stickers/CStickerSheet.h>
#include <stickers/CStickerSheetSource.h>
#include <stickers/StickerInstance.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace stickertest {

// A w x h colour image filled by f(x, y).
template<typename Fill> CImage* MakeImage(int32_t w, int32_t h, Fill f)
{
    auto* image = new CImage(w, h);
    CImNav nav(image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = f(x, y);
    return image;
}

template<typename Fill> CImage8* MakeImage8(int32_t w, int32_t h, Fill f)
{
    auto* image = new CImage8(w, h);
    CImNav8 nav(image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = static_cast<uint8_t>(f(x, y));
    return image;
}

// Sticker 0: 4 x 4 opaque red in slot 4; sticker 1: 8 x 4, a green-to-blue ramp in slot 0 with a
// transparent left column. Grid 2 x 1, size 12 x 4.
inline std::unique_ptr<CStickerSheet> MakeTwoStickerSheet()
{
    auto sheet = std::make_unique<CStickerSheet>();
    EXPECT_EQ(sheet->SetStickerImage(0, 4, MakeImage(4, 4, [](int32_t, int32_t) { return 0xFFFF0000u; })), kResultOK);
    EXPECT_EQ(sheet->SetStickerImage(1, 0,
                  MakeImage(8, 4,
                      [](int32_t x, int32_t) {
                          return x == 0
                              ? 0u
                              : 0xFF000000u | static_cast<uint32_t>(255 - x * 30) << 8 | static_cast<uint32_t>(x * 30);
                      })),
        kResultOK);
    sheet->GetSticker(0)->SetSheetPosition({ 0.25f, 0.5f });
    sheet->GetSticker(1)->SetSheetPosition({ 0.75f, 0.5f });
    sheet->SetGrid(2, 1);
    sheet->SetSize(12, 4);
    sheet->SetName(vCString(u"Two"));
    const uint8_t id[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    sheet->SetIdentifier(id);
    sheet->UpdateLargestSticker();
    return sheet;
}

// Every cell's colour of the layer, row by row (0 where no tile exists).
inline std::vector<uint32_t> CellColours(CLayer& layer)
{
    std::vector<uint32_t> out;
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const PaintCell* cell = nav.NextCell(1);
            out.push_back(cell ? cell->colour : 0u);
        }
    }
    return out;
}

// The placement defaults on sheet, sticker index, centre (x, y).
inline SStickerPlacement Placement(const CStickerSheet& sheet, int32_t index, float x, float y)
{
    SStickerPlacement p;
    InitStickerPlacement(&p);
    p.nSheet = sheet.Handle();
    p.nStickerIndex = index;
    p.fX = x;
    p.fY = y;
    return p;
}

// The ARGB words of image (expanded first when compressed; the image is left as it was).
inline std::vector<uint32_t> Pixels(CImage* image)
{
    std::vector<uint32_t> out;
    if (!image)
        return out;
    CImage copy(image->Width(), image->Height());
    if (CopyImage(&copy, image) != kResultOK)
        return out;
    CImNav nav(&copy);
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}

// A sheet source over a list of sheets, found by identifier.
class ListSheetSource : public CStickerSheetSource {
public:
    std::vector<CStickerSheet*> sheets;
    CStickerSheet* FindSheet(const uint8_t identifier[16]) override
    {
        for (CStickerSheet* sheet : sheets)
            if (std::memcmp(sheet->Identifier(), identifier, 16) == 0)
                return sheet;
        return nullptr;
    }
};

// A target with a wide limit and no compositor.
inline StickerRenderTarget WideTarget()
{
    StickerRenderTarget target;
    target.limit = vCRect { -4096, -4096, 4096, 4096 };
    return target;
}

// The step types of the history's first step file, oldest first.
inline std::vector<uint32_t> StepTypes(CHCRUndoManager& history)
{
    std::vector<uint32_t> types;
    if (history.GetStepFileCount() < 1)
        return types;
    std::ifstream in(history.GetStepFileName(0).ToUTF8(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    const int64_t end = history.GetEndOffset(0);
    for (int64_t at = 0; at + 32 <= end && at + 16 <= static_cast<int64_t>(bytes.size());) {
        const CUndoStepHeader head = CHCRUndoManager::DecodeHeader(reinterpret_cast<const uint8_t*>(&bytes[at]));
        types.push_back(head.nType);
        at += static_cast<int64_t>(CHCRUndoManager::UnitSize(head.nType)) * head.nCount + 32;
    }
    return types;
}

} // namespace stickertest
