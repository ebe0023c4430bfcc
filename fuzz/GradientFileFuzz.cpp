// Fuzzes gradient files: the file check the gradient list uses (IsGradientStream) over the whole input,
// then the gradient collection's scan, which lists the files of its category folders that the check
// accepts. The input is written as a file of a built-in category folder of a collection of its own, with
// a gradient file beside it.
//
// Properties: the check only reads and always leaves the stream at its start; the scan lists the input
// exactly when the check accepts the input's file (found by its name, in its category, after the
// gradient beside it), and never drops the gradient beside it. The check over the file and over the
// input in memory may differ: a file stream reads a string as one line, a memory stream up to its
// terminator, so a header text whose first line is the gradient header passes only from a file.
// Budget: inputs above 64 KiB are skipped; the check walks chunk headers and reads one line per header
// chunk, so it allocates no more than the input.
//
// Links: px_ui_managers px_testsupport

#include "FuzzSupport.h"

#include <foundation/vCArray.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <host/HostAtomicFile.h>
#include <host/HostFileSystem.h>
#include <tests/support/TempDir.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CGradientManager.h>
#include <ui/managers/CPX3ResourceCollection.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void PutFile(const std::string& path, const void* bytes, size_t size)
{
    if (host::WriteFileAtomically(path, bytes, size) != host::HostError::None)
        std::abort();
}

vCString Text(const std::string& s)
{
    vCString text;
    (void)text.SetFromUTF8(s); // the temporary folder's path
    return text;
}

// The collection's folders: built-in "Warm" with a gradient file "aurora" (listed before "input"),
// and an empty user root.
struct Folders {
    Folders()
    {
        (void)host::CreateFolders(root.Path() + "/builtin/Warm"); // a missing folder fails the write below
        (void)host::CreateFolders(root.Path() + "/user");
        CGradientDef gradient;
        gradient.name = vCString(u"Aurora");
        gradient.AddColourPoint({ 0.0f, 0.5f, CGradientDef::kBack, { 0.0f, 0.0f, 0.0f } });
        vCMemFile file;
        Check(gradient.WriteFile(&file) == 0);
        PutFile(root.Path() + "/builtin/Warm/aurora.grd", file.Data(), static_cast<size_t>(file.GetSize()));
    }
    TempDir root;
};

// Scans a collection over the folders with the input beside the gradient; checks what it lists against
// the check's answer for the input's file.
void CheckScan(Folders& folders, const uint8_t* data, size_t size)
{
    const std::string path = folders.root.Path() + "/builtin/Warm/input.grd";
    PutFile(path, data, size);
    bool accepted = false;
    {
        vCFile file;
        Check(file.Open(std::string_view(path), vCFile::kModeRead) == 0);
        accepted = IsGradientStream(&file) != 0;
        Check(file.Tell() == 0);
    }
    CPX3ResourceCollection collection;
    collection.SetItemFilter(&CGradientManager::FilterGradientFile);
    const vCFolderRef builtIn(Text(folders.root.Path() + "/builtin"));
    const vCFolderRef user(Text(folders.root.Path() + "/user"));
    Check(collection.Initialise(0, &folders, &builtIn, &user, 1, CPX3ResourceCollection::kNoSettingsTag) == 0);
    CPX3ResourceCategory* warm = collection.FindCategoryByName(vCString(u"Warm"));
    Check(warm != nullptr);
    Check(warm->GetItemCount() == (accepted ? 2 : 1));
    Check(warm->FindItemByName(vCString(u"aurora")) == warm->GetItem(0));
    vCArray<vCFRef*> found;
    Check(collection.FindItemsByName(vCString(u"input"), found) == 0);
    Check(found.GetCount() == (accepted ? 1 : 0));
    if (accepted)
        Check(found[0] == warm->GetItem(1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    static Folders folders;
    fuzz::InputStream input(data, size);
    (void)IsGradientStream(&input.Stream());
    Check(input.Stream().Tell() == 0);
    Check(input.Holds(data, size));
    CheckScan(folders, data, size);
    return 0;
}
