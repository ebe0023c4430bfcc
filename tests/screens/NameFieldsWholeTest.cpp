// The name fields in the whole application, typed into through the display as a painter types: the
// gallery's rename pane (typed text and Backspace edit the name, Return renames, Escape closes the pane
// and renames nothing, a deleted painting takes its open pane with it) and the new painting's Name field.
#include <tests/screens/ViewLayerSession.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_GalleryView.h>
#include <screens/PXiPhone_NewFileView.h>

#include <canvas/CCanvasPresetInfo.h>
#include <host/HostKeys.h>
#include <resources/ResourceIds.h>
#include <ui/views/CButton.h>
#include <ui/views/CModalView.h>
#include <ui/views/CTableView.h>
#include <ui/views/CTableViewCell.h>
#include <ui/views/CTextField.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace viewlayertest;
namespace keys = host::keys;

namespace {

class NameFields : public ViewLayerSession {
protected:
    // The open painting saved under each name into the paintings, then the gallery opened from the
    // painting screen's button.
    void OpenGalleryWith(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            vCString path;
            ASSERT_EQ(path.SetFromUTF8(wholeapp::WholeSession::PaintingsFolder() + name), kResultOK);
            ASSERT_EQ(session.startHost.SavePainting(&session.app, path), kResultOK);
        }
        auto* painting = Top<PXiPhone_CanvasView>();
        ASSERT_NE(painting, nullptr);
        Tap(painting->bGallery);
        ASSERT_TRUE(PassUntil([this] { return Top<PXiPhone_GalleryView>() != nullptr; }));
        Pass(1.0); // the flip
        gallery = Top<PXiPhone_GalleryView>();
        ASSERT_NE(gallery, nullptr);
    }
    int32_t RowOf(const std::string& file) const
    {
        const std::vector<vCString>& files = gallery->filePaths();
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i].ToUTF8() == file)
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    CTableViewCell* Cell(const std::string& file)
    {
        const int32_t row = RowOf(file);
        EXPECT_NE(row, -1) << file;
        return row < 0 ? nullptr : gallery->tvTable->CellForRow(IndexPath { 0, row });
    }
    // A swipe across the painting's row opens the name pane on it.
    void SwipeRow(const std::string& file)
    {
        CTableViewCell* cell = Cell(file);
        ASSERT_NE(cell, nullptr);
        Swipe(cell, -60);
        ASSERT_TRUE(gallery->nameEdit->IsEditing()) << file;
    }
    bool PaneOpen() const { return gallery->namePane->Alpha() > 0 || gallery->nameEdit->IsEditing(); }
    static bool Listed(const std::string& file)
    {
        return std::filesystem::exists(wholeapp::WholeSession::PaintingsFolder() + file);
    }

    PXiPhone_GalleryView* gallery { nullptr };
};

} // namespace

TEST_F(NameFields, TypedTextAndBackspaceRenameAPaintingInTheGallery)
{
    OpenGalleryWith({ "Cat.ptg", "Dog.ptg" });
    SwipeRow("Cat.ptg");
    EXPECT_EQ(gallery->nameEdit->Text().ToUTF8(), "Cat");
    EXPECT_TRUE(session.display.IsTextInputOn()) << "the platform's text input stays off";

    Press(keys::kBackspace, 3);
    EXPECT_EQ(gallery->nameEdit->Text().ToUTF8(), "");
    session.display.Type("Harbour ");
    Press(keys::kBackspace);
    // The letters' own keys come with the text and act on nothing else ('h' and the others are the
    // painting's one-key commands).
    session.display.PressKey('x');
    EXPECT_EQ(gallery->nameEdit->Text().ToUTF8(), "Harbour");
    Press(keys::kReturn);
    Pass(0.5);

    EXPECT_FALSE(PaneOpen());
    EXPECT_FALSE(session.display.IsTextInputOn());
    EXPECT_TRUE(Listed("Harbour.ptg"));
    EXPECT_FALSE(Listed("Cat.ptg"));
    EXPECT_TRUE(Listed("Dog.ptg"));
    EXPECT_NE(RowOf("Harbour.ptg"), -1);
}

TEST_F(NameFields, EscapeClosesTheNamePaneAndRenamesNothing)
{
    OpenGalleryWith({ "Cat.ptg" });
    SwipeRow("Cat.ptg");
    session.display.Type("fish");
    EXPECT_EQ(gallery->nameEdit->Text().ToUTF8(), "Catfish");
    Press(keys::kEscape);
    Pass(0.5);
    EXPECT_FALSE(PaneOpen());
    EXPECT_FALSE(session.display.IsTextInputOn());
    EXPECT_TRUE(Listed("Cat.ptg"));
    EXPECT_FALSE(Listed("Catfish.ptg"));

    // Typing after the pane closed names nothing.
    session.display.Type("x");
    Press(keys::kReturn);
    EXPECT_TRUE(Listed("Cat.ptg"));
}

TEST_F(NameFields, DeletingThePaintingThePaneNamesClosesThePaneAnotherKeepsIt)
{
    // Saved last, Open.ptg is the open painting; the others are closed paintings, deleted at once.
    OpenGalleryWith({ "Ant.ptg", "Bee.ptg", "Cow.ptg", "Open.ptg" });
    // The pane names Ant; Cow is deleted through its row's delete control and confirmation.
    const auto deleteRow = [this](const std::string& file) {
        CTableViewCell* cell = Cell(file);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->DeleteControl(), nullptr);
        Tap(cell->DeleteControl());
        Pass(0.5);
        ASSERT_TRUE(cell->IsConfirmationShown()) << file;
        Tap(cell->ConfirmButton());
        Pass(0.5);
        ASSERT_FALSE(Listed(file));
    };
    SwipeRow("Ant.ptg");
    deleteRow(RowOf("Cow.ptg") > RowOf("Bee.ptg") ? "Cow.ptg" : "Bee.ptg");
    ASSERT_TRUE(PaneOpen()) << "a painting the pane does not name took the pane with it";
    EXPECT_EQ(gallery->filePaths()[static_cast<size_t>(gallery->rowToEdit())].ToUTF8(), "Ant.ptg");

    // Deleting the painting the pane names closes it: Return renames nothing afterwards.
    const std::string left = Listed("Bee.ptg") ? "Bee.ptg" : "Cow.ptg";
    SwipeRow(left);
    session.display.Type("2");
    deleteRow(left);
    EXPECT_FALSE(PaneOpen());
    Press(keys::kReturn);
    std::vector<std::string> others;
    for (const vCString& file : gallery->filePaths())
        others.push_back(file.ToUTF8());
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<std::string> { "Ant.ptg", "Open.ptg" }));
}

TEST_F(NameFields, TheNewPaintingsNameFieldTakesTypedText)
{
    OpenGalleryWith({ "Cat.ptg" });
    Tap(gallery->bNew);
    CModalView* sheet = CModalTestDriver(*views.DialogWindow()).Top();
    ASSERT_NE(sheet, nullptr);
    Tap(sheet->Button(0)); // "File New": the new-painting screen
    ASSERT_TRUE(PassUntil([this] { return Top<PXiPhone_NewFileView>() != nullptr; }));
    Pass(1.0);
    auto* screen = Top<PXiPhone_NewFileView>();
    ASSERT_NE(screen, nullptr);
    const int32_t shown = screen->textName->Text().Length();
    ASSERT_GT(shown, 0);
    Tap(screen->textName);
    ASSERT_TRUE(screen->textName->IsEditing());
    Press(keys::kBackspace, shown);
    session.display.Type("Sky");
    EXPECT_EQ(screen->textName->Text().ToUTF8(), "Sky");
    Press(keys::kReturn);
    EXPECT_FALSE(screen->textName->IsEditing());

    Tap(screen->bOK);
    ASSERT_TRUE(PassUntil([this] { return Top<PXiPhone_CanvasView>() != nullptr; }));
    CProjectInfo* info = nullptr;
    ASSERT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0, 0),
        kResultOK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->sName.ToUTF8(), "Sky");
}
