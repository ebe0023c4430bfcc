/*
 * Turns a location id into the folders, default name, file types and picked file that belong to
 * it. One constant table describes the ids; free functions read it to resolve folders, while the
 * manager adds what it remembers for a location: the last folder and the last export type. A
 * choice runs from the start folder through the suggested name and type list to the chooser, and
 * its outcome can be remembered for the next one. When the chooser answers later, the asker's
 * callback is kept, and once the answer is there the callback makes the same request again to
 * collect it.
 */
#include <ui/managers/CPX3FileLocationManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/InterfaceText.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFTypeList.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>

namespace {

// Where a location's painter folder lies.
enum class UserBase : uint8_t {
    None, // no folder (6)
    Content, // the content folder itself
    ContentText, // the content folder / text field 1
    Paintings, // the documents folder / text 225 field 0 (and a second text's field 0)
    Exports, // the folder of what the painter shares
};
enum class BuiltIn : uint8_t { None, Resources, AsUser };
enum class Start : uint8_t { Unchanged, Exports, User, UserIgnoringResult, UserOfStencils };
enum class Types : uint8_t { Record, Images, Any };

// userText and builtInText are often the same id: the painter's folder then takes field 1 of that
// text and the bundle's folder field 0. For UserBase::Paintings the painter's folder takes field 0
// as well.
struct LocationRow {
    UserBase user;
    uint32_t userText;
    BuiltIn builtIn;
    uint32_t builtInText;
    Start start;
    uint32_t nameText; // 0: no default name
    uint32_t extensionText; // 0: no extension
    Types types;
};

// Text ids share one base, so T(221) is 3000000221. The sum has to fit in 32 bits; the largest in
// the table, T(150169), gives 3000150169.
constexpr uint32_t T(uint32_t n)
{
    return 3000000000u + n;
}

// The 29 locations, indexed by id - 0xFF004101.
constexpr LocationRow kRows[FileLocation::kCount] = {
    { UserBase::Paintings, 0, BuiltIn::AsUser, 0, Start::User, T(260), T(210), Types::Record },
    { UserBase::Content, 0, BuiltIn::AsUser, 0, Start::Unchanged, 0, 0, Types::Images },
    { UserBase::ContentText, T(221), BuiltIn::Resources, T(221), Start::Exports, T(262), T(213), Types::Record },
    { UserBase::ContentText, T(223), BuiltIn::Resources, T(223), Start::Exports, T(266), T(215), Types::Images },
    { UserBase::ContentText, T(233), BuiltIn::Resources, T(233), Start::Exports, 0, 0, Types::Any },
    { UserBase::ContentText, T(227), BuiltIn::Resources, T(227), Start::User, T(263), T(211), Types::Record },
    { UserBase::ContentText, T(220), BuiltIn::Resources, T(220), Start::Exports, T(261), T(216), Types::Images },
    { UserBase::ContentText, T(231), BuiltIn::Resources, T(231), Start::Exports, T(264), T(217), Types::Images },
    { UserBase::None, 0, BuiltIn::None, 0, Start::UserOfStencils, T(264), T(217), Types::Images },
    { UserBase::ContentText, T(226), BuiltIn::Resources, T(226), Start::Exports, T(265), T(214), Types::Any },
    { UserBase::ContentText, T(226), BuiltIn::Resources, T(226), Start::User, T(265), T(214), Types::Any },
    { UserBase::Content, 0, BuiltIn::AsUser, 0, Start::Unchanged, T(260), 0, Types::Images },
    { UserBase::ContentText, T(228), BuiltIn::Resources, T(228), Start::UserIgnoringResult, T(268), T(218),
        Types::Any },
    { UserBase::Exports, 0, BuiltIn::AsUser, 0, Start::Exports, 0, 0, Types::Images },
    { UserBase::ContentText, T(234), BuiltIn::None, 0, Start::Exports, 0, 0, Types::Record },
    { UserBase::ContentText, T(286), BuiltIn::Resources, T(286), Start::User, 0, 0, Types::Any },
    { UserBase::Content, 0, BuiltIn::None, 0, Start::Exports, 0, 0, Types::Any },
    { UserBase::None, 0, BuiltIn::None, 0, Start::Unchanged, 0, 0, Types::Images },
    { UserBase::None, 0, BuiltIn::None, 0, Start::Exports, 0, 0, Types::Any },
    { UserBase::ContentText, T(288), BuiltIn::None, 0, Start::Exports, 0, 0, Types::Any },
    { UserBase::None, 0, BuiltIn::None, 0, Start::Exports, T(260), 0, Types::Any },
    { UserBase::None, 0, BuiltIn::None, 0, Start::Exports, 0, 0, Types::Any },
    { UserBase::None, 0, BuiltIn::None, 0, Start::Exports, 0, 0, Types::Images },
    { UserBase::None, 0, BuiltIn::None, 0, Start::Exports, 0, 0, Types::Any },
    { UserBase::Paintings, T(293), BuiltIn::Resources, T(293), Start::User, T(260), 0, Types::Any },
    { UserBase::ContentText, T(150156), BuiltIn::Resources, T(150156), Start::Exports, T(260), 0, Types::Any },
    { UserBase::ContentText, T(150161), BuiltIn::AsUser, 0, Start::Exports, T(260), 0, Types::Any },
    { UserBase::ContentText, T(150165), BuiltIn::Resources, T(150165), Start::Unchanged, T(260), 0, Types::Images },
    { UserBase::ContentText, T(150169), BuiltIn::AsUser, 0, Start::Exports, T(260), 0, Types::Any },
};

// One comparison covers both ends, since an id below the first wraps round to a huge unsigned
// index: 0xFF004108 gives 7, the eighth row, while 0xFF004100 gives 0xFFFFFFFF and so null. The
// order of the rows therefore has to follow the ids.
const LocationRow* RowOf(uint32_t location)
{
    const uint32_t index = location - FileLocation::kFirst;
    return index < FileLocation::kCount ? &kRows[index] : nullptr;
}

// Sets folder from a special folder getter (which leaves it unchanged when the folder cannot be had).
int32_t SetSpecial(int32_t (*getter)(vCBasePath&), vCFolderRef* folder)
{
    if (!folder)
        return kResultBadArgument;
    vCFolderRef found;
    (void)getter(found); // always 0: the folder's validity tells
    if (!found.IsValid())
        return kResultCreateFailure;
    *folder = found;
    return kResultOK;
}

int32_t CreateIfAsked(vCFolderRef* folder, int32_t create)
{
    // Create answers non-zero on failure. Without create, a folder that does not exist still
    // counts as success, so callers that need it on disk must test Exists themselves.
    if (create && !folder->Exists() && folder->Create())
        return kResultCreateFailure;
    return kResultOK;
}

// Only a plain name: never a path, never a way out of the folder.
bool IsPlainFileName(const vCString& name)
{
    return !name.IsEmpty() && name.FindFirstOf(vCString(u"/:\\")) < 0 && !(name == vCString(u"."))
        && !(name == vCString(u".."));
}

bool IsImageRow(const LocationRow* row)
{
    return row && row->types == Types::Images;
}

} // namespace

int32_t GetAppCachesFolder(vCFolderRef* folder)
{
    return SetSpecial(&GetDocumentsFolderPath, folder);
}

int32_t GetSettingsFolder(vCFolderRef* folder)
{
    return SetSpecial(&GetAppSupportFolderPath, folder);
}

// Builds the path in a local folder: the base first, then the sub-folders by name, then creation
// if asked. The caller's folder is set only at the end, so a failure leaves it untouched. The
// paintings row with text 293 gives documents / text 225 field 0 / text 293 field 0.
int32_t ResolveContentFolder(uint32_t location, vCFolderRef* folder, int32_t create)
{
    if (!folder)
        return kResultBadArgument;
    const LocationRow* row = RowOf(location);
    if (!row || row->user == UserBase::None)
        return kResultBadArgument;
    vCFolderRef resolved;
    if (int32_t r
        = row->user == UserBase::Exports ? SetSpecial(&GetExportsFolderPath, &resolved) : GetAppCachesFolder(&resolved))
        return r;
    // Each name is one component inside the base folder: a text cannot lead out of it.
    const auto append = [&resolved](uint32_t text, int32_t field) -> int32_t {
        // An empty text adds no level and is no failure: the folder reached so far is then the
        // result.
        const vCString name = InterfaceTextFieldIfAny(text, field);
        if (name.IsEmpty())
            return kResultOK;
        vCFolderRef* sub = resolved.NewSubFolderForName(name);
        if (!sub)
            return kResultBadArgument;
        resolved = *sub;
        PXDelete(sub);
        return kResultOK;
    };
    if (row->user == UserBase::ContentText) {
        if (int32_t r = append(row->userText, 1))
            return r;
    } else if (row->user == UserBase::Paintings) {
        if (int32_t r = append(ResourceIds::kTextFolderPaintings, 0))
            return r;
        if (row->userText) {
            if (int32_t r = append(row->userText, 0))
                return r;
        }
    }
    if (int32_t r = CreateIfAsked(&resolved, create))
        return r;
    *folder = resolved;
    return kResultOK;
}

int32_t ResolveBuiltInContentFolder(uint32_t location, vCFolderRef* folder, int32_t create)
{
    if (!folder)
        return kResultBadArgument;
    const LocationRow* row = RowOf(location);
    if (!row || row->builtIn == BuiltIn::None)
        return kResultBadArgument;
    if (row->builtIn == BuiltIn::AsUser)
        return ResolveContentFolder(location, folder, create);
    const vCString relative = InterfaceTextFieldIfAny(row->builtInText, 0);
    // The bundle's folders are named relative to it; a text with ".." would lead out of it.
    if (relative.IsEmpty() || relative.View().find(u"..") != std::u16string_view::npos)
        return kResultBadArgument;
    vCFolderRef resolved;
    if (int32_t r = resolved.SetFromAppRelative(relative, 0))
        return r;
    if (int32_t r = CreateIfAsked(&resolved, create))
        return r;
    *folder = resolved;
    return kResultOK;
}

int32_t OpenContentFolder(uint32_t location)
{
    vCFolderRef folder;
    // The order matters: the folder is resolved and made if needed, then confirmed to exist, and
    // only then shown. A failure is reported to the painter right here, so the function answers
    // kResultOK either way.
    if (ResolveContentFolder(location, &folder, 1) || !folder.Exists() || folder.ShowInSystem()) {
        vCString text = InterfaceTextFieldIfAny(ResourceIds::kTextFolderOpenFailed, 0);
        ReportFailure(kResultCreateFailure, text);
    }
    return kResultOK;
}

int32_t GetDefaultLocationFolder(uint32_t location, vCFolderRef* folder)
{
    if (!folder)
        return kResultBadArgument;
    const LocationRow* row = RowOf(location);
    switch (row ? row->start : Start::Exports) {
    case Start::Unchanged:
        return kResultOK;
    case Start::User:
        return ResolveContentFolder(location, folder, 1);
    case Start::UserIgnoringResult:
        (void)ResolveContentFolder(location, folder, 1); // the start folder is whatever it resolved to
        return kResultOK;
    case Start::UserOfStencils:
        // This location has no painter folder of its own (UserBase::None), so it borrows the one
        // of 0xFF004108, the row at index 7 with folder text 231.
        return ResolveContentFolder(0xFF004108u, folder, 1);
    case Start::Exports:
        break;
    }
    return SetSpecial(&GetExportsFolderPath, folder);
}

// Gives a whole name or an empty one: if the row wants an extension and its text is empty, the
// base alone is not handed out. Clearing the name first keeps an old value from surviving an early
// return.
void GetDefaultFileNameForLocation(uint32_t location, vCString& name)
{
    name.Clear();
    const LocationRow* row = RowOf(location);
    if (!row || !row->nameText)
        return;
    vCString base = InterfaceTextFieldIfAny(row->nameText, 0);
    if (base.IsEmpty())
        return;
    if (row->extensionText) {
        const vCString extension = InterfaceTextFieldIfAny(row->extensionText, 0);
        if (extension.IsEmpty())
            return;
        base += extension;
    }
    name = base;
}

// Gives the name itself when it is free, else the first free numbered one: with "Sky.png" and "Sky
// 2.png" taken, the answer is "Sky 3.png". An empty result means that the name was refused or that
// no number up to 99999 was free. No file is created, so the name is free only as of the check.
vCString MakeUniqueFileName(const vCFolderRef& folder, const vCString& name)
{
    if (!IsPlainFileName(name))
        return vCString();
    vCFRef* first = folder.NewFileRefForName(name);
    if (!first)
        return vCString();
    const bool taken = first->Exists() != 0;
    PXDelete(first);
    if (!taken)
        return name;
    // The last dot splits the name, so "a.b.png" gives "a.b" and ".png". A dot at position 0 does
    // not count: ".png" has no extension and becomes ".png 2".
    const int32_t dot = static_cast<int32_t>(name.View().rfind(u'.'));
    const vCString stem = dot > 0 ? name.Left(dot) : name;
    const vCString extension = dot > 0 ? name.Right(name.Length() - dot) : vCString();
    for (int32_t n = 2; n < 100000; ++n) {
        vCString candidate = stem;
        candidate += vCString(u" ");
        candidate.AppendInteger(n);
        candidate += extension;
        vCFRef* file = folder.NewFileRefForName(candidate);
        const bool exists = !file || file->Exists();
        PXDelete(file);
        if (!exists)
            return candidate;
    }
    return vCString();
}

CPX3FileLocation::~CPX3FileLocation()
{
    PXDelete(m_pFolder);
    m_pFolder = nullptr;
}

CPX3FileLocationManager::CPX3FileLocationManager()
{
    // Paintings are offered as the program's painting type until someone sets another record.
    (void)GetFileTypeInfo(kFileTypePainting, m_paintingsType); // a built-in id: always 0
}

CPX3FileLocationManager::~CPX3FileLocationManager()
{
    for (CPX3FileLocation* location : m_locations)
        PXDelete(location);
    for (CPX3FileExportType* type : m_exportTypes)
        PXDelete(type);
}

const vCFileTypeInfo* CPX3FileLocationManager::TypeRecord(uint32_t location) const
{
    return const_cast<CPX3FileLocationManager*>(this)->TypeRecordSlot(location);
}

// Holds the one list of locations with a settable type. For other ids the null makes SetTypeRecord
// do nothing and sends BuildTypeListForLocation on to the table row.
vCFileTypeInfo* CPX3FileLocationManager::TypeRecordSlot(uint32_t location)
{
    switch (location) {
    case FileLocation::kPaintings:
        return &m_paintingsType;
    case FileLocation::kSamples:
        return &m_samplesType;
    case FileLocation::kCanvasPresets:
        return &m_canvasPresetsType;
    case FileLocation::kPresets:
        return &m_presetsType;
    default:
        return nullptr;
    }
}

void CPX3FileLocationManager::SetTypeRecord(uint32_t location, const vCFileTypeInfo& record)
{
    if (vCFileTypeInfo* slot = TypeRecordSlot(location))
        *slot = record;
}

// The manager keeps ownership of the folder, and RememberLocationFolder later writes the new
// folder into the same object, so a caller that needs the old value must copy it.
const vCFolderRef* CPX3FileLocationManager::GetRememberedFolder(uint32_t location) const
{
    for (const CPX3FileLocation* entry : m_locations) {
        if (entry && entry->m_locationId == static_cast<int32_t>(location))
            return entry->m_pFolder;
    }
    return nullptr;
}

int32_t CPX3FileLocationManager::MakeFileInLocation(
    uint32_t location, const vCString& name, vCFRef* file, int32_t ignoreRemembered)
{
    if (!file)
        return kResultCreateFailure;
    // Starts out empty, since GetDefaultLocationFolder can succeed without setting it
    // (Start::Unchanged); the IsValid test below catches that case.
    vCFolderRef folder;
    const vCFolderRef* remembered = ignoreRemembered ? nullptr : GetRememberedFolder(location);
    // A remembered folder counts only while it exists; once it has been deleted or moved, the
    // default start folder takes over.
    if (remembered && remembered->Exists())
        folder = *remembered;
    else if (GetDefaultLocationFolder(location, &folder) || !folder.IsValid() || !folder.Exists())
        return kResultCreateFailure;
    // An empty name asks for the folder itself as a file reference, which is how ChooseContentFile
    // gets its start folder.
    if (name.IsEmpty()) {
        folder.MakeFileRef(name, *file);
        return kResultOK;
    }
    // A name is one file name in the folder, never a path out of it.
    vCFRef* made = folder.NewFileRefForName(name);
    if (!made)
        return kResultBadArgument;
    *file = *made;
    PXDelete(made);
    return kResultOK;
}

int32_t CPX3FileLocationManager::RememberLocationFolder(uint32_t location, const vCFRef* file)
{
    if (!file)
        return kResultBadArgument;
    vCString path;
    file->GetPath(path);
    // The slash stays in the part that is kept: "/a/b/c.png" has its last slash at 4, and Left(5)
    // gives "/a/b/". A path without a slash has no folder to remember.
    const int32_t slash = static_cast<int32_t>(path.View().rfind(u'/'));
    if (slash < 0)
        return kResultBadArgument;
    vCFolderRef folder;
    if (int32_t r = folder.SetPath(path.Left(slash + 1)))
        return r;
    for (CPX3FileLocation* entry : m_locations) {
        if (!entry || entry->m_locationId != static_cast<int32_t>(location))
            continue;
        if (!entry->m_pFolder && !(entry->m_pFolder = PXNew<vCFolderRef>()))
            return kResultCreateFailure;
        *entry->m_pFolder = folder;
        return kResultOK;
    }
    auto* entry = PXNew<CPX3FileLocation>();
    // The folder is made before the entry joins the list, so no new entry is listed without one.
    // If Add fails, the entry still belongs to this function and is deleted together with its
    // folder.
    if (!entry || !(entry->m_pFolder = PXNew<vCFolderRef>(folder)) || m_locations.Add(entry)) {
        PXDelete(entry);
        return kResultCreateFailure;
    }
    entry->m_locationId = static_cast<int32_t>(location);
    return kResultOK;
}

int32_t CPX3FileLocationManager::RememberExportType(uint32_t location, uint32_t typeId)
{
    for (CPX3FileExportType* entry : m_exportTypes) {
        if (entry && entry->m_locationId == static_cast<int32_t>(location)) {
            entry->m_typeId = typeId;
            return kResultOK;
        }
    }
    auto* entry = PXNew<CPX3FileExportType>();
    if (!entry || m_exportTypes.Add(entry)) {
        PXDelete(entry);
        return kResultCreateFailure;
    }
    entry->m_locationId = static_cast<int32_t>(location);
    entry->m_typeId = typeId;
    return kResultOK;
}

// Three cases, tried in order: a location with its own type record offers that type, an image
// location offers an image group, and the rest leave the list empty. offerAll tells whether files
// of every type may be shown as well; it is 0 whenever open is 0.
int32_t CPX3FileLocationManager::BuildTypeListForLocation(
    uint32_t location, vCFTypeList* list, int32_t open, int32_t* offerAll)
{
    if (!list)
        return kResultBadArgument;
    int32_t all = 0;
    const LocationRow* row = RowOf(location);
    if (const vCFileTypeInfo* record = TypeRecord(location)) {
        // A type the list cannot hold leaves it out of the choice; the others stay.
        if (list->AddRecord(*record) == kResultOK)
            (void)list->SetDefaultType(record->m_nID); // always 0
        all = open;
    } else if (IsImageRow(row)) {
        // The image types this system registers (JPEG, PNG) lie in groups 1 and 2; an empty group 3
        // would offer only the Photoshop type, which nothing here writes.
        const vCArray<vCFileTypeInfo>* third = GetRegisteredFileTypes(3);
        (void)list->AddGroup(third && third->GetCount() > 0 ? kFileTypeGroup3 : kFileTypeGroup2); // always 0
        if (open) {
            (void)list->AddTypes({ 11 }); // always 0 for a group
            (void)list->SetDefaultType(6); // always 0
            all = 1;
        } else if (int32_t r = SelectExportTypeForLocation(location, list)) {
            return r;
        }
    } else {
        all = open;
    }
    if (offerAll)
        *offerAll = all;
    return kResultOK;
}

// Picks the default by preference: first the type remembered for this location, if the list holds
// it, then the location's own record, then PNG for images. A remembered 0 counts as no type and is
// passed over.
int32_t CPX3FileLocationManager::SelectExportTypeForLocation(uint32_t location, vCFTypeList* list)
{
    if (!list)
        return kResultCreateFailure;
    for (const CPX3FileExportType* entry : m_exportTypes) {
        if (entry && entry->m_locationId == static_cast<int32_t>(location)
            && list->IndexOfType(static_cast<int32_t>(entry->m_typeId)) >= 0 && entry->m_typeId != 0)
            return list->SetDefaultType(static_cast<int32_t>(entry->m_typeId));
    }
    if (const vCFileTypeInfo* record = TypeRecord(location))
        return list->SetDefaultType(record->m_nID);
    if (IsImageRow(RowOf(location)))
        return list->FindTypeForName(vCString(u"PNG"));
    return kResultOK;
}

// Asks the painter for a file: start folder, suggested name, type list, chooser. With a callback,
// kResultNotFound can mean that the answer is still to come; AnswerChoice then runs the callback,
// which has to call this again with the same location and open to receive the file. The file
// argument is written along the way, so its value counts only when 0 comes back.
int32_t CPX3FileLocationManager::ChooseContentFile(uint32_t location, int32_t open, vCFRef* file, const vCString& name,
    int32_t ignoreRemembered, std::function<void()> again)
{
    if (!file)
        return kResultBadArgument;
    // The asker runs again after a later answer: the painter's choice is its answer now.
    if (m_given && m_given->location == location && m_given->open == open) {
        *file = m_given->file;
        const int32_t chosenType = m_given->type;
        m_given.reset();
        return RememberChoice(location, open, *file, chosenType, ignoreRemembered);
    }
    vCString chosenName = name;
    if (!open && chosenName.IsEmpty())
        GetDefaultFileNameForLocation(location, chosenName);
    int32_t r = MakeFileInLocation(location, vCString(), file, ignoreRemembered);
    // Only kResultCreateFailure carries on: no usable folder was found, and the branch below asks
    // for the default one again, to tell a folder that cannot be resolved (kResultCreateFailure)
    // from one that does not exist (kResultEndOfData).
    if (r != kResultOK && r != kResultCreateFailure)
        return r;
    vCFolderRef folder;
    if (r == kResultCreateFailure) {
        if (GetDefaultLocationFolder(location, &folder))
            return kResultCreateFailure;
        if (!folder.Exists())
            return kResultEndOfData;
    } else {
        vCString path;
        file->GetPath(path);
        (void)folder.SetPath(path); // the folder's own path: it was made from a valid folder
    }
    // A suggested name never replaces an existing file unasked: it gets a number instead.
    if (!chosenName.IsEmpty()) {
        const vCString unique
            = open ? (IsPlainFileName(chosenName) ? chosenName : vCString()) : MakeUniqueFileName(folder, chosenName);
        vCFRef* made = unique.IsEmpty() ? nullptr : folder.NewFileRefForName(unique);
        if (!made)
            return kResultBadArgument;
        *file = *made;
        PXDelete(made);
    }
    vCFTypeList types;
    int32_t offerAll = 0;
    if (int32_t built = BuildTypeListForLocation(location, &types, open, &offerAll))
        return built;
    if (!m_pChooser)
        return kResultBadFormat; // no file list to choose in (the engine run without a window): refused
    int32_t chosenType = types.GetCurrentType();
    ++m_openDialogs;
    // A choice still waiting for its answer is replaced by this one: its list went with it.
    m_waiting.reset();
    // These two flags describe the request being made and hold only during ChooseFile; both are
    // cleared right after it, whatever it answers.
    m_askingWithAgain = static_cast<bool>(again);
    m_offeringAllFiles = offerAll != 0;
    r = m_pChooser->ChooseFile(location, open, *file, types, &chosenType);
    m_askingWithAgain = false;
    m_offeringAllFiles = false;
    m_openDialogs = m_openDialogs > 0 ? m_openDialogs - 1 : 0;
    if (r == CContentFileChooser::kAnswerLater) {
        if (!again)
            return kResultBadFormat; // a chooser that waits where no answer can follow: nothing chosen
        m_waiting = WaitingChoice { location, open, ignoreRemembered, std::move(again) };
        return kResultNotFound;
    }
    if (r)
        return r;
    return RememberChoice(location, open, *file, chosenType, ignoreRemembered);
}

// With ignoreRemembered set, the choice leaves no trace for later ones. Otherwise the folder is
// kept after opening and saving alike, but the type only after saving. Failing to remember does
// not undo the choice, so the result is always 0.
int32_t CPX3FileLocationManager::RememberChoice(
    uint32_t location, int32_t open, const vCFRef& file, int32_t chosenType, int32_t ignoreRemembered)
{
    if (!ignoreRemembered) {
        if (!open)
            (void)RememberExportType(location, static_cast<uint32_t>(chosenType)); // a hint for next time only
        (void)RememberLocationFolder(location, &file); // likewise
    }
    return kResultOK;
}

void CPX3FileLocationManager::AnswerChoice(int32_t result, const vCFRef& file, int32_t chosenType)
{
    if (!m_waiting)
        return;
    // The request is moved out and cleared before the callback runs, because the callback may
    // reach ChooseContentFile and store a new waiting request there. Clearing afterwards would
    // throw that one away.
    WaitingChoice waiting = std::move(*m_waiting);
    m_waiting.reset();
    if (result != kResultOK) {
        // A cancel stays silent; anything else is the chooser's failure, told.
        if (result != kResultNotFound)
            ReportFailure(result, InterfaceTextFieldIfAny(ResourceIds::kTextFileNotChosen, 0));
        return;
    }
    // Has to be set before the callback runs, which picks it up through ChooseContentFile when
    // location and open match.
    m_given = GivenAnswer { waiting.location, waiting.open, file, chosenType };
    waiting.again();
    // An asker that did not ask again (its painting changed meanwhile) leaves no answer for another.
    m_given.reset();
}
