#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CImage;
class CViewWindow;

// How a service request ended: handed to the desktop's helper, kept in a folder instead (the helper is
// not installed; a notice says where), or failed (an alert says why and where anything was kept).
enum class ServiceRoute { Helper, Saved, Failed };

// What a mail's body is: plain text, or HTML (whose text the caller has escaped, see EscapeHTML).
enum class MailBody { Text, HTML };

// The platform services the screens use, on a Linux desktop:
// - print: the picture as a PDF (A4, landscape when wider than tall), handed to CUPS's lp when it is
//   installed, else saved in the exports folder with a notice;
// - mail: xdg-email with the attachment when installed, else the message and attachment saved into the
//   outbox folder with a notice;
// - web addresses (http, https and mailto only): xdg-open;
// - folders: the photo album ($XDG_PICTURES_DIR/Pinxora), the exports for file sharing (Exports in the
//   user's documents folder) and the outbox (in the paintings folder);
// - file sharing: a finished file written whole into the exports folder, replacing an earlier export of
//   the same name;
// - the photo picker's images: the pictures folder, the paintings folder and files dropped on the
//   window (regular files that decode as pictures within the load budget); there is no camera.
// Helpers are found on the search path given at construction and run with an argument list, never a
// shell; their exit status is checked. Every failure is written to stderr and shown in an alert on the
// window (when there is one), never reported as success; so is every notice.
// Threads: main thread (helpers are waited for there). Ownership: the window is not owned.
class CPlatformServices {
public:
    CPlatformServices(CViewWindow* window, std::string searchPath);

    bool HasCamera() const { return false; }
    // The last notice or failure told (empty when none), and the file the last request kept or handed over.
    const std::string& LastMessage() const { return m_lastMessage; }
    const std::string& LastPath() const { return m_lastPath; }

    std::string PhotoAlbumFolder() const;
    std::string ExportsFolder() const;
    std::string OutboxFolder() const;

    // Prints picture under name (the document's name, used for the file and the job's title).
    ServiceRoute Print(CImage& picture, const std::string& name);
    // Mails an attachment (bytes, named attachmentName) with a subject and a body. xdg-email gets the
    // body as it is; the outbox keeps a plain-text body as "Subject: ..." text (.txt) and an HTML body as
    // an HTML page titled with the subject (.html).
    ServiceRoute Mail(const std::string& subject, const std::string& body, const std::vector<uint8_t>& attachment,
        const std::string& attachmentName, MailBody kind = MailBody::Text);
    ServiceRoute OpenAddress(const std::string& address);
    // Saves picture into the photo album as a PNG file named after name (made unique with " 2", " 3" ...),
    // written whole beside it first and then moved in. Saved (LastPath names the file, no notice), or
    // Failed with an alert, nothing half-written left in the album.
    ServiceRoute SaveToPhotoAlbum(CImage& picture, const std::string& name);
    // File sharing: bytes written whole as fileName (made safe, see SafeFileName) in the exports folder,
    // replacing a file of that name only once the new one is complete. Saved (LastPath names the file,
    // no notice), or Failed with an alert, an earlier file of that name left as it was.
    ServiceRoute ShareFile(const std::vector<uint8_t>& bytes, const std::string& fileName);

    // The picker's images: the pictures and paintings folders' PNG and JPEG files (sorted by path), then
    // the accepted dropped files in the order dropped.
    std::vector<std::string> PickerImages() const;
    // A file dropped on the window: kept for the picker when it is a regular file that decodes as a
    // picture; else an alert and a result code (6 not a regular file, or the decoder's), nothing kept.
    [[nodiscard]] int32_t AcceptDroppedFile(const std::string& path);

private:
    // Writes message to stderr and shows it in an alert titled title.
    void Tell(const std::string& title, const std::string& message);
    // Moves a finished file into folder under name (made unique with " 2", " 3" ...), atomically.
    bool Keep(const std::string& file, const std::string& folder, const std::string& name, std::string& kept);
    std::string Helper(const char* program) const;

    CViewWindow* m_window;
    std::string m_searchPath;
    std::string m_lastMessage;
    std::string m_lastPath;
    std::vector<std::string> m_dropped;
};

// A name safe as a file name: no '/', no control characters, no leading dot; empty gives "Untitled".
std::string SafeFileName(const std::string& name);
// Text made safe inside HTML: '&', '<', '>', '"' and '\'' become character references.
std::string EscapeHTML(const std::string& text);
