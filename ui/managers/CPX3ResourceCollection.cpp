/*
 * Presents a built-in root folder and a user root folder as one list of categories, each holding
 * the accepted files of up to two folders. The collection scans the roots into categories and a
 * category scans its folders into items, both put off until a method needs the list. Filter and
 * hooks must therefore be set before the first such call. The selection is kept as a category name
 * and an item path rather than as pointers or ids, so it outlives a rescan and can be stored in
 * the settings record.
 */
#include <ui/managers/CPX3ResourceCollection.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3PersistencyManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/PresetText.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Both counters start at 1000 and only count up, so no two categories (and no two collections) of one
// run share a serial id.
int32_t g_nextCollectionSerial = 1000;
// The extra-items category of each collection draws a number as well. If the first collection of a
// run is made and scanned before anything else, its extra items have 1000 and its first listed
// category 1001.
int32_t g_nextCategorySerial = 1000;

// Built at the first call and shared afterwards; it holds the white space cut from both ends of
// texts read from the settings.
const vCString& TrimSet()
{
    static const vCString set(u"\t \n\r");
    return set;
}

vCString Lowered(const vCString& s)
{
    vCString lower(s);
    lower.MakeLower();
    return lower;
}

vCString BaseNameOf(const vCFRef& file)
{
    vCString name;
    file.GetBaseName(name);
    return name;
}

// Takes the common path base, so files and folders are compared and stored in the same textual
// form.
vCString FullPathOf(const vCBasePath& path)
{
    vCString text;
    path.GetPath(text);
    return text;
}

// A folder's last component with its whole name (a folder "Set.old" stays "Set.old").
vCString FolderNameOf(const vCFolderRef& folder)
{
    // Trailing slashes go first, or the last component would come out empty. The length test
    // leaves a lone "/" as it is.
    vCString path = FullPathOf(folder);
    while (path.Length() > 1 && path[path.Length() - 1] == u'/')
        path = path.Left(path.Length() - 1);
    int32_t slash = -1;
    for (int32_t i = path.Length() - 1; i >= 0; --i) {
        if (path[i] == u'/') {
            slash = i;
            break;
        }
    }
    // For "/a/Set.old" the last slash is at 2 and the length is 10, so Mid(3, 7) gives "Set.old".
    // Without any slash, slash stays -1 and the whole path is the name.
    return path.Mid(slash + 1, path.Length() - slash - 1);
}

// A file whose name begins with a dot (the system's, or a save's temporary) is no item of anybody's.
bool IsHiddenFile(const vCFRef& file)
{
    // The character after the last slash decides: "/a/.tmp" is hidden, "/a/b.tmp" is not. A path
    // ending in a slash has no such character and counts as visible.
    const vCString path = FullPathOf(file);
    for (int32_t i = path.Length() - 1; i >= 0; --i) {
        if (path[i] == u'/')
            return i + 1 < path.Length() && path[i + 1] == u'.';
    }
    return path.Length() > 0 && path[0] == u'.';
}

} // namespace

// Reports the refused files of one scan in a single message.
void TellLeftOutFiles(const std::vector<vCString>& skipped)
{
    // Lives for the whole run and is shared by all collections, so a path is told once, however
    // often its folder is scanned again.
    static std::set<std::u16string> told;
    vCString names;
    for (const vCString& path : skipped) {
        if (!told.insert(std::u16string(path.View())).second)
            continue;
        if (!names.IsEmpty())
            names += vCString(u", ");
        names += path;
    }
    if (names.IsEmpty())
        return;
    ReportFailure(kResultBadArgument,
        vCString::Concat(vCString(u"These files are damaged or of another kind and were left out: "), names));
}

// Empty names match nothing, not even each other. So a category without a folder name is never
// found by an empty text, and an empty reserved name reserves nothing. Whole paths are compared
// with it too.
bool NamesEqualNoCase(const vCString& a, const vCString& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    return Lowered(a) == Lowered(b);
}

// --- Category. ---

CPX3ResourceCategory::CPX3ResourceCategory(
    CPX3ResourceCollection* owner, PXOwnedPtr<vCFolderRef> primary, PXOwnedPtr<vCFolderRef> user, int32_t scanEnabled)
    : m_serialId(CPX3ResourceCollection::NextCategorySerial())
    , m_pOwner(owner)
    , m_pPrimary(std::move(primary))
    , m_pUser(std::move(user))
    , m_scanEnabled(scanEnabled)
{
}

CPX3ResourceCategory::~CPX3ResourceCategory() = default;

// Decides whether a file may be an item. refused becomes true only when the filter has turned down
// a file that could be opened; a missing or unreadable file gives false without it, and so is not
// told as damaged.
bool CPX3ResourceCategory::Accepts(const vCFRef& file, bool* refused)
{
    if (refused)
        *refused = false;
    if (!file.Exists())
        return false;
    vCFile stream;
    if (stream.Open(&file, vCFile::kModeRead))
        return false; // a folder, or a file that cannot be read
    // Without an owner any readable file will do, but an owner that has no filter takes nothing.
    if (!m_pOwner)
        return true;
    if (!m_pOwner->m_filter)
        return false;
    ++m_pOwner->m_filterCalls;
    const bool taken = m_pOwner->m_filter(&stream, this) != 0;
    if (refused)
        *refused = !taken;
    return taken;
}

// Rebuilds the items from both folders. The old references are destroyed, so pointers from GetItem
// must not be kept across a scan.
int32_t CPX3ResourceCategory::Scan(int32_t notify)
{
    // The extra-items category is built with scanning off. Its items come from AddItem, and a scan
    // would wipe them.
    if (!m_scanEnabled)
        return kResultOK;
    m_items.clear();
    std::vector<PXOwnedPtr<vCFRef>> found;
    for (const vCFolderRef* folder : { m_pPrimary.get(), m_pUser.get() }) {
        if (!folder)
            continue;
        vCArray<vCFRef*> files;
        (void)folder->List(&files, nullptr); // always 0: a missing folder lists nothing
        // List returns raw references. They are taken into owning pointers before any file is
        // tested, so refused ones are freed with the vector.
        for (vCFRef* file : files)
            found.emplace_back(file);
    }
    std::vector<vCString> skipped;
    for (auto& file : found) {
        bool refused = false;
        if (file && Accepts(*file, &refused))
            m_items.push_back(std::move(file));
        else if (refused && !IsHiddenFile(*file))
            skipped.push_back(FullPathOf(*file));
    }
    TellLeftOutFiles(skipped);
    // Names are compared in lower case. The sort is stable and the primary folder was listed
    // first, so of "Soft" there and "soft" in the user folder, the primary one comes first.
    std::stable_sort(m_items.begin(), m_items.end(),
        [](const auto& a, const auto& b) { return Lowered(BaseNameOf(*a)).View() < Lowered(BaseNameOf(*b)).View(); });
    // Set before the notice goes out, so a listener that asks for the items gets this list and
    // does not start another scan.
    m_scanned = 1;
    if (notify && m_pOwner)
        m_pOwner->NotifyCategoryChanged(this, reinterpret_cast<PXMsgWord>(this));
    return kResultOK;
}

void CPX3ResourceCategory::EnsureScanned()
{
    // With scanning off m_scanned stays 0, and each call returns from Scan at once.
    if (!m_scanned)
        (void)Scan(0); // always 0
}

int32_t CPX3ResourceCategory::GetItemCount()
{
    EnsureScanned();
    return static_cast<int32_t>(m_items.size());
}

// The category keeps ownership of the reference. An index out of range gives null.
vCFRef* CPX3ResourceCategory::GetItem(int32_t index)
{
    EnsureScanned();
    if (index < 0 || index >= static_cast<int32_t>(m_items.size()))
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

// Taken from the folder at each call and not stored. The primary folder goes before the user
// folder, so their spelling may differ only in favour of the primary one.
vCString CPX3ResourceCategory::GetName() const
{
    if (m_pPrimary && m_pPrimary->IsValid())
        return FolderNameOf(*m_pPrimary);
    if (m_pUser && m_pUser->IsValid())
        return FolderNameOf(*m_pUser);
    return vCString();
}

vCFRef* CPX3ResourceCategory::FindItemByName(const vCString& name)
{
    EnsureScanned();
    for (auto& item : m_items) {
        if (NamesEqualNoCase(BaseNameOf(*item), name))
            return item.get();
    }
    return nullptr;
}

// Finds which of the two folders an item came from by comparing paths. Null for a bad index, or
// when the item lies in neither folder, as with an added file from elsewhere.
vCFolderRef* CPX3ResourceCategory::GetItemFolder(int32_t index)
{
    vCFRef* item = GetItem(index);
    if (!item)
        return nullptr;
    vCString folder;
    item->GetFolderPath(folder);
    for (vCFolderRef* candidate : { m_pPrimary.get(), m_pUser.get() }) {
        if (candidate && NamesEqualNoCase(FullPathOf(*candidate), folder))
            return candidate;
    }
    return nullptr;
}

// Gives the folder into which new items of this category are saved. A user folder that is already
// set is used as it is; otherwise one is derived from the collection's user root, but only with
// create.
vCFolderRef* CPX3ResourceCategory::GetWritableFolder(int32_t create)
{
    if (m_pUser) {
        (void)m_pUser->Create(); // a failed creation shows when the file is written
        return m_pUser.get();
    }
    if (!create || !m_pOwner || !m_pPrimary || !m_pOwner->m_pUserRoot || !m_pOwner->m_pUserRoot->IsValid())
        return nullptr;
    auto user = MakeOwned<vCFolderRef>();
    if (!user)
        return nullptr;
    vCString primaryPath = FullPathOf(*m_pPrimary);
    const vCFolderRef* builtIn = m_pOwner->m_pBuiltInRoot.get();
    *user = *m_pOwner->m_pUserRoot;
    // With built-in root /b and user root /u, the category /b/Inks writes to /u/Inks, while the
    // category of /b itself writes straight to /u.
    if (!(builtIn && FullPathOf(*builtIn) == primaryPath) && user->AppendComponent(GetName()))
        return nullptr;
    // A user-only category, or a collection whose user root is its built-in root, writes beside its own
    // items: the folder is not made its own twin, so its items are not listed twice.
    if (FullPathOf(*user) == primaryPath) {
        (void)m_pPrimary->Create(); // as above
        return m_pPrimary.get();
    }
    // From here on the category has two folders, but the items are not listed again; the caller
    // scans after writing its file.
    m_pUser = std::move(user);
    (void)m_pUser->Create(); // as above
    return m_pUser.get();
}

// Keeps its own copy of the folder and scans at once, so the items of the new folder are listed
// when it returns.
int32_t CPX3ResourceCategory::SetUserFolder(const vCFolderRef* folder)
{
    if (!folder)
        return kResultBadArgument;
    m_pUser = MakeOwned<vCFolderRef>(*folder);
    if (!m_pUser)
        return kResultCreateFailure;
    return Scan(0);
}

int32_t CPX3ResourceCategory::AddItem(vCFRef* file, int32_t position)
{
    // Takes ownership of file in every case: a refused one is deleted here, so the caller must not
    // use it afterwards.
    PXOwnedPtr<vCFRef> owned(file);
    if (!owned || !Accepts(*owned))
        return kResultBadArgument;
    int32_t count = static_cast<int32_t>(m_items.size());
    // With three items, -1 and 7 both append at 3, while -5 is raised to 0 and inserts at the
    // front.
    if (position == -1 || position > count)
        position = count;
    position = std::max(position, 0);
    m_items.insert(m_items.begin() + position, std::move(owned));
    return kResultOK;
}

void CPX3ResourceCategory::PruneMissingItems()
{
    // Runs backwards, so erasing an item does not move those still to be checked.
    for (size_t i = m_items.size(); i-- > 0;) {
        if (!m_items[i] || !m_items[i]->Exists())
            m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// --- Collection. ---

int32_t CPX3ResourceCollection::NextCategorySerial()
{
    return g_nextCategorySerial++;
}

// The extra-items category receives this while the collection is still being built. That works
// because its constructor only stores the pointer and draws its number from a static method.
CPX3ResourceCollection::CPX3ResourceCollection()
    : m_serialId(g_nextCollectionSerial++)
    , m_extraItems(this, nullptr, nullptr, 0)
{
}

CPX3ResourceCollection::~CPX3ResourceCollection() = default;

// The sender tells the two sources apart: a category that was scanned sends itself, while
// AddCategory sends the collection. The category's serial id travels as the data word.
void CPX3ResourceCollection::NotifyCategoryChanged(CPX3ResourceCategory* category, PXMsgWord sender)
{
    (void)NotifyBackbone(ResourceIds::kMsgResourceCategoryChanged, sender,
        static_cast<PXMsgWord>(category->GetSerialId()), 0); // a notice: nobody answers it
}

// Both roots are copied, so the caller's references may go away afterwards. The filter has to be
// set before this call, because extra files in the settings record pass through it.
int32_t CPX3ResourceCollection::Initialise(int32_t kind, void* owner, const vCFolderRef* builtIn,
    const vCFolderRef* user, int32_t scanNow, uint32_t settingsTag, CPX3UIManager* manager)
{
    if (!owner || !builtIn || !user)
        return kResultBadArgument;
    m_kind = kind;
    m_pOwnerObject = owner;
    m_settingsTag = settingsTag;
    m_pManager = manager;
    if (manager)
        m_reservedName = manager->InterfaceText(ResourceIds::kTextReservedCategoryName);
    m_pBuiltInRoot = MakeOwned<vCFolderRef>(*builtIn);
    m_pUserRoot = MakeOwned<vCFolderRef>(*user);
    if (!m_pBuiltInRoot || !m_pUserRoot)
        return kResultCreateFailure;
    // A missing root is made now; an empty path names no folder and is left so.
    if (m_pBuiltInRoot->IsValid() && !m_pBuiltInRoot->Exists())
        (void)m_pBuiltInRoot->Create(); // a root that cannot be made simply lists nothing
    if (m_pUserRoot->IsValid() && !m_pUserRoot->Exists())
        (void)m_pUserRoot->Create(); // as above
    // Even with scanNow 0 the settings record can cause a scan, since a stored category name is
    // looked up in the list.
    if (scanNow)
        (void)ScanCategories(); // always 0
    (void)LoadSettingsRecord(); // a damaged record is reported inside and leaves the defaults
    return kResultOK;
}

int32_t CPX3ResourceCollection::ScanCategories()
{
    // Destroys the categories with their items. The new ones draw new serial ids, so pointers and
    // ids from before a scan find nothing afterwards.
    m_categories.clear();
    m_scanned = 0;
    // Extra items belong to no scanned folder, so they survive and only lose files that are gone.
    m_extraItems.PruneMissingItems();
    if (!m_pBuiltInRoot)
        return kResultOK;
    std::vector<PXOwnedPtr<vCFolderRef>> folders;
    // The root's own category is placed first, and the pairing with the user root below counts on
    // index 0.
    if (m_rootIsCategory)
        folders.push_back(MakeOwned<vCFolderRef>(*m_pBuiltInRoot));
    if (m_pBuiltInRoot->IsValid() && m_pBuiltInRoot->Exists()) {
        vCArray<vCFolderRef*> subFolders;
        (void)m_pBuiltInRoot->List(nullptr, &subFolders); // always 0
        for (vCFolderRef* folder : subFolders)
            folders.emplace_back(folder);
    }
    // The hook may add or drop folders, so it runs before twins takes its size. With
    // m_rootIsCategory the first folder must still be the root.
    if (m_folderHook)
        m_folderHook(folders);
    // twins[i] is the user folder that joins folders[i] in one category, so the two vectors must
    // grow together.
    std::vector<PXOwnedPtr<vCFolderRef>> twins(folders.size());
    // A user root that is the built-in root itself (the installed presets serve as both) adds nothing.
    if (m_pUserRoot && m_pUserRoot->IsValid() && m_pUserRoot->Exists()
        && !(FullPathOf(*m_pUserRoot) == FullPathOf(*m_pBuiltInRoot))) {
        if (m_rootIsCategory && !folders.empty())
            twins[0] = MakeOwned<vCFolderRef>(*m_pUserRoot);
        vCArray<vCFolderRef*> userFolders;
        (void)m_pUserRoot->List(nullptr, &userFolders); // always 0
        for (vCFolderRef* raw : userFolders) {
            PXOwnedPtr<vCFolderRef> folder(raw);
            vCString name = FolderNameOf(*folder);
            size_t match = folders.size();
            // The root category is left out of the search, so a user sub-folder that happens to
            // bear the root's name becomes a category and not a second half of the root.
            for (size_t i = m_rootIsCategory ? 1 : 0; i < folders.size(); ++i) {
                if (folders[i] && NamesEqualNoCase(FolderNameOf(*folders[i]), name)) {
                    match = i;
                    break;
                }
            }
            // match equal to the size means that no name fitted, and the user folder becomes a
            // category of its own with an empty twin. Such a category can be matched too: user
            // folders "Inks" and "INKS" end up together. A third folder of that name is dropped.
            if (match == folders.size()) {
                folders.push_back(std::move(folder));
                twins.emplace_back();
            } else if (!twins[match]) {
                twins[match] = std::move(folder);
            }
        }
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        // A null entry, from a failed copy for instance, is passed over together with its twin.
        if (folders[i])
            m_categories.push_back(
                std::make_unique<CPX3ResourceCategory>(this, std::move(folders[i]), std::move(twins[i]), 1));
    }
    m_scanned = 1;
    return kResultOK;
}

void CPX3ResourceCollection::EnsureScanned()
{
    if (!m_scanned)
        (void)ScanCategories(); // always 0
}

int32_t CPX3ResourceCollection::GetCategoryCount()
{
    EnsureScanned();
    return static_cast<int32_t>(m_categories.size());
}

CPX3ResourceCategory* CPX3ResourceCollection::GetCategory(int32_t index)
{
    EnsureScanned();
    if (index < 0 || index >= static_cast<int32_t>(m_categories.size()))
        return nullptr;
    return m_categories[static_cast<size_t>(index)].get();
}

// The first match in list order wins, and case is ignored.
CPX3ResourceCategory* CPX3ResourceCollection::FindCategoryByName(const vCString& name)
{
    EnsureScanned();
    for (auto& category : m_categories) {
        if (NamesEqualNoCase(category->GetName(), name))
            return category.get();
    }
    return nullptr;
}

// Being const it does not scan, so the answer is -1 for any name until something else has filled
// the list.
int32_t CPX3ResourceCollection::FindCategoryIDByName(const vCString& name) const
{
    for (const auto& category : m_categories) {
        if (NamesEqualNoCase(category->GetName(), name))
            return category->GetSerialId();
    }
    return -1;
}

CPX3ResourceCategory* CPX3ResourceCollection::GetCategoryByID(int32_t id) const
{
    int32_t index = IndexOfCategoryID(id);
    return index < 0 ? nullptr : m_categories[static_cast<size_t>(index)].get();
}

// Searches the present list without scanning. An id from before the last scan gives -1.
int32_t CPX3ResourceCollection::IndexOfCategoryID(int32_t id) const
{
    for (size_t i = 0; i < m_categories.size(); ++i) {
        if (m_categories[i]->GetSerialId() == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

vCFRef* CPX3ResourceCollection::GetItemByCategoryID(int32_t id, int32_t item)
{
    EnsureScanned();
    CPX3ResourceCategory* category = GetCategoryByID(id);
    return category ? category->GetItem(item) : nullptr;
}

// Adds at most one item per category to out, which is not emptied first. The references stay owned
// by their categories.
int32_t CPX3ResourceCollection::FindItemsByName(const vCString& name, vCArray<vCFRef*>& out)
{
    EnsureScanned();
    for (auto& category : m_categories) {
        if (vCFRef* item = category->FindItemByName(name))
            (void)out.Add(item); // a list that cannot grow simply stops growing
    }
    return kResultOK;
}

int32_t CPX3ResourceCollection::AddCategory(vCString& name, int32_t notify)
{
    // A name typed by the painter: one folder name, never a path.
    (void)name.ReplaceChar(u'.', u' '); // the count of replacements is not needed
    (void)name.ReplaceChar(u':', u'-');
    // "a.b:c" has become "a b-c" by now, before the general file-name rules apply. The caller's
    // string is changed, so it can be used to look the category up.
    name = SanitiseFileName(name);
    // This lookup also scans when needed, so a category appended below joins a complete list that
    // no later first scan would throw away.
    CPX3ResourceCategory* existing = FindCategoryByName(name);
    if (!m_pUserRoot || !m_pUserRoot->IsValid() || name.IsEmpty())
        return kResultBadArgument;
    auto tell = [&]() {
        if (notify && existing)
            NotifyCategoryChanged(existing, reinterpret_cast<PXMsgWord>(this));
    };
    // A refused name gives kResultOK like a successful one. A caller that needs the category has
    // to look it up again.
    if (!IsCategoryNameAllowed(name)) {
        tell();
        return kResultOK;
    }
    vCFolderRef folder(*m_pUserRoot);
    if (int32_t r = folder.AppendComponent(name))
        return r;
    if (folder.Exists()) {
        tell();
        return kResultOK;
    }
    if (int32_t r = folder.Create())
        return r;
    CPX3ResourceCategory* category = existing;
    // An existing category whose user folder was missing gets the new one as its second folder;
    // otherwise the new folder becomes the primary folder of a new category.
    if (existing) {
        (void)existing->SetUserFolder(&folder); // the folder is not null
    } else {
        m_categories.push_back(
            std::make_unique<CPX3ResourceCategory>(this, MakeOwned<vCFolderRef>(folder), PXOwnedPtr<vCFolderRef>(), 1));
        category = m_categories.back().get();
    }
    if (notify)
        NotifyCategoryChanged(category, reinterpret_cast<PXMsgWord>(this));
    return kResultOK;
}

// The reserved name is refused before the optional check is asked; without a check every other
// name is allowed.
int32_t CPX3ResourceCollection::IsCategoryNameAllowed(const vCString& name) const
{
    if (NamesEqualNoCase(name, m_reservedName))
        return 0;
    if (!m_nameCheck)
        return 1;
    return m_nameCheck(name);
}

// The selection is stored before the callback runs, so the callback already sees it, and it stays
// even when the callback fails.
int32_t CPX3ResourceCollection::SelectItem(int32_t categoryId, int32_t item)
{
    (void)SetCurrentItem(categoryId, item); // always 0
    if (!m_select)
        return kResultNotFound;
    return m_select(this, categoryId, item);
}

int32_t CPX3ResourceCollection::SetCurrentItem(int32_t categoryId, int32_t item)
{
    // Cleared first, so an unknown category id leaves no selection at all, while a bad item index
    // keeps the category without an item.
    m_currentCategory.Clear();
    m_currentItem.Clear();
    if (CPX3ResourceCategory* category = GetCategoryByID(categoryId)) {
        m_currentCategory = category->GetName();
        if (vCFRef* file = category->GetItem(item))
            m_currentItem = FullPathOf(*file);
    }
    return kResultOK;
}

// The item becomes current only if its path is listed in the category; otherwise the category
// alone is selected. A null file or an unknown id clears both.
int32_t CPX3ResourceCollection::SetCurrentItemByName(int32_t categoryId, const vCFRef* file)
{
    m_currentCategory.Clear();
    m_currentItem.Clear();
    CPX3ResourceCategory* category = file ? GetCategoryByID(categoryId) : nullptr;
    if (!category)
        return kResultOK;
    m_currentCategory = category->GetName();
    vCString wanted = FullPathOf(*file);
    for (int32_t i = 0; i < category->GetItemCount(); ++i) {
        if (NamesEqualNoCase(FullPathOf(*category->GetItem(i)), wanted)) {
            m_currentItem = wanted;
            break;
        }
    }
    return kResultOK;
}

int32_t CPX3ResourceCollection::SetCurrentCategoryByName(const vCString& name)
{
    // An unknown name leaves the earlier category in place. A known one is stored in the caller's
    // spelling, which may differ in case from the folder's.
    if (FindCategoryByName(name))
        m_currentCategory = name;
    return kResultOK;
}

int32_t CPX3ResourceCollection::ClearCurrent(int32_t keepCategory)
{
    m_currentItem.Clear();
    if (!keepCategory)
        m_currentCategory.Clear();
    return kResultOK;
}

// Empties the list of loaded resources only; the categories, their items and the selection stay.
int32_t CPX3ResourceCollection::UnloadResources()
{
    m_loadedResources.Truncate(0);
    return kResultOK;
}

// Writes the extra files, the current category and the current item as chunks inside one record.
// The payload is built in memory because the enclosing chunk needs its size.
int32_t CPX3ResourceCollection::WriteSettingsRecord(vCStream* stream)
{
    if (m_settingsTag == kNoSettingsTag || !stream)
        return kResultOK;
    vCMemFile payload;
    for (const auto& item : m_extraItems.m_items) {
        if (int32_t r = WriteStringChunk(&payload, kChunkExtraItem, FullPathOf(*item)))
            return r;
    }
    if (!m_currentCategory.IsEmpty()) {
        if (int32_t r = WriteStringChunk(&payload, kChunkCurrentCategory, m_currentCategory))
            return r;
    }
    if (!m_currentItem.IsEmpty()) {
        if (int32_t r = WriteStringChunk(&payload, kChunkCurrentItem, m_currentItem))
            return r;
    }
    // Nothing to keep writes no record: the settings file holds no empty records.
    int64_t size = payload.GetSize();
    if (size == 0)
        return kResultOK;
    // The chunk writer takes a 32-bit size, so a larger payload is refused instead of being cut by
    // the cast.
    if (size > INT32_MAX)
        return kResultBadArgument;
    return WriteBytesChunk(stream, m_settingsTag, payload.Data(), static_cast<int32_t>(size));
}

int32_t CPX3ResourceCollection::LoadSettingsRecord()
{
    // The manager leads to the settings file, so a collection initialised without one keeps its
    // defaults.
    CPX3PersistencyManager* settings = m_pManager ? m_pManager->GetPersistencyManager() : nullptr;
    if (m_settingsTag == kNoSettingsTag || !settings)
        return kResultOK;
    vCMemFile record;
    if (settings->ReadRecord(m_settingsTag, &record) != kResultOK || record.GetSize() <= 0)
        return kResultOK;
    return ReadRecordChunks(record);
}

int32_t CPX3ResourceCollection::ReadRecordChunks(vCStream& record)
{
    // The loop compares positions with the size of the whole stream, so reading has to start at
    // its beginning.
    if (record.Rewind())
        return kResultNotFound;
    int64_t end = record.GetSize();
    // A header needs 12 bytes. In a record of 40 bytes with a chunk ending at 30, 30 + 12 is more
    // than 40, so reading stops there.
    while (record.Tell() + 12 <= end) {
        ChunkHeader header;
        int32_t r = ReadChunkHeader(&record, &header);
        if (r == kResultEndOfData)
            break; // a chunk that runs past the payload: what was read before stays
        if (r) {
            ReportFailure(r, m_pManager ? m_pManager->InterfaceText(ResourceIds::kTextSettingsReadFailed) : vCString());
            return kResultNotFound;
        }
        if (header.tag == kChunkExtraItem || header.tag == kChunkCurrentItem || header.tag == kChunkCurrentCategory) {
            vCString text;
            // A text that cannot be read skips just this chunk; the seek below still finds the
            // next one.
            if (record.ReadString(text) == kResultOK) {
                text.Trim(TrimSet());
                if (header.tag == kChunkExtraItem) {
                    (void)m_extraItems.AddItem(PXNew<vCFRef>(text), -1); // a refused file is left out
                } else if (header.tag == kChunkCurrentCategory) {
                    // A category that has gone since the record was written is not taken over, and
                    // the same holds for a current item whose file no longer exists.
                    if (FindCategoryByName(text))
                        m_currentCategory = text;
                } else if (!text.IsEmpty() && vCFRef(text).Exists()) {
                    m_currentItem = text;
                }
            }
        }
        // Goes to the end given in the header, so chunks with other tags are stepped over without
        // being read.
        if (record.Seek(header.end))
            break;
    }
    return kResultOK;
}
