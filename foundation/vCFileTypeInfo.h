#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCString.h>

#include <cstdint>

// File-type ids. 1 to 24 are the built-in kinds, with group markers between them; 0x10000 + i,
// 0x20000 + i and 0x30000 + i are entry i of registered group 1, 2 and 3. The group markers and the
// three group bases also serve as group ids in type lists (vCFTypeList::AddGroup).
enum : int32_t {
    kFileTypeNone = 0,
    kFileTypeAllFiles = 1,
    kFileTypeAllImages = 3, // 3 to 6
    kFileTypeImageGroup = 8,
    kFileTypePhotoshop = 9,
    kFileTypeLastImage = 10,
    kFileTypeReadOnlyImageGroup = 11,
    kFileTypePainting = 12,
    kFileTypeLastReadOnlyImage = 13,
    kFileTypeTextGroup = 14,
    kFileTypeText = 15,
    kFileTypeHeader = 16,
    kFileTypeLastText = 17,
    kFileTypeResourceGroup = 18,
    kFileTypeResourceFile = 19,
    kFileTypeResourceScript = 20,
    kFileTypeLastResource = 21,
    kFileTypeAudioGroup = 22,
    kFileTypeWAV = 23,
    kFileTypeLastAudio = 24,
    kFileTypeFirstBuiltIn = 1,
    kFileTypeLastBuiltIn = 24,
    kFileTypeGroup1 = 0x10000,
    kFileTypeGroup2 = 0x20000,
    kFileTypeGroup3 = 0x30000,
};

// The type code of a kind without one: the four characters "????" (written as a number, since the
// character constant would read as a trigraph).
constexpr uint32_t kTypeCodeUnknown = 0x3F3F3F3F;

// One kind of file: what dialogs, save paths, the image writer and the export code pass around.
// A plain record, copied by value with every field. Zero bytes are a valid empty record, so arrays
// may hold it.
// Threads: a value; one thread uses a record at a time.
struct vCFileTypeInfo {
    int32_t m_nID { 0 };
    vCString m_sDescription; // human-readable, also what lookups by name compare
    vCString m_sExtension; // with its dot (".psd"); may list several separated by ';' or ','
    vCString m_sMIMEType; // "image/png"; empty for built-in kinds
    uint32_t m_nTypeCode { 0 }; // four-character file type code, '????' when the kind has none
    uint32_t m_nBuiltIn { 0 }; // 1 for a built-in kind, 0 for a registered one
};

// The file-type registry: a constant table of the built-in kinds and three process-wide registered
// groups, filled with the JPEG and PNG types while the application loads its resources and emptied
// when the application object goes away.
// Threads: the groups are written on the main thread at start-up and at exit only, and read by any
// thread in between; there is no lock. Owned by the process (function-local statics).

// Fills info with the type's record: 0, or 6 for an id that is not a type (0, above 24 and below
// 0x10000, or past the end of its group). info is not touched on failure.
[[nodiscard]] int32_t GetFileTypeInfo(int32_t id, vCFileTypeInfo& info);
// Appends the JPEG and then the PNG record to group 1 and to group 2; 0. Each call appends again.
[[nodiscard]] int32_t RegisterImageFileTypes();
// Empties the three registered groups.
void ClearRegisteredFileTypes();
// The registered group 1, 2 or 3; null for another number.
const vCArray<vCFileTypeInfo>* GetRegisteredFileTypes(int32_t group);

// The first group-1 type whose MIME type equals mimeType ignoring case: 0, or 6 (also for an empty
// text).
[[nodiscard]] int32_t FindRegisteredTypeByMIME(const vCString& mimeType, vCFileTypeInfo& info);
// The id of the first type listing the extension of text (a file name or an extension, with or
// without its dot: what follows the first '.'), ignoring case; group 1 (respectively group 2) is tried
// before the built-in kinds. 0 when none.
int32_t FindTypeIDByExtension1(const vCString& text);
int32_t FindTypeIDByExtension2(const vCString& text);
// The type whose normalised description equals the normalised name: the group-2 types, then the
// built-in 8 and 9 ("PNG", "PNG Image" and "Photoshop" all resolve). 0, or 6 when none matches.
[[nodiscard]] int32_t FindFileTypeByName(const vCString& name, vCFileTypeInfo& info);
// Lowercases the name; a name holding "image" is cut before it and trimmed ("JPEG Image" -> "jpeg");
// otherwise one holding "photoshop" becomes "psd", and "jpg", "portable network graphics" and
// "graphics interchange format" become "jpeg", "png" and "gif".
void NormaliseTypeName(vCString& name);

// The type's extension text; empty for an unknown id.
vCString GetTypeExtensions(int32_t id);
// The type lists the extension (with or without its dot), ignoring case.
bool TypeHasExtension(int32_t id, const vCString& extension);
// The type lists one of PNG, PSD, TIF or JP2.
bool IsCommonImageFileType(int32_t id);
