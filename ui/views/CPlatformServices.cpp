/*
 * Carries out print, mail, open, save and share requests by running a desktop helper or writing
 * files into the user's folders, and lists the pictures a picker can offer. Print, Mail and
 * OpenAddress look their helper up at each request and wait for its outcome; Print and Mail fall
 * back to a folder. Files that need a free name are written under a part name first and then moved
 * by Keep. Methods that return a ServiceRoute clear m_lastPath at the start and end either in Tell
 * or with m_lastMessage cleared, so both members describe the latest request.
 */
#include <ui/views/CPlatformServices.h>

#include <ui/views/CModalView.h>
#include <ui/views/CViewWindow.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCString.h>
#include <host/HostAtomicFile.h>
#include <host/HostChildProcess.h>
#include <host/HostFileSystem.h>
#include <host/HostFolders.h>
#include <host/HostHelpers.h>
#include <host/HostPDF.h>
#include <host/HostPNG.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string Lowered(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII UTF-8 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool IsPictureName(const std::string& name)
{
    const std::string lower = Lowered(name);
    for (const char* ext : { ".png", ".jpg", ".jpeg" }) {
        const std::string e(ext);
        // The name must be longer than the extension, so a file called just ".png" is no picture;
        // the test also keeps the subtraction from wrapping below zero.
        if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

std::string DocumentsFolder()
{
    return host::SpecialFolderPath(host::SpecialFolder::Documents);
}

vCString Text(const std::string& utf8)
{
    vCString text;
    (void)text.SetFromUTF8(utf8); // ill-formed UTF-8 becomes replacement characters: still shown
    return text;
}

// The name's stem and extension ("a.pdf" gives "a" and ".pdf").
std::pair<std::string, std::string> SplitName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // A dot in first place belongs to the stem, so ".png" has no extension. The search runs from
    // the end: "a.tar.gz" gives "a.tar" and ".gz".
    if (dot == std::string::npos || dot == 0)
        return { name, std::string() };
    return { name.substr(0, dot), name.substr(dot) };
}

std::string Describe(const host::HelperOutcome& outcome)
{
    // The order matters: an exit status means something only for a program that started and exited
    // by itself.
    if (!outcome.started)
        return "could not be started";
    if (!outcome.exited)
        return "was ended by signal " + std::to_string(outcome.signal);
    return "exited with status " + std::to_string(outcome.exitCode);
}

} // namespace

std::string SafeFileName(const std::string& name)
{
    // Slashes and control characters go first, because dropping them can bring a dot to the front:
    // "../a.png" becomes "..a.png" and then "a.png". Bytes from 0x80 up pass, so UTF-8 names stay
    // whole; reading them as unsigned keeps them from counting as below 0x20.
    std::string safe;
    for (unsigned char c : name) {
        if (c == '/' || c < 0x20 || c == 0x7F)
            continue;
        safe.push_back(static_cast<char>(c));
    }
    while (!safe.empty() && (safe.front() == '.' || safe.front() == ' '))
        safe.erase(safe.begin());
    while (!safe.empty() && safe.back() == ' ')
        safe.pop_back();
    return safe.empty() ? std::string("Untitled") : safe;
}

std::string EscapeHTML(const std::string& text)
{
    // One pass over the input, so the ampersands written here are not escaped again. The
    // characters replaced are ASCII, which never occurs inside a multi-byte UTF-8 sequence.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

CPlatformServices::CPlatformServices(CViewWindow* window, std::string searchPath)
    : m_window(window)
    , m_searchPath(std::move(searchPath))
{
}

std::string CPlatformServices::PhotoAlbumFolder() const
{
    const std::string pictures = host::UserPicturesFolder();
    // An unknown pictures folder stays empty instead of becoming a path at the root of the disk;
    // SaveToPhotoAlbum tests for that.
    return pictures.empty() ? pictures : pictures + "/Pinxora";
}

std::string CPlatformServices::ExportsFolder() const
{
    return host::UserExportsFolder();
}

std::string CPlatformServices::OutboxFolder() const
{
    const std::string documents = DocumentsFolder();
    return documents.empty() ? documents : documents + "/Outbox";
}

std::string CPlatformServices::Helper(const char* program) const
{
    return host::FindProgram(program, m_searchPath);
}

void CPlatformServices::Tell(const std::string& title, const std::string& message)
{
    // Recorded and printed before the alert, so the message is there for LastMessage even without
    // a window.
    m_lastMessage = message;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    if (m_window)
        ShowAlert(*m_window, Text(title), Text(message), u"OK");
}

bool CPlatformServices::Keep(
    const std::string& file, const std::string& folder, const std::string& name, std::string& kept)
{
    // Cleared first, so a caller that gets false also finds an empty path; Print and Mail copy it
    // into m_lastPath without a further test.
    kept.clear();
    if (folder.empty() || host::CreateFolders(folder) != host::HostError::None)
        return false;
    const auto [stem, extension] = SplitName(SafeFileName(name));
    // The first try has no number: with "cat.png" and "cat 2.png" taken, the file becomes "cat
    // 3.png". The search gives up after 9999.
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = folder + "/" + stem + (n > 1 ? " " + std::to_string(n) : "") + extension;
        if (host::Exists(candidate))
            continue;
        // A failed move ends the search, since only a taken name is a reason to try the next
        // number.
        if (host::Move(file, candidate) != host::HostError::None)
            return false;
        kept = candidate;
        return true;
    }
    return false;
}

ServiceRoute CPlatformServices::Print(CImage& picture, const std::string& name)
{
    m_lastPath.clear();
    const std::string exports = ExportsFolder();
    // The PDF is written beside the exports, so keeping it there is a rename on the same disk.
    const std::string pdf = exports + "/.print." + std::to_string(host::CurrentProcessId()) + ".pdf.part";
    // Without an exports folder this starts as NotFound, which skips the writing and goes straight
    // to the failure message.
    host::HostError written = exports.empty() ? host::HostError::NotFound : host::CreateFolders(exports);
    if (written == host::HostError::None) {
        // The nav lives only in this block, so it is gone before lp is run and waited for. Its
        // lock is tested before the first pixel row is asked for.
        CImNav nav(&picture);
        written = !nav.IsLocked()
            ? host::HostError::BadArgument
            : host::WritePicturePDF(pdf, nav.PixelRow(0), nav.Width(), nav.Height(), picture.RowBytes());
    }
    if (written != host::HostError::None) {
        (void)host::RemoveFile(pdf); // whatever part was written is no use
        Tell("Print", std::string("The picture could not be made into a PDF: ") + host::HostErrorName(written) + ".");
        return ServiceRoute::Failed;
    }
    // From here the PDF is complete. It leaves its part name either by being spooled and removed,
    // or by Keep giving it the document's name.
    const std::string lp = Helper("lp");
    if (!lp.empty()) {
        const host::HelperOutcome outcome = host::RunHelper(lp, { "-t", SafeFileName(name), pdf });
        if (outcome.Succeeded()) {
            (void)host::RemoveFile(pdf); // lp has spooled its own copy; a file left behind is only clutter
            m_lastPath = lp;
            m_lastMessage.clear();
            return ServiceRoute::Helper;
        }
        std::string kept;
        // The finished PDF is worth keeping although lp refused it. The result is still Failed,
        // because Saved stands for the case where lp is not installed.
        const bool saved = Keep(pdf, exports, name + ".pdf", kept);
        m_lastPath = kept;
        Tell("Print",
            "Printing failed: lp " + Describe(outcome) + "."
                + (saved ? " The PDF was saved as " + kept + "." : " The PDF could not be kept."));
        return ServiceRoute::Failed;
    }
    std::string kept;
    if (!Keep(pdf, exports, name + ".pdf", kept)) {
        (void)host::RemoveFile(pdf); // nothing to keep it as
        Tell("Print", "No print service (lp) was found, and the PDF could not be saved in " + exports + ".");
        return ServiceRoute::Failed;
    }
    // Here the saved PDF is the expected outcome, but the user asked for paper, so a notice says
    // where the file went.
    m_lastPath = kept;
    Tell("Print", "No print service (lp) was found: the PDF was saved as " + kept + ".");
    return ServiceRoute::Saved;
}

ServiceRoute CPlatformServices::Mail(const std::string& subject, const std::string& body,
    const std::vector<uint8_t>& attachment, const std::string& attachmentName, MailBody kind)
{
    m_lastPath.clear();
    const std::string outbox = OutboxFolder();
    // Stays empty when no mailer is installed and otherwise holds why sending failed. Both cases
    // go on to the outbox; at the end this text decides between Failed and Saved.
    std::string failure;
    const std::string mailer = Helper("xdg-email");
    if (!mailer.empty()) {
        // The attachment waits in a folder of this process's own in the temporary folder: the mail
        // program reads it after xdg-email has returned.
        std::string temporary;
        host::HostError made = host::CreateSpecialFolder(host::SpecialFolder::Temporary, temporary);
        // The process id keeps two running copies of the program from writing into each other's
        // folder.
        const std::string folder = temporary + "/mail." + std::to_string(host::CurrentProcessId());
        const std::string file = folder + "/" + SafeFileName(attachmentName);
        // Each step runs only when the one before succeeded, so made holds the first error for the
        // message below. Mode 0700 lets only the user into the folder, which matters because the
        // temporary folder may be shared.
        if (made == host::HostError::None)
            made = host::CreateFolders(folder, 0700);
        if (made == host::HostError::None)
            made = host::WriteFileAtomically(file, attachment.data(), attachment.size());
        if (made == host::HostError::None) {
            const host::HelperOutcome outcome
                = host::RunHelper(mailer, { "--subject", subject, "--body", body, "--attach", file });
            if (outcome.Succeeded()) {
                // The attachment stays on disk after success, and LastPath names it there.
                m_lastPath = file;
                m_lastMessage.clear();
                return ServiceRoute::Helper;
            }
            failure = "xdg-email " + Describe(outcome);
        } else {
            failure = std::string("the attachment could not be written: ") + host::HostErrorName(made);
        }
    }
    // The outbox keeps the message as a text file and the attachment beside it.
    std::string kept;
    // The empty test comes first, so no folder is made from an empty path.
    bool saved = !outbox.empty() && host::CreateFolders(outbox) == host::HostError::None;
    if (saved) {
        // One part name serves both files in turn: Keep moves the attachment away before the
        // message text is written under the same name. It lies in the outbox itself, so each move
        // stays on one disk.
        const std::string part = outbox + "/.mail." + std::to_string(host::CurrentProcessId()) + ".part";
        const bool html = kind == MailBody::HTML;
        // Only the subject is escaped here. The body goes in as given, since an HTML body arrives
        // with its text already escaped and a second pass would show its tags as text.
        const std::string message = html ? "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>"
                + EscapeHTML(subject) + "</title></head>\n<body>" + body + "</body></html>\n"
                                         : "Subject: " + subject + "\n\n" + body + "\n";
        std::string keptText;
        // The attachment goes first, and the message text is written only once it has been kept.
        saved = host::WriteFileAtomically(part, attachment.data(), attachment.size()) == host::HostError::None
            && Keep(part, outbox, attachmentName, kept);
        // The text takes the attachment's stem: "cat.png" gives "cat.txt" or "cat.html". If the
        // attachment is itself "cat.txt", Keep finds that name taken and the message becomes "cat
        // 2.txt".
        saved = saved && host::WriteFileAtomically(part, message.data(), message.size()) == host::HostError::None
            && Keep(part, outbox, SplitName(SafeFileName(attachmentName)).first + (html ? ".html" : ".txt"), keptText);
        if (!saved)
            (void)host::RemoveFile(part); // a leftover part file is no message
    }
    // This names the attachment rather than the message text, whose own path is not passed on.
    m_lastPath = kept;
    // A mailer that failed makes the request Failed even when the outbox has the message, because
    // the user expected it to be sent.
    if (!failure.empty()) {
        Tell("Mail",
            "Sending failed: " + failure + "."
                + (saved ? " The message was saved in " + outbox + "." : " The message could not be saved."));
        return ServiceRoute::Failed;
    }
    if (!saved) {
        Tell("Mail", "No mail program (xdg-email) was found, and the message could not be saved in " + outbox + ".");
        return ServiceRoute::Failed;
    }
    Tell("Mail", "No mail program (xdg-email) was found: the message was saved in " + outbox + ".");
    return ServiceRoute::Saved;
}

ServiceRoute CPlatformServices::OpenAddress(const std::string& address)
{
    m_lastPath.clear();
    const std::string lower = Lowered(address);
    // rfind from position 0 compares just the start of the text. A passing address therefore
    // begins with a letter and cannot be read by xdg-open as an option, and schemes such as
    // "file:" are refused.
    const bool allowed
        = lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
    if (!allowed) {
        Tell("Open", "Only web and mail addresses can be opened: " + address);
        return ServiceRoute::Failed;
    }
    const std::string opener = Helper("xdg-open");
    // There is nothing to keep in a folder here, so a lacking helper is a failure, unlike in Print
    // and Mail.
    if (opener.empty()) {
        Tell("Open", "No program to open addresses (xdg-open) was found: " + address);
        return ServiceRoute::Failed;
    }
    const host::HelperOutcome outcome = host::RunHelper(opener, { address });
    if (!outcome.Succeeded()) {
        Tell("Open", "The address could not be opened: xdg-open " + Describe(outcome) + ".");
        return ServiceRoute::Failed;
    }
    m_lastPath = opener;
    m_lastMessage.clear();
    return ServiceRoute::Helper;
}

std::vector<std::string> CPlatformServices::PickerImages() const
{
    std::vector<std::string> images;
    // The folders are read afresh at each call, so files added or deleted since the last one are
    // noticed.
    for (const std::string& folder : { host::UserPicturesFolder(), DocumentsFolder() }) {
        std::vector<host::FolderEntry> entries;
        if (folder.empty() || host::ListFolder(folder, entries) != host::HostError::None)
            continue; // a missing folder lists nothing
        std::vector<std::string> found;
        for (const host::FolderEntry& entry : entries) {
            const std::string path = folder + "/" + entry.name;
            // The name tests come first and spare a disk lookup for most other files; the last one
            // drops things such as pipes that merely have a picture's name.
            if (!entry.isFolder && IsPictureName(entry.name) && host::IsRegularFile(path))
                found.push_back(path);
        }
        // Sorted folder by folder, so the pictures folder's files stay ahead of the documents
        // folder's.
        std::sort(found.begin(), found.end());
        images.insert(images.end(), found.begin(), found.end());
    }
    images.insert(images.end(), m_dropped.begin(), m_dropped.end());
    return images;
}

ServiceRoute CPlatformServices::SaveToPhotoAlbum(CImage& picture, const std::string& name)
{
    m_lastPath.clear();
    const std::string album = PhotoAlbumFolder();
    // Written beside the album's files, so keeping it is a rename on the same disk.
    const std::string part = album + "/.album." + std::to_string(host::CurrentProcessId()) + ".png.part";
    // Empty means all is well so far. Each step that fails fills it, and one exit below cleans up
    // and tells the user.
    std::string problem;
    if (album.empty() || host::CreateFolders(album) != host::HostError::None) {
        problem = "the photo album " + (album.empty() ? std::string("has no folder") : album + " cannot be made");
    } else {
        std::vector<uint8_t> png;
        // The encoder hands over its output in pieces, and this appends each to png through the
        // context pointer. The PNG is complete in memory before the disk is touched, so a picture
        // that fails to encode writes no file.
        const host::ByteWriter sink { [](void* context, const uint8_t* bytes, size_t n) {
                                         auto* out = static_cast<std::vector<uint8_t>*>(context);
                                         out->insert(out->end(), bytes, bytes + n);
                                         return true;
                                     },
            &png };
        CImNav nav(&picture);
        const host::CodecError encoded = !nav.IsLocked()
            ? host::CodecError::BadData
            : host::EncodePNG(reinterpret_cast<const uint8_t*>(nav.PixelRow(0)), nav.Width(), nav.Height(),
                picture.RowBytes(), host::CodecPixels::ARGB32, sink);
        if (encoded != host::CodecError::None) {
            problem = "the picture could not be made into a PNG file";
        } else if (const host::HostError written = host::WriteFileAtomically(part, png.data(), png.size());
                   written != host::HostError::None) {
            problem = std::string("the file could not be written: ") + host::HostErrorName(written);
        }
    }
    std::string kept;
    // The empty test comes first, so Keep never moves a part file whose writing failed.
    if (problem.empty() && !Keep(part, album, name + ".png", kept))
        problem = "the file could not be kept in " + album;
    if (!problem.empty()) {
        (void)host::RemoveFile(part); // whatever part was written is no use
        Tell("Save to Photos", "The picture was not saved: " + problem + ".");
        return ServiceRoute::Failed;
    }
    m_lastPath = kept;
    m_lastMessage.clear();
    return ServiceRoute::Saved;
}

ServiceRoute CPlatformServices::ShareFile(const std::vector<uint8_t>& bytes, const std::string& fileName)
{
    m_lastPath.clear();
    const std::string exports = ExportsFolder();
    // An unknown exports folder counts as NotFound, so the write below is skipped and the reason
    // reaches the message.
    host::HostError written = exports.empty() ? host::HostError::NotFound : host::CreateFolders(exports);
    const std::string file = exports + "/" + SafeFileName(fileName);
    // The atomic writer writes beside the file and renames over it: an earlier export of the same name
    // is replaced only by a complete one.
    if (written == host::HostError::None)
        written = host::WriteFileAtomically(file, bytes.data(), bytes.size());
    if (written != host::HostError::None) {
        Tell("Share",
            "The file " + SafeFileName(fileName) + " could not be written in "
                + (exports.empty() ? std::string("the exports folder") : exports) + ": " + host::HostErrorName(written)
                + ".");
        return ServiceRoute::Failed;
    }
    // No numbering through Keep here: sharing "cat.png" twice leaves one file, the later one.
    m_lastPath = file;
    m_lastMessage.clear();
    return ServiceRoute::Saved;
}

int32_t CPlatformServices::AcceptDroppedFile(const std::string& path)
{
    // Tested before the decoder runs, so a folder or a device is never opened as a picture.
    if (!host::IsRegularFile(path)) {
        Tell("Add Picture", "Only picture files can be added: " + path + " is not a regular file.");
        return kResultBadArgument;
    }
    // The hardened decoders read the file within the load budget; the picture itself is not kept here.
    vCFRef file(Text(path));
    CImage picture;
    // The decoding is only a test, and the picture goes when the method returns. A nonzero result
    // is handed back unchanged.
    if (const int32_t result = ReadImageFromFileRef(&file, &picture)) {
        Tell("Add Picture",
            path + " could not be read as a PNG or JPEG picture (result " + std::to_string(result) + ").");
        return result;
    }
    // Only the path is remembered, for PickerImages to list after the folders' files.
    m_dropped.push_back(path);
    return kResultOK;
}
