#pragma once

// What the layer command and merge tests share: a layer manager driven as the interface drives it,
// with a notice sink that records every notice in order and hands backbone messages back to the stack
// (as the backbone does through the canvas), an undo recorder that logs each call with the stack as it
// was at that moment, interface texts for the names, and a compact way to build and describe stacks.

#include "LayerTestSupport.h"

#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/ResultCode.h>

#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <tests/support/StandInApp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace layercmd {

// The width and height of every layer the tests build.
constexpr int32_t kWidth = 6;
constexpr int32_t kHeight = 3;

inline vCString Str(std::u16string_view text)
{
    vCString string;
    EXPECT_EQ(kResultOK, string.AssignUnits(text.data(), static_cast<int32_t>(text.size())));
    return string;
}

inline std::string Narrow(const vCString& string)
{
    std::string out;
    for (char16_t unit : string.View())
        out.push_back(static_cast<char>(unit));
    return out;
}

// One notice as the sink saw it.
struct Notice {
    LayerNoticeRoute route;
    uint32_t id;
    PXMsgWord data;
    PXMsgWord extra;
};

// Records every notice. Backbone notices go back into the stack as the backbone hands them to the
// canvas; with echoInterface set, interface notices are handed back too, as a careless interface that
// forwards everything it receives would.
class RecordingHost : public CLayerNoticeHost {
public:
    int32_t Send(
        LayerNoticeRoute route, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        notices.push_back(Notice { route, id, data, extra });
        if (manager && (route == LayerNoticeRoute::Backbone || echoInterface))
            return manager->OnMessage(id, sender, data, extra, set);
        return 0;
    }
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const Notice& notice : notices)
            ids.push_back(notice.id);
        return ids;
    }
    int32_t Count(uint32_t id) const
    {
        int32_t n = 0;
        for (const Notice& notice : notices)
            n += notice.id == id ? 1 : 0;
        return n;
    }

    CLayerManager* manager { nullptr };
    bool echoInterface { false };
    std::vector<Notice> notices;
};

// Logs each recorder call by name with the stack's description at the moment of the call, so a test
// sees both that the call came and that it came before the change.
class RecordingUndo : public CLayerUndoRecorder {
public:
    struct Call {
        std::string name;
        int32_t a;
        int32_t b;
        std::string stackBefore;
    };

    int32_t RecordNewLayer(int32_t index, int32_t type) override { return Log("NewLayer", index, type); }
    int32_t RecordInsertedLayer(int32_t index, int32_t type) override { return Log("InsertedLayer", index, type); }
    int32_t RecordLayerRemoval(int32_t index, CLayerBase*, vCProgress*) override
    {
        return Log("LayerRemoval", index, 0);
    }
    int32_t RecordLayerRangeRemoval(int32_t start, int32_t end, const LayerArray*, vCProgress*) override
    {
        return Log("LayerRangeRemoval", start, end);
    }
    int32_t RecordLayerClearMark(int32_t index, int32_t type) override { return Log("LayerClearMark", index, type); }
    int32_t RecordLayerReorder(const LayerPairRecord* record, CLayerBase*, vCProgress*) override
    {
        return Log("LayerReorder", record->source, record->target);
    }
    int32_t RecordLayerMerge(const LayerPairRecord* record, CLayerBase*, CLayerBase*, vCProgress*) override
    {
        return Log("LayerMerge", record->source, record->target);
    }
    int32_t RecordMergeAllLayers(const LayerArray* layers, vCProgress*) override
    {
        return Log("MergeAllLayers", layers->GetCount(), 0);
    }
    int32_t RecordMergeLayerRange(int32_t start, int32_t end, const LayerArray*, vCProgress*) override
    {
        return Log("MergeLayerRange", start, end);
    }
    int32_t RecordLayersInserted(const LayerPairRecord* record, CLayerBase*, vCProgress*) override
    {
        return Log("LayersInserted", record->source, record->target);
    }
    int32_t RecordLayerReplacement(int32_t index) override { return Log("LayerReplacement", index, 0); }
    int32_t RecordLayerSnapshot(int32_t index, const LayerArray*) override { return Log("LayerSnapshot", index, 0); }
    int32_t CaptureLayersBeforeChange(int32_t index, const LayerArray*) override
    {
        return Log("CaptureLayers", index, 0);
    }
    int32_t DiscardLastStep() override { return Log("DiscardLastStep", 0, 0); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Call& call : calls)
            names.push_back(call.name);
        return names;
    }

    const CLayerManager* manager { nullptr };
    std::vector<Call> calls;

private:
    int32_t Log(const char* name, int32_t a, int32_t b);
};

// A stack described bottom to top, one word per layer: "P" paint, "T" text, "S" sticker, "G" open
// group start, "C" closed group start, "E" group end; a name may follow after a colon ("P:Sky").
std::string Describe(const CLayerManager& manager);

inline int32_t RecordingUndo::Log(const char* name, int32_t a, int32_t b)
{
    calls.push_back(Call { name, a, b, manager ? Describe(*manager) : std::string() });
    return 0;
}

inline char TypeLetter(int32_t type)
{
    switch (type) {
    case kLayerTypePaint:
        return 'P';
    case kLayerTypeGroupOpen:
        return 'G';
    case kLayerTypeGroupClosed:
        return 'C';
    case kLayerTypeGroupEnd:
        return 'E';
    case kLayerTypeText:
        return 'T';
    case kLayerTypeSticker:
        return 'S';
    default:
        return '?';
    }
}

inline std::string Describe(const CLayerManager& manager)
{
    std::string out;
    for (const CLayerBase* layer : manager.GetLayers()) {
        if (!out.empty())
            out += ' ';
        if (!layer) {
            out += '-';
            continue;
        }
        out += TypeLetter(layer->GetType());
        const std::string name = Narrow(layer->GetName());
        if (!name.empty() && layer->GetType() != kLayerTypeGroupEnd)
            out += ":" + name;
    }
    return out;
}

// The interface texts the stack names layers with, served by a stand-in application.
class TextApp : public StandInApp {
public:
    TextApp()
    {
        std::u16string file;
        auto word = [&file](uint32_t value) {
            file.push_back(static_cast<char16_t>(value & 0xFFFF));
            file.push_back(static_cast<char16_t>(value >> 16));
        };
        auto record = [&](uint32_t id, std::u16string_view text) {
            word(id);
            word(0);
            file += u"k\r\n";
            file += text;
            file += u"\r\n";
        };
        record(LayerText::kGroupName, u"Group");
        record(LayerText::kLayerName, u"Layer");
        record(LayerText::kCopyWord, u"copy");
        vCMemFile stream;
        EXPECT_EQ(kResultOK, stream.WriteBytes(file.data(), static_cast<int32_t>(file.size() * sizeof(char16_t))));
        EXPECT_EQ(kResultOK, m_table.ReadFromStream(&stream, 1));
    }
    vCStringTable* GetStringTable() override { return &m_table; }

private:
    vCStringTable m_table;
};

// A manager with the recording sink and undo recorder installed, page files in a private home.
class LayerCommandFixture : public layertest::LayerFixture {
protected:
    void SetUp() override
    {
        layertest::LayerFixture::SetUp();
        sink.manager = &manager;
        undo.manager = &manager;
        manager.SetNoticeHost(&sink);
        manager.SetUndoRecorder(&undo);
    }
    void TearDown() override
    {
        manager.SetNoticeHost(nullptr);
        manager.SetUndoRecorder(nullptr);
        layertest::LayerFixture::TearDown();
    }

public:
    // Empties the stack quietly so that one test can run several cases.
    void Reset()
    {
        for (CLayerBase*& layer : manager.GetLayers()) {
            delete layer;
            layer = nullptr;
        }
        EXPECT_EQ(kResultOK, manager.GetLayers().SetSize(0));
        manager.SetCurrentLayer(0);
        sink.notices.clear();
        undo.calls.clear();
    }

    // Builds the stack from a description (see Describe), every layer kWidth x kHeight, then
    // normalises it and forgets what that sent.
    void Build(std::string_view description, int32_t current = 0)
    {
        size_t at = 0;
        while (at < description.size()) {
            size_t space = description.find(' ', at);
            std::string_view word = description.substr(at, space == std::string_view::npos ? space : space - at);
            at = space == std::string_view::npos ? description.size() : space + 1;
            if (word.empty())
                continue;
            const std::string_view name = word.size() > 2 && word[1] == ':' ? word.substr(2) : std::string_view();
            CLayerBase* layer = MakeLayer(word[0]);
            EXPECT_EQ(kResultOK, layer->SetSize(kWidth, kHeight));
            if (word[0] == 'E')
                layer->SetName(Str(CLayerManager::kGroupEndName));
            else if (word[0] == 'G' || word[0] == 'C')
                layer->SetBlendMode(CLayerManager::kGroupStartBlendMode);
            if (!name.empty())
                layer->SetName(Str(std::u16string(name.begin(), name.end())));
            EXPECT_EQ(kResultOK, manager.GetLayers().Add(layer));
        }
        manager.SetCurrentLayer(current);
        manager.Normalise();
        sink.notices.clear();
        undo.calls.clear();
    }

    static CLayerBase* MakeLayer(char letter)
    {
        CLayerBase* layer = nullptr;
        int32_t type = kLayerTypePaint;
        switch (letter) {
        case 'T':
            type = kLayerTypeText;
            break;
        case 'S':
            type = kLayerTypeSticker;
            break;
        case 'G':
            type = kLayerTypeGroupOpen;
            break;
        case 'C':
            type = kLayerTypeGroupClosed;
            break;
        case 'E':
            type = kLayerTypeGroupEnd;
            break;
        default:
            break;
        }
        // Text and sticker layers paint through the paint layer until their own classes arrive.
        if (type == kLayerTypePaint || type == kLayerTypeText || type == kLayerTypeSticker)
            layer = new CLayer();
        else
            layer = new CLayerBase();
        layer->SetType(type);
        return layer;
    }

    CLayer* Paint(int32_t index) { return dynamic_cast<CLayer*>(manager.GetLayers()[index]); }
    CLayerBase* Layer(int32_t index) { return manager.GetLayers()[index]; }

    // The command form of a message: index form in data and extra.
    int32_t SendIndex(uint32_t id, int64_t index)
    {
        return manager.OnMessage(id, 0, LayerIndexLowWord(index), LayerIndexHighWord(index), 1);
    }
    int32_t SendRecord(uint32_t id, void* record, int32_t set = 1)
    {
        return manager.OnMessage(id, 0, reinterpret_cast<PXMsgWord>(record), 0, set);
    }

    TextApp app;
    CLayerManager manager;
    RecordingHost sink;
    RecordingUndo undo;
};

} // namespace layercmd
