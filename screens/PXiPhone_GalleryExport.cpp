/*
 * Turns one painting document on disk into a photo, a shared file, a mail or a print. Show fills
 * the export sheet; a tap there either exports at once (album, print) or opens the file-type sheet
 * (share, mail), and the type tapped in that one starts the export. m_path, m_title, m_anchor and
 * m_operation carry the choices from one sheet to the next, so Show has to run before a tap can
 * export anything. Pictures pass through ReadPicture and, for share and mail, EncodePicture into a
 * byte vector. A read or encoding failure is told where it is found, and the export then just
 * returns false.
 */
#include <screens/PXiPhone_GalleryExport.h>

#include <screens/GalleryViewText.h>

#include <document/GalleryPreview.h>
#include <foundation/CMemBlock.h>
#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/PresetText.h>
#include <ui/views/CButton.h>
#include <ui/views/CModalView.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CView.h>
#include <ui/views/CViewWindow.h>
#include <ui/views/ViewTypes.h>
#include <widgets/CTextList.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// Paintings larger than this are not read whole into memory for a mail.
constexpr int64_t kMaxMailDocumentBytes = int64_t { 1 } << 30;

using galleryview::Trimmed;

bool EndsWithPtg(const std::string& name)
{
    // Without this test size() - 4 would wrap around for a short name and substr would throw.
    if (name.size() < 4)
        return false;
    std::string ending = name.substr(name.size() - 4);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of non-ASCII UTF-8 letters are where char is signed.
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".ptg";
}

// The text up to its first '>' (all of it when there is none).
vCString BeforeSeparator(const vCString& text)
{
    const std::string utf8 = text.ToUTF8();
    // Searching the UTF-8 bytes is enough: '>' is ASCII and cannot occur inside a multi-byte
    // character, so the cut never splits one. "Mail>" gives "Mail", and a text that starts with
    // '>' gives an empty one.
    const size_t at = utf8.find('>');
    if (at == std::string::npos)
        return text;
    vCString out;
    (void)out.SetFromUTF8(utf8.substr(0, at));
    return out;
}

vCString FromUTF8(const std::string& utf8)
{
    vCString text;
    (void)text.SetFromUTF8(utf8); // ill-formed UTF-8 becomes replacement characters: still shown
    return text;
}

} // namespace

// The three pointers are stored as they come and may be null. The methods that use them test them
// first: Show gives up without a window or manager, and the exports return false without services
// or manager.
PXiPhone_GalleryExport::PXiPhone_GalleryExport(CViewWindow* window, CPlatformServices* services, CPX3UIManager* manager)
    : m_window(window)
    , m_services(services)
    , m_manager(manager)
{
}

// Destroying m_alive here is what expires the weak references in the sheets' dismiss handlers.
PXiPhone_GalleryExport::~PXiPhone_GalleryExport() = default;

// Traced: "Sunset.PTG" loses its last four characters and gives "Sunset"; "..ptg" becomes ".", has
// no character but dots and gives emptyName. One ending is dropped at most, so "a.ptg.ptg" gives
// "a.ptg". The result carries no extension; the file exports and the mail add their own.
std::string PXiPhone_GalleryExport::ExportName(const std::string& fileName, const std::string& emptyName)
{
    std::string name = Trimmed(fileName);
    if (EndsWithPtg(name))
        name = Trimmed(name.substr(0, name.size() - 4));
    // A name of dots alone ("..ptg") would make a hidden file or none at all.
    const size_t visible = name.find_first_not_of('.');
    // The position is tested for npos before substr, which would throw for it. The second trim
    // removes blanks that stood between the dots and the name.
    name = visible == std::string::npos ? std::string() : Trimmed(name.substr(visible));
    return name.empty() ? emptyName : name;
}

vCString PXiPhone_GalleryExport::Text(uint32_t id) const
{
    // Without a manager the text is empty, so titles and buttons degrade to blank instead of
    // dereferencing null.
    return m_manager ? m_manager->InterfaceText(id) : vCString();
}

vCString PXiPhone_GalleryExport::OperationTitle(uint32_t operation) const
{
    // Print's id is that of a command, so its text comes from the command table and not from the
    // interface texts, and it is not cut at '>'.
    if (operation == kOpPrint) {
        vCString text;
        if (m_manager)
            m_manager->GetCommandText(kOpPrint, text);
        return text;
    }
    return BeforeSeparator(Text(operation));
}

std::string PXiPhone_GalleryExport::FileName() const
{
    // The title given to Show wins; the path's last part is the fallback, so "/a/b.ptg" gives
    // "b.ptg". A path without a slash is used whole.
    if (!m_title.empty())
        return m_title;
    const size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

void PXiPhone_GalleryExport::Fail(uint32_t operation, const std::string& message)
{
    const vCString title = OperationTitle(operation);
    // Written before the window is tested, so a failure leaves a trace even when no alert can be
    // shown.
    std::fprintf(stderr, "%s: %s\n", title.ToUTF8().c_str(), message.c_str());
    if (m_window)
        ShowAlert(*m_window, title, FromUTF8(message), Text(ResourceIds::kTextOK));
}

void PXiPhone_GalleryExport::Confirm(const vCString& message)
{
    if (m_window)
        ShowAlert(*m_window, Text(ResourceIds::kTextExportDoneTitle), message, Text(ResourceIds::kTextOK));
}

// --- The sheets. ---

void PXiPhone_GalleryExport::ShowSheet(
    CTextList& list, const vCString& title, uint32_t tag, bool cancelIsEntry, bool fileTypes)
{
    auto* sheet = PXNew<CModalView>(ModalKind::Sheet);
    VERIFY(sheet && "out of memory making an export sheet");
    sheet->SetTitle(title);
    sheet->SetTag(static_cast<int32_t>(tag));
    for (int32_t i = 0; i < list.GetCount(); ++i)
        (void)sheet->AddButton(list.GetTextAt(i));
    if (!cancelIsEntry)
        (void)sheet->AddButton(Text(kTextCancel));
    // The cancel button is taken to be the last one. A caller that passes cancelIsEntry must
    // therefore add its cancel entry to the list last, as Show does; otherwise the button is added
    // just above.
    sheet->SetCancelButtonIndex(sheet->ButtonCount() - 1);
    // The sheet can outlive this object, so the handler tests the weak reference before it touches
    // a member through this.
    std::weak_ptr<int> alive = m_alive;
    sheet->SetDismissHandler([this, alive, fileTypes](int32_t index) {
        if (alive.expired())
            return;
        if (fileTypes)
            FileTypeSheetClicked(index);
        else
            ExportSheetClicked(index);
    });
    // The window is dereferenced without a test: both callers, Show and
    // ShowFileTypeSelectorForOperation, return early when there is none.
    sheet->Show(*m_window, m_anchor);
    if (m_report) {
        std::string line = fileTypes ? "file type sheet" : "export sheet";
        // Runs over the list's entries and not the sheet's buttons, so the cancel button added for
        // the file-type sheet is not reported, while the export sheet's cancel entry is.
        for (int32_t i = 0; i < list.GetCount() && i < sheet->ButtonCount(); ++i) {
            CButton* button = sheet->Button(i);
            const vCRect b = button->Bounds();
            const vCPoint centre = button->ConvertTo(vCPoint { b.Width() / 2, b.Height() / 2 }, nullptr);
            // Ids are above the int32_t range and sit in the list as negative numbers: 3000000361
            // is kept as -1294966935. The cast back to uint32_t restores the id.
            line += "; " + std::to_string(static_cast<uint32_t>(list.GetIDAt(i))) + " at " + std::to_string(centre.x)
                + " " + std::to_string(centre.y);
        }
        m_report(line);
    }
}

void PXiPhone_GalleryExport::Show(const std::string& paintingPath, const std::string& title, CView* anchor)
{
    // Tested before any member changes, so a refused call leaves the earlier painting and anchor
    // in place.
    if (paintingPath.empty() || !m_window || !m_manager)
        return;
    CTextList* list = CTextList::FindOrLoadFromRes(ResourceIds::kListExportSheet, nullptr, nullptr, nullptr);
    if (!list) {
        Fail(kOpShare, "The export choices are missing from the program's resources.");
        return;
    }
    m_path = paintingPath;
    m_title = title;
    // Reset first, so that a call without an anchor does not reuse the place of an earlier one.
    // The rectangle is kept in window coordinates because the file-type sheet, opened later, is
    // shown from it too.
    m_anchor = {};
    if (anchor) {
        const vCRect bounds = anchor->Bounds();
        const vCPoint corner = anchor->ConvertTo(vCPoint { 0, 0 }, nullptr);
        m_anchor = MakeRect(corner.x, corner.y, bounds.Width(), bounds.Height());
    }
    (void)list->RemoveAll();
    // An entry that finds no memory is left out; the list stays the sheet's model either way.
    auto add = [list](const vCString& text, uint32_t id) { (void)list->AddEntry(text, static_cast<int32_t>(id)); };
    // The album entry shows its whole text; the share and mail entries go through OperationTitle,
    // which drops what follows '>'.
    add(Text(kOpAlbum), kOpAlbum);
    add(OperationTitle(kOpShare), kOpShare);
    // What is offered decides the indexes: with services, index 2 is mail and the cancel entry is
    // 4; without them, index 2 is already cancel. The click handler must therefore go by id and
    // never by a fixed index.
    if (HasEmail())
        add(OperationTitle(kOpMail), kOpMail);
    if (CanPrint())
        add(OperationTitle(kOpPrint), kOpPrint);
    add(Text(kTextCancel), kTextCancel);
    ShowSheet(*list, Text(ResourceIds::kTextExportTitle), kExportSheetTag, true, false);
}

void PXiPhone_GalleryExport::ExportSheetClicked(int32_t index)
{
    CTextList* list = CTextList::FindOrLoadFromRes(ResourceIds::kListExportSheet, nullptr, nullptr, nullptr);
    // The list is shared and could be gone or shorter by now, and an index outside it does
    // nothing.
    if (!list || index < 0 || index >= list->GetCount())
        return;
    switch (static_cast<uint32_t>(list->GetIDAt(index))) {
    case kOpMail:
    case kOpShare:
        // Sharing and mail need a type first, so nothing is exported yet; the operation travels on
        // in m_operation.
        ShowFileTypeSelectorForOperation(static_cast<uint32_t>(list->GetIDAt(index)));
        break;
    case kOpPrint:
        (void)PrintPainting();
        break;
    case kOpAlbum:
        (void)ExportToPhotos();
        break;
    default: // the cancel entry
        break;
    }
}

namespace {

// The file-type list in resource pool 0, made and added there when missing; null when it cannot be.
CTextList* FileTypeList()
{
    vCAppServices* app = GetGlobalApp();
    if (!app)
        return nullptr;
    const vCString name(PXiPhone_GalleryExport::kFileTypeListName);
    // The cast makes a resource of this name but another type count as not found.
    if (auto* found = dynamic_cast<CTextList*>(app->FindResourceByName(0, name)))
        return found;
    CResourcePool* pool = app->GetResourcePool(0);
    auto* list = PXNew<CTextList>();
    if (!list)
        return nullptr;
    // Named before it is added, since the next call finds it by that name.
    list->SetName(name);
    // A result other than zero from Add means that the pool did not take the list. It is then
    // still ours and must be deleted, as it must when there is no pool at all.
    if (!pool || pool->Add(list)) {
        PXDelete(list);
        return nullptr;
    }
    return list;
}

} // namespace

void PXiPhone_GalleryExport::ShowFileTypeSelectorForOperation(uint32_t operation)
{
    // Other operations have no file types, and the manager is needed for the entries' texts.
    if (!m_window || !m_manager || (operation != kOpShare && operation != kOpMail))
        return;
    CTextList* list = FileTypeList();
    if (!list) {
        Fail(operation, "The file types cannot be offered: the program is short of memory.");
        return;
    }
    (void)list->RemoveAll();
    (void)list->AddEntry(Text(kTypeJPEG), static_cast<int32_t>(kTypeJPEG));
    (void)list->AddEntry(Text(kTypePNG), static_cast<int32_t>(kTypePNG));
    // The document itself is offered for mail alone; ExportToFileSharing refuses that type as
    // well, so the two must change together.
    if (operation == kOpMail)
        (void)list->AddEntry(Text(kTypePainting), static_cast<int32_t>(kTypePainting));
    // Must be set before the sheet can be tapped, because FileTypeSheetClicked reads it to choose
    // the export.
    m_operation = operation;
    ShowSheet(*list, OperationTitle(operation), kFileTypeSheetTag, false, true);
}

void PXiPhone_GalleryExport::FileTypeSheetClicked(int32_t index)
{
    CTextList* list = FileTypeList();
    // This also handles the cancel button, which is no entry of this list: for sharing the entries
    // are 0 and 1 and cancel is 2, which equals the count.
    if (!list || index < 0 || index >= list->GetCount())
        return;
    const auto type = static_cast<uint32_t>(list->GetIDAt(index));
    if (m_operation == kOpShare)
        (void)ExportToFileSharing(type);
    else if (m_operation == kOpMail)
        (void)ExportToEmail(type);
}

// --- The painting's bytes. ---

int32_t PXiPhone_GalleryExport::ReadPaintingPicture(const std::string& path, CImage& picture)
{
    // The size recorded in the document is read first, because the decoded picture alone cannot
    // tell a full-size picture from a thumbnail.
    vCString wide = FromUTF8(path);
    vCRPoint size {};
    (void)ReadPaintingInfoFromFile(wide, &size); // always 0; size stays 0 x 0 for no painting document
    if (size.x < 1.0f || size.y < 1.0f) {
        // A size of 0 x 0 has two causes. Opening the file tells them apart: its own error when it
        // cannot be opened, kResultEndOfData when it opens but is no painting.
        vCFile probe;
        if (int32_t opened = probe.Open(wide, vCFile::kModeRead))
            return opened;
        return kResultEndOfData;
    }
    // The decoder takes a painting document's stored full-size picture (or, lacking one, its thumbnail).
    vCFRef file(wide);
    if (int32_t result = ReadImageFromFileRef(&file, &picture))
        return result;
    if (!picture.HasBuffer() || picture.Width() < 1 || picture.Height() < 1)
        return kResultEndOfData;
    // A painting of 1024 x 768 whose decoded picture measures 128 x 96 ends here: only its
    // thumbnail was found, and exporting that would pass a small picture off as the painting.
    if (picture.Width() != static_cast<int32_t>(size.x) || picture.Height() != static_cast<int32_t>(size.y))
        return kResultBadFormat;
    return kResultOK;
}

int32_t PXiPhone_GalleryExport::EncodePicture(CImage& picture, uint32_t type, std::vector<uint8_t>& bytes)
{
    vCFileTypeInfo format;
    if (type == kTypeJPEG)
        format.m_nTypeCode = kJPEGTypeCode;
    else if (type == kTypePNG)
        format.m_nTypeCode = kPNGTypeCode;
    else
        return kResultBadArgument;
    CMemBlock block;
    int64_t size = 0;
    {
        // The stream writes into block and lives in its own scope, so it is closed before the
        // block's bytes are copied. Its size has to be taken inside that scope.
        vCMemFile stream(&block);
        const int32_t quality = kJPEGQuality;
        if (int32_t result = EncodeImageToStream(&stream, &picture, &format, &quality))
            return result;
        size = stream.GetSize();
    }
    // The block may be larger than what was written, so the stream's size decides how much is
    // copied; a size beyond the block would read past its end.
    if (size < 0 || size > static_cast<int64_t>(block.GetCount()))
        return kResultEndOfData;
    bytes.assign(block.GetData(), block.GetData() + size);
    return kResultOK;
}

// Turns the result codes of ReadPaintingPicture into words for the alert. Callers must not alert
// again when it returns false.
bool PXiPhone_GalleryExport::ReadPicture(uint32_t operation, CImage& picture)
{
    const int32_t result = ReadPaintingPicture(m_path, picture);
    if (result == kResultOK)
        return true;
    std::string why;
    switch (result) {
    case kResultCannotOpen:
    case kResultNotFound:
        why = "the file cannot be opened";
        break;
    case kResultBadFormat:
        why = "it keeps no picture at full size (open it and save it again)";
        break;
    case kResultOutOfMemory:
        why = "there is not enough memory";
        break;
    default:
        why = "it is no painting, or its picture is damaged";
        break;
    }
    Fail(operation,
        "The painting " + FileName() + " cannot be exported: " + why + " (result " + std::to_string(result) + ").");
    return false;
}

bool PXiPhone_GalleryExport::ImageBytes(uint32_t operation, uint32_t type, std::vector<uint8_t>& bytes)
{
    CImage picture;
    if (!ReadPicture(operation, picture))
        return false;
    const int32_t result = EncodePicture(picture, type, bytes);
    // An encoder can report success and still leave next to nothing, so the byte count is tested
    // too; the alert then shows the success code as its result.
    if (result != kResultOK || bytes.size() < kMinImageBytes) {
        Fail(operation,
            "The picture of " + FileName() + " could not be encoded (result " + std::to_string(result) + ").");
        return false;
    }
    return true;
}

bool PXiPhone_GalleryExport::DocumentBytes(std::vector<uint8_t>& bytes)
{
    vCFile file;
    int32_t result = file.Open(FromUTF8(m_path), vCFile::kModeRead);
    const int64_t size = result == kResultOK ? file.GetSize() : -1;
    // The limit is tested before resize, so a huge file is refused as out of memory instead of
    // being allocated.
    if (result == kResultOK && (size < 0 || size > kMaxMailDocumentBytes))
        result = kResultOutOfMemory;
    if (result == kResultOK) {
        bytes.resize(static_cast<size_t>(size));
        for (int64_t done = 0; done < size && result == kResultOK;) {
            // ReadBytes takes an int32_t count, so the file is read in steps of at most 16 MiB: a
            // file of 40 MiB takes steps of 16, 16 and 8. An empty file takes none and succeeds
            // with no bytes.
            const auto step = static_cast<int32_t>(std::min<int64_t>(size - done, int64_t { 1 } << 24));
            result = file.ReadBytes(bytes.data() + done, step);
            // The position after the read, not the count asked for, is what moves the loop on. A
            // read that did not advance would otherwise repeat for ever.
            const int64_t at = file.Tell();
            if (result == kResultOK && at <= done)
                result = kResultEndOfData; // the file shrank while it was read
            done = at;
        }
    }
    if (result != kResultOK) {
        Fail(kOpMail, "The painting " + FileName() + " could not be read (result " + std::to_string(result) + ").");
        return false;
    }
    return true;
}

// --- The exports. ---

bool PXiPhone_GalleryExport::ExportToFileSharing(uint32_t type)
{
    // Refuses the painting type, which would otherwise get the ".png" ending below.
    if (!m_services || !m_manager || m_path.empty() || (type != kTypeJPEG && type != kTypePNG))
        return false;
    std::vector<uint8_t> bytes;
    if (!ImageBytes(kOpShare, type, bytes))
        return false;
    const std::string name = ExportName(FileName(), "(untitled)") + (type == kTypeJPEG ? ".jpg" : ".png");
    if (m_services->ShareFile(bytes, name) != ServiceRoute::Saved)
        return false; // the services told the failure
    if (m_report)
        m_report("shared " + m_services->LastPath());
    // Shows the name the services really wrote, not the one asked for. Without a slash rfind gives
    // npos, and npos + 1 is 0, so the whole path is shown.
    const std::string written = m_services->LastPath().substr(m_services->LastPath().rfind('/') + 1);
    // The text has two fields that go before and after the file name.
    Confirm(FromUTF8(InterfaceTextField(ResourceIds::kTextShareDone, 0).ToUTF8() + written
        + InterfaceTextField(ResourceIds::kTextShareDone, 1).ToUTF8()));
    return true;
}

bool PXiPhone_GalleryExport::ExportToEmail(uint32_t type)
{
    // The type is not tested here but in the branches below, where an unknown one returns false
    // before anything is mailed.
    if (!HasEmail() || !m_manager || m_path.empty())
        return false;
    std::vector<uint8_t> bytes;
    const char* extension = nullptr;
    if (type == kTypeJPEG || type == kTypePNG) {
        if (!ImageBytes(kOpMail, type, bytes))
            return false;
        extension = type == kTypeJPEG ? ".jpg" : ".png";
    } else if (type == kTypePainting) {
        if (!DocumentBytes(bytes))
            return false;
        extension = ".ptg";
    } else {
        return false;
    }
    // Exactly 1000000 bytes pass without a notice. The notice does not stop the mail, which goes
    // out below with the same bytes.
    if (bytes.size() > kMailSizeLimit)
        ReportEmailSizeTooLarge(bytes.size());
    const std::string name = ExportName(FileName(), Text(ResourceIds::kTextUntitledPainting).ToUTF8());
    // The body is HTML: the name is escaped so that it shows as it is written.
    const ServiceRoute route = m_services->Mail("Pinxora:  " + name,
        "One of my Pinxora paintings:   " + EscapeHTML(name), bytes, name + extension, MailBody::HTML);
    // A fallback route counts as success, unlike in sharing and the album, where anything but
    // Saved returns false.
    return route != ServiceRoute::Failed;
}

void PXiPhone_GalleryExport::ReportEmailSizeTooLarge(size_t size)
{
    char megabytes[32];
    // Megabytes here are decimal, to match kMailSizeLimit: 1234567 bytes show as "1.23". Even the
    // largest 64-bit size needs fewer than 32 characters.
    std::snprintf(megabytes, sizeof megabytes, "%.2f", static_cast<double>(size) / 1000000.0);
    const std::string message = InterfaceTextField(ResourceIds::kTextMailTooLarge, 0).ToUTF8() + "\n\n"
        + InterfaceTextField(ResourceIds::kTextMailTooLarge, 1).ToUTF8() + megabytes
        + InterfaceTextField(ResourceIds::kTextMailTooLarge, 2).ToUTF8();
    std::fprintf(stderr, "%s: %s\n", OperationTitle(kOpMail).ToUTF8().c_str(), message.c_str());
    if (m_window)
        ShowAlert(*m_window, OperationTitle(kOpMail), FromUTF8(message), Text(ResourceIds::kTextOK));
}

bool PXiPhone_GalleryExport::ExportToPhotos()
{
    if (!m_services || !m_manager || m_path.empty())
        return false;
    CImage picture;
    if (!ReadPicture(kOpAlbum, picture))
        return false;
    const std::string name = ExportName(FileName(), Text(ResourceIds::kTextUntitledPainting).ToUTF8());
    // The picture goes over decoded, so no file type is chosen here and EncodePicture is not used.
    if (m_services->SaveToPhotoAlbum(picture, name) != ServiceRoute::Saved)
        return false; // the services told the failure
    Confirm(Text(ResourceIds::kTextAlbumDone));
    return true;
}

bool PXiPhone_GalleryExport::PrintPainting()
{
    if (!CanPrint() || !m_manager || m_path.empty())
        return false;
    CImage picture;
    if (!ReadPicture(kOpPrint, picture))
        return false;
    // The services print landscape when the picture is wider than tall, portrait otherwise.
    const std::string name = ExportName(FileName(), Text(ResourceIds::kTextUntitledPainting).ToUTF8());
    // No confirmation follows, since success here may also mean a fallback about which the
    // services have already told the painter.
    return m_services->Print(picture, name) != ServiceRoute::Failed;
}
