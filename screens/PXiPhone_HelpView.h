#pragma once

#include <resources/ResourceIds.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewController.h>

#include <cstdint>
#include <memory>

class CPlatformServices;
class CTextList;

// The help screen: a table of topics and three buttons that open web pages. The topics are the text list
// ListHelpTopics of the application's resource file less every entry with the retired topic's id; each
// entry's id chooses the screen a tap pushes (the quick-start page, or a help page by name). The web
// pages open through the platform's services (xdg-open, an alert when it is missing or fails); without
// services they refuse with an alert.
// Threads: main thread only. Ownership: the navigation stack it is pushed on; the services are not owned.
class PXiPhone_HelpView : public CViewController, public CTableViewDataSource, public CTableViewDelegate {
public:
    // The topic whose entries are never shown.
    static constexpr int32_t kRetiredTopic = static_cast<int32_t>(ResourceIds::kTextHelpRetired);
    static constexpr const char* kForumsAddress = "https://pinxora.org/forums";
    static constexpr const char* kMoreInfoAddress = "https://pinxora.org/owners";
    static constexpr const char* kSupportAddress = "https://pinxora.org/support";

    explicit PXiPhone_HelpView(CPlatformServices* services = nullptr);
    ~PXiPhone_HelpView() override;

    // What a topic id opens: the quick-start page, a help page by name, or nothing.
    struct TopicTarget {
        bool quickstart { false };
        const char16_t* page { nullptr };
    };
    static TopicTarget TargetForTopic(int32_t id);

    CTableView* tvTable() const { return m_tvTable; }
    void setTvTable(CTableView* table) { m_tvTable = table; }

    // Sets the title and shows the navigation bar.
    void ViewWillAppear(bool animated) override;

    int32_t NumberOfSections(CTableView&) override { return 1; }
    int32_t NumberOfRows(CTableView& table, int32_t section) override;
    CTableViewCell* CellForRow(CTableView& table, IndexPath path) override;
    vCString TitleForHeader(CTableView&, int32_t) override { return vCString(); }
    bool CanEditRow(CTableView&, IndexPath) override { return false; }
    bool CanMoveRow(CTableView&, IndexPath) override { return false; }
    void DidSelectRow(CTableView& table, IndexPath path) override;

    void doForums();
    void doMoreInfo();
    void doSupport();

protected:
    CView* LoadView() override;

private:
    // The topic list with the retired entries removed, or null when the resource file has none.
    static CTextList* Topics();
    void OpenAddress(const char* address);

    CPlatformServices* m_services;
    CTableView* m_tvTable { nullptr };
};
