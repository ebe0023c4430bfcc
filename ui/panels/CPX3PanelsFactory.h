#pragma once

#include <ui/managers/CPX3Pane.h>
#include <ui/managers/CPX3UIBaseObject.h>

#include <cstdint>
#include <functional>
#include <string>

class CPX3UIManager;

// Builds the panes of this library for the interface manager by pane id: the brush size (150400), the
// sample magnifier (150500), the zoom indicator (150700), the floating colour picker (122200), the
// pod colour picker (122300) and the add-preset dialog (128200). The program hands one to its interface
// manager (CPX3PaneSet::SetPaneFactory) when it starts.
// Threads: main thread only. Owned by the program; it must outlive the manager's use of it.
class CPX3PanelsFactory : public CPX3PaneFactory {
public:
    CPX3Pane* NewPane(int32_t paneId, CPX3UIManager* manager) override;
};

// What puts the small panes on screen as the painting is worked: a pinch's zoom readout shows the zoom
// indicator (which then hides by itself), and a press that the colour sampler takes (a long press)
// shows the sample magnifier at the pointer with the current colour, following it until the sampler is
// no longer the current tool. It registers with the interface manager to hear its broadcast.
// Threads: main thread only. Owned by the program, made after the interface manager and gone before it.
class CPX3PaneDriver : public CPX3UIBaseObject {
public:
    explicit CPX3PaneDriver(CPX3UIManager* manager);
    ~CPX3PaneDriver() override;
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // Told a line for each pane it shows and each of them that closes ("zoom indicator shown", "sample
    // magnifier closed"); none by default.
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }

private:
    void Report(const std::string& line)
    {
        if (m_report)
            m_report(line);
    }
    void ShowZoom(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set);
    void ShowMagnifier();
    static int32_t FollowSampling(void* context, CWidget* widget);
    int32_t CurrentToolId();

    std::function<void(const std::string&)> m_report;
};
