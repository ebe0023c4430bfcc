// Fuzzes the reader of a fill texture: a texture record takes a picture (PNG or JPEG) from a stream, as
// the script player hands over a recorded texture and the fill tool a painter's file. The input is the
// picture. An accepted picture is handed to the texture-fill manager, which builds its pyramid of halved
// copies, and the manager writes its settings record.
//
// Properties beyond the sanitizers': an accepted picture is kept byte for byte as supplied (the record's
// picture is exactly the input, the manager takes it over whole, and the record the manager writes holds
// it).
//
// Budget: inputs above 1 MiB are skipped. The decoder keeps to the per-load memory budget; pictures above
// 2048 x 2048 pixels are not handed to the manager, whose pyramid would take seconds for them.
//
// Links: px_ui_managers px_testsupport

#include "FuzzSupport.h"

#include <app/CHCRApp.h>
#include <host/HostFolders.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/support/TempDir.h>
#include <ui/managers/CTextureFillDef.h>
#include <ui/managers/CTextureFillManager.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxInput = 1024 * 1024;
constexpr int32_t kMaxSide = 2048;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The application object (it names the temporary files) under a home of the process's own.
struct Session {
    Session() { host::SetHomeOverride(home.Path()); }
    ~Session() { host::SetHomeOverride(""); }
    TempDir home;
    CHCRApp app;
};

std::string Bytes(vCMemFile& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

// The manager's settings record.
std::string RecordOf(CTextureFillManager& manager)
{
    vCMemFile record;
    Check(manager.OnMessage(ResourceIds::kMsgWriteSettings, 0, reinterpret_cast<PXMsgWord>(&record), 0, 1) == 0);
    return Bytes(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    static Session session;
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::InputStream stream(data, size);
    CTextureFillDef texture;
    texture.name = vCString(u"Canvas weave");
    const int32_t result = texture.SetImage(&stream.Stream(), &session.app);
    Check(stream.Holds(data, size));
    if (result != 0)
        return 0; // a part read is thrown away with the record

    Check(texture.image != nullptr);
    vCMemFile picture;
    Check(texture.WritePicture(picture) == 0);
    Check(Bytes(picture) == input);
    if (texture.image->Width() > kMaxSide || texture.image->Height() > kMaxSide)
        return 0;

    CTextureFillManager manager;
    const std::string empty = RecordOf(manager);
    CTextureFillDef* handed = &texture;
    Check(manager.OnMessage(ResourceIds::kMsgCurrentTextureFill, 0, reinterpret_cast<PXMsgWord>(&handed), 0, 1) == 0);
    Check(manager.GetCurrent().image != nullptr && texture.image == nullptr);
    const std::string record = RecordOf(manager);
    Check(record.size() > empty.size() && record.find(input) != std::string::npos);
    return 0;
}
