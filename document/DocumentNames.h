#pragma once

#include <cstdint>

class CCanvas;
class CImage;
class vCFRef;
class vCString;
struct CProjectInfo;

// The operations around painting documents that the gallery, start-up and the backbone use: unique
// painting names in the documents folder, saving and opening a gallery painting by name, a new painting
// from a photo, the canvas exported as an image, backup generations kept before a document is saved
// over, and the marker file that remembers whether the gallery's state was saved.
//
// Names that come from outside (typed by the user, handed over by another program) always become one
// file name inside their folder: separators and control characters are replaced, "." and ".." refused,
// so no name reaches another folder.
// Backups lie beside their document: "Sea.ptg" keeps "Sea_GenA.ptg" (the newest) to "Sea_GenZ.ptg". A
// backup is a copy: the document stays where it is until the save that follows replaces it whole, so
// a save that fails or is cut short still leaves it there.
// Threads: the thread that runs the gallery operation or delivers the backbone's message (the main
// thread for everything that changes the document, see the backbone); no state of their own.
namespace document_names {

// The extension of every painting document.
constexpr const char16_t* kExtension = u".ptg";
// What unique names fall back to.
constexpr const char16_t* kUntitled = u"Untitled";
// The interface text that names a painting when no name is proposed.
constexpr uint32_t kTextUntitledPainting = 3000000260u;
// Numbered names run from _001 to _999.
constexpr int32_t kMaxNameCounter = 1000;
// Backup generations: at most one per letter; the interface offers up to 10.
constexpr int32_t kMaxBackupGenerations = 26;
constexpr int32_t kBackupGenerationLimit = 10;
// The gallery-saved marker: one chunk of this tag with a 4-byte payload, in the caches folder.
constexpr const char16_t* kMarkerFileName = u"GallerySaved.dat";
constexpr uint32_t kTagGallerySaved = 0xFF004181u;

// The folder a painting goes to.
enum class PaintingFolder {
    Documents, // the user's documents folder: the gallery
    Caches, // the application's caches folder (the state folder): the restart painting
};

// The path of the backup of generation (1 = "_GenA" .. 26 = "_GenZ") beside the document at
// documentPath: its folder, its base name (file name without extension), "_Gen", the letter, ".ptg".
// 0; 6 for an empty path or a generation outside 1..26.
[[nodiscard]] int32_t BackupPath(const vCString& documentPath, int32_t generation, vCString& out);

// Keeps generations backups of the document at path before it is saved over: the oldest kept
// ("_Gen" + letter(generations)) is deleted, each younger one moves one letter up (only onto a name
// that is free), and a copy of the document becomes "_GenA". Nothing happens for 0 generations or when
// no file is at path. 0; 6 for a negative count; the copy's failure (16), the document untouched.
[[nodiscard]] int32_t BackUpDocumentFile(const vCString& path, int32_t generations);
// How many backups the document at path has: "_GenA", "_GenB" ... counted up to the first missing
// letter. The backups of a backup ("Sea_GenB.ptg") are those of its document ("Sea.ptg").
int32_t CountDocumentBackups(const vCString& path);

} // namespace document_names

// A file name ending in ".ptg" that names nothing yet in the documents folder, made from the proposed
// name: blanks and line breaks trimmed, a ".ptg" ending dropped, a numbered ending "_n" (one to three
// characters) taken up and counted on from, then "_001" .. "_999" tried. "Untitled" when the documents
// folder cannot be had or every number is used. Always 0.
[[nodiscard]] int32_t MakeUniquePaintingName(vCString& out, const vCString& proposed);

// Saves the open painting as name (".ptg" added when missing) in the documents folder or the caches
// folder, keeping the open document's name; a save into the documents folder then marks the gallery
// saved. 0 or the save's failure (the gallery is then not marked); 16 when the folder cannot be had; 6
// for a name that cannot be a file name.
[[nodiscard]] int32_t SavePaintingAs(const vCString& name, document_names::PaintingFolder folder);

// Saves the open painting as the restart painting (the one path GetRestartPaintingPath gives), the way
// SavePaintingAs saves into the caches folder: the open document keeps its name, no previews are
// written (the view is kept instead), the gallery is not marked. 0 or the save's failure; 24 when the
// folder cannot be had.
[[nodiscard]] int32_t SaveRestartPaintingDocument();

// Opens the painting of that file name in the documents folder, gives the open document that name when
// there is a canvas, refreshes the window and marks the painting changed and the gallery saved. 0 or the
// open's failure (nothing else is done then); 16 when the documents folder cannot be had; 6 for a name
// that cannot be a file name.
[[nodiscard]] int32_t OpenPaintingFromGallery(const vCString& name);

// A new painting of the image's size (each side limited to 50..2000) at the resolution, named uniquely
// from "Untitled", with the image as its content. 0; 16 without an image with pixels or without a
// canvas; otherwise the first failing step's code.
[[nodiscard]] int32_t ImportPhotoAsPainting(CImage* image, float resolution);

// The backbone's export of the painting as an image: the canvas's composite written to path in the
// file type of its extension. Without a path a file would be chosen in the exported-images location,
// whose manager this platform never has: 24. 0 or the failure.
[[nodiscard]] int32_t ExportCanvasImage(CCanvas* canvas, const vCFRef* path);

// The gallery-saved marker: write the backbone's gallery-saved word into it (the file replaced whole),
// or read it back at start-up (the word is first cleared; a missing or unreadable file gives that
// failure, a wrong tag or size 0, and the word stays 0).
[[nodiscard]] int32_t WriteGallerySavedMarker();
[[nodiscard]] int32_t ReadGallerySavedMarker();

// The backbone's handlers of the backup messages, on a request's path.
[[nodiscard]] int32_t BackUpBeforeSave(CProjectInfo* request, int32_t generations);
// The count goes into the request's units field. 0; 6 without a request.
[[nodiscard]] int32_t CountBackupGenerations(CProjectInfo* request);
// 10.
int32_t GetBackupGenerationLimit(CProjectInfo* request);
