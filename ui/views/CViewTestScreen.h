#pragma once

#include <ui/views/CNavigationController.h>

#include <functional>
#include <memory>
#include <string>

class CDocumentLock;
class CTableView;
class CViewWindow;

// The view layer's own test screen, shown by the program on request so the layer can be driven in a
// real window as in the headless tests: a navigation stack filling a view window whose root screen lists
// rows in a table. A tap on a row pushes a page for it with the flip, and the bar's back button pops it;
// a swipe across a row offers its delete; the bar's "Sheet" button shows an action sheet whose buttons
// add a row at the top, run a document job (when a job is given) or cancel.
// Every step it completes is told to the report function as one line ("rows shown", "page shown: Row 3",
// "deleted: Row 2, 39 rows", "sheet shown: ...", "sheet answered: Add a row", "scrolled: top row 12",
// "job done: ..."), with the window points a driver must tap next where that helps (the back button, the
// sheet's buttons), so a script can follow it.
// Threads: main thread only. Ownership: made by the window's owner; it puts its navigation view into the
// window and takes it back when it goes, so it must go before the window.
class CViewTestScreen {
public:
    using Report = std::function<void(const std::string& line)>;
    // A document job for the sheet's "Run a document job" button: it runs on a background thread under
    // the lock and returns a line for the report.
    using Job = std::function<std::string()>;

    static constexpr int32_t kInitialRows = 40;

    CViewTestScreen(CViewWindow& window, Report report);
    ~CViewTestScreen();
    CViewTestScreen(const CViewTestScreen&) = delete;
    CViewTestScreen& operator=(const CViewTestScreen&) = delete;

    // Offers a document job on the sheet; both must outlive the screen.
    void SetDocumentJob(CDocumentLock* lock, Job job);

    CNavigationController& Navigation() { return *m_navigation; }
    // The root screen's table.
    CTableView* Table() const;

private:
    class RowsScreen;
    class PageScreen;

    void Say(const std::string& line);

    CViewWindow& m_window;
    Report m_report;
    std::unique_ptr<CNavigationController> m_navigation;
    RowsScreen* m_rows { nullptr };
};
