#pragma once

#include <ui/views/CScrollView.h>
#include <ui/views/CViewController.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/ViewImages.h>

#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CActivityIndicator;
class CButton;
class CDocumentLock;
class CImageView;
class CLabel;
class CPageControl;
class CProxyCanvas;
class CPX3UIManager;
class CTextField;
class vCStream;

// The layouts of the new-painting screen and of its pages are in this bundle file, under the names
// "PXiPhone_NewFileView" and "PXiPhone_NewFileCanvasPage".
constexpr const char16_t* kNewFileLayoutFile = u"Resources:NewFile.vrf";

// One page of the new-painting screen: a canvas preset's preview (its paper with a grey sample stroke)
// and its name, the file name without its last four characters.
// Threads: main thread only. Ownership: the new-painting screen, which keeps every page it made.
class PXiPhone_NewFileCanvasPage : public CViewController {
public:
    // fileName: the preset's file name below the canvas folder; frame: where the page's view goes in the
    // scroller's content; layout: the stream the layout is read from (null: the bundle's file).
    PXiPhone_NewFileCanvasPage(const vCString& fileName, const vCRect& frame, vCStream* layout);

    CImageView* canvasPage { nullptr };
    CLabel* canvasName { nullptr };

    const vCString& fileName() const { return m_fileName; }
    // The preview became image.
    void SetPreview(ViewImage image);
    // The name a page shows for a preset file: its last path part, without the last four characters when
    // it has at least five.
    static vCString TitleOf(const vCString& fileName);

protected:
    CView* LoadView() override;

private:
    vCString m_fileName;
    vCRect m_frame;
    vCStream* m_layout;
};

// The screen on which a new painting starts from a canvas preset: one page per preset file (".cpr" in any
// case) of the canvas folder, in a paged scroller with page dots, and a field for the new painting's
// name. The bundle keeps its presets in category folders, so the presets of the canvas folder and of its
// folders one level down are listed, each folder's in its listing order.
//
// Previews: pages are made (on the main thread) when they become the visible page's neighbours or are
// chosen with the page dots, and each is rendered once, one at a time, by one background job after
// another under the document lock, through the screen's one preview canvas (200 x 260): the preset's
// paper and a grey sample stroke. The picture comes back to its page through the main queue. A preview
// canvas that cannot be made, or a preset that cannot be read, leaves the page without a preview.
//
// OK makes the painting: the name typed (blanks trimmed; empty: the untitled text) made one unique file
// name in the paintings folder and named without ".ptg"; the size of the window in pixels (its points
// times the screen scale); the settings of the preset on the current page (a fresh preset's defaults
// when it cannot be read or there is none). Script recording and playback stop, the interface hears that
// a document is being made, and a background job under the document lock (touches ignored, a covering
// pane with a spinner) first saves the open painting into the paintings folder when it changed since it
// was last saved there, then asks the backbone for the new painting and saves the restart painting.
// Then the screen goes back to the painting screen. A failure is told to the painter: a failed save of
// the open painting makes no new painting; a failed new painting leaves the screen up.
//
// Threads: main thread, except the render and create jobs' work on their background threads.
// Ownership: the navigation stack it is pushed on; the interface manager and the document lock are not
// owned and outlive it; the preview canvas is the screen's (shared with a render job still running).
class PXiPhone_NewFileView : public CViewController, private CScrollViewDelegate {
public:
    static constexpr int32_t kPreviewWidth = 200;
    static constexpr int32_t kPreviewHeight = 260;
    static constexpr uint32_t kSampleColour = 0xFFAAAAAAu;
    static constexpr const char16_t* kPresetExtension = u".cpr";

    // manager: the interface manager (null: nothing is sent, OK refuses). lock: the document lock the jobs
    // run under (null: previews render at once on the main thread, OK refuses). scale: pixels per point of
    // the screen. canvasFolder: where the presets are (empty: the bundle's "Resources/Canvases"). layout:
    // the stream the layouts are read from (null: the bundle's NewFile.vrf).
    PXiPhone_NewFileView(CPX3UIManager* manager, CDocumentLock* lock, float scale, vCString canvasFolder = {},
        vCStream* layout = nullptr);
    ~PXiPhone_NewFileView() override;

    // For the window test: a line when the screen has appeared (its pages and where its controls are),
    // when a painting was made, and when the screen has gone from sight (empty says nothing).
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }

    // --- The outlets (null until the view is loaded, or when the layout lacks them). ---
    CButton* bOK { nullptr };
    CButton* bBack { nullptr };
    CButton* bHelp { nullptr };
    CView* createPane { nullptr };
    CActivityIndicator* createInd { nullptr };
    CTextField* textName { nullptr };
    CScrollView* pageScroller { nullptr };
    CPageControl* pageControl { nullptr };
    // True from a page-dots change until the next drag or the end of a deceleration.
    bool pageControlUsed { false };

    const std::vector<vCString>& filePaths() const { return m_filePaths; }
    // The page made for preset index, or null while it is not made.
    PXiPhone_NewFileCanvasPage* PageAt(int32_t index) const;
    // How many previews have been rendered (each page at most once).
    int32_t RenderCount() const { return m_renderCount; }
    CProxyCanvas* PreviewCanvas() const { return m_proxy.get(); }
    const std::string& LayoutProblems() const { return m_layoutProblems; }

    // --- The operations. ---
    void setupPresetList();
    void loadScrollViewWithPage(int32_t page);
    void changePage();
    void doOK();
    void doBack();
    void doHelp();
    bool textFieldShouldReturn();
    // The name the painting made now would get (unique in the paintings folder, without ".ptg").
    vCString NewPaintingName() const;
    // The size in pixels the painting made now would get.
    vCPoint NewPaintingSize();

    // The preset files of folder (with its trailing '/'), as listed: names below it.
    static std::vector<vCString> ListPresetFiles(const vCString& folder);

    void ViewDidLoad() override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;

protected:
    CView* LoadView() override;

private:
    void ScrollViewDidScroll(CScrollView& scroller) override;
    void ScrollViewWillBeginDragging(CScrollView&) override { pageControlUsed = false; }
    void ScrollViewDidEndDecelerating(CScrollView&) override { pageControlUsed = false; }

    void MakePreviewCanvas();
    // Renders the next waiting page, when no render runs.
    void RenderNext();
    void StartCreate();
    void CreateDone(int32_t savedResult, int32_t newResult, int32_t restartResult);
    void HideCreatePane();
    void PopToPainting();
    void Report(const std::string& line);

    CPX3UIManager* m_manager;
    CDocumentLock* m_lock;
    float m_scale;
    vCString m_canvasFolder;
    vCStream* m_layout;
    std::vector<vCString> m_filePaths;
    std::vector<std::unique_ptr<PXiPhone_NewFileCanvasPage>> m_pages;
    std::vector<bool> m_queued;
    std::deque<int32_t> m_renderQueue;
    bool m_rendering { false };
    int32_t m_renderCount { 0 };
    std::shared_ptr<CProxyCanvas> m_proxy;
    std::string m_layoutProblems;
    std::function<void(const std::string&)> m_report;
    CViewRuntime::InteractionToken m_ignoreToken { 0 };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};
