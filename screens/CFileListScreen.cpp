// The program's file list: the paintings, exports and Pictures folders in a table over the view window.
#include <screens/CFileListScreen.h>

#include <app/TextInputController.h>
#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCArray.h>
#include <foundation/vCFTypeList.h>
#include <foundation/vCMemory.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CTableViewCell.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <algorithm>
#include <string>

namespace {

// Both sizes are in window points: the width goes to the modal as it is, the height is an upper
// limit that Show cuts down further for short lists and small windows.
constexpr int32_t kPanelWidth = 480;
constexpr int32_t kMaxTableHeight = 560;
// The modal's dismissal when a file was tapped in an open list (no button has this index).
constexpr int32_t kPickedFile = 1000;
// CellForRow asks for a reusable cell and makes new ones under this same id; with two different
// ids no scrolled-out cell would be found again.
const char* const kCellId = "file";

// Folds the ASCII letters A to Z and nothing else. The bytes of a multi-byte UTF-8 character lie
// above that range and pass through unchanged, so the text keeps its byte length and suffixes can
// be compared by position: "É.JPG" becomes "É.jpg".
std::string Lower(const vCString& text)
{
    std::string out = text.ToUTF8();
    std::transform(out.begin(), out.end(), out.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

// The extensions one type record lists (".jpg;.jpeg"), lower case, each with its dot.
void AddExtensions(const vCString& list, int32_t type, std::vector<std::pair<vCString, int32_t>>* out)
{
    // For ".jpg;.JPEG" the first pass cuts at 4 and takes ".jpg", the second starts at 5, finds no
    // separator and takes ".jpeg". Empty pieces, a lone dot and patterns such as "*.*" are
    // dropped. After a trailing separator start equals the size, which substr still accepts and
    // answers with an empty piece.
    const std::string text = Lower(list);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of(";,", start);
        const std::string one = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (one.size() > 1 && one[0] == '.') {
            vCString extension;
            if (extension.SetFromUTF8(one) == kResultOK)
                out->emplace_back(extension, type);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

std::string FolderPath(const vCFolderRef& folder)
{
    vCString path;
    folder.GetPath(path);
    return path.ToUTF8();
}

// The painter's answer to the name prompt of the default text dialog; the handler is the screen's
// pending answer, which goes when the screen does.
void NameTyped(void* handler, uint32_t, vCString* text)
{
    auto* answer = static_cast<std::function<void(const vCString&)>*>(handler);
    if (answer && *answer && text) {
        // The answer is moved out and the slot emptied before the call, so the answer runs once at
        // most, and one that opens another prompt can fill the slot again without destroying the
        // function being run.
        const std::function<void(const vCString&)> call = std::move(*answer);
        *answer = nullptr;
        call(*text);
    }
}

} // namespace

CFileListScreen::CFileListScreen(CViewWindow& window, CPX3UIManager& manager)
    : m_window(window)
    , m_manager(manager)
{
    // The dialog takes a plain function and an untyped pointer, so the answer is parked in a
    // member whose address stays good as long as this object, which cannot be copied. A second
    // prompt replaces the answer of the first.
    m_namePrompt = [this](const vCString& initial, std::function<void(const vCString&)> answer) {
        m_nameAnswer = std::move(answer);
        const vCString title = m_manager.InterfaceText(ResourceIds::kTextFileListName);
        ShowTextInputDialog(&title, nullptr, &initial, nullptr, 0, &NameTyped, &m_nameAnswer, 0, 0, 0);
    };
}

CFileListScreen::~CFileListScreen()
{
    // A name dialog still up answers nobody once this is gone.
    if (m_nameAnswer) {
        // The dialog holds the raw address of m_nameAnswer, so it must be detached before that
        // member is destroyed.
        if (TextInputController* dialog = TextInputController::GetPresented())
            dialog->setCallback(nullptr, nullptr, 0);
    }
    Hide();
}

int32_t CFileListScreen::ChooseFile(
    uint32_t location, int32_t open, vCFRef& file, const vCFTypeList& types, int32_t* chosenType)
{
    // The refusal comes before any member is changed, so a request that is turned down leaves the
    // list and its earlier request as they were.
    CPX3FileLocationManager* locations = m_manager.GetFileLocations();
    if (!locations || !locations->CanAnswerLater())
        return kResultBadFormat; // an asker that cannot wait for the list: not supported
    // The request is copied into members because the list is used after this call has returned,
    // when the caller's arguments may be gone.
    m_open = open;
    file.GetFileName(m_name);
    vCString folder;
    file.GetFolderPath(folder);
    m_saveFolder = vCFolderRef();
    (void)m_saveFolder.SetPath(folder); // an empty folder leaves the suggestion without a section
    // The caller's chosen type wins over the list's current one. It decides the extension FileFor
    // adds, and it is the type reported with a cancel.
    m_type = chosenType ? *chosenType : types.GetCurrentType();
    m_extensions.clear();
    m_allFiles = false;
    // The order of filling matters: MatchingExtension takes the first entry that fits and FileFor
    // falls back to the front one, so the records take precedence over the plain type ids below.
    for (int32_t i = 0; i < types.GetRecords().GetCount(); ++i)
        AddExtensions(types.GetRecords()[i].m_sExtension, types.GetRecords()[i].m_nID, &m_extensions);
    for (int32_t i = 0; i < types.GetTypeIDs().GetCount(); ++i) {
        const auto id = static_cast<int32_t>(types.GetTypeIDs()[i]);
        vCFileTypeInfo info;
        // Type id 1 means every file and brings no extension. An id without type information adds
        // nothing.
        if (id == 1)
            m_allFiles = true;
        else if (GetFileTypeInfo(id, info) == kResultOK)
            AddExtensions(info.m_sExtension, id, &m_extensions);
    }
    // The list has no type menu: every file is offered when the choice offers all files and names no
    // type to list by (the swatch files have no type record), never in place of the offered types.
    if (m_extensions.empty() && locations->OffersAllFiles())
        m_allFiles = true;
    // A script to play is chosen among the scripts folder's text files only: a painting, a picture or
    // an export cannot be played.
    m_scripts = open && location == FileLocation::kScripts;
    if (m_scripts) {
        // Replaces whatever the types offered with one extension of type 0, which is then the type
        // answered for a picked script.
        m_extensions.assign(1, { vCString(u".txt"), 0 });
        m_allFiles = false;
    }
    // When the panel cannot be made the failure is returned here and no later answer follows;
    // otherwise the result comes through Answer.
    if (!Show())
        return kResultOutOfMemory;
    return kAnswerLater;
}

void CFileListScreen::ListFolders()
{
    // The sections are gathered in a local list first, because the starting folder is found last
    // but has to stand first.
    m_sections.clear();
    std::vector<Section> folders;
    const auto add = [&](uint32_t text, const vCFolderRef& folder) {
        // Folders are compared by their path text, so when two locations lead to the same path it
        // is listed once, under the title that was added first.
        if (FolderPath(folder).empty() || !folder.Exists())
            return;
        for (const Section& section : folders) {
            if (FolderPath(section.folder) == FolderPath(folder))
                return;
        }
        folders.push_back(Section { text ? m_manager.InterfaceText(text) : vCString(), folder, {} });
    };
    vCFolderRef scripts;
    if (m_scripts && ResolveContentFolder(FileLocation::kScripts, &scripts, 1) == kResultOK)
        add(ResourceIds::kTextFileListScripts, scripts);
    vCFolderRef paintings;
    if (!m_scripts && ResolveContentFolder(FileLocation::kPaintings, &paintings, 0) == kResultOK)
        add(ResourceIds::kTextFileListPaintings, paintings);
    vCFolderRef exports;
    if (!m_scripts && ResolveContentFolder(FileLocation::kExports, &exports, 0) == kResultOK)
        add(ResourceIds::kTextFileListExports, exports);
    vCString picturesPath;
    vCFolderRef pictures;
    if (!m_scripts && picturesPath.SetFromUTF8(host::UserPicturesFolder()) == kResultOK
        && pictures.SetPath(picturesPath) == kResultOK)
        add(ResourceIds::kTextFileListPictures, pictures);
    // The folder the choice starts in comes first when it is none of those: it is titled by its path.
    vCString startPath;
    m_saveFolder.GetPath(startPath);
    // The count before the call shows whether add took the folder, since it silently skips one
    // that is empty, missing or already listed.
    const size_t before = folders.size();
    if (!m_scripts)
        add(0, m_saveFolder);
    if (folders.size() > before) {
        folders.back().title = startPath;
        // Moves the last section to the front and keeps the order of the others: paintings,
        // exports, pictures, start becomes start, paintings, exports, pictures.
        std::rotate(folders.begin(), folders.end() - 1, folders.end());
    }
    for (Section& section : folders) {
        vCArray<vCFRef*> files;
        vCArray<vCFolderRef*> subFolders;
        (void)section.folder.List(&files, &subFolders); // always 0; an unreadable folder lists nothing
        // List hands over references made on the heap, for files and subfolders alike. Both arrays
        // have to be emptied with PXDelete, also for the files that are not offered and the
        // subfolders that are never shown.
        for (int32_t i = 0; i < files.GetCount(); ++i) {
            vCString name;
            files[i]->GetFileName(name);
            if (Offered(name))
                section.names.push_back(name);
            PXDelete(files[i]);
        }
        for (int32_t i = 0; i < subFolders.GetCount(); ++i)
            PXDelete(subFolders[i]);
        // A folder without a matching file still becomes a section, so its title appears with no
        // rows beneath it.
        m_sections.push_back(std::move(section));
    }
}

bool CFileListScreen::Offered(const vCString& name) const
{
    if (name.IsEmpty() || name[0] == u'.')
        return false; // hidden files and unfinished saves
    if (m_allFiles)
        return true;
    return MatchingExtension(name) != nullptr;
}

// Gives the first entry whose extension ends the name, so "Sketch.PNG" fits ".png". The name must
// be longer than the extension: ".png" alone does not match. The result points into m_extensions
// and is good until the next request refills it.
const std::pair<vCString, int32_t>* CFileListScreen::MatchingExtension(const vCString& name) const
{
    const std::string lower = Lower(name);
    for (const auto& extension : m_extensions) {
        const std::string ext = extension.first.ToUTF8();
        if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return &extension;
    }
    return nullptr;
}

bool CFileListScreen::Show()
{
    // Any panel still up goes first, without an answer, and the folders are read anew, so a list
    // shown again after a refused replacement has the current files.
    Hide();
    ListFolders();
    auto* modal = PXNew<CModalView>(ModalKind::Alert);
    auto* table = PXNew<CTableView>();
    if (!modal || !table) {
        PXDelete(modal);
        PXDelete(table);
        return false;
    }
    modal->SetTitle(
        m_manager.InterfaceText(m_open ? ResourceIds::kTextFileListOpenTitle : ResourceIds::kTextFileListSaveTitle));
    table->SetDataSource(this);
    table->SetTableDelegate(this);
    int32_t rows = 0;
    // The extra one for each section is its header, counted as high as a row.
    for (const Section& section : m_sections)
        rows += static_cast<int32_t>(section.names.size()) + 1;
    // Keeps four button heights of the window free for the title and buttons, but never goes below
    // one row, so a very low window still gives the table a positive height.
    const int32_t room
        = std::max(CTableView::kDefaultRowHeight, m_window.Bounds().Height() - 4 * CModalView::kButtonHeight);
    // Two folders with 3 and 0 files make 5 rows when opening, and 7 when saving, where the name
    // section adds its header and its row. An empty list still gets 2 rows. The result is then
    // limited by the room and the maximum.
    const int32_t height
        = std::min({ kMaxTableHeight, room, std::max(2, rows + (m_open ? 0 : 2)) * CTableView::kDefaultRowHeight });
    modal->SetContent(table, vCPoint { kPanelWidth, height });
    if (!m_open)
        (void)modal->AddButton(m_manager.InterfaceText(ResourceIds::kTextFileListSaveButton)); // button 0
    // Cancel follows Save, so its index differs between saving and opening. The handler therefore
    // compares with the index kept here and takes 0 as Save only while saving.
    modal->SetCancelButtonIndex(modal->AddButton(m_manager.InterfaceText(ResourceIds::kTextCancelAnswer)));
    const int32_t cancel = modal->CancelButtonIndex();
    modal->SetDismissHandler([this, alive = std::weak_ptr<int>(m_alive), cancel](int32_t button) {
        if (alive.expired())
            return;
        // The panel is already going, so both pointers are cleared before anything is answered; a
        // Show or Hide reached from here must not dismiss it a second time.
        m_modal = nullptr;
        m_table = nullptr;
        if (button == cancel) {
            Answer(kResultNotFound, vCFRef(), m_type);
        } else if (button == 0 && !m_open) {
            SaveUnderName();
        } else if (button == kPickedFile) {
            vCFRef file;
            int32_t type = m_type;
            // m_picked counts the folder sections, not the table's. It still fits m_sections here
            // because these are rebuilt only by Show, which takes the old panel away first. A file
            // that cannot be made is answered as a failure, so the asker does not wait for ever.
            if (m_picked.section >= 0
                && FileFor(m_sections[static_cast<size_t>(m_picked.section)].folder,
                    m_sections[static_cast<size_t>(m_picked.section)].names[static_cast<size_t>(m_picked.row)], &file,
                    &type))
                Answer(kResultOK, file, type);
            else
                Answer(kResultBadArgument, vCFRef(), m_type);
        }
    });
    m_modal = modal;
    m_table = table;
    modal->Show(m_window, vCRect {});
    table->ReloadData();
    if (m_report) {
        // Layout is run at once because the report measures the cells, which need their places
        // before their centres can be converted to window points.
        modal->LayoutSubviews();
        m_report(ShownReport());
    }
    return true;
}

std::string CFileListScreen::ShownReport() const
{
    std::string line = "listed";
    const char* between = " ";
    // Runs over the table's section numbers, which CellForRow needs, and subtracts the offset to
    // reach m_sections. The name section of a save list is left out.
    for (int32_t section = FirstFolderSection();
         section < FirstFolderSection() + static_cast<int32_t>(m_sections.size()); ++section) {
        const Section& shown = m_sections[static_cast<size_t>(section - FirstFolderSection())];
        // The brackets make the first sum a std::string; without them the two character pointers
        // would be added, which does not compile.
        line += between + ("'" + shown.title.ToUTF8() + "':");
        between = "; ";
        for (size_t row = 0; row < shown.names.size(); ++row) {
            CTableViewCell* cell = m_table->CellForRow(IndexPath { section, static_cast<int32_t>(row) });
            if (!cell)
                continue; // scrolled out of the list
            const vCRect bounds = cell->Bounds();
            const vCPoint centre = cell->ConvertTo(vCPoint { bounds.Width() / 2, bounds.Height() / 2 }, &m_window);
            line += " '" + shown.names[row].ToUTF8() + "' at " + std::to_string(centre.x) + " "
                + std::to_string(centre.y);
        }
    }
    return line;
}

void CFileListScreen::Hide()
{
    if (!m_modal)
        return;
    // The members are cleared and the handler removed before Dismiss, so the dismissal runs none
    // of this screen's code and sends no answer. Whoever calls Hide has to see to the pending
    // request.
    CModalView* modal = m_modal;
    m_modal = nullptr;
    m_table = nullptr;
    modal->SetDismissHandler(nullptr);
    modal->Dismiss(-1);
}

// type goes in with the caller's default and is changed only when an extension decides it. Opening
// never alters the name, and neither does saving when every file is offered.
bool CFileListScreen::FileFor(const vCFolderRef& folder, const vCString& name, vCFRef* file, int32_t* type) const
{
    vCString full = name;
    if (const auto* match = MatchingExtension(name)) {
        *type = match->second;
    } else if (!m_open && !m_allFiles && !m_extensions.empty()) {
        // A name without an offered extension is saved as the type offered first (or chosen).
        const auto chosen = std::find_if(m_extensions.begin(), m_extensions.end(),
            [&](const auto& extension) { return extension.second == m_type; });
        // With .png as type 2 and .jpg and .jpeg as type 3, the name "Sketch" becomes "Sketch.jpg"
        // for a chosen type 3 and "Sketch.png" for a type not in the list. "Sketch.v2" counts as
        // having no offered extension and becomes "Sketch.v2.png" in that second case.
        const auto& extension = chosen != m_extensions.end() ? *chosen : m_extensions.front();
        if (full.AppendUnits(extension.first.Text(), extension.first.Length()) != kResultOK)
            return false;
        *type = extension.second;
    }
    // The reference is made on the heap and belongs to this method, so it is copied out and
    // deleted.
    vCFRef* made = folder.NewFileRefForName(full);
    if (!made)
        return false;
    *file = *made;
    PXDelete(made);
    return true;
}

// Runs from the dismiss handler, when the panel has already gone. Each way out therefore has to
// answer, ask the question or show the list again, or the asker would be left waiting.
void CFileListScreen::SaveUnderName()
{
    vCFRef file;
    int32_t type = m_type;
    if (!FileFor(m_saveFolder, m_name, &file, &type)) {
        Answer(kResultBadArgument, vCFRef(), m_type);
        return;
    }
    if (!file.Exists()) {
        Answer(kResultOK, file, type);
        return;
    }
    // A file of that name exists: it is replaced only when the painter says so; otherwise the list
    // shows again to choose another name.
    vCString name;
    // The name is read back from the file, so the question shows the extension FileFor may have
    // added.
    file.GetFileName(name);
    // The question is answered later, so the file and its type are captured by value and the weak
    // pointer tells whether this object still exists. On a no, m_name and m_saveFolder are
    // unchanged and the list returns with the same suggestion.
    ShowYesNoDialog(m_window, m_manager.InterfaceText(ResourceIds::kTextReplaceFile), name,
        m_manager.InterfaceText(ResourceIds::kTextYesAnswer), m_manager.InterfaceText(ResourceIds::kTextNoAnswer),
        vCString(), [this, alive = std::weak_ptr<int>(m_alive), file, type](QuestionAnswer answer) {
            if (alive.expired())
                return;
            if (answer == QuestionAnswer::Yes)
                Answer(kResultOK, file, type);
            else if (!Show())
                Answer(kResultOutOfMemory, vCFRef(), m_type);
        });
}

void CFileListScreen::Answer(int32_t result, const vCFRef& file, int32_t type)
{
    if (CPX3FileLocationManager* locations = m_manager.GetFileLocations())
        locations->AnswerChoice(result, file, type);
}

// A title's position is its table section, so the name section must be put in first when saving,
// in step with FirstFolderSection.
std::vector<vCString> CFileListScreen::SectionTitles() const
{
    std::vector<vCString> titles;
    if (!m_open)
        titles.push_back(m_manager.InterfaceText(ResourceIds::kTextFileListName));
    for (const Section& section : m_sections)
        titles.push_back(section.title);
    return titles;
}

// Both the row count and the cells take their texts from here, so the two agree. When saving,
// section 0 is the single name row and section 1 is the first folder; a section out of range has
// no rows.
std::vector<vCString> CFileListScreen::RowTexts(int32_t section) const
{
    if (!m_open && section == 0)
        return { m_name };
    const int32_t index = section - FirstFolderSection();
    if (index < 0 || index >= static_cast<int32_t>(m_sections.size()))
        return {};
    return m_sections[static_cast<size_t>(index)].names;
}

int32_t CFileListScreen::NumberOfSections(CTableView&)
{
    return static_cast<int32_t>(m_sections.size()) + FirstFolderSection();
}

int32_t CFileListScreen::NumberOfRows(CTableView&, int32_t section)
{
    return static_cast<int32_t>(RowTexts(section).size());
}

CTableViewCell* CFileListScreen::CellForRow(CTableView& table, IndexPath path)
{
    // A reused cell still carries the text of its former row, which is replaced below.
    CTableViewCell* cell = table.DequeueReusableCell(kCellId);
    if (!cell)
        cell = PXNew<CTableViewCell>(CellStyle::Default, kCellId);
    VERIFY(cell && "out of memory making a file list row");
    const std::vector<vCString> texts = RowTexts(path.section);
    if (path.row >= 0 && path.row < static_cast<int32_t>(texts.size()))
        cell->TextLabel()->SetText(texts[static_cast<size_t>(path.row)]);
    return cell;
}

vCString CFileListScreen::TitleForHeader(CTableView&, int32_t section)
{
    const std::vector<vCString> titles = SectionTitles();
    return section >= 0 && section < static_cast<int32_t>(titles.size()) ? titles[static_cast<size_t>(section)]
                                                                         : vCString();
}

void CFileListScreen::DidSelectRow(CTableView& table, IndexPath path)
{
    // The row is released at once because the list can stay up after the tap, and the same row may
    // be tapped again.
    table.DeselectRow(path, false);
    std::weak_ptr<int> alive = m_alive;
    if (!m_open && path.section == 0) {
        // The prompt may answer long after this method has returned. By then the screen or just
        // its panel can be gone, hence the test of alive and then of m_table. An empty name keeps
        // the old one.
        m_namePrompt(m_name, [this, alive](const vCString& name) {
            if (alive.expired() || name.IsEmpty())
                return;
            m_name = name;
            if (m_table)
                m_table->ReloadData();
        });
        return;
    }
    const int32_t index = path.section - FirstFolderSection();
    if (index < 0 || index >= static_cast<int32_t>(m_sections.size()))
        return;
    const Section& section = m_sections[static_cast<size_t>(index)];
    if (path.row < 0 || path.row >= static_cast<int32_t>(section.names.size()))
        return;
    if (!m_open) {
        // Saving over a listed file: its name and folder (the question comes with Save).
        m_name = section.names[static_cast<size_t>(path.row)];
        m_saveFolder = section.folder;
        table.ReloadData();
        return;
    }
    // The panel (with this table) goes once the tap that chose is over.
    m_picked = IndexPath { index, path.row };
    // The panel may have been dismissed by the time the posted call runs, so m_modal is tested
    // again then.
    m_window.Runtime()->Post([this, alive] {
        if (!alive.expired() && m_modal)
            m_modal->Dismiss(kPickedFile);
    });
}
