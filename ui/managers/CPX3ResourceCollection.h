#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Engine objects made with PXNew (folder listings hand them out) are owned through this.
struct PXObjectDeleter {
    template<typename T> void operator()(T* object) const { PXDelete(object); }
};
template<typename T> using PXOwnedPtr = std::unique_ptr<T, PXObjectDeleter>;
// A new owned object, or an empty pointer when memory runs out.
template<typename T, typename... Args> PXOwnedPtr<T> MakeOwned(Args&&... args)
{
    return PXOwnedPtr<T>(PXNew<T>(std::forward<Args>(args)...));
}

class CPX3UIManager;
class CPX3ResourceCollection;
class vCResourceObject;
class vCStream;

// One category of a resource collection: a built-in folder (or a user-only folder) with its user twin,
// and the content files in them that the collection's item filter accepts, sorted by base name without
// regard to case. Items are scanned on first demand and kept until the next scan. The extra-item list of
// a collection is a category without folders whose items are never rebuilt from folders.
// Threads: main thread only. Owned by its collection; a rescan of the collection deletes it, so owners
// keep serial ids and names, never pointers.
class CPX3ResourceCategory : public vCBaseObject {
public:
    // The category-changed notice goes to the backbone with the serial id as its data word.
    CPX3ResourceCategory(CPX3ResourceCollection* owner, PXOwnedPtr<vCFolderRef> primary, PXOwnedPtr<vCFolderRef> user,
        int32_t scanEnabled);
    ~CPX3ResourceCategory();
    CPX3ResourceCategory(const CPX3ResourceCategory&) = delete;
    CPX3ResourceCategory& operator=(const CPX3ResourceCategory&) = delete;

    // Rebuilds the items from the folders (nothing when scanning is disabled); with notify tells the
    // backbone. 0.
    int32_t Scan(int32_t notify);
    int32_t GetItemCount();
    // The item, or null outside 0..count-1.
    vCFRef* GetItem(int32_t index);
    // Last component of the primary folder, else of the user folder, else empty.
    vCString GetName() const;
    // The first item whose base name equals the name without regard to case, or null.
    vCFRef* FindItemByName(const vCString& name);
    // The category folder (primary first) that holds item n, or null.
    vCFolderRef* GetItemFolder(int32_t index);
    // The folder new items of this category are written to (made on demand with create), or null.
    vCFolderRef* GetWritableFolder(int32_t create);
    // Sets (or makes) the user twin and rescans without notice: 0, 6 for null.
    [[nodiscard]] int32_t SetUserFolder(const vCFolderRef* folder);
    // Takes the reference over and inserts it at position (clamped; -1 appends) when the file opens and
    // the owner's filter accepts it: 0, else 6 (the reference is deleted).
    [[nodiscard]] int32_t AddItem(vCFRef* file, int32_t position);
    // Drops every item whose file no longer exists.
    void PruneMissingItems();

    int32_t GetSerialId() const { return m_serialId; }
    CPX3ResourceCollection* GetOwner() const { return m_pOwner; }
    const vCFolderRef* GetPrimaryFolder() const { return m_pPrimary.get(); }
    const vCFolderRef* GetUserFolderRef() const { return m_pUser.get(); }
    int32_t IsScanned() const { return m_scanned; }

private:
    friend class CPX3ResourceCollection;
    // Whether the file opens and the owner's filter (a category without owner accepts all) keeps it.
    // Whether the file is an item: it opens and the filter takes it. refused, when given, tells a file
    // that opened and that the filter refused (damaged, or of another kind).
    bool Accepts(const vCFRef& file, bool* refused = nullptr);
    void EnsureScanned();
    void ClearItems() { m_items.clear(); }

    int32_t m_serialId;
    CPX3ResourceCollection* m_pOwner;
    PXOwnedPtr<vCFolderRef> m_pPrimary;
    PXOwnedPtr<vCFolderRef> m_pUser;
    std::vector<PXOwnedPtr<vCFRef>> m_items;
    int32_t m_scanEnabled;
    int32_t m_scanned { 0 };
};

// A family of content files presented as categories of items over a built-in root and a user root. A
// built-in sub-folder and a user sub-folder of the same name (without regard to case) make one
// category; a user sub-folder without a built-in twin makes its own, after the built-in ones. With the
// root-is-a-category flag the built-in root (with the user root as its twin) is the first category.
// The collection remembers a current category name and item path and keeps them, with the extra items,
// as one record of the settings file: a run of string chunks, 100 per extra item, then 102 (category
// name) and 101 (item path). The current category and item are written whether or not there are extra
// items; only a collection with nothing to keep writes no record.
// Threads: main thread only; callbacks run synchronously inside the calls. Owned by its manager.
class CPX3ResourceCollection : public vCCmdTarget {
public:
    static constexpr uint32_t kNoSettingsTag = 0xFFFFFFFFu;
    static constexpr uint32_t kChunkExtraItem = 100;
    static constexpr uint32_t kChunkCurrentItem = 101;
    static constexpr uint32_t kChunkCurrentCategory = 102;

    using ItemFilter = std::function<int32_t(vCStream* stream, CPX3ResourceCategory* category)>;
    using FolderListHook = std::function<void(std::vector<PXOwnedPtr<vCFolderRef>>& folders)>;
    using SelectCallback = std::function<int32_t(CPX3ResourceCollection* collection, int32_t categoryId, int32_t item)>;
    using NameCallback = std::function<int32_t(const vCString& name)>;

    CPX3ResourceCollection();
    ~CPX3ResourceCollection() override;
    CPX3ResourceCollection(const CPX3ResourceCollection&) = delete;
    CPX3ResourceCollection& operator=(const CPX3ResourceCollection&) = delete;

    virtual void SetItemFilter(ItemFilter filter) { m_filter = std::move(filter); }
    virtual void SetLoadCallback(FolderListHook hook) { m_folderHook = std::move(hook); }
    virtual void SetSelectCallback(SelectCallback callback) { m_select = std::move(callback); }
    virtual void SetNameCallback(NameCallback callback) { m_nameCheck = std::move(callback); }

    // Stores kind, owner and tag, copies both roots (creating the missing ones), scans when asked and
    // reads the settings record through the interface manager's settings file (null: none; its texts
    // also give the reserved category name). 6 for a null owner or folder, 24 without memory.
    [[nodiscard]] int32_t Initialise(int32_t kind, void* owner, const vCFolderRef* builtIn, const vCFolderRef* user,
        int32_t scanNow, uint32_t settingsTag, CPX3UIManager* manager = nullptr);
    // Rebuilds the category list; 0.
    int32_t ScanCategories();
    int32_t GetCategoryCount();
    CPX3ResourceCategory* GetCategory(int32_t index);
    CPX3ResourceCategory* FindCategoryByName(const vCString& name);
    // These three do not scan.
    int32_t FindCategoryIDByName(const vCString& name) const;
    CPX3ResourceCategory* GetCategoryByID(int32_t id) const;
    int32_t IndexOfCategoryID(int32_t id) const;
    vCFRef* GetItemByCategoryID(int32_t id, int32_t item);
    // Appends, for every category in order, its first item of that base name. 0.
    int32_t FindItemsByName(const vCString& name, vCArray<vCFRef*>& out);
    // Makes a user category: "." becomes a space, ":" a "-", and the name one folder name
    // (SanitiseFileName: a "\" or "/" never makes a path). 0, 6 without a user root or
    // for an empty name, or the folder creation's failure.
    [[nodiscard]] int32_t AddCategory(vCString& name, int32_t notify);
    // 0 for the reserved name (an interface text), else 1 without a check, else the check's answer.
    int32_t IsCategoryNameAllowed(const vCString& name) const;
    // Records the current item, then the selection handler's answer (2 without one).
    int32_t SelectItem(int32_t categoryId, int32_t item);
    int32_t SetCurrentItem(int32_t categoryId, int32_t item);
    int32_t SetCurrentItemByName(int32_t categoryId, const vCFRef* file);
    int32_t SetCurrentCategoryByName(const vCString& name);
    int32_t ClearCurrent(int32_t keepCategory);
    // The loaded-resource list is never filled on this platform; emptying it is all there is. 0.
    int32_t UnloadResources();
    // 0, or 2 after a read failure (reported).
    int32_t LoadSettingsRecord();
    // Appends the record under the settings tag: 0 (nothing without a tag or stream) or the write's result.
    [[nodiscard]] int32_t WriteSettingsRecord(vCStream* stream);

    // The category name no category may take.
    void SetReservedName(const vCString& name) { m_reservedName = name; }
    void SetRootIsCategory(int32_t flag) { m_rootIsCategory = flag; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetSerialId() const { return m_serialId; }
    void* GetOwner() const { return m_pOwnerObject; }
    const vCFolderRef* GetBuiltInRoot() const { return m_pBuiltInRoot.get(); }
    const vCFolderRef* GetUserRoot() const { return m_pUserRoot.get(); }
    CPX3ResourceCategory& GetExtraItems() { return m_extraItems; }
    const vCString& GetCurrentCategoryName() const { return m_currentCategory; }
    const vCString& GetCurrentItemPath() const { return m_currentItem; }
    void SetCurrentItemPath(const vCString& path) { m_currentItem = path; }
    // How many files the item filter has been asked about (each scan opens every candidate once).
    int64_t GetFilterCalls() const { return m_filterCalls; }

private:
    friend class CPX3ResourceCategory;
    static int32_t NextCategorySerial();
    void NotifyCategoryChanged(CPX3ResourceCategory* category, PXMsgWord sender);
    void EnsureScanned();
    int32_t ReadRecordChunks(vCStream& record);

    int32_t m_kind { -1 };
    int32_t m_serialId;
    void* m_pOwnerObject { nullptr };
    PXOwnedPtr<vCFolderRef> m_pBuiltInRoot;
    PXOwnedPtr<vCFolderRef> m_pUserRoot;
    int32_t m_rootIsCategory { 1 };
    int32_t m_scanned { 0 };
    std::vector<std::unique_ptr<CPX3ResourceCategory>> m_categories;
    CPX3ResourceCategory m_extraItems;
    uint32_t m_settingsTag { kNoSettingsTag };
    ItemFilter m_filter;
    FolderListHook m_folderHook;
    SelectCallback m_select;
    NameCallback m_nameCheck;
    vCArray<vCResourceObject*> m_loadedResources;
    vCString m_currentCategory;
    vCString m_currentItem;
    vCString m_reservedName;
    CPX3UIManager* m_pManager { nullptr };
    int64_t m_filterCalls { 0 };
};

// Case-insensitive equality of two names; an empty name equals nothing.
bool NamesEqualNoCase(const vCString& a, const vCString& b);
// Content files left out because they are damaged, cut short or of another kind (a collection's filter
// refused them, or their reader failed): told to the painter by path in one message (code 6), each file
// once in the program's run, so that a rescan repeats nothing. Main thread only, as every collection.
void TellLeftOutFiles(const std::vector<vCString>& paths);
