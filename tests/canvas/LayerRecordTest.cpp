// Layer records: the property block's declared lengths, the items a paint layer writes, byte-exact
// round trips through memory and file streams, the clamps of reading, grain identities in undo steps,
// and damaged records, which give 16 and leave the layer as it was.

#include "LayerTestSupport.h"

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CGrainRegistry.h>
#include <canvas/CLayer.h>
#include <foundation/ResultCode.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <imaging/CImNav16.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <tests/support/ManualClock.h>
#include <tests/support/StandInApp.h>
#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using layertest::LayerFixture;
using layertest::PaintCellAt;

std::vector<uint8_t> Bytes(vCMemFile& stream)
{
    std::vector<uint8_t> out(static_cast<size_t>(stream.GetSize()));
    if (!out.empty())
        std::memcpy(out.data(), stream.Data(), out.size());
    return out;
}

std::vector<uint8_t> Written(CLayerBase& layer)
{
    vCMemFile stream;
    EXPECT_EQ(layer.WriteToStream(&stream, 0, 0, nullptr, nullptr), kResultOK);
    return Bytes(stream);
}

int32_t ReadInto(
    CLayerBase& layer, const std::vector<uint8_t>& bytes, const LayerReadContext& context = LayerReadContext {})
{
    vCMemFile stream;
    if (!bytes.empty()) {
        EXPECT_EQ(kResultOK, stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    EXPECT_EQ(kResultOK, stream.Seek(0));
    return layer.ReadRecord(&stream, static_cast<int64_t>(bytes.size()), nullptr, context);
}

// The top-level and first-level item tags of a record.
std::vector<uint32_t> Tags(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> tags;
    size_t p = 0;
    while (p + 12 <= bytes.size()) {
        uint32_t tag;
        int64_t size;
        std::memcpy(&tag, &bytes[p], 4);
        std::memcpy(&size, &bytes[p + 4], 8);
        tags.push_back(tag);
        bool container = tag == 0xFF003086u || tag == 0xFF003302u || tag == 0xFF003301u;
        p += 12 + (container ? 0 : static_cast<size_t>(size));
    }
    return tags;
}

int64_t DeclaredLength(const std::vector<uint8_t>& bytes, size_t at)
{
    int64_t size;
    std::memcpy(&size, &bytes[at + 4], 8);
    return size;
}

void MakeTestLayer(CLayer& layer)
{
    ASSERT_EQ(layer.SetSize(150, 20), 0);
    for (int32_t x = 0; x < 150; x += 7)
        PaintCellAt(layer, x, x % 20, PaintCell { 0xFF000000u | static_cast<uint32_t>(x * 1000), 300, 0x43, 9 });
    layer.SetName(vCString(u"Layer \u00e9"));
    layer.SetOpacity(0.75f);
    layer.SetBlendMode(12);
    layer.SetBumpBlend(1);
    layer.SetLocked(1);
    layer.SetPositionLocked(1);
    layer.SetExtraFlag(1);
    layer.SetPaperDepth(-0.4f);
    layer.SetPaperScale(0.7f);
    layer.SetPaperOffset(3.0f, 5.0f);
}

TEST_F(LayerFixture, PropertyBlockLengths)
{
    const struct {
        int32_t nameLength;
        int32_t padded;
        bool memory;
        int64_t declared;
    } cases[] = {
        { 0, 0, false, 176 },
        { 0, 0, true, 178 },
        { 10, 0, false, 196 },
        { 0, 1, false, 688 },
        { 250, 1, false, 688 },
        { 40, 1, true, 690 },
        { 300, 0, false, 676 },
    };
    for (const auto& c : cases) {
        CLayerBase layer;
        layer.SetType(kLayerTypeGroupOpen);
        layer.SetName(vCString(std::u16string(static_cast<size_t>(c.nameLength), u'n').c_str()));
        std::vector<uint8_t> bytes;
        if (c.memory) {
            vCMemFile stream;
            ASSERT_EQ(c.padded ? layer.WritePropertiesPadded(&stream) : layer.WriteProperties(&stream), kResultOK);
            bytes = Bytes(stream);
        } else {
            TempDir dir;
            vCFile file;
            ASSERT_EQ(file.Open(dir.File("props"), vCFile::kModeCreateNew), 0);
            ASSERT_EQ(c.padded ? layer.WritePropertiesPadded(&file) : layer.WriteProperties(&file), kResultOK);
            bytes.resize(static_cast<size_t>(file.GetSize()));
            EXPECT_EQ(kResultOK, file.Seek(0));
            EXPECT_EQ(kResultOK, file.ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
        }
        EXPECT_EQ(DeclaredLength(bytes, 0), c.declared) << c.nameLength << " padded " << c.padded;
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), c.declared + 12);
        uint32_t tag;
        std::memcpy(&tag, bytes.data(), 4);
        EXPECT_EQ(tag, 0xFF003301u);
        EXPECT_LE(layer.GetName().Length(), 250);
    }
}

TEST_F(LayerFixture, LongNamesAreCutToTwoHundredFifty)
{
    CLayer layer;
    std::u16string name(300, u'x');
    name[249] = u'y';
    layer.SetName(vCString(name.c_str()));
    vCMemFile stream;
    ASSERT_EQ(layer.WriteProperties(&stream), kResultOK);
    EXPECT_EQ(layer.GetName().Length(), 250);
    CLayer read;
    ASSERT_EQ(ReadInto(read, Bytes(stream)), 0);
    EXPECT_EQ(read.GetName().Length(), 250);
    EXPECT_EQ(read.GetName()[249], u'y');
}

TEST_F(LayerFixture, EmptyPaintLayerWritesNoCells)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(64, 32), 0);
    const auto bytes = Written(layer);
    const std::vector<uint32_t> expected
        = { 0xFF003086u, 0xFF003087u, 0xFF00330Du, 0xFF003302u, 0xFF003300u, 0xFF003201u, 0xFF003304u, 0xFF003307u,
              0xFF003308u, 0xFF003303u, 0xFF00330Bu, 0xFF00330Cu, 0xFF00330Eu, 0xFF00330Fu, 0xFF003310u };
    EXPECT_EQ(Tags(bytes), expected);
    // The chunk's length covers its items: 12 + 56, 12 + 8.
    EXPECT_EQ(DeclaredLength(bytes, 0), 68 + 20);
    float offset[2];
    std::memcpy(offset, &bytes[12 + 68 + 12], 8);
    EXPECT_EQ(offset[0], 0.0f);
    EXPECT_EQ(offset[1], 0.0f);
}

TEST_F(LayerFixture, PaintLayerRoundTripsByteExactly)
{
    CLayer layer;
    MakeTestLayer(layer);
    CImage8 grain(6, 5);
    {
        CImNav8 nav(&grain);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>(x * 40 + y);
    }
    layer.SetPaperGrain(&grain);
    const auto once = Written(layer);
    const auto tags = Tags(once);
    EXPECT_NE(std::find(tags.begin(), tags.end(), 0xFF003089u), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), 0xFF003088u), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), 0xFF003200u), tags.end());

    CLayer read;
    ASSERT_EQ(ReadInto(read, once), 0);
    EXPECT_EQ(layertest::AllCells(read), layertest::AllCells(layer));
    EXPECT_TRUE(read.GetName() == layer.GetName());
    EXPECT_EQ(read.GetOpacity(), 0.75f);
    EXPECT_EQ(read.GetBlendMode(), 12);
    EXPECT_EQ(read.GetBumpBlend(), 1);
    EXPECT_EQ(read.IsLocked(), 1);
    EXPECT_EQ(read.IsPositionLocked(), 1);
    EXPECT_EQ(read.IsPaintLocked(), 0);
    EXPECT_EQ(read.GetExtraFlag(), 1);
    EXPECT_FLOAT_EQ(read.GetPaperDepth(), -0.4f);
    EXPECT_FLOAT_EQ(read.GetPaperScale(), 0.7f);
    EXPECT_EQ(read.GetGrainOffsetReadFlag(), 1);
    ASSERT_NE(read.GetPaperGrain(), nullptr);
    EXPECT_EQ(read.GetPaperGrain()->Width(), 6);
    EXPECT_EQ(Written(read), once);

    // A record read twice into the same layer gives the same layer.
    ASSERT_EQ(ReadInto(read, once), 0);
    EXPECT_EQ(Written(read), once);

    // Through a file stream: the same items, the name without the memory stream's terminator.
    TempDir dir;
    vCFile file;
    ASSERT_EQ(file.Open(dir.File("layer"), vCFile::kModeCreateNew), 0);
    ASSERT_EQ(layer.WriteToStream(&file, 0, 0, nullptr, nullptr), kResultOK);
    const int64_t size = file.GetSize();
    EXPECT_EQ(size, static_cast<int64_t>(once.size()) - 2);
    ASSERT_EQ(file.Seek(0), 0);
    CLayer fromFile;
    ASSERT_EQ(fromFile.ReadFromStream(&file, size, nullptr), 0);
    EXPECT_EQ(layertest::AllCells(fromFile), layertest::AllCells(layer));
    EXPECT_TRUE(fromFile.GetName() == layer.GetName());
    EXPECT_EQ(Written(fromFile), once);
}

// Where a record's cell planes lie: from the cell count item to the end of the last channel record.
std::pair<int64_t, int64_t> PlaneBytes(const std::vector<uint8_t>& bytes)
{
    int64_t first = -1;
    int64_t last = -1;
    size_t p = 0;
    while (p + 12 <= bytes.size()) {
        uint32_t tag;
        std::memcpy(&tag, &bytes[p], 4);
        const int64_t size = DeclaredLength(bytes, p);
        const bool container = tag == 0xFF003086u || tag == 0xFF003302u || tag == 0xFF003301u;
        if (tag == CPaintCellMap::kCellCountTag && first < 0)
            first = static_cast<int64_t>(p);
        if (tag == CPaintCellMap::kChannelRecordTag)
            last = static_cast<int64_t>(p) + 12 + size;
        p += 12 + (container ? 0 : static_cast<size_t>(size));
    }
    return { first, last };
}

// A memory stream that notes the progress bar's fraction at every read and write within the cell
// planes (between positions first and last), to see whether the bar moves while they are read or
// written.
class ProgressWatchingFile : public vCMemFile {
public:
    explicit ProgressWatchingFile(const vCProgress& progress)
        : m_progress(progress)
    {
    }
    int32_t ReadBytes(void* destination, int32_t n) override
    {
        Note();
        return vCMemFile::ReadBytes(destination, n);
    }
    int32_t ReadExact(void* destination, int32_t n) override
    {
        Note();
        return vCMemFile::ReadExact(destination, n);
    }
    int32_t WriteBytes(const void* source, int32_t n) override
    {
        Note();
        return vCMemFile::WriteBytes(source, n);
    }
    int64_t first { 0 };
    int64_t last { INT64_MAX };
    // The fractions seen strictly between the start and the end of the bar.
    std::set<float> seen;

private:
    void Note()
    {
        const float f = m_progress.GetFraction();
        const int64_t at = Tell();
        if (at > first && at < last && f > 0.0f && f < 1.0f)
            seen.insert(f);
    }
    const vCProgress& m_progress;
};

// A large layer's cells fill the bar as they are written and read, not all at once after them: a record
// of three bands of rows, each band coded as a group of its own (wider rows than one group holds),
// moves the bar while its cell planes are written and while they are read.
TEST_F(LayerFixture, ALargeRecordMovesTheProgressBarAsItIsWrittenAndRead)
{
    constexpr int32_t kW = 24000;
    constexpr int32_t kH = 3 * CPaintCellMap::kTileSize;
    CLayer layer;
    ASSERT_EQ(layer.SetSize(kW, kH), kResultOK);
    // One painted cell in each band, so that the record holds cells; the rest stays empty.
    const auto at = [](int32_t band) { return vCPoint { band * 7000 + 5, band * CPaintCellMap::kTileSize + 3 }; };
    const PaintCell paint { 0xFF2060A0u, 900, 3, 7 };
    for (int32_t band = 0; band < 3; ++band)
        PaintCellAt(layer, at(band).x, at(band).y, paint);

    vCProgress writing(10, vCString(u"Saving"), vCProgress::kModeSilent);
    ProgressWatchingFile file(writing);
    ASSERT_EQ(layer.WriteToStream(&file, 0, 0, nullptr, &writing), kResultOK);
    EXPECT_GE(file.seen.size(), 2u) << "the bar stood still while the cells were written";
    EXPECT_EQ(writing.GetFraction(), 1.0f);

    vCProgress reading(100, vCString(u"Loading"), vCProgress::kModeSilent);
    ProgressWatchingFile source(reading);
    ASSERT_EQ(source.WriteBytes(file.Data(), static_cast<int32_t>(file.GetSize())), kResultOK);
    ASSERT_EQ(source.Seek(0), kResultOK);
    const std::pair<int64_t, int64_t> planes = PlaneBytes(Bytes(source));
    ASSERT_GT(planes.second, planes.first);
    source.first = planes.first;
    source.last = planes.second;
    source.seen.clear();
    CLayer read;
    ASSERT_EQ(read.ReadFromStream(&source, source.GetSize(), &reading), kResultOK);
    EXPECT_GE(source.seen.size(), 3u) << "the bar stood still while the cells were read";
    CPaintCellNav nav(read.GetCellMap(), nullptr);
    for (int32_t band = 0; band < 3; ++band) {
        nav.Position(at(band).x, at(band).y);
        const PaintCell* cell = nav.NextCell(1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->colour, paint.colour);
    }
}

// Eight rows of tiles square, painted all over in one colour with a thickness of paint.
void PaintOneColourLayer(CLayer& layer)
{
    constexpr int32_t kSide = 8 * CPaintCellMap::kTileSize;
    ASSERT_EQ(layer.SetSize(kSide, kSide), kResultOK);
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    const PaintCell paint { 0xFF2060A0u, 900, 3, 7 };
    nav.FillRect(&paint);
}

// An application that notes the progress updates' fractions (under AdvancingClock every report after
// the first is late enough to be broadcast as an update).
class UpdateNotingApp : public StandInApp {
public:
    int32_t BroadcastMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord) override
    {
        if (id == vCProgress::kMessageUpdate) {
            fractions.insert(static_cast<uint32_t>(data));
            ++updates;
        }
        return 0;
    }
    std::set<uint32_t> fractions;
    int updates { 0 };
};

// A layer painted all over in one colour is a few bytes a row, so its cell planes come in one piece and
// the work is making its tiles: the bar still moves every slice of bands while the planes are decoded
// (all five together), as many bands a slice as there are workers, on one worker and on two.
TEST_F(LayerFixture, AOneColourLayerMovesTheProgressBarEveryFewBandsAsItIsRead)
{
    CLayer layer;
    PaintOneColourLayer(layer);
    vCMemFile file;
    ASSERT_EQ(layer.WriteToStream(&file, 0, 0, nullptr, nullptr), kResultOK);
    ASSERT_LT(file.GetSize(), 200000) << "the one-colour layer is not written as runs";
    MarkMainThread();
    for (const int32_t workers : { 1, 2 }) {
        SCOPED_TRACE(workers);
        WorkerPoolScope pool(4, workers);
        UpdateNotingApp app;
        AdvancingClock clock;
        ClockScope scope(&clock);
        CLayer read;
        {
            vCProgress reading(100, vCString(u"Loading"), 0);
            ASSERT_EQ(file.Seek(0), kResultOK);
            ASSERT_EQ(read.ReadFromStream(&file, file.GetSize(), &reading), kResultOK);
        }
        // Eight bands of the five planes, a report after every slice of them.
        EXPECT_GE(app.fractions.size(), static_cast<size_t>(8 / workers)) << "the bar stood still in the planes";
        EXPECT_EQ(layertest::AllCells(read), layertest::AllCells(layer));
    }
}

// Written, the same layer is measured first (every cell read once to choose each plane's coding), which
// takes seconds for a huge layer before a byte goes out: the bar reports after every slice of bands
// then too, standing still; on one worker and on two.
TEST_F(LayerFixture, AOneColourLayerKeepsTheProgressBarReportingAsItIsWritten)
{
    CLayer layer;
    PaintOneColourLayer(layer);
    MarkMainThread();
    for (const int32_t workers : { 1, 2 }) {
        SCOPED_TRACE(workers);
        WorkerPoolScope pool(4, workers);
        UpdateNotingApp app;
        AdvancingClock clock;
        ClockScope scope(&clock);
        vCMemFile file;
        {
            vCProgress writing(100, vCString(u"Saving"), 0);
            ASSERT_EQ(layer.WriteToStream(&file, 0, 0, nullptr, &writing), kResultOK);
        }
        // Eight bands measured a slice at a time, each slice reported (the first report shows the bar).
        EXPECT_GE(app.updates, 8 / workers - 1) << "the bar stood silent while the layer was measured";
    }
}

TEST_F(LayerFixture, MaskedRecordWritesTheMaskBox)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(40, 30), 0);
    PaintCellAt(layer, 12, 10, PaintCell { 0xFF123456u, 0, 0, 0 });
    CImage16 mask(40, 30);
    {
        CImNav16 nav(&mask);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                nav.PixelRow(y)[x] = x >= 10 && x < 20 && y >= 8 && y < 16 ? 0x0000 : 0xFF00;
    }
    vCMemFile stream;
    ASSERT_EQ(layer.WriteToStream(&stream, 0, 0, &mask, nullptr), kResultOK);
    CLayer read;
    ASSERT_EQ(ReadInto(read, Bytes(stream)), 0);
    EXPECT_EQ(read.GetWidth(), 10);
    EXPECT_EQ(read.GetHeight(), 8);
    EXPECT_EQ(read.GetOffset().x, 15.0f - 20.0f);
    EXPECT_EQ(read.GetOffset().y, 12.0f - 15.0f);
    EXPECT_EQ(layertest::AllCells(read)[2 * 10 + 2].colour, 0xFF123456u);
}

// The backbone's answer to the paper-settings query: a canvas paper with a grain.
class PaperBackbone : public vCCmdTarget {
public:
    // The record comes as the sender, the canvas (-1) in the data and extra words, as the layer stack
    // reads them.
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        if (id != ResourceIds::kMsgPaperSettings || set || data != -1 || extra != -1)
            return 0;
        auto* info = reinterpret_cast<CCanvasPresetInfo*>(sender);
        info->nColour = 0xFFEEDDCCu;
        info->nOpacity = 51;
        info->fScale = 0.25f;
        info->fDepth = -0.75f;
        info->fShine = 0.5f;
        info->fReflect = 0.125f;
        info->pGrain = &grain;
        return 1;
    }
    CImage8 grain { 4, 4 };
};

TEST_F(LayerFixture, PaperModeWritesTheCanvasPaper)
{
    PaperBackbone backbone;
    SetBackboneTarget(&backbone);
    CLayer layer;
    ASSERT_EQ(layer.SetSize(16, 16), 0);
    layer.SetPaperDepth(-0.5f);
    layer.SetPaperScale(0.9f);
    CImage8 own(2, 2);
    layer.SetPaperGrain(&own);
    vCMemFile stream;
    ASSERT_EQ(layer.WriteToStream(&stream, 0, 1, nullptr, nullptr), kResultOK);
    SetBackboneTarget(nullptr);
    const auto bytes = Bytes(stream);
    const auto tags = Tags(bytes);
    ASSERT_GE(tags.size(), 6u);
    EXPECT_EQ(tags[2], 0xFF003088u) << "the canvas grain";
    EXPECT_EQ(tags[3], 0xFF003E09u) << "the layer's own grain";
    EXPECT_EQ(tags[5], 0xFF003200u) << "the layer's depth is negative";
    uint32_t words[14];
    std::memcpy(words, &bytes[24], sizeof(words));
    float f[14];
    std::memcpy(f, &bytes[24], sizeof(f));
    EXPECT_EQ(words[0], 0xFFEEDDCCu);
    EXPECT_EQ(f[1], 0.5f);
    EXPECT_EQ(f[2], 0.75f) << "absolute depth";
    EXPECT_EQ(f[3], 0.125f);
    EXPECT_EQ(f[4], 0.25f);
    EXPECT_EQ(f[7], 0.2f);
    EXPECT_EQ(words[9], 1u) << "paper present";
    EXPECT_EQ(f[10], 0.5f) << "the layer's depth without sign";
    EXPECT_EQ(f[11], 0.9f);

    // Read back as the first layer of a new document: the canvas grain item is skipped, the own one read.
    LayerReadContext first;
    first.layerIndex = 0;
    CLayer read;
    ASSERT_EQ(ReadInto(read, bytes, first), 0);
    ASSERT_NE(read.GetPaperGrain(), nullptr);
    EXPECT_EQ(read.GetPaperGrain()->Width(), 2);
    EXPECT_EQ(read.GetPaperDepth(), -0.5f);
    EXPECT_EQ(read.GetReadBackPaper().colour, 0xFFEEDDCCu);
    EXPECT_EQ(read.GetReadBackPaper().opacity, 0.2f);
}

TEST_F(LayerFixture, ReadingClampsOutOfRangeValues)
{
    const struct {
        float opacity;
        int32_t blend, bump, type;
        float readOpacity;
        int32_t readBlend, readBump, readType;
    } cases[] = {
        { -3.0f, 40, -1, 7, 0.0f, 27, 0, 0 },
        { 7.5f, -5, 9, 2, 1.0f, 0, 2, 2 },
        { 0.5f, 27, 2, 4, 0.5f, 27, 2, 0 },
    };
    for (const auto& c : cases) {
        CLayerBase layer;
        layer.SetOpacity(c.opacity);
        layer.SetBlendMode(c.blend);
        layer.SetBumpBlend(c.bump);
        layer.SetType(c.type);
        vCMemFile stream;
        ASSERT_EQ(layer.WriteProperties(&stream), kResultOK);
        CLayer read;
        ASSERT_EQ(ReadInto(read, Bytes(stream)), 0);
        EXPECT_EQ(read.GetOpacity(), c.readOpacity);
        EXPECT_EQ(read.GetBlendMode(), c.readBlend);
        EXPECT_EQ(read.GetBumpBlend(), c.readBump);
        EXPECT_EQ(read.GetType(), c.readType);
    }
}

TEST_F(LayerFixture, OldAppearanceBlockKeepsTheLayersPaper)
{
    CLayer layer;
    layer.SetPaperDepth(0.9f);
    layer.SetPaperScale(0.2f);
    layer.SetPaperOffset(4.0f, 4.0f);
    std::vector<uint8_t> bytes(12 + 40, 0);
    const uint32_t tag = 0xFF003087u;
    const int64_t size = 40;
    std::memcpy(&bytes[0], &tag, 4);
    std::memcpy(&bytes[4], &size, 8);
    const float opacity = 0.25f;
    std::memcpy(&bytes[12 + 24], &opacity, 4);
    const int32_t visible = 0;
    std::memcpy(&bytes[12 + 32], &visible, 4);
    ASSERT_EQ(ReadInto(layer, bytes), 0);
    EXPECT_EQ(layer.GetOpacity(), 0.25f);
    EXPECT_EQ(layer.IsVisible(), 0);
    EXPECT_EQ(layer.GetPaperDepth(), 0.9f);
    EXPECT_EQ(layer.GetPaperScale(), 0.2f);
    EXPECT_EQ(layer.GetPaperOffset(), (vCRPoint { 4.0f, 4.0f }));
    EXPECT_EQ(layer.GetGrainOffsetReadFlag(), 0);
}

TEST_F(LayerFixture, GrainIdentityIsHonouredOnlyInUndoSteps)
{
    CImage8 grain(7, 3);
    CLayer owner;
    owner.SetPaperGrain(&grain);
    ASSERT_NE(owner.GetGrainIdentity(), 0u);
    vCMemFile header;
    ASSERT_EQ(owner.WriteHeader(&header), kResultOK);
    const auto bytes = Bytes(header);
    // Appearance (68), identity (20), padded property block (12 + 690).
    EXPECT_EQ(bytes.size(), 68u + 20u + 702u);
    uint64_t written;
    std::memcpy(&written, &bytes[68 + 12], 8);
    EXPECT_EQ(written, owner.GetGrainIdentity());

    CLayer fromDocument;
    ASSERT_EQ(ReadInto(fromDocument, bytes), 0);
    EXPECT_EQ(fromDocument.GetPaperGrain(), nullptr) << "documents never carry identities";

    LayerReadContext undo;
    undo.source = LayerReadContext::Source::UndoStep;
    CLayer fromUndo;
    ASSERT_EQ(ReadInto(fromUndo, bytes, undo), 0);
    ASSERT_NE(fromUndo.GetPaperGrain(), nullptr);
    EXPECT_NE(fromUndo.GetPaperGrain(), owner.GetPaperGrain()) << "a copy, never the registered image";
    EXPECT_EQ(fromUndo.GetPaperGrain()->Width(), 7);

    // Once the grain is gone its identity finds nothing.
    owner.SetPaperGrain(nullptr);
    EXPECT_EQ(CGrainRegistry::Get().Contains(written), 0);
    CLayer late;
    ASSERT_EQ(ReadInto(late, bytes, undo), 0);
    EXPECT_EQ(late.GetPaperGrain(), nullptr);
}

// Damaged records: every one gives 16 and leaves the layer's properties, paper and cells unchanged.
TEST_F(LayerFixture, DamagedRecordsLeaveTheLayerUnchanged)
{
    CLayer source;
    MakeTestLayer(source);
    CImage8 grain(4, 4);
    source.SetPaperGrain(&grain);
    const auto good = Written(source);
    // Where the cell count item and the property block start.
    size_t countAt = 0;
    size_t propsAt = 0;
    for (size_t p = 0; p + 4 <= good.size(); ++p) {
        uint32_t tag;
        std::memcpy(&tag, &good[p], 4);
        if (tag == 0xFF003089u && !countAt)
            countAt = p;
        if (tag == 0xFF003302u)
            propsAt = p;
    }
    ASSERT_NE(countAt, 0u);
    ASSERT_NE(propsAt, 0u);

    auto withSize = [&](size_t at, int64_t size) {
        auto bytes = good;
        std::memcpy(&bytes[at + 4], &size, 8);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t length;
    };
    std::vector<Case> cases = {
        { "cut inside the property block", std::vector<uint8_t>(good.begin(), good.end() - 30), -1 },
        { "cut inside the cell planes", std::vector<uint8_t>(good.begin(), good.begin() + countAt + 200), -1 },
        { "negative chunk length", withSize(0, -5), -1 },
        { "chunk longer than the record", withSize(0, 1 << 30), -1 },
        { "item longer than its chunk", withSize(12, 1 << 20), -1 },
        { "cell count item of 2 bytes", withSize(countAt, 2), -1 },
        { "property block longer than the stream", withSize(propsAt, 5000), -1 },
        { "record longer than the stream", good, static_cast<int64_t>(good.size()) + 1 },
    };
    // A plane count other than 5.
    {
        auto bytes = good;
        const int32_t count = 9;
        std::memcpy(&bytes[countAt + 12], &count, 4);
        cases.push_back({ "plane count 9", bytes, -1 });
    }
    // Whole cell planes followed by a grain picture too large to decode: the cells stay as they were.
    {
        std::vector<uint8_t> picture = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
            0, 0, 0x13, 0x88, 0, 0, 0, 8 };
        std::vector<uint8_t> item(12);
        const uint32_t tag = 0xFF003E09u;
        const int64_t size = static_cast<int64_t>(picture.size());
        std::memcpy(&item[0], &tag, 4);
        std::memcpy(&item[4], &size, 8);
        item.insert(item.end(), picture.begin(), picture.end());
        auto bytes = good;
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(propsAt), item.begin(), item.end());
        int64_t chunk = DeclaredLength(bytes, 0) + static_cast<int64_t>(item.size());
        std::memcpy(&bytes[4], &chunk, 8);
        cases.push_back({ "grain of 5000 pixels after the planes", bytes, -1 });
    }
    // A name item longer than 250 characters.
    {
        auto bytes = good;
        size_t nameAt = propsAt + 12;
        int64_t huge = 4000;
        std::memcpy(&bytes[nameAt + 4], &huge, 8);
        cases.push_back({ "name of 2000 characters", bytes, -1 });
    }
    for (const Case& c : cases) {
        CLayer layer;
        ASSERT_EQ(layer.SetSize(30, 30), 0);
        PaintCellAt(layer, 3, 3, PaintCell { 0xFFABCDEFu, 1, 2, 3 });
        layer.SetName(vCString(u"before"));
        layer.SetBlendMode(5);
        layer.SetOpacity(0.5f);
        layer.SetPaperDepth(0.1f);
        const auto cells = layertest::AllCells(layer);
        const auto record = Written(layer);
        vCMemFile stream;
        EXPECT_EQ(kResultOK, stream.WriteBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size())));
        EXPECT_EQ(kResultOK, stream.Seek(0));
        const int64_t length = c.length >= 0 ? c.length : static_cast<int64_t>(c.bytes.size());
        EXPECT_EQ(layer.ReadFromStream(&stream, length, nullptr), 16) << c.what;
        EXPECT_EQ(layertest::AllCells(layer), cells) << c.what;
        EXPECT_EQ(Written(layer), record) << c.what;
        EXPECT_EQ(layer.GetPaperGrain(), nullptr) << c.what;
    }
}

} // namespace
