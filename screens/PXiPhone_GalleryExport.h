#pragma once

#include <foundation/vCGeometry.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CImage;
class CPlatformServices;
class CPX3UIManager;
class CTextList;
class CView;
class CViewWindow;
class vCString;

// The gallery's exports of one painting: the export sheet (save to the photo album, save a picture file
// for sharing, mail, print) and the file-type sheet that the sharing and mail entries open (JPEG, PNG,
// and for mail the painting document itself), then the export itself on the platform services.
//
// Every export works from the painting document on disk: its stored full-size picture is decoded and
// encoded again as the export's type (JPEG at quality 80, PNG), so no export needs the painting to be
// open. A document without a full-size picture of its painting's size (an earlier format, a damaged
// file) cannot be exported: an alert says so. The mail and print entries are always offered: without
// xdg-email or lp the services keep the message or the PDF in a folder and say where.
// Each export ends in exactly one of: a confirmation (sharing, album) after its write was checked, the
// services' own notice (a fallback), or an alert naming the failure; every alert is also written to
// stderr. Files are written whole or not at all; sharing replaces an earlier export of the same name.
//
// The sheets are built from text lists that live in the application's resource pool 0 (the export sheet's
// list from the bundle, the file-type list made here when it is missing) and are emptied and refilled
// each time a sheet opens, so a tap maps through the list that built the sheet.
// Threads: main thread only (the encoders run there too). Ownership: made and owned by the gallery; the
// window, the services and the interface manager are not owned and outlive it. A sheet still shown when
// this object goes does nothing when tapped.
class PXiPhone_GalleryExport {
public:
    static constexpr uint32_t kExportSheetTag = 0x78707274; // 'xprt'
    static constexpr uint32_t kFileTypeSheetTag = 0x6673656C; // 'fsel'
    // The operations and file types; each is also the id of its entry's text.
    static constexpr uint32_t kOpAlbum = 3000000361u;
    static constexpr uint32_t kOpMail = 3000000362u;
    static constexpr uint32_t kOpShare = 3000000363u;
    static constexpr uint32_t kOpPrint = 3001000008u; // the command "File Print"; its command text
    static constexpr uint32_t kTypePNG = 3000000365u;
    static constexpr uint32_t kTypeJPEG = 3000000366u;
    static constexpr uint32_t kTypePainting = 3000000367u;
    static constexpr uint32_t kTextCancel = 3000000004u;
    static constexpr const char16_t* kFileTypeListName = u"FILETYPE_LIST";
    static constexpr int32_t kJPEGQuality = 80;
    // A mail attachment above this many bytes is reported to the painter and attached all the same.
    static constexpr size_t kMailSizeLimit = 1000000;
    // Fewer bytes than this are no picture.
    static constexpr size_t kMinImageBytes = 11;

    PXiPhone_GalleryExport(CViewWindow* window, CPlatformServices* services, CPX3UIManager* manager);
    ~PXiPhone_GalleryExport();
    PXiPhone_GalleryExport(const PXiPhone_GalleryExport&) = delete;
    PXiPhone_GalleryExport& operator=(const PXiPhone_GalleryExport&) = delete;

    // For the window test: a line for each sheet shown (each entry's id and where its button is) and for
    // each file shared (its path); empty says nothing.
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }
    // Opens the export sheet for the painting document at paintingPath, by anchor. title is the
    // painting's file name as the gallery lists it (empty: the path's own file name); the exports are
    // named after it. Nothing happens without a path, a window or the interface manager.
    void Show(const std::string& paintingPath, const std::string& title, CView* anchor);
    // The file-type sheet for kOpShare or kOpMail.
    void ShowFileTypeSelectorForOperation(uint32_t operation);
    // What a tap on button index of either sheet does (the cancel button and taps outside: nothing).
    void ExportSheetClicked(int32_t index);
    void FileTypeSheetClicked(int32_t index);

    // --- The exports; true when the export went through (a fallback's notice counts). ---
    bool ExportToFileSharing(uint32_t type);
    bool ExportToEmail(uint32_t type);
    bool ExportToPhotos();
    bool PrintPainting();
    // The alert that an attachment of size bytes is large (its size in MB with two decimals).
    void ReportEmailSizeTooLarge(size_t size);
    // Both are always offered while there are services: their fallbacks keep the file with a notice.
    bool CanPrint() const { return m_services != nullptr; }
    bool HasEmail() const { return m_services != nullptr; }

    uint32_t ExportOperationType() const { return m_operation; }
    const std::string& PaintingPath() const { return m_path; }

    // The painting's stored full-size picture, decoded: 0; 14 for a file that cannot be opened; 16 for
    // one that is no painting document or whose stored picture is damaged; 10 when the stored picture is
    // not of the painting's size (only a thumbnail is kept). On failure picture holds nothing of use.
    [[nodiscard]] static int32_t ReadPaintingPicture(const std::string& path, CImage& picture);
    // The picture encoded as JPEG (kJPEGQuality) or PNG into bytes: 0, 6 for another type, or the
    // encoder's failure.
    [[nodiscard]] static int32_t EncodePicture(CImage& picture, uint32_t type, std::vector<uint8_t>& bytes);
    // The name exports of a painting's file name take: blanks trimmed, a final ".ptg" (any case)
    // dropped, trimmed again, leading dots dropped (no hidden files); emptyName when nothing is left.
    static std::string ExportName(const std::string& fileName, const std::string& emptyName);

private:
    // Writes the failure to stderr and shows it in an alert titled by the operation.
    void Fail(uint32_t operation, const std::string& message);
    // Shows an alert with the confirmation title and the OK button.
    void Confirm(const vCString& message);
    // The operation's entry text up to its first '>' (its sheet title too).
    vCString OperationTitle(uint32_t operation) const;
    vCString Text(uint32_t id) const;
    // The painting's picture encoded as type into bytes; false after telling the failure.
    bool ImageBytes(uint32_t operation, uint32_t type, std::vector<uint8_t>& bytes);
    bool ReadPicture(uint32_t operation, CImage& picture);
    // The whole painting document; false after telling the failure.
    bool DocumentBytes(std::vector<uint8_t>& bytes);
    std::string FileName() const;
    // Shows a sheet of list's entries with a title and the tag, tapped through handler.
    void ShowSheet(CTextList& list, const vCString& title, uint32_t tag, bool cancelIsEntry, bool fileTypes);

    CViewWindow* m_window;
    CPlatformServices* m_services;
    CPX3UIManager* m_manager;
    std::string m_path;
    std::string m_title;
    vCRect m_anchor {};
    uint32_t m_operation { 0 };
    std::function<void(const std::string&)> m_report;
    // Sheets hold a weak reference: a tap after this object has gone does nothing.
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};
