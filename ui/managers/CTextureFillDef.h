#pragma once

#include <foundation/vCString.h>

#include <cstdint>

class CHCRApp;
class CImage;
class vCFRef;
class vCMemFile;
class vCStream;

// A fill texture: a display name, the decoded picture and a temporary file that keeps the picture's
// bytes exactly as they were supplied (PNG or JPEG), so the settings carry the painter's own file rather
// than a re-encoding. The temporary file is made exclusively in the program's private scratch folder
// ("PXTx_" names) and deleted whenever the record lets go of it.
// Threads: a plain record; one thread uses it at a time. Owns its image and its temporary file; moving
// them to another record goes through TakeOver.
class CTextureFillDef {
public:
    static constexpr uint32_t kTagRecord = 0xFF004480u;
    static constexpr uint32_t kTagName = 0xFF004481u;
    static constexpr uint32_t kTagPicture = 0xFF004482u;

    CTextureFillDef() = default;
    ~CTextureFillDef() { Release(); }
    CTextureFillDef(const CTextureFillDef&) = delete;
    CTextureFillDef& operator=(const CTextureFillDef&) = delete;

    // Null image and file, empty name.
    void Init();
    // Replaces the picture by the one at the source's position: copies the whole source into a new
    // temporary file, then decodes the picture. A null source leaves the record without picture (0).
    // The first failure is returned (24 without a scratch file or memory, the file's and the decoder's
    // codes); the record may then hold a part and is to be thrown away. app null: the global one.
    [[nodiscard]] int32_t SetImage(vCStream* source, CHCRApp* app = nullptr);
    // Lets go of its own picture and name, then takes the source's picture and file (the source keeps
    // only its name).
    void TakeOver(CTextureFillDef& source);
    // The body: the name chunk, then, with a picture, the picture chunk (the temporary file's bytes, or
    // the image as PNG when that file is gone or unreadable). The picture chunk is made whole in memory
    // before anything of it is written, so a failed copy never leaves a stale tail. 0 or the first error.
    [[nodiscard]] int32_t Write(vCStream* stream) const;
    // Appends the picture file's bytes as supplied (the temporary file), else the image as PNG, to
    // picture: 0, 6 without an image, or the encoder's failure.
    [[nodiscard]] int32_t WritePicture(vCMemFile& picture) const;
    // The body as one chunk kTagRecord; nothing is appended when the body fails.
    [[nodiscard]] int32_t WriteRecord(vCStream* stream) const;
    // Deletes the temporary file and the image.
    void Release();

    vCString name;
    CImage* image { nullptr }; // owned
    vCFRef* imageFile { nullptr }; // owned; the file is deleted with it
};
