#pragma once

#include <widgets/CXFormWidget.h>

#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// What the transform widget tests share: a parent that records what it is asked to invalidate and
// update, a UI target that records (and may veto) the scale and rotation notifications, and helpers
// that put pixels into the content image.

// A plain parent that keeps every rectangle it is asked to invalidate and counts its updates.
class RecordingParent : public CWidget {
public:
    RecordingParent(int32_t w, int32_t h)
    {
        EXPECT_EQ(kResultOK, SetSize(w, h, 0));
        EXPECT_EQ(kResultOK, SetVisible(1, 0));
        AddMessageMask(0xFFFFFFFFu, 0);
    }
    [[nodiscard]] int32_t InvalidateRect(const vCRect& rect, int32_t) override
    {
        rects.push_back(rect);
        return kResultOK;
    }
    [[nodiscard]] int32_t Update() override
    {
        ++updates;
        return kResultOK;
    }
    std::vector<vCRect> rects;
    int32_t updates { 0 };
};

// The UI target while it lives: records each notification with the value it carries, and answers
// veto for the id vetoId.
class NotificationRecorder : public vCCmdTarget {
public:
    struct Entry {
        uint32_t id;
        float value;
        float rotationSeen;
    };
    explicit NotificationRecorder(CXFormWidget* widget = nullptr)
        : m_widget(widget)
    {
        SetUITarget(this);
    }
    ~NotificationRecorder() override { SetUITarget(nullptr); }
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        entries.push_back({ id, *reinterpret_cast<const float*>(data), m_widget ? m_widget->GetRotation() : 0.0f });
        return id == vetoId ? veto : 0;
    }
    std::vector<Entry> entries;
    uint32_t vetoId { 0 };
    int32_t veto { 0 };

private:
    CXFormWidget* m_widget;
};

// Writes pixel(x, y) into every pixel of the content image.
template<typename PixelOf> void FillContent(CXFormWidget& widget, PixelOf pixelOf)
{
    CImNav nav(widget.GetContentImage());
    for (int32_t y = 0; y < nav.Height(); ++y) {
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = pixelOf(x, y);
    }
}

// A visible transform widget on parent with content of contentW x contentH; the parent owns it.
inline CXFormWidget* NewXForm(RecordingParent& parent, int32_t contentW, int32_t contentH)
{
    auto* widget = PXNew<CXFormWidget>();
    EXPECT_EQ(widget->SetVisible(1, 0), kResultOK);
    EXPECT_EQ(parent.AddChild(widget, 0), kResultOK);
    EXPECT_EQ(widget->SetContentSize(contentW, contentH, 0), kResultOK);
    return widget;
}

inline uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
{
    CImNav nav(image);
    if (x < 0 || y < 0 || x >= nav.Width() || y >= nav.Height())
        return 0;
    return nav.PixelRow(y)[x];
}

// A pattern with every pixel different and alphas running through 0..255.
inline uint32_t PatternPixel(int32_t x, int32_t y)
{
    uint32_t a = static_cast<uint32_t>((x * 37 + y * 91) & 255);
    return (a << 24) | (static_cast<uint32_t>(x * 9 & 255) << 16) | (static_cast<uint32_t>(y * 13 & 255) << 8)
        | static_cast<uint32_t>((x + y) * 5 & 255);
}
