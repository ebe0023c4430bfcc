// Every control text of the bundle inside its control: each widget tree of the compiled resource files
// (the screens' layouts of views and the panes' trees of engine widgets) is made from the bundle, with
// the texts of the bundle's string files, at screen scale 1 and 2, through the real widget layout and
// the real font; each label must show its text inside it (or end it in an ellipsis when it does not
// fit) and each engine text widget must draw its text inside itself. The texts of the bundle's text
// lists are shown as the sheets show them: as the titles of buttons a sheet wide; the titles of the
// lists (the menus and the sheets) on a popup's bar, the narrowest that shows them.
#include <screens/ScreenClasses.h>

#include <foundation/CResourceFile.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <host/HostFont.h>
#include <host/HostRunLoop.h>
#include <tests/ui/managers/UIManagerTestSupport.h>
#include <tests/ui/views/LabelFit.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CPX3ColourPickerSupport.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewController.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>
#include <widgets/CTextList.h>
#include <widgets/CTxWidget.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/vCFont.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The bundle's application at a screen scale of the test's choosing.
class ScaledBundleApp : public uitest::BundleApp {
public:
    float GetScreenScale() const override { return scale; }
    float scale { 1.0f };
};

// Chunks of a resource file that are not widgets: the file's version, pictures and text lists.
bool IsWidgetChunk(uint32_t type)
{
    return type != 'vers' && type != 'imag' && type != 'txlt' && type != 'font';
}

std::string Where(const std::string& file, const CWidget& widget)
{
    return file + " " + widget.GetName().ToUTF8();
}

// Why an engine text widget's text does not fit it, or empty: the text is drawn from the renderer's
// position, one line or (with wrap) broken at the widget's width, and must lie inside the widget, as
// the widget must inside its parent.
std::string EngineTextCut(CTxWidget& text)
{
    const vCString shown = text.GetTextString();
    if (shown.IsEmpty())
        return {};
    CTextRenderer& renderer = text.GetRenderer();
    const vCRect frame = text.GetFrame();
    const int32_t x = CTextRenderer::RoundHalfAway(renderer.m_position.x);
    const int32_t y = CTextRenderer::RoundHalfAway(renderer.m_position.y);
    const int32_t width = renderer.m_wrap ? 0 : renderer.MeasureText(shown);
    // The lines are drawn one line of the font at its size apart (the renderer's line height, 1.2 times
    // that, spaces the lines of a text widget that sizes itself).
    const host::Font* font = renderer.m_font ? renderer.m_font->GetPlatformFont() : nullptr;
    if (!font)
        return "'" + shown.ToUTF8() + "' has no font";
    const float size = renderer.m_pixelSize ? static_cast<float>(renderer.m_pixelSize) : renderer.m_pointSize;
    host::Font* sized = font->CopyWithSize(size);
    const float line = sized->GetAscent() + sized->GetDescent() + sized->GetLeading();
    const size_t lines
        = host::LayoutLines(*sized, shown.View(), renderer.m_wrap ? static_cast<float>(frame.Width() - x) : FLT_MAX)
              .size();
    host::Font::Destroy(sized);
    const auto height = static_cast<int32_t>(std::ceil(static_cast<float>(lines) * line));
    const std::string name = "'" + shown.ToUTF8() + "'";
    if (x + width > frame.Width() || y + height > frame.Height())
        return name + " needs " + std::to_string(x + width) + " x " + std::to_string(y + height) + " in "
            + std::to_string(frame.Width()) + " x " + std::to_string(frame.Height());
    // A tree's root takes its size from the pane that shows it: only the parents below it are checked.
    if (const CWidget* parent = text.GetParent(); parent && parent->GetParent()) {
        if (!labelfit::Inside(frame, vCRect { 0, 0, parent->GetFrame().Width(), parent->GetFrame().Height() }))
            return name + " at " + labelfit::Describe(frame) + " leaves its parent " + parent->GetName().ToUTF8();
    }
    return {};
}

// The panes lay their trees out at scale 1 and grow every frame below the root with the screen's scale.
void ScaleTree(CWidget& widget, float scale)
{
    (void)ColourPicker::ScaleChildren(&widget, scale);
    for (int32_t i = 0; i < widget.GetChildCount(); ++i)
        ScaleTree(*widget.GetChild(i), scale);
}

// Checks every text of the tree; names every widget below the root in below.
void CheckTree(const std::string& file, CWidget& widget, bool root, std::set<std::u16string>& below, int& checked)
{
    if (!root && !widget.GetName().IsEmpty())
        below.insert(std::u16string(widget.GetName().View()));
    if (auto* label = dynamic_cast<CLabel*>(&widget)) {
        if (!label->Text().IsEmpty()) {
            ++checked;
            EXPECT_EQ(labelfit::TextCut(*label), "") << Where(file, widget);
        }
    } else if (auto* text = dynamic_cast<CTxWidget*>(&widget);
               text && !dynamic_cast<CLabel*>(widget.GetParent()) && !text->GetTextString().IsEmpty()) {
        ++checked;
        EXPECT_EQ(EngineTextCut(*text), "") << Where(file, widget);
    }
    for (int32_t i = 0; i < widget.GetChildCount(); ++i)
        CheckTree(file, *widget.GetChild(i), false, below, checked);
}

// Every widget tree of the resource file, each made from its root (a widget already met below another
// root is not made again), laid out in the window and checked.
int CheckFile(const fs::path& path, CViewWindow& window, float scale)
{
    CResourceFile file;
    vCString wide;
    EXPECT_EQ(wide.SetFromUTF8(path.string()), kResultOK);
    EXPECT_EQ(file.Open(wide), kResultOK) << path;
    std::set<std::u16string> below;
    int checked = 0;
    const std::string name = path.filename().string();
    for (int32_t i = 0; i < file.Index().GetCount(); ++i) {
        const vCResIndexEntry* entry = file.Index().GetAt(i);
        uint32_t type = 0;
        if (entry->m_sName.IsEmpty() || below.count(std::u16string(entry->m_sName.View()))
            || file.Stream()->Seek(entry->m_nOffset) || file.Stream()->ReadULong(&type) || !IsWidgetChunk(type))
            continue;
        CWidget* tree = CreateWidgetByType(entry->m_sName, type, nullptr, file.Stream());
        EXPECT_NE(tree, nullptr) << name << " " << entry->m_sName.ToUTF8();
        if (!tree)
            continue;
        if (auto* view = dynamic_cast<CView*>(tree))
            window.AddSubview(view);
        else
            ScaleTree(*tree, scale);
        CheckTree(name, *tree, true, below, checked);
        if (auto* view = dynamic_cast<CView*>(tree))
            view->RemoveFromSuperview(); // deletes it
        else
            PXDelete(tree);
    }
    return checked;
}

// The entries of every text list, as the titles of a sheet's buttons.
// Calls visit(file, entry) for every text list of a compiled resource file.
template<typename Visit> void ForEachTextList(const fs::path& path, Visit visit)
{
    CResourceFile file;
    vCString wide;
    EXPECT_EQ(wide.SetFromUTF8(path.string()), kResultOK);
    EXPECT_EQ(file.Open(wide), kResultOK) << path;
    for (int32_t i = 0; i < file.Index().GetCount(); ++i) {
        const vCResIndexEntry* entry = file.Index().GetAt(i);
        uint32_t type = 0;
        if (file.Stream()->Seek(entry->m_nOffset) || file.Stream()->ReadULong(&type) || type != 'txlt')
            continue;
        visit(file, *entry);
    }
}

int CheckTextLists(const fs::path& path, CViewWindow& window)
{
    auto* sheet = PXNew<CModalView>(ModalKind::Sheet);
    window.AddSubview(sheet);
    int checked = 0;
    ForEachTextList(path, [&](CResourceFile& file, const vCResIndexEntry& entry) {
        CTextList* list = CTextList::CreateFromResByName(entry.m_sName, file.Stream(), nullptr, nullptr);
        EXPECT_NE(list, nullptr) << entry.m_sName.ToUTF8();
        for (int32_t n = 0; list && n < list->GetCount(); ++n) {
            const int32_t index = sheet->AddButton(list->GetTextAt(n));
            ++checked;
            EXPECT_EQ(labelfit::TextCut(*sheet->Button(index)->TitleLabel()), "")
                << path.filename().string() << " " << entry.m_sName.ToUTF8();
        }
        PXDelete(list);
    });
    sheet->RemoveFromSuperview();
    return checked;
}

// The title a popup of the list shows (its interface text, else its command text), or empty when the
// list has neither and so is no menu.
vCString MenuTitle(const CPX3UIManager& manager, uint32_t id)
{
    const auto missing
        = [](const vCString& t) { return t.IsEmpty() || (t.Length() >= 2 && t[0] == u'%' && t[1] == u'%'); };
    vCString title = manager.InterfaceText(id);
    if (missing(title))
        manager.GetCommandText(id, title);
    return missing(title) ? vCString() : title;
}

// The title of every menu list, on the bar of a popup as wide as the menu manager makes it: whole.
int CheckMenuTitles(const fs::path& path, const CPX3UIManager& manager, CViewWindow& window)
{
    int checked = 0;
    ForEachTextList(path, [&](CResourceFile&, const vCResIndexEntry& entry) {
        const vCString title = MenuTitle(manager, entry.m_nID);
        if (title.IsEmpty())
            return;
        auto page = std::make_unique<CViewController>();
        page->SetTitle(title);
        CNavigationController popup(std::move(page));
        window.AddSubview(popup.View());
        popup.View()->SetFrame(MakeRect(0, 0, CPX3MenuManager::kPopupWidth, 300));
        ++checked;
        EXPECT_EQ(labelfit::TextWhole(*popup.BarTitle()), "") << path.filename().string() << " " << entry.m_nID;
        (void)popup.View()->TakeFromSuperview(); // the popup owns its view
    });
    return checked;
}

TEST(ControlTexts, EveryTextOfTheBundleFitsItsControlAtScale1And2)
{
    ScaledBundleApp app;
    ASSERT_EQ(app.InitResources(), kResultOK);
    uitest::RecordingBackbone backbone;
    CPX3UIManager manager { &app };
    ASSERT_EQ(manager.LoadCommandResources(), kResultOK);
    ASSERT_EQ(RegisterScreenClasses(), kResultOK);
    host::RunLoop loop { host::ClockMode::Manual };
    CViewRuntime runtime { loop };
    CViewWindow window { runtime };
    window.SetFrame(MakeRect(0, 0, 1024, 768));
    const fs::path resources = fs::path(std::getenv("PINXORA_BUNDLE")) / "AppResources" / "Resources";
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(resources)) {
        if (entry.path().extension() == ".vrf")
            files.push_back(entry.path());
    }
    ASSERT_GE(files.size(), 8u);
    for (const float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        app.scale = scale;
        int checked = 0;
        int menus = 0;
        for (const fs::path& path : files) {
            checked += CheckFile(path, window, scale) + CheckTextLists(path, window);
            menus += CheckMenuTitles(path, manager, window);
        }
        EXPECT_GT(menus, 0);
        // The labels of the screens, the panes' texts and the sheets' entries.
        EXPECT_GT(checked, 100);
    }
}

} // namespace
