// A painting with sticker layers through the real document writer and reader: the sheets travel in
// the sheet chunk, the instances in their layer's record, and everything comes back; damaged sticker
// chunks are refused with 16 and leave the open painting as it was.

#include "StickerTestSupport.h"

#include "../document/DocumentTestSupport.h"

#include <canvas/CLayerManager.h>
#include <canvas/CanvasHosts.h>

#include <stickers/CStickerLayer.h>
#include <stickers/CStickerPainting.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace doctest;
using stickertest::MakeTwoStickerSheet;
using stickertest::Placement;

// The backbone's part as the document sees it; the canvas's sticker role is the painting's stickers.
class StickerDocumentHost : public TestHost {
public:
    // Lends the canvas this host's own sticker painting, so the layers it makes and the two sheet
    // callbacks below work on the same sheets.
    StickerDocumentHost() { canvas.SetHosts({ .stickers = &stickers }); }
    // The stickers member is destroyed before the base class that holds the canvas. Clearing the
    // hosts first keeps the canvas from reaching a destroyed object during its own teardown.
    ~StickerDocumentHost() override { canvas.SetHosts({}); }
    int32_t WriteStickerSheets(vCStream* stream, int32_t* written) override
    {
        return stickers.WriteSheets(&canvas, stream, written);
    }
    int32_t ReadStickerSheets(vCStream* stream, int64_t size) override { return stickers.ReadSheets(stream, size); }

    CStickerPainting stickers;
};

class StickerDocument : public DocumentFixture {
protected:
    // A 120 x 90 painting whose layer 1 is a sticker layer with two stickers of m_sheet.
    CStickerLayer* MakeStickerPainting(StickerDocumentHost& host)
    {
        NewPainting(host, 120, 90);
        CLayerManager* stack = host.canvas.GetLayerManager();
        EXPECT_EQ(stack->CreateLayer(1, kLayerTypeSticker), kResultOK);
        // The cast gives null for a layer of another class. A function that returns a value cannot
        // use ASSERT, so the failure is recorded, null is returned and each caller asserts on it.
        auto* layer = dynamic_cast<CStickerLayer*>(stack->GetLayers()[1]);
        EXPECT_NE(layer, nullptr) << "the canvas's host made the layer";
        if (!layer)
            return nullptr;
        // The two placements differ in sticker, position and the fields set below, so a field lost
        // on the way, or two instances swapped, shows up when they are compared after opening.
        SStickerPlacement a = Placement(*m_sheet, 0, 30.0f, 40.0f);
        a.fRotation = 0.2f;
        a.fOpacity = 0.6f;
        SStickerPlacement b = Placement(*m_sheet, 1, 70.5f, 45.0f);
        b.fScale = 0.7f;
        b.nVerticalFlip = 1;
        b.nShadowColour = 0x90203040u;
        EXPECT_EQ(layer->InsertInstance(a, 0, nullptr), kResultOK);
        EXPECT_EQ(layer->InsertInstance(b, 1, nullptr), kResultOK);
        return layer;
    }

    // Owned by the fixture, so the sheet outlives the hosts local to each test, whose placements
    // name it by handle.
    std::unique_ptr<CStickerSheet> m_sheet { MakeTwoStickerSheet() };
};

TEST_F(StickerDocument, StickerLayersSaveAndOpenWithEveryInstance)
{
    StickerDocumentHost saving;
    CStickerLayer* saved = MakeStickerPainting(saving);
    ASSERT_NE(saved, nullptr);
    CProjectInfo current;
    const std::string path = m_dir.Path() + "/stickers.ptg";
    ASSERT_EQ(Save(saving, current, path), kResultOK);

    StickerDocumentHost opening;
    // The painting opened over is 50 x 50 with a single layer, so the two layers found afterwards
    // can only have come from the file.
    NewPainting(opening, 50, 50);
    CProjectInfo opened;
    ASSERT_EQ(Open(opening, opened, path), kResultOK);
    CLayerManager* stack = opening.canvas.GetLayerManager();
    ASSERT_EQ(stack->GetCount(), 2);
    auto* read = dynamic_cast<CStickerLayer*>(stack->GetLayers()[1]);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->InstanceCount(), 2);
    // The sheet came with the painting: a new object with the same identifier and stickers.
    ASSERT_EQ(opening.stickers.SheetCount(), 1);
    CStickerSheet* sheet = opening.stickers.SheetAt(0);
    EXPECT_EQ(std::memcmp(sheet->Identifier(), m_sheet->Identifier(), 16), 0);
    EXPECT_EQ(sheet->StickerCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        // A handle belongs to one sheet object, so the sheet read back has another one. With the
        // new handle put into the expected copy, the byte comparison covers the whole rest of the
        // placement.
        SStickerPlacement expected = saved->InstanceAt(i)->placement;
        expected.nSheet = sheet->Handle();
        EXPECT_EQ(std::memcmp(&read->InstanceAt(i)->placement, &expected, sizeof expected), 0) << i;
    }
    // Equal placements would not show that the stickers were also drawn again, so the cells of
    // both layers are compared too.
    EXPECT_EQ(CellWords(read), CellWords(saved));
}

TEST_F(StickerDocument, DamagedStickerChunksLeaveThePaintingAsItWas)
{
    StickerDocumentHost saving;
    ASSERT_NE(MakeStickerPainting(saving), nullptr);
    CProjectInfo current;
    const std::string path = m_dir.Path() + "/stickers.ptg";
    ASSERT_EQ(Save(saving, current, path), kResultOK);
    const std::vector<uint8_t> good = FileBytes(path);
    const uint8_t instanceTag[4] = { 0x82, 0x3C, 0x00, 0xFF };
    const auto at
        = static_cast<size_t>(std::search(good.begin(), good.end(), instanceTag, instanceTag + 4) - good.begin());
    // When the tag is not found, the search returns the end and the offset equals the file's size;
    // stopping here keeps the cases from indexing past the buffer.
    ASSERT_LT(at, good.size());
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
    };
    // Each case changes one byte, counted from the tag: at turns its first byte 0x82 into 0x83,
    // and at + 7 is the last of the four bytes after the tag, which the case treats as the
    // record's length.
    const Case cases[] = {
        { "instance record of another tag", at, 0x83 },
        { "instance record longer than its chunk", at + 4 + 3, 0x40 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = good;
        damaged[c.offset] = c.value;
        const std::string bad = m_dir.Path() + "/damaged.ptg";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Open reads it.
        std::ofstream(bad, std::ios::binary)
            .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));

        StickerDocumentHost opening;
        NewPainting(opening, 50, 50);
        // A painted pattern is needed because a blank layer would still compare equal if the
        // failed open had swapped it for another blank one.
        PaintPattern(static_cast<CLayer*>(opening.canvas.GetLayerManager()->GetLayers()[0]), { 0, 0, 50, 50 }, 7);
        const auto before = CellWords(opening.canvas.GetLayerManager()->GetLayers()[0]);
        CProjectInfo opened;
        EXPECT_EQ(Open(opening, opened, bad), kResultEndOfData) << c.name;
        // Fatal, because the cell comparison below indexes layer 0. The width would read 120
        // instead of 50 if the file's size had been taken over before the damage was noticed.
        ASSERT_EQ(opening.canvas.GetLayerManager()->GetCount(), 1) << c.name;
        EXPECT_EQ(opening.canvas.GetWidth(), 50) << c.name;
        EXPECT_EQ(CellWords(opening.canvas.GetLayerManager()->GetLayers()[0]), before) << c.name;
    }
}

} // namespace
