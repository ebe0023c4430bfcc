/*
 * Runs the help screen: a table of topics that push further pages, and buttons that open web
 * addresses. LoadView binds the layout and makes this object the table's data source and delegate;
 * the table then asks it for rows and reports taps. Rows and taps both read the list that Topics
 * returns, so a row number means the same entry in each, and TargetForTopic turns that entry's id
 * into the page to push.
 */
#include <screens/PXiPhone_HelpView.h>

#include <screens/PXiPhone_HelpPage.h>
#include <screens/PXiPhone_HelpQuickstart.h>

#include <foundation/InterfaceText.h>
#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CViewLayout.h>
#include <widgets/CTextList.h>

#include <string>

namespace {

constexpr const char16_t* kLayoutName = u"PXiPhone_HelpView";
constexpr const char* kCellIdentifier = "HelpCell";

// Pairs a topic's text id with the name of the layout that PXiPhone_HelpPage loads for it.
struct TopicPage {
    uint32_t id;
    const char16_t* page;
};

// The topics and the pages they open; the quick-start topic opens its own screen.
constexpr TopicPage kTopicPages[] = {
    { ResourceIds::kTextHelpPainting, u"PXiPhone_HelpPainting" },
    { ResourceIds::kTextHelpTools, u"PXiPhone_HelpTools" },
    { ResourceIds::kTextHelpColour, u"PXiPhone_HelpColor" },
    { ResourceIds::kTextHelpTrace, u"PXiPhone_HelpTrace" },
    { ResourceIds::kTextHelpGallery, u"PXiPhone_HelpGallery" },
    { ResourceIds::kTextHelpNewFile, u"PXiPhone_HelpNewFile" },
    { ResourceIds::kTextHelpAbout, u"PXiPhone_HelpAbout" },
    { ResourceIds::kTextHelpTips, u"PXiPhone_HelpTips" },
    { ResourceIds::kTextLayersTitle, u"PXiPhone_HelpLayers" },
};

} // namespace

PXiPhone_HelpView::PXiPhone_HelpView(CPlatformServices* services)
    : m_services(services)
{
}

PXiPhone_HelpView::~PXiPhone_HelpView()
{
    // The view outlives this part of the screen by a moment: the table must not ask a screen that is going.
    if (m_tvTable) {
        m_tvTable->SetDataSource(nullptr);
        m_tvTable->SetTableDelegate(nullptr);
    }
}

// The quick-start id is settled before the table is searched. An id found in neither place returns
// the defaults, false and null, and DidSelectRow then pushes nothing.
PXiPhone_HelpView::TopicTarget PXiPhone_HelpView::TargetForTopic(int32_t id)
{
    TopicTarget target;
    if (static_cast<uint32_t>(id) == ResourceIds::kTextHelpQuickstart) {
        target.quickstart = true;
        return target;
    }
    for (const TopicPage& entry : kTopicPages) {
        if (static_cast<uint32_t>(id) == entry.id)
            target.page = entry.page;
    }
    return target;
}

// The retired entries are removed before a caller counts or indexes the list, so rows have no
// gaps: with one such entry at index 2, the entry after it becomes row 2. Code that needs a row's
// entry must come through here too.
CTextList* PXiPhone_HelpView::Topics()
{
    CTextList* list = CTextList::FindOrLoadFromRes(ResourceIds::kListHelpTopics, nullptr, nullptr, nullptr);
    if (list)
        (void)list->RemoveByID(kRetiredTopic); // always 0
    return list;
}

CView* PXiPhone_HelpView::LoadView()
{
    CView* root = LoadHelpLayout(kLayoutName);
    if (!root) {
        TellHelpProblem(kResultCreateFailure, "The help screen's layout is missing from the bundle.");
        return CViewController::LoadView();
    }
    CLayoutBinding binding;
    binding.Outlet("tvTable", &m_tvTable);
    // The actions hold a bare this, so the layout's buttons must not fire them after the screen is
    // gone.
    binding.Action("doForums", [this](CControl&, uint32_t) { doForums(); });
    binding.Action("doMoreInfo", [this](CControl&, uint32_t) { doMoreInfo(); });
    binding.Action("doSupport", [this](CControl&, uint32_t) { doSupport(); });
    std::string problems;
    if (binding.Bind(root, &problems) != kResultOK)
        TellHelpProblem(kResultCreateFailure, "The help screen's layout is incomplete: " + problems);
    // Bind fills m_tvTable, so this has to follow it. A layout without that outlet leaves the
    // pointer null, and the screen is shown with no topics. The reload comes last so that the
    // table asks this object for its rows.
    if (m_tvTable) {
        m_tvTable->SetDataSource(this);
        m_tvTable->SetTableDelegate(this);
        m_tvTable->ReloadData();
    }
    return root;
}

void PXiPhone_HelpView::ViewWillAppear(bool animated)
{
    SetTitle(InterfaceText(ResourceIds::kTextHelpTitle));
    // A screen shown outside a navigation stack has no bar to reveal, and only the title is set.
    if (CNavigationController* navigation = NavigationController())
        navigation->SetBarHidden(false);
    CViewController::ViewWillAppear(animated);
}

int32_t PXiPhone_HelpView::NumberOfRows(CTableView&, int32_t)
{
    CTextList* topics = Topics();
    // With no topic list the table is simply empty.
    return topics ? topics->GetCount() : 0;
}

CTableViewCell* PXiPhone_HelpView::CellForRow(CTableView& table, IndexPath path)
{
    CTableViewCell* cell = table.DequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = PXNew<CTableViewCell>(CellStyle::Default, kCellIdentifier);
        VERIFY(cell && "out of memory making a help row");
        // The arrow is set only when a cell is made, since it is the same for every row and a
        // reused cell keeps it.
        cell->SetAccessory(CellAccessory::DisclosureIndicator);
    }
    CTextList* topics = Topics();
    // The text is set on every call because a reused cell still carries the topic of the row it
    // showed before.
    cell->TextLabel()->SetText(topics ? topics->SelectAt(path.row) : vCString());
    return cell;
}

void PXiPhone_HelpView::DidSelectRow(CTableView& table, IndexPath path)
{
    // A row shows no lasting selection.
    table.DeselectRow(path, false);
    CTextList* topics = Topics();
    CNavigationController* navigation = NavigationController();
    // The row has already been deselected by now, so a tap that can open nothing leaves no
    // highlight behind.
    if (!topics || !navigation)
        return;
    // The row is turned into an id through the same filtered list that supplied its text, so the
    // page matches the label tapped.
    const TopicTarget target = TargetForTopic(topics->GetIDAt(path.row));
    if (target.quickstart)
        navigation->Push(std::make_unique<PXiPhone_HelpQuickstart>(), NavigationAnimation::Flip);
    else if (target.page)
        navigation->Push(std::make_unique<PXiPhone_HelpPage>(vCString(target.page)), NavigationAnimation::Flip);
}

void PXiPhone_HelpView::OpenAddress(const char* address)
{
    // The constructor's default is no services, so this is an expected case. The alert carries the
    // address, which lets the painter open it by other means.
    if (!m_services) {
        TellHelpProblem(kResultUnavailable, std::string("Web pages cannot be opened here: ") + address);
        return;
    }
    // The services tell the painter of any failure themselves.
    (void)m_services->OpenAddress(address);
}

void PXiPhone_HelpView::doForums()
{
    OpenAddress(kForumsAddress);
}
void PXiPhone_HelpView::doMoreInfo()
{
    OpenAddress(kMoreInfoAddress);
}
void PXiPhone_HelpView::doSupport()
{
    OpenAddress(kSupportAddress);
}
