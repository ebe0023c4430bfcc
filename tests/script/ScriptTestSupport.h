#pragma once

// A script manager on a fake clock and message targets, its recording files in a private temporary
// folder, and the recording read back as lines.

#include <foundation/vCString.h>
#include <script/CScriptManager.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scripttest {

// One message the manager sent: which target, the id and the data word.
struct SentMessage {
    char target; // 'U' the interface, 'B' the backbone
    uint32_t id;
    PXMsgWord data;
    friend bool operator==(const SentMessage&, const SentMessage&) = default;
};

class FakeHost : public CScriptManagerHost {
public:
    explicit FakeHost(std::string folder)
        : m_folder(std::move(folder))
    {
    }
    uint32_t MilliClock() override { return now; }
    int32_t NotifyUI(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord) override
    {
        sent.push_back({ 'U', id, data });
        return 0;
    }
    int32_t NotifyBackbone(uint32_t id, PXMsgWord data, PXMsgWord) override
    {
        sent.push_back({ 'B', id, data });
        return 0;
    }
    CToolBase* GetCurrentTool() override { return tool; }
    vCString GetInterfaceText(uint32_t id) override
    {
        vCString text;
        (void)text.SetFromUTF8("T" + std::to_string(id));
        return text;
    }
    std::string GetScratchFolder() override { return m_folder; }
    int32_t SetCurrentGradient(const vCString& name, float smooth, const vCArray<SScriptColourPoint>& colourPoints,
        const vCArray<SScriptAlphaPoint>& alphaPoints) override
    {
        gradientName = name.ToUTF8();
        gradientSmooth = smooth;
        colours.assign(colourPoints.begin(), colourPoints.end());
        alphas.assign(alphaPoints.begin(), alphaPoints.end());
        return 0;
    }
    int32_t RunScriptedSelection(const vCArray<vCRPoint>& points, int32_t) override
    {
        polygon.assign(points.begin(), points.end());
        return 0;
    }

    uint32_t now { 1000 };
    std::string gradientName;
    float gradientSmooth { 0 };
    std::vector<SScriptColourPoint> colours;
    std::vector<SScriptAlphaPoint> alphas;
    std::vector<vCRPoint> polygon;
    CToolBase* tool { nullptr };
    std::vector<SentMessage> sent;

private:
    std::string m_folder;
};

// The recording file's text as lines (CR LF removed), each as UTF-8; binary data units are kept as
// their UTF-8 forms.
inline std::vector<std::string> RecordingLines(const vCString& path)
{
    const std::string bytes = ReadWholeFile(path.ToUTF8());
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", start)) {
        vCString line;
        EXPECT_EQ(0, line.AssignUnits(text.data() + start, static_cast<int32_t>(at - start)));
        lines.push_back(line.ToUTF8());
        start = at + 2;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// A manager that records into a fresh file; the lines written after the header.
class RecorderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(manager.StartFreshRecording(), 0);
        headerLines = RecordingLines(manager.GetRecordingPath()).size();
        host.sent.clear();
    }
    std::vector<std::string> Events()
    {
        std::vector<std::string> lines = RecordingLines(manager.GetRecordingPath());
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(headerLines), lines.end());
    }
    static vCString Text(const char* utf8)
    {
        vCString text;
        EXPECT_EQ(0, text.SetFromUTF8(utf8));
        return text;
    }

    TempDir folder;
    FakeHost host { folder.Path() };
    CScriptManager manager { &host };
    size_t headerLines { 0 };
};

} // namespace scripttest
