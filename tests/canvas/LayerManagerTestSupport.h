#pragma once

// Helpers of the layer stack tests: a notice sink and an undo recorder that keep what the stack tells
// them, an application with the interface texts the stack names layers with, and a fixture that
// builds stacks from a short description.

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/ResultCode.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>
#include <tests/canvas/LayerTestSupport.h>
#include <tests/support/StandInApp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lmtest {

// A paper record with every value set under the given name, without grains.
inline CCanvasPresetInfo FullPaperRecord(const char16_t* name)
{
    CCanvasPresetInfo record;
    record.nColour = 0xFF112233u;
    record.nOpacity = 51;
    record.fScale = 0.125f;
    record.fDepth = -0.5f;
    record.fShine = 0.25f;
    record.fReflect = 0.5f;
    record.sName = vCString(name);
    return record;
}

// One notice or query the stack sent.
struct Notice {
    LayerNoticeRoute route;
    uint32_t id;
    int64_t data; // the value at data for the select message, else the data word
    int64_t extra;
    int32_t set;
    friend bool operator==(const Notice&, const Notice&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notice& n)
{
    return out << (n.route == LayerNoticeRoute::UI ? "UI " : "BB ") << std::hex << n.id << std::dec << " data "
               << n.data << " extra " << n.extra << " set " << n.set;
}

// Keeps every notice and answers `answer`.
class NoticeLog : public CLayerNoticeHost {
public:
    int32_t Send(LayerNoticeRoute route, uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        int64_t value = data;
        if (id == ResourceIds::kMsgLayerCurrent && data)
            value = *reinterpret_cast<const int32_t*>(data);
        notices.push_back(Notice { route, id, value, extra, set });
        return answer;
    }
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const Notice& n : notices)
            ids.push_back(n.id);
        return ids;
    }
    std::vector<Notice> notices;
    int32_t answer { 0 };
};

// Keeps the recorder calls as short lines ("new 1 0", "snapshot 2", "paper 1").
class UndoLog : public CLayerUndoRecorder {
public:
    int32_t RecordNewLayer(int32_t index, int32_t type) override { return Keep("new", index, type); }
    int32_t RecordInsertedLayer(int32_t index, int32_t type) override { return Keep("inserted", index, type); }
    int32_t RecordLayerSnapshot(int32_t index, const LayerArray*) override { return Keep("snapshot", index); }
    int32_t RecordPaperChange(const CColouredPaperInfo* paper, int32_t withImage) override
    {
        paperBefore.push_back(paper ? *paper : CColouredPaperInfo {});
        return Keep("paper", withImage);
    }
    int32_t Keep(const char* what, int32_t a, int32_t b = INT32_MIN)
    {
        std::string line = std::string(what) + " " + std::to_string(a);
        if (b != INT32_MIN)
            line += " " + std::to_string(b);
        calls.push_back(line);
        return 0;
    }
    std::vector<std::string> calls;
    // The coloured paper as it was when each paper change was recorded (grain pointers only).
    std::vector<CColouredPaperInfo> paperBefore;
};

// The interface texts the stack names layers with.
inline constexpr char16_t kGroupText[] = u"Group";
inline constexpr char16_t kFirstLayerText[] = u"Background";
inline constexpr char16_t kLayerText[] = u"Layer";
inline constexpr char16_t kCopyText[] = u"Copy";

// An application whose string table holds those texts.
class NamesApp : public StandInApp {
public:
    NamesApp()
    {
        vCMemFile file;
        const std::pair<uint32_t, const char16_t*> records[]
            = { { LayerText::kGroupName, kGroupText }, { LayerText::kFirstLayerName, kFirstLayerText },
                  { LayerText::kLayerName, kLayerText }, { LayerText::kCopyWord, kCopyText } };
        for (const auto& [id, text] : records) {
            EXPECT_EQ(kResultOK, file.WriteULong(id));
            EXPECT_EQ(kResultOK, file.WriteULong(0));
            EXPECT_EQ(kResultOK, file.WriteString(vCString(u"key"), 1));
            EXPECT_EQ(
                kResultOK, file.Seek(file.Tell() - 2)); // the memory stream's terminator is not part of a string file
            EXPECT_EQ(kResultOK, file.WriteString(vCString(text), 1));
            EXPECT_EQ(kResultOK, file.Seek(file.Tell() - 2));
        }
        EXPECT_EQ(kResultOK, file.SetSize(file.Tell()));
        EXPECT_EQ(table.ReadFromStream(&file, 1), 0);
    }
    vCStringTable* GetStringTable() override { return &table; }
    vCStringTable table;
};

inline std::string Utf8(const vCString& s)
{
    return s.ToUTF8();
}

// A stack with page files in a private home, the names application, a notice log and an undo log.
class StackFixture : public layertest::LayerFixture {
protected:
    void SetUp() override
    {
        layertest::LayerFixture::SetUp();
        stack.SetNoticeHost(&notices);
        stack.SetUndoRecorder(&undo);
    }

    // Builds the stack from the bottom up, one letter a layer: 'p' paint, 'o' open group start, 'c'
    // closed group start, 'e' group end, 't' text, 's' sticker; a 16 x 16 canvas. Notices of the
    // building are dropped.
    void Build(const std::string& layers, int32_t current = 0)
    {
        CProjectInfo project;
        project.nWidth = 16;
        project.nHeight = 16;
        ASSERT_EQ(stack.NewDocument(&project), kResultOK);
        CLayerBase* first = stack.GetLayers()[0];
        // The layers go above the first one, which leaves once they are all in.
        stack.SetReaderState(true, 1.0f);
        for (size_t i = 0; i < layers.size(); ++i) {
            const std::string kinds = "pocets";
            size_t type = kinds.find(layers[i]);
            ASSERT_NE(type, std::string::npos) << layers;
            ASSERT_EQ(stack.CreateLayer(static_cast<int32_t>(i) + 1, static_cast<uint32_t>(type)), kResultOK);
        }
        stack.GetLayers().RemoveAt(0);
        delete first;
        stack.SetReaderState(false, 1.0f);
        stack.SetCurrentLayer(current);
        stack.Normalise();
        notices.notices.clear();
        undo.calls.clear();
    }

    // The stack's types from the bottom up, in the letters of Build.
    std::string Types() const
    {
        std::string out;
        for (CLayerBase* layer : stack.GetLayers())
            out += "pocets"[layer->GetType()];
        return out;
    }

    LayerGroupState StateOf(int32_t index) const
    {
        LayerGroupState state;
        stack.GetLayers()[index]->GetGroupState(&state);
        return state;
    }

    NamesApp app;
    CLayerManager stack;
    NoticeLog notices;
    UndoLog undo;
};

} // namespace lmtest
