// The gallery's changes to the paintings folder: renaming, duplicating and deleting paintings, and new
// paintings from the sheet (from a picture of the photo list, or a copy of the selected one).
#include <screens/PXiPhone_GalleryView.h>

#include <canvas/CCanvasPresetInfo.h>
#include <document/DocumentNames.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <screens/GalleryViewText.h>
#include <screens/PXiPhone_NewFileView.h>
#include <screens/PickedPictures.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/views/CButton.h>
#include <ui/views/CDocumentLock.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CTextField.h>
#include <ui/views/CViewWindow.h>
#include <widgets/CTextList.h>

#include <memory>
#include <string>

namespace {

using galleryview::Blanks;
using galleryview::EndsWithNoCase;
using galleryview::kExtension;
using galleryview::Tell;

} // namespace

// --- Rename. ---

void PXiPhone_GalleryView::handleSwipeFrom(vCPoint contentPoint)
{
    if (!tvTable)
        return;
    // A swipe beside the rows edits none.
    const IndexPath path = tvTable->RowAtPoint(contentPoint);
    if (path.IsValid())
        doLongTouchRenameForRow(path);
}

void PXiPhone_GalleryView::doLongTouchRenameForRow(IndexPath path)
{
    if (!path.IsValid() || path.row >= static_cast<int32_t>(m_filePaths.size()) || !nameEdit || !namePane)
        return;
    m_rowToEdit = path.row;
    vCString title = m_filePaths[static_cast<size_t>(path.row)];
    if (title.Length() >= 5 && EndsWithNoCase(title, kExtension))
        title = title.Left(title.Length() - 4);
    nameEdit->SetText(title);
    tvTable->SelectRow(path, true, ScrollPosition::Middle);
    updateButtonStates();
    CViewRuntime* runtime = View()->Runtime();
    View()->BringSubviewToFront(namePane);
    if (runtime)
        runtime->BeginAnimations("name pane");
    namePane->SetAlpha(1.0f);
    if (runtime)
        runtime->CommitAnimations();
    (void)nameEdit->BecomeFirstResponder(); // outside a window there is no keyboard to bring up
}

void PXiPhone_GalleryView::CloseNamePane(bool reload)
{
    CViewRuntime* runtime = View()->Runtime();
    if (runtime)
        runtime->BeginAnimations("name pane");
    if (nameEdit)
        nameEdit->ResignFirstResponder();
    if (namePane)
        namePane->SetAlpha(0.0f);
    if (runtime)
        runtime->CommitAnimations();
    if (m_rowToEdit < 0 || m_rowToEdit >= static_cast<int32_t>(m_filePaths.size()))
        return;
    const IndexPath path { 0, m_rowToEdit };
    if (reload)
        tvTable->ReloadRows({ path }, RowAnimation::None);
    tvTable->SelectRow(path, true, ScrollPosition::Middle);
    updateButtonStates();
}

void PXiPhone_GalleryView::FollowEditedRow(const vCString& edited)
{
    if (edited.IsEmpty() || !nameEdit || !nameEdit->IsEditing())
        return;
    for (size_t i = 0; i < m_filePaths.size(); ++i) {
        if (m_filePaths[i] == edited) {
            m_rowToEdit = static_cast<int32_t>(i);
            return;
        }
    }
    // The painting the pane names is gone: nothing is left to rename.
    m_rowToEdit = -1;
    CloseNamePane(false);
}

bool PXiPhone_GalleryView::textFieldShouldReturn()
{
    const bool renamed = RenameRow(nameEdit ? nameEdit->Text() : vCString());
    Report(renamed ? "renamed" : "not renamed");
    return true;
}

bool PXiPhone_GalleryView::RenameRow(const vCString& text)
{
    if (m_rowToEdit < 0 || m_rowToEdit >= static_cast<int32_t>(m_filePaths.size())) {
        CloseNamePane(false);
        return false;
    }
    const vCString oldName = m_filePaths[static_cast<size_t>(m_rowToEdit)];
    // The typed name, trimmed; leading dots are dropped too, since a name that begins with one would be
    // a hidden file, which the gallery does not list.
    vCString typed = vCString::TrimmedCopy(text, Blanks());
    typed.TrimLeadingChar(u'.');
    typed.Trim(Blanks());
    if (typed.IsEmpty() && m_manager)
        typed = m_manager->InterfaceText(document_names::kTextUntitledPainting);
    if (typed.IsEmpty())
        typed = vCString(document_names::kUntitled);
    if (!(typed.Length() >= 5 && typed.Right(4) == vCString(kExtension)))
        (void)typed.AppendChars(kExtension); // as with +=: short of memory the text stays as it was
    // A change of case alone is no rename.
    if (typed.CompareNoCase(oldName) == 0) {
        CloseNamePane(false);
        return false;
    }
    vCString folder;
    vCFolderRef documents;
    (void)GetDocumentsFolderPath(documents); // always 0: the folder's validity tells
    if (!documents.IsValid()) {
        CloseNamePane(true);
        return false;
    }
    folder = documents.GetStoredPath();
    // One file name in the documents folder that names nothing yet: separators replaced, "." and ".."
    // refused, numbered when taken.
    vCString target;
    (void)MakeUniquePaintingName(target, typed); // always 0
    if (target.IsEmpty() || target == vCString(kExtension) || target == oldName) {
        CloseNamePane(false);
        return false;
    }
    // A name the list could not show (a hidden file: dots and blanks trimmed in turn can leave one that
    // begins with a dot) would lose the painting from the gallery: refused, and the painter told.
    if (target[0] == u'.' || !EndsWithNoCase(target, kExtension)) {
        Tell(kResultBadArgument,
            "\"" + text.ToUTF8() + "\" cannot name a painting: the gallery could not show a file named \""
                + target.ToUTF8() + "\".");
        CloseNamePane(false);
        return false;
    }
    const vCString currentName = CurrentPaintingName();
    vCString currentFile = vCString::TrimmedCopy(currentName, Blanks());
    if (!EndsWithNoCase(currentFile, kExtension))
        (void)currentFile.AppendChars(kExtension); // as with +=: short of memory the text stays as it was
    if (!MoveFileAtPath(vCString::Concat(folder, oldName), vCString::Concat(folder, target))) {
        Tell(kResultBadArgument, "\"" + oldName.ToUTF8() + "\" could not be renamed to \"" + target.ToUTF8() + "\".");
        CloseNamePane(true);
        return false;
    }
    if (oldName.CompareNoCase(currentFile) == 0 && m_manager) {
        // The open painting was renamed: it goes on under its new name.
        CProjectInfo* info = nullptr;
        (void)m_manager->QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0);
        if (info) {
            info->sName = target;
            (void)m_manager->NotifyBackbone(ResourceIds::kMsgPaintingChanged, 0, 0, 0);
        }
    }
    m_filePaths[static_cast<size_t>(m_rowToEdit)] = target;
    CloseNamePane(true);
    return true;
}

// --- Duplicate and delete. ---

void PXiPhone_GalleryView::doDuplicateCurrentPainting()
{
    const int32_t row = SelectedIndex();
    vCFolderRef documents;
    (void)GetDocumentsFolderPath(documents); // always 0: the folder's validity tells
    if (row == -1 || !documents.IsValid())
        return;
    const vCString folder = documents.GetStoredPath();
    const vCString source = m_filePaths[static_cast<size_t>(row)];
    vCString copyName;
    (void)MakeUniquePaintingName(copyName, source); // always 0
    if (!CopyFileAtPath(vCString::Concat(folder, source), vCString::Concat(folder, copyName), 1)) {
        Tell(kResultEndOfData, "\"" + source.ToUTF8() + "\" could not be duplicated.");
        return;
    }
    const vCString edited = EditedName();
    const int32_t before = static_cast<int32_t>(m_filePaths.size());
    loadFilePaths();
    FollowEditedRow(edited);
    const int32_t count = static_cast<int32_t>(m_filePaths.size());
    int32_t index = count - 1;
    for (int32_t i = 0; i < count; ++i) {
        if (m_filePaths[static_cast<size_t>(i)].CompareNoCase(copyName) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    tvTable->BeginUpdates();
    if (count == before + 1)
        tvTable->InsertRows({ IndexPath { 0, index } }, RowAnimation::Top);
    if (tvTable->EndUpdates() != kResultOK || count != before + 1)
        tvTable->ReloadData(); // the folder changed otherwise too: every row is read again
    tvTable->SelectRow(IndexPath { 0, index }, true, ScrollPosition::Middle);
    updateButtonStates();
    Report("duplicated as " + copyName.ToUTF8());
}

void PXiPhone_GalleryView::CommitEditingStyle(CTableView&, EditingStyle style, IndexPath path)
{
    if (style != EditingStyle::Delete || path.row < 0 || path.row >= static_cast<int32_t>(m_filePaths.size()))
        return;
    vCFolderRef documents;
    (void)GetDocumentsFolderPath(documents); // always 0: the folder's validity tells
    if (!documents.IsValid())
        return;
    const vCString name = m_filePaths[static_cast<size_t>(path.row)];
    if (path.row == indexOfCurrentLoadedPainting()) {
        // The open painting would be written back under its name by the next save; the painter is put
        // on a fresh painting first, and only then does the file go.
        ReplaceOpenPaintingThenDelete(name);
        return;
    }
    DeleteRowFile(name);
}

void PXiPhone_GalleryView::DeleteRowFile(const vCString& name)
{
    vCFolderRef documents;
    (void)GetDocumentsFolderPath(documents); // always 0: the folder's validity tells
    int32_t row = -1;
    for (size_t i = 0; i < m_filePaths.size(); ++i) {
        if (m_filePaths[i] == name)
            row = static_cast<int32_t>(i);
    }
    if (!documents.IsValid() || row < 0)
        return;
    if (DeletePathString(vCString::Concat(documents.GetStoredPath(), name)) != kResultOK) {
        Tell(kResultEndOfData, "\"" + name.ToUTF8() + "\" could not be deleted.");
        return;
    }
    const vCString edited = EditedName();
    const int32_t before = static_cast<int32_t>(m_filePaths.size());
    loadFilePaths();
    FollowEditedRow(edited);
    tvTable->BeginUpdates();
    tvTable->DeleteRows({ IndexPath { 0, row } }, RowAnimation::Fade);
    if (tvTable->EndUpdates() != kResultOK || static_cast<int32_t>(m_filePaths.size()) != before - 1)
        tvTable->ReloadData();
    updateButtonStates();
    Report("deleted " + name.ToUTF8());
}

void PXiPhone_GalleryView::ReplaceOpenPaintingThenDelete(const vCString& name)
{
    CViewRuntime* runtime = View()->Runtime();
    CProjectInfo* info = nullptr;
    if (m_manager)
        (void)m_manager->QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0);
    if (!runtime || !m_lock || !info || m_ignoreToken != 0) {
        Tell(kResultUnavailable,
            "\"" + name.ToUTF8() + "\" is the open painting and cannot be deleted from this screen.");
        return;
    }
    // A blank painting of the same size, resolution and paper, under a new painter's name; the restart
    // painting becomes it too, so that neither a restart nor the next save brings the deleted one back.
    struct Job {
        CProjectInfo description;
        CCanvasPresetInfo paper;
        int32_t made { kResultOK };
        int32_t restart { kResultOK };
    };
    auto job = std::make_shared<Job>();
    job->description.nWidth = info->nWidth;
    job->description.nHeight = info->nHeight;
    job->description.fResolution = info->fResolution;
    job->description.nUnits = info->nUnits;
    (void)MakeUniquePaintingName(job->description.sName, vCString()); // always 0
    constexpr PXMsgWord kCanvas = static_cast<PXMsgWord>(-1);
    if (m_manager->QueryBackbone(
            ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&job->paper), kCanvas, kCanvas)
        == kResultOK)
        job->description.pCanvasSettings = &job->paper; // unanswered: the new painting's default paper
    if (CScriptRecordHost* scripts = m_manager->GetScriptRecorder())
        scripts->StopAll(); // a recording belongs to the painting it was made on
    Report("deleting the open painting " + name.ToUTF8() + ": starting " + job->description.sName.ToUTF8());
    (void)m_manager->OnMessage(ResourceIds::kMsgCreatingDocument, 0, 0, 0, 1); // the manager always answers 0
    m_ignoreToken = runtime->BeginIgnoringInteraction();
    std::weak_ptr<int> alive = m_alive;
    m_lock->RunJob(
        *runtime,
        [job] {
            vCCmdTarget sender;
            job->made = sender.NotifyBackbone(
                ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&job->description), 0);
            if (job->made == kResultOK)
                job->restart = SaveRestartPaintingDocument();
        },
        [this, alive, job, name] {
            if (alive.expired())
                return;
            if (CViewRuntime* now = View()->Runtime())
                (void)now->EndIgnoringInteraction(m_ignoreToken); // this job's own hold
            m_ignoreToken = 0;
            if (job->made != kResultOK) {
                Tell(job->made,
                    "\"" + name.ToUTF8() + "\" was not deleted: no other painting could be started in its place.");
                return;
            }
            if (job->restart != kResultOK)
                Tell(job->restart,
                    "The restart painting could not be saved (result " + std::to_string(job->restart) + ").");
            DeleteRowFile(name);
        });
}

// --- The new-painting sheet. ---

void PXiPhone_GalleryView::doNewFileSelector()
{
    if (!m_manager)
        return;
    CTextList* list = CTextList::FindOrLoadFromRes(ResourceIds::kListNewPainting, nullptr, nullptr, nullptr);
    CViewWindow* window = View()->Window();
    if (!list || !window) {
        Tell(kResultCreateFailure, "The new-painting choices are missing from the bundle.");
        return;
    }
    m_newList.clear();
    vCString fileNew;
    m_manager->GetCommandText(ResourceIds::kCmdFileNew, fileNew);
    m_newList.emplace_back(fileNew, ResourceIds::kCmdFileNew);
    m_newList.emplace_back(
        m_manager->InterfaceText(ResourceIds::kTextNewFromPicture), ResourceIds::kTextNewFromPicture);
    if (m_services && m_services->HasCamera())
        m_newList.emplace_back(
            m_manager->InterfaceText(ResourceIds::kTextNewFromCamera), ResourceIds::kTextNewFromCamera);
    if (SelectedIndex() != -1)
        m_newList.emplace_back(
            m_manager->InterfaceText(ResourceIds::kTextDuplicatePainting), ResourceIds::kTextDuplicatePainting);
    m_newList.emplace_back(m_manager->InterfaceText(ResourceIds::kTextCancel), ResourceIds::kTextCancel);
    // The list is the sheet's model: button i is entry i.
    (void)list->RemoveAll();
    for (const auto& entry : m_newList) {
        if (list->AddEntry(entry.first, static_cast<int32_t>(entry.second)) != kResultOK) {
            Tell(kResultOutOfMemory, "The new-painting choices could not be made.");
            return;
        }
    }
    auto* sheet = PXNew<CModalView>(ModalKind::Sheet);
    VERIFY(sheet && "out of memory making the new-painting sheet");
    sheet->SetTitle(m_manager->InterfaceText(ResourceIds::kTextNewPaintingTitle));
    sheet->SetTag(static_cast<int32_t>(kNewSheetTag));
    for (int32_t i = 0; i < list->GetCount(); ++i)
        (void)sheet->AddButton(list->GetTextAt(i));
    sheet->SetCancelButtonIndex(sheet->ButtonCount() - 1);
    std::weak_ptr<int> alive = m_alive;
    sheet->SetDismissHandler([this, alive](int32_t index) {
        if (!alive.expired())
            newSheetClicked(index);
    });
    const vCRect at = bNew->Frame();
    const vCPoint corner = bNew->Superview() ? bNew->Superview()->ConvertTo(vCPoint { at.left, at.top }, window)
                                             : vCPoint { at.left, at.top };
    sheet->Show(*window, MakeRect(corner.x, corner.y, at.Width(), at.Height()));
    if (m_report) {
        // Each entry's id and where its button is (window points).
        std::string line = "new sheet";
        for (int32_t i = 0; i < sheet->ButtonCount() && i < static_cast<int32_t>(m_newList.size()); ++i) {
            CButton* button = sheet->Button(i);
            const vCRect b = button->Bounds();
            const vCPoint centre = button->ConvertTo(vCPoint { b.Width() / 2, b.Height() / 2 }, nullptr);
            line += "; " + std::to_string(m_newList[static_cast<size_t>(i)].second) + " at " + std::to_string(centre.x)
                + " " + std::to_string(centre.y);
        }
        Report(line);
    }
}

void PXiPhone_GalleryView::newSheetClicked(int32_t buttonIndex)
{
    if (buttonIndex < 0 || buttonIndex >= static_cast<int32_t>(m_newList.size()))
        return;
    const uint32_t id = m_newList[static_cast<size_t>(buttonIndex)].second;
    if (id == ResourceIds::kCmdFileNew) {
        ShowNewFileScreen();
    } else if (id == ResourceIds::kTextNewFromPicture) {
        ShowPhotoList();
    } else if (id == ResourceIds::kTextDuplicatePainting) {
        doDuplicateCurrentPainting();
    }
    // The cancel entry (and the camera, which this platform never offers) does nothing.
}

void PXiPhone_GalleryView::ShowNewFileScreen()
{
    CNavigationController* navigation = NavigationController();
    if (!navigation)
        return;
    std::unique_ptr<CViewController> screen
        = m_makeNewFile ? m_makeNewFile() : std::make_unique<PXiPhone_NewFileView>(m_manager, m_lock, 1.0f);
    if (screen)
        (void)navigation->Push(std::move(screen), NavigationAnimation::Flip); // refused only during a flip
}

void PXiPhone_GalleryView::ShowPhotoList()
{
    CViewWindow* window = View()->Window();
    const std::vector<std::string> pictures = m_services ? m_services->PickerImages() : std::vector<std::string> {};
    if (!window || !m_manager)
        return;
    ShowPictureList(*window, pictures, m_manager->InterfaceText(ResourceIds::kTextNewFromPicture),
        m_manager->InterfaceText(ResourceIds::kTextCancel), bNew->Frame(), m_alive,
        [this](const std::string& path) { (void)newPaintingFromPicture(path); });
}

int32_t PXiPhone_GalleryView::newPaintingFromPicture(const std::string& path)
{
    if (!m_manager)
        return kResultUnavailable;
    // The picture is outside data: a regular file, read by the hardened decoders within the load
    // budget, then fitted upright into 960 x 960 without enlarging (a failure is told there).
    CImage image;
    int32_t result = LoadPickedPicture(path, kPhotoSide, image);
    if (result != kResultOK)
        return result;
    // The engine copies the picture into the new painting; the image stays this screen's.
    result = ImportPhotoAsPainting(&image, 72.0f);
    if (result != kResultOK) {
        Tell(result, path + " could not be made into a painting (result " + std::to_string(result) + ").");
        return result;
    }
    Report("new painting " + std::to_string(image.Width()) + " x " + std::to_string(image.Height()));
    // Back to the painting once the picker's sheet has gone.
    CViewRuntime* runtime = View()->Runtime();
    if (!runtime) {
        FlipBack();
        return kResultOK;
    }
    std::weak_ptr<int> alive = m_alive;
    runtime->PerformAfterDelay(this, kPickerDismissDelay, [this, alive] {
        if (!alive.expired())
            FlipBack();
    });
    return kResultOK;
}
