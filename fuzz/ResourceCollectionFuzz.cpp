// Fuzzes the reader of a resource collection's record in the settings file: the extra items (string
// chunks 100), the current category (102) and the current item (101). The input is taken as the settings
// file of a private home; a gradient collection over content folders of its own (built-in "Warm" and
// "Cool", user "Cool" and "Mine", each with a gradient file, and a file that is no gradient) reads the
// record under its tag, scanned first for inputs of odd size and on demand for even ones.
//
// Properties beyond the sanitizers': what the collection kept names what exists (its current category
// is one of its categories, its current item a file that exists, every extra item a gradient file), and
// the record it writes, read by a fresh collection, writes the very same bytes.
//
// The content folders lie at a fixed place, ${TMPDIR:-/tmp}/px-fuzz-ResourceCollection, so that the
// seeds (written by px_fuzz_seed_writer) name files that exist when the harness runs.
// Budget: inputs above 64 KiB are skipped; every chunk is checked against the record before it is read.
//
// Links: px_ui_managers px_testsupport

#include "FuzzSettingsHome.h"

#include <app/CHCRApp.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <host/HostAtomicFile.h>
#include <host/HostFileSystem.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CGradientManager.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3UIManager.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string ContentRoot()
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/px-fuzz-ResourceCollection";
}

void PutFile(const std::string& path, const std::string& bytes)
{
    if (host::WriteFileAtomically(path, bytes.data(), bytes.size()) != host::HostError::None)
        std::abort();
}

std::string GradientFile(const char16_t* name)
{
    CGradientDef gradient;
    gradient.name = vCString(name);
    gradient.AddColourPoint({ 0.0f, 0.5f, CGradientDef::kFore, { 0.0f, 0.0f, 0.0f } });
    gradient.AddColourPoint({ 1.0f, 0.5f, CGradientDef::kUser, { 0.9f, 0.4f, 0.1f } });
    vCMemFile file;
    Check(gradient.WriteFile(&file) == 0);
    return std::string(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.GetSize()));
}

// The settings home and the content folders (made once; they hold the same files whichever process made
// them).
struct Session : fuzz::SettingsHome {
    Session()
    {
        for (const char* folder : { "/builtin/Warm", "/builtin/Cool", "/user/Cool", "/user/Mine" })
            (void)host::CreateFolders(root + folder); // a folder that cannot be made fails the write below
        PutFile(root + "/builtin/Warm/dusk.grd", GradientFile(u"Dusk"));
        PutFile(root + "/builtin/Cool/frost.grd", GradientFile(u"Frost"));
        PutFile(root + "/user/Mine/dawn.grd", GradientFile(u"Dawn"));
        PutFile(root + "/user/Mine/notes.txt", "not a gradient");
    }
    std::string root { ContentRoot() };
};

vCString Text(const std::string& s)
{
    vCString text;
    (void)text.SetFromUTF8(s); // ASCII paths
    return text;
}

// A manager over the settings file and a gradient collection that reads its record from it; the
// collection's written record.
std::string ReadAndWrite(Session& session, bool scanFirst)
{
    CPX3UIManager manager(&session.app);
    Check(manager.InitialiseSettings() == 0);
    CPX3ResourceCollection collection;
    collection.SetItemFilter(&CGradientManager::FilterGradientFile);
    const vCFolderRef builtIn(Text(session.root + "/builtin"));
    const vCFolderRef user(Text(session.root + "/user"));
    Check(
        collection.Initialise(0, &session, &builtIn, &user, scanFirst ? 1 : 0, CGradientManager::kSettingsTag, &manager)
        == 0);

    if (!collection.GetCurrentCategoryName().IsEmpty())
        Check(collection.FindCategoryByName(collection.GetCurrentCategoryName()) != nullptr);
    if (!collection.GetCurrentItemPath().IsEmpty())
        Check(vCFRef(collection.GetCurrentItemPath()).Exists());
    CPX3ResourceCategory& extra = collection.GetExtraItems();
    for (int32_t i = 0; i < extra.GetItemCount(); ++i)
        Check(extra.GetItem(i) && extra.GetItem(i)->Exists());

    vCMemFile record;
    Check(collection.WriteSettingsRecord(&record) == 0); // a memory stream does not fail
    return std::string(reinterpret_cast<const char*>(record.Data()), static_cast<size_t>(record.GetSize()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    static Session session;
    PutFile(session.path, std::string(reinterpret_cast<const char*>(data), size));
    const std::string first = ReadAndWrite(session, size % 2 == 1);

    // The record written is a settings file of one record.
    PutFile(session.path, first);
    Check(ReadAndWrite(session, false) == first);
    return 0;
}
