#include <widgets/CWidget.h>
#include <widgets/CWidgetFactory.h>

#include <widgets/CBackdrop.h>

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <tests/support/ResourceFileWriter.h>
#include <tests/widgets/WidgetDataBytes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads one block into a fresh plain widget.
int32_t ReadBlock(CWidget& widget, const Bytes& block)
{
    BytesStream stream(block);
    return widget.ReadData(stream.Get());
}

// A widget class of the tests' own, with one tag of its own: 'tsvl' stores a u32.
class TestWidget : public CWidget {
public:
    static constexpr uint32_t kType = 'tswg';
    TestWidget() { SetType(kType); }
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override
    {
        if (tag != 'tsvl')
            return CWidget::ParseChunk(tag, data, holder);
        return data->ReadULong(&value);
    }
    static CWidget* Create(const vCString& name, vCStream* stream)
    {
        return NewWidgetFromResByName<TestWidget>(name, stream, nullptr);
    }
    uint32_t value { 0 };
};

// The small tree used below: "Root" (wdgt) with children "Panel" (tswg, which has "Knob" under it) and
// "Label" (wdgt). These are the exact bytes that the resource compiler writes for the same tree.
ResourceFileWriter SmallTree()
{
    ResourceFileWriter file;
    file.AddResource('wdgt', 1, u"Root",
        Chunks()
            .Real('xpos', 10)
            .Real('ypos', 20)
            .Real('xsiz', 200)
            .Real('ysiz', 100)
            .Tag('vsbl', 1)
            .Hier({ { u"Panel", 'tswg' }, { u"Label", 'wdgt' } })
            .Block());
    file.AddResource('tswg', 2, u"Panel",
        Chunks()
            .Real('xpos', 5)
            .Real('ypos', 6)
            .Real('xsiz', 0.5f)
            .Tag('xszr', 1)
            .Real('ysiz', 30)
            .Tag('lbdn', 1)
            .Tag('tsvl', 77)
            .Hier({ { u"Knob", 'wdgt' } })
            .Block());
    file.AddResource('wdgt', 3, u"Label", Chunks().Real('xsiz', 40).Real('ysiz', 12).Tag('opac', 128).Block());
    file.AddResource('wdgt', 4, u"Knob", Chunks().Real('xsiz', 8).Real('ysiz', 8).Block());
    return file;
}

class WidgetDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegisterWidgetClass(TestWidget::kType, &TestWidget::Create, u"Test create failed."), kResultOK);
    }
    void TearDown() override { EXPECT_EQ(kResultOK, UnregisterWidgetClass(TestWidget::kType)); }
};

TEST_F(WidgetDataTest, SmallTreeHasTheExactBytesOfTheFormat)
{
    // The Label chunk spelt out byte by byte: type 'wdgt' reversed, size, id, "Label" CR LF, then the
    // block: size 28, 'xsiz' 40.0, 'ysiz' 12.0, 'opac' 128.
    const Bytes expected = {
        't', 'g', 'd', 'w', 46, 0, 0, 0, 3, 0, 0, 0, //
        'L', 0, 'a', 0, 'b', 0, 'e', 0, 'l', 0, 13, 0, 10, 0, //
        24, 0, 0, 0, //
        'z', 'i', 's', 'x', 0x00, 0x00, 0x20, 0x42, //
        'z', 'i', 's', 'y', 0x00, 0x00, 0x40, 0x41, //
        'c', 'a', 'p', 'o', 128, 0, 0, 0, //
    };
    ResourceFileWriter label;
    label.AddResource('wdgt', 3, u"Label", Chunks().Real('xsiz', 40).Real('ysiz', 12).Tag('opac', 128).Block());
    EXPECT_EQ(label.Bytes(), expected);
}

TEST_F(WidgetDataTest, LoadsATreeWithClassesFramesAndChildren)
{
    ResourceFileWriter file = SmallTree();
    BytesStream stream(file.Bytes());
    CWidget* root = CWidget::CreateFromResByName(vCString(u"Root"), stream.Get(), nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetID(), 1u);
    EXPECT_EQ(root->IsVisible(), 1);
    EXPECT_EQ(root->GetPositioner().x, 10.0f);
    EXPECT_EQ(root->GetPositioner().height, 100.0f);
    ASSERT_EQ(root->GetChildCount(), 2);
    // Each new child goes to the front: the last entry is at index 0.
    CWidget* label = root->GetChild(0);
    CWidget* panel = root->GetChild(1);
    EXPECT_EQ(label->GetName(), vCString(u"Label"));
    EXPECT_EQ(label->GetType(), CWidget::kType);
    EXPECT_EQ(label->GetOpacity(), 128u);
    EXPECT_EQ(label->GetFrame(), (vCRect { 0, 0, 40, 12 }));
    auto* typed = dynamic_cast<TestWidget*>(panel);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->value, 77u);
    EXPECT_EQ(panel->GetParent(), root);
    EXPECT_NE(panel->GetMessageMask() & CWidget::kMaskLeft, 0u);
    ASSERT_EQ(panel->GetChildCount(), 1);
    EXPECT_EQ(panel->GetChild(0)->GetName(), vCString(u"Knob"));
    EXPECT_EQ(panel->GetChild(0)->GetFrame(), (vCRect { 0, 0, 8, 8 }));
    PXDelete(root);
}

TEST_F(WidgetDataTest, ChunkValuesFollowTheirTags)
{
    CWidget widget;
    ASSERT_EQ(ReadBlock(widget,
                  Chunks()
                      .Tag('vsbl', 2)
                      .Tag('opac', 300)
                      .Tag('xszr', 1)
                      .Tag('xszr', 2)
                      .Tag('xszr', 0)
                      .Tag('yszr', 1)
                      .Tag('yszr', 2)
                      .Tag('yszr', 3)
                      .Tag('timr', 1)
                      .Tag('kydn', 1)
                      .Tag('kyup', 0)
                      .Tag('ttrg', 9)
                      .Tag('focs', 0)
                      .Block()),
        kResultOK);
    EXPECT_EQ(widget.IsVisible(), 0);
    EXPECT_EQ(widget.GetOpacity(), 300u);
    EXPECT_EQ(widget.GetPositioner().widthRelative, 0);
    EXPECT_EQ(widget.GetPositioner().widthFill, 1);
    EXPECT_EQ(widget.GetPositioner().heightRelative, 0);
    EXPECT_EQ(widget.GetPositioner().heightFill, 0);
    EXPECT_EQ(widget.GetMessageMask(), CWidget::kMaskMessages | CWidget::kMaskTimer);
    EXPECT_EQ(widget.GetFocsFlag(), 0);
}

TEST_F(WidgetDataTest, UserData)
{
    struct Case {
        std::u16string text;
        int32_t result;
        uint32_t slot;
        uint32_t stored;
    };
    const Case cases[] = {
        { u"2|real|0.5", kResultOK, 2, 0x3F000000u },
        { u"3|int|7.9", kResultOK, 3, 7 },
        { u"3|int|-3", kResultOK, 3, 0 },
        { u"4|int|  +1.5e1xyz", kResultOK, 4, 15 },
        { u"5|int|abc", kResultOK, 5, 0 },
        // The number ends where the pattern does; "inf" and "nan" are no numbers; beyond a double's
        // range is infinity (the largest int), below it zero with the sign kept.
        { u"6|real|.5E1e", kResultOK, 6, 0x40A00000u },
        { u"6|real|\t-2.e+1", kResultOK, 6, 0xC1A00000u },
        { u"6|int|inf", kResultOK, 6, 0 },
        { u"6|real|nan", kResultOK, 6, 0 },
        { u"7|int|1e999", kResultOK, 7, 0xFFFFFFFFu },
        { u"7|real|-1E-999", kResultOK, 7, 0x80000000u },
        { u"7|real|1e-999", kResultOK, 7, 0 },
        { u"8|int|1", kResultBadArgument, 0, 0 },
        { u"-1|int|9", kResultOK, 0, 0 },
        { u"1|long|9", kResultBadArgument, 1, 0 },
    };
    for (const Case& c : cases) {
        CWidget widget;
        // 1 when stored, 0 for a slot beyond the eight.
        ASSERT_EQ(widget.UserData().SetUserValue(c.slot, 0xDEAD), c.slot <= 7 ? 1 : 0);
        int32_t result = ReadBlock(widget, Chunks().U32('usrd').Str(c.text).Block());
        EXPECT_EQ(result, c.result) << std::string(c.text.begin(), c.text.end());
        if (c.result == kResultOK) {
            // A negative index stores nothing.
            EXPECT_EQ(widget.UserData().GetUserValue(c.slot), c.text[0] == u'-' ? 0xDEADu : c.stored);
        }
    }
}

TEST_F(WidgetDataTest, BlockFraming)
{
    struct Case {
        const char* what;
        Bytes block;
        int32_t result;
    };
    const Bytes opac = Chunks().Tag('opac', 7).Get();
    Bytes withTrailing = opac;
    withTrailing.insert(withTrailing.end(), { 'a', 'b', 'c' });
    const Case cases[] = {
        { "empty block", Chunks::BlockOf({}, 0), kResultEndOfData },
        { "only a tag", Chunks().U32('opac').Block(), kResultOK },
        { "three bytes after the last chunk", Chunks::BlockOf(withTrailing, 11), kResultOK },
        { "last value cut short", Chunks::BlockOf(opac, 6), kResultOK },
        { "size beyond the data", Chunks::BlockOf(opac, 9), kResultEndOfData },
        { "huge size", Chunks::BlockOf(opac, 0xFFFFFFF0u), kResultEndOfData },
        { "no size", Bytes { 1, 0 }, kResultEndOfData },
        { "unknown tag", Chunks().Tag('opac', 7).Tag('zzzz', 1).Hier({ { u"X", 'wdgt' } }).Block(),
            kResultBadArgument },
        { "hier cut between fields", Chunks::BlockOf(Chunks().Hier({ { u"Ab", 'wdgt' } }).Get(), 16),
            kResultEndOfData },
    };
    for (const Case& c : cases) {
        CWidget widget;
        EXPECT_EQ(ReadBlock(widget, c.block), c.result) << c.what;
    }
    // A failing tag keeps what the chunks before it set and builds no children.
    CWidget widget;
    EXPECT_EQ(ReadBlock(widget, cases[7].block), kResultBadArgument);
    EXPECT_EQ(widget.GetOpacity(), 7u);
    EXPECT_EQ(widget.GetChildCount(), 0);
}

TEST_F(WidgetDataTest, HierarchyEntriesAccumulateAndFailuresAreReported)
{
    ResourceFileWriter file;
    file.AddResource('wdgt', 1, u"A", Chunks().Tag('vsbl', 1).Block());
    file.AddResource('wdgt', 2, u"B", Chunks().Tag('vsbl', 1).Block());
    file.AddResource('wdgt', 3, u"C", Chunks().Tag('vsbl', 1).Block());
    file.AddResource(
        'wdgt', 4, u"Top", Chunks().Hier({ { u"A", 'wdgt' }, { u"B", 'wdgt' } }).Hier({ { u"C", 'wdgt' } }).Block());
    file.AddResource(
        'wdgt', 5, u"Bad", Chunks().Hier({ { u"A", 'wdgt' }, { u"Missing", 'wdgt' }, { u"B", 'wdgt' } }).Block());
    file.AddResource('wdgt', 6, u"Alien", Chunks().Hier({ { u"A", 'abcd' } }).Block());
    BytesStream stream(file.Bytes());

    CWidget top;
    ASSERT_EQ(top.LoadFromResByName(vCString(u"Top"), stream.Get(), nullptr), kResultOK);
    ASSERT_EQ(top.GetChildCount(), 3);
    EXPECT_EQ(top.GetChild(0)->GetName(), vCString(u"C"));
    EXPECT_EQ(top.GetChild(2)->GetName(), vCString(u"A"));

    CWidget bad;
    EXPECT_EQ(bad.LoadFromResByName(vCString(u"Bad"), stream.Get(), nullptr), kResultReadFailure);
    ASSERT_EQ(bad.GetChildCount(), 1);
    EXPECT_EQ(bad.GetChild(0)->GetName(), vCString(u"A"));

    CWidget alien;
    EXPECT_EQ(alien.LoadFromResByName(vCString(u"Alien"), stream.Get(), nullptr), kResultReadFailure);
    EXPECT_EQ(CWidget::CreateFromResByName(vCString(u"Alien"), stream.Get(), nullptr), nullptr);

    EXPECT_EQ(alien.LoadFromRes(42, stream.Get(), nullptr), kResultUnavailable);
    CWidget byId;
    EXPECT_EQ(byId.LoadFromRes(2, stream.Get(), nullptr), kResultOK);
    EXPECT_EQ(byId.GetName(), vCString(u"B"));
}

TEST_F(WidgetDataTest, Factory)
{
    ResourceFileWriter file = SmallTree();
    file.AddResource('text', 9, u"Words", std::string_view("x\0\0\0", 4));
    BytesStream stream(file.Bytes());
    // An empty name fails before the type code is looked at.
    EXPECT_EQ(CreateWidgetByType(vCString(), 'wdgt', nullptr, stream.Get()), nullptr);
    EXPECT_EQ(CreateWidgetByType(vCString(u"Label"), 'zzzz', nullptr, stream.Get()), nullptr);
    EXPECT_EQ(CreateWidgetByType(vCString(u"Nothing"), 'wdgt', nullptr, stream.Get()), nullptr);

    CWidget parent;
    CWidget* label = CreateWidgetByType(vCString(u"Label"), 'wdgt', &parent, stream.Get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(parent.GetChild(0), label);

    EXPECT_EQ(CreateWidgetByName(vCString(u"Nothing"), stream.Get()), nullptr);
    EXPECT_EQ(CreateWidgetByName(vCString(), stream.Get()), nullptr);
    // The first chunk of that name is taken whatever its type: a text is no widget.
    EXPECT_EQ(CreateWidgetByName(vCString(u"Words"), stream.Get()), nullptr);
    CWidget* panel = CreateWidgetByName(vCString(u"Panel"), stream.Get());
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(dynamic_cast<TestWidget*>(panel), nullptr);
    EXPECT_EQ(panel->GetParent(), nullptr);
    EXPECT_EQ(panel->GetChildCount(), 1);
    PXDelete(panel);
}

TEST_F(WidgetDataTest, TruncatedDataIsRefusedCleanly)
{
    ResourceFileWriter full = SmallTree();
    const Bytes& bytes = full.Bytes();
    // Every prefix of the file: loading the root either works or fails with a code, never reads past
    // the data (the sanitizer watches) and never leaks.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        BytesStream stream(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        CWidget* root = CWidget::CreateFromResByName(vCString(u"Root"), stream.Get(), nullptr);
        if (root) {
            // Only a file that holds the whole tree builds it.
            EXPECT_EQ(root->CountWidgets(), 5) << cut;
            PXDelete(root);
        }
        BytesStream scan(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        if (CWidget* any = CreateWidgetByName(vCString(u"Knob"), scan.Get()))
            PXDelete(any);
    }
    // Every declared block size over the full chunks of one widget.
    const Bytes chunks
        = Chunks().Real('xpos', 1).Hier({ { u"Label", 'wdgt' } }).U32('usrd').Str(u"1|int|5").Tag('opac', 9).Get();
    for (uint32_t size = 0; size <= chunks.size(); ++size) {
        ResourceFileWriter file = SmallTree();
        file.AddResource('wdgt', 7, u"Cut", Chunks::BlockOf(chunks, size));
        BytesStream stream(file.Bytes());
        CWidget widget;
        int32_t result = widget.LoadFromResByName(vCString(u"Cut"), stream.Get(), nullptr);
        // 23: a type code cut short names no widget class, so the hierarchy cannot be built.
        EXPECT_TRUE(result == kResultOK || result == kResultEndOfData || result == kResultBadArgument
            || result == kResultReadFailure)
            << size << " " << result;
    }
}

} // namespace

namespace {

// A chain of plain widgets "L0" to "L<levels>", each naming the next in its list; with fanOut 2 each
// names the next twice, so level n holds 2^n widgets.
ResourceFileWriter Chain(int levels, int fanOut)
{
    auto levelName = [](int level) {
        const std::string name = "L" + std::to_string(level);
        return std::u16string(name.begin(), name.end());
    };
    ResourceFileWriter file;
    for (int i = 0; i <= levels; ++i) {
        const std::u16string name = levelName(i);
        const std::u16string next = levelName(i + 1);
        Chunks chunks;
        if (i < levels) {
            if (fanOut == 1)
                chunks.Hier({ { next, 'wdgt' } });
            else
                chunks.Hier({ { next, 'wdgt' }, { next, 'wdgt' } });
        } else {
            chunks.Tag('vsbl', 1);
        }
        file.AddResource('wdgt', static_cast<uint32_t>(i + 1), name, chunks.Block());
    }
    return file;
}

TEST_F(WidgetDataTest, TreesThatNameThemselvesOrExplodeAreRefused)
{
    ResourceFileWriter loops;
    loops.AddResource('wdgt', 1, u"L0", Chunks().Hier({ { u"L0", 'wdgt' } }).Block());
    loops.AddResource('wdgt', 2, u"A", Chunks().Hier({ { u"B", 'wdgt' } }).Block());
    loops.AddResource('wdgt', 3, u"B", Chunks().Tag('vsbl', 1).Hier({ { u"A", 'wdgt' } }).Block());
    struct Case {
        const char* what;
        ResourceFileWriter file;
        const char16_t* top;
        int32_t result;
        int32_t widgets; // in the finished tree, the top widget included
    };
    // Refusals first: a refused tree must leave nothing behind that hampers the next one.
    const Case cases[] = {
        { "a widget that names itself", loops, u"L0", kResultReadFailure, 1 },
        { "a widget that names its parent", loops, u"A", kResultReadFailure, 1 },
        { "65 levels below the top", Chain(65, 1), u"L0", kResultReadFailure, 1 },
        { "64 levels below the top", Chain(64, 1), u"L0", kResultOK, 65 },
        // The first copy of L1's subtree is made whole (16383 widgets); the second stops at the limit.
        { "doubling for 14 levels, 32766 children", Chain(14, 2), u"L0", kResultReadFailure, 16384 },
        { "doubling for 13 levels, 16382 children", Chain(13, 2), u"L0", kResultOK, 16383 },
    };
    for (const Case& c : cases) {
        BytesStream stream(c.file.Bytes());
        CWidget top;
        EXPECT_EQ(top.LoadFromResByName(vCString(c.top), stream.Get(), nullptr), c.result) << c.what;
        EXPECT_EQ(top.CountWidgets(), c.widgets) << c.what;
    }
}

// Backdrops C0 .. C<levels>, each but the last with a cursor that is the next one.
ResourceFileWriter CursorChain(int levels)
{
    auto levelName = [](int level) {
        const std::string name = "C" + std::to_string(level);
        return std::u16string(name.begin(), name.end());
    };
    ResourceFileWriter file;
    for (int i = 0; i <= levels; ++i) {
        Chunks chunks;
        chunks.Tag('bshw', 1);
        if (i < levels)
            chunks.Text('curs', levelName(i + 1) + u"|0,0");
        file.AddResource('bkdp', static_cast<uint32_t>(i + 1), levelName(i), chunks.Block());
    }
    return file;
}

TEST_F(WidgetDataTest, BackdropCursorsCountWithTheTree)
{
    // A backdrop's cursors are widgets of this file too: one that named its own backdrop recursed until
    // the stack overflowed, and cursors naming trees or backdrops with cursors of their own were held
    // to no size. They now count with the backdrop's children in one tree. Chain(12, 2) is a plain
    // tree "L0" of 8191 widgets.
    ResourceFileWriter file = Chain(12, 2);
    const std::u16string tree = u"L0|0,0";
    file.AddResource('bkdp', 100, u"Self", Chunks().Text('curs', u"Self|1,1").Block());
    file.AddResource('bkdp', 101, u"A", Chunks().Text('curs', u"B|0,0").Block());
    file.AddResource('bkdp', 102, u"B", Chunks().Tag('bshw', 1).Text('curs', u"A|0,0").Block());
    file.AddResource('bkdp', 103, u"TwoTrees", Chunks().Text('curs', tree).Text('curs', tree).Block());
    file.AddResource(
        'bkdp', 104, u"ThreeTrees", Chunks().Text('curs', tree).Text('curs', tree).Text('curs', tree).Block());
    file.AddResource('bkdp', 105, u"ChildAndTwoTrees",
        Chunks().Hier({ { u"L0", 'wdgt' } }).Text('curs', tree).Text('curs', tree).Block());
    struct Case {
        const char* what;
        ResourceFileWriter file;
        const char16_t* top;
        int32_t result;
        int32_t children;
        int32_t cursors; // of the top backdrop afterwards
    };
    const Case cases[] = {
        { "a cursor that is its own backdrop", file, u"Self", kResultReadFailure, 0, 0 },
        { "a cursor whose own cursor is the first backdrop", file, u"A", kResultReadFailure, 0, 0 },
        { "65 levels of cursors", CursorChain(65), u"C0", kResultReadFailure, 0, 0 },
        { "64 levels of cursors", CursorChain(64), u"C0", kResultOK, 0, 1 },
        { "two cursor trees, 16382 widgets", file, u"TwoTrees", kResultOK, 0, 2 },
        { "three cursor trees, 24573 widgets", file, u"ThreeTrees", kResultReadFailure, 0, 2 },
        { "a child tree and two cursor trees", file, u"ChildAndTwoTrees", kResultReadFailure, 1, 1 },
    };
    for (const Case& c : cases) {
        BytesStream stream(c.file.Bytes());
        CBackdrop top;
        EXPECT_EQ(top.LoadFromResByName(vCString(c.top), stream.Get(), nullptr), c.result) << c.what;
        EXPECT_EQ(top.GetChildCount(), c.children) << c.what;
        EXPECT_EQ(top.GetCursorCount(), c.cursors) << c.what;
    }
}

} // namespace
