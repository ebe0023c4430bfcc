/*
 * Keeps one resource collection per tool command and turns menu choices, dialog data and messages
 * into calls on them. Initialise comes first: it installs the bundle's presets, makes the starting
 * collections and then reads the state record, so that remembered categories are looked up among
 * installed folders. GetPresetCollection is the common way in and makes a collection at its first
 * use. A menu choice travels from ChooseFromMenu through the collection's SelectItem back into
 * SelectPreset, which applies the file. Failures to apply, list or save a preset are told to the
 * painter while the method still returns kResultOK.
 */
#include <ui/managers/CPX3PresetManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3PersistencyManager.h>
#include <ui/managers/CPX3ToolPreset.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/PresetText.h>

#include <array>

namespace {

// The painting tools whose collections exist from the start, by select-tool command.
constexpr std::array<uint32_t, 13> kStartTools { ResourceIds::kCmdOilBrush, ResourceIds::kCmdPencil,
    ResourceIds::kCmdKnife, ResourceIds::kCmdAirbrush, ResourceIds::kCmdRoller, ResourceIds::kCmdPastel,
    ResourceIds::kCmdPen, ResourceIds::kCmdTube, ResourceIds::kCmdChalk, ResourceIds::kCmdEraser, ResourceIds::kCmdFill,
    ResourceIds::kCmdWatercolor, ResourceIds::kCmdInkPen };

// Pointers cross the message system as plain words and are cast back by the receiver, as OnMessage
// does with the stream of kMsgWriteSettings. What p points to must stay alive for the whole
// message call.
PXMsgWord Word(const void* p)
{
    return reinterpret_cast<PXMsgWord>(p);
}

// The marker file in the caches folder; false without a caches folder.
bool MarkerFile(vCFRef& file)
{
    vCFolderRef caches;
    (void)GetCachesFolderPath(caches); // always 0: the folder's validity tells
    if (!caches.IsValid())
        return false;
    caches.MakeFileRef(vCString(CPX3PresetManager::kMarkerName), file);
    return true;
}

// A missing field reads as an empty string, so short entries need no special case. Only the upper
// bound is checked, so index must not be negative; the field comes back as the split left it.
vCString TrimmedSplitField(const vCArray<vCString>& fields, int32_t index)
{
    return index < fields.GetCount() ? fields[index] : vCString();
}

} // namespace

CPX3PresetManager::CPX3PresetManager(CPX3UIManager* manager)
    : CPX3UIBaseObject(manager)
{
}

CPX3PresetManager::~CPX3PresetManager() = default;

void CPX3PresetManager::Report(int32_t code, uint32_t textId) const
{
    // Without a manager no text can be looked up; the code is then reported with an empty text.
    CPX3UIManager* manager = GetManager();
    Report(code, manager ? manager->InterfaceText(textId) : vCString());
}

void CPX3PresetManager::Report(int32_t code, const vCString& text) const
{
    ReportFailure(code, text);
}

int32_t CPX3PresetManager::GetCurrentTool()
{
    // -1 means not known yet. The answer is a tool type and is translated to the select-tool
    // command, the number under which collections are filed. toolId starts at 0, so type 0 is what
    // gets translated when nobody answers.
    if (m_currentTool == -1) {
        int32_t toolId = 0;
        (void)QueryBackbone(ResourceIds::kMsgCurrentToolId, Word(this), Word(&toolId), 0); // answer in toolId
        m_currentTool = CPX3UIManager::CommandFromToolType(toolId);
    }
    return m_currentTool;
}

int32_t CPX3PresetManager::InstallPresets()
{
    vCFolderRef installed;
    // The folder lookup's own code is replaced by kResultCreateFailure, while failures of the
    // bundle path and of the copy go back unchanged.
    if (ResolveContentFolder(FileLocation::kPresets, &installed, 1) != kResultOK)
        return kResultCreateFailure;
    vCFolderRef bundle;
    if (int32_t r = bundle.SetFromAppRelative(InterfaceTextField(ResourceIds::kTextFolderPresets, 0), 0))
        return r;
    int32_t r = bundle.CopyTreeTo(installed, 1);
    return r == 1 ? kResultOK : r; // an empty bundle folder has nothing to copy
}

void CPX3PresetManager::TellUnreadMarker(int32_t code, const vCFRef& marker) const
{
    vCString path;
    marker.GetPath(path);
    // The text's two fields go around the marker's name; without the text an English one stands in.
    vCString before = InterfaceTextField(ResourceIds::kTextPresetsMarkerUnread, 0);
    vCString after = InterfaceTextField(ResourceIds::kTextPresetsMarkerUnread, 1);
    // An empty field or one starting with % counts as a missing text. Both halves are replaced
    // together, even if one is present, so that a translated half is not joined to an English one.
    if (before.IsEmpty() || before[0] == u'%' || after.IsEmpty() || after[0] == u'%') {
        before = u"The presets' installed mark in ";
        after = u" could not be read; the presets are taken as installed.";
    }
    vCString message = vCString::Concat(before, path);
    message += after;
    Report(code, message);
}

int32_t CPX3PresetManager::Initialise()
{
    vCFRef marker;
    bool haveMarker = MarkerFile(marker);
    // Without a caches folder there is no marker to open; opened is then kResultOK and neither
    // branch below runs.
    vCFile probe;
    // Only the marker's being there counts: one that is there but cannot be opened still says the
    // presets were installed (installing again would copy over the painter's changes), and is told.
    const int32_t opened = haveMarker ? probe.Open(&marker, vCFile::kModeRead) : kResultOK;
    // An opened marker skips both branches, one that exists but fails to open is told, and a
    // missing one leads to the install. The marker is written after the copy has succeeded, so a
    // failed copy is tried again at the next start.
    if (opened != kResultOK && FileRefExists(marker)) {
        TellUnreadMarker(opened, marker);
    } else if (opened != kResultOK && InstallPresets() == kResultOK) {
        vCFile out;
        // A marker that cannot be written only makes the next start install again.
        if (out.Open(&marker, vCFile::kModeWrite) == kResultOK && WriteLongChunk(&out, 0, 1) == kResultOK)
            (void)out.Close();
        else
            (void)out.Abandon();
    }
    (void)probe.Close(); // only opened to see that the marker is there
    // The collections are made without a scan. LoadState then scans those it has a category for,
    // and by that time the installed folders must be in place.
    for (uint32_t command : kStartTools)
        (void)GetPresetCollection(static_cast<int32_t>(command), 1); // a tool without a folder has no presets
    (void)LoadState(); // a damaged record is told inside
    return kResultOK;
}

CPX3ResourceCollection* CPX3PresetManager::GetPresetCollection(int32_t command, int32_t create)
{
    // The test for -1 is made again before anything is created, so a tool that is still unknown
    // after this gets no collection.
    if (command == -1)
        command = GetCurrentTool();
    for (auto& collection : m_collections) {
        if (collection->GetKind() == command)
            return collection.get();
    }
    if (!create || command == -1)
        return nullptr;
    // The command name doubles as the tool's folder name, so a command without a name can have no
    // collection.
    const vCString name = CPX3UIManager::GetCommandName(static_cast<uint32_t>(command));
    if (name.IsEmpty())
        return nullptr;
    vCFolderRef installed;
    if (ResolveContentFolder(FileLocation::kPresets, &installed, 1) != kResultOK)
        return nullptr;
    vCFolderRef* toolFolder = installed.NewSubFolderForName(name);
    if (!toolFolder)
        return nullptr;
    // NewSubFolderForName hands over an allocated reference. It is copied into a local and deleted
    // at once, so the later early returns have nothing to free.
    vCFolderRef root(*toolFolder);
    PXDelete(toolFolder);
    (void)root.Create(); // a folder that cannot be made lists nothing
    // The filter has to be set before the first scan, because a category takes no file while its
    // collection has no filter. The callback can capture this because the manager owns the
    // collections.
    auto collection = std::make_unique<CPX3ResourceCollection>();
    collection->SetItemFilter([](vCStream* stream, CPX3ResourceCategory*) { return IsToolPresetStream(stream); });
    collection->SetSelectCallback([this](CPX3ResourceCollection* c, int32_t categoryId, int32_t item) {
        return SelectPreset(c, categoryId, item);
    });
    // One folder serves as both roots, so presets are listed where they are saved. The 0 puts the
    // scan off to the first use, and kNoSettingsTag means the collection has no record of its own:
    // WriteState stores its selection. A collection that fails here is not kept, so the next
    // request tries again.
    if (collection->Initialise(command, this, &root, &root, 0, CPX3ResourceCollection::kNoSettingsTag, GetManager()))
        return nullptr;
    // The vector holds owning pointers, so a collection keeps its address when the vector grows
    // and pointers returned earlier stay usable.
    m_collections.push_back(std::move(collection));
    return m_collections.back().get();
}

int32_t CPX3PresetManager::SelectPreset(CPX3ResourceCollection* collection, int32_t categoryId, int32_t item)
{
    vCFRef* file = collection ? collection->GetItemByCategoryID(categoryId, item) : nullptr;
    if (!file)
        return kResultBadArgument;
    CPX3ToolPreset preset;
    int32_t r = preset.SetFile(file);
    if (!r)
        r = preset.Apply(GetManager());
    // The failure ends here: it is told once, and the collection that called back gets kResultOK.
    if (r)
        Report(r, ResourceIds::kTextPresetApplyFailed);
    return kResultOK;
}

int32_t CPX3PresetManager::LoadCategoryPresets(
    int32_t command, int32_t categoryId, std::vector<std::unique_ptr<CPX3ToolPreset>>& out)
{
    // Forgetting the cached tool first makes GetCurrentTool ask the backbone again, so the list
    // follows the tool in use now.
    if (command == -1) {
        m_currentTool = -1;
        command = GetCurrentTool();
    }
    CPX3ResourceCollection* collection = GetPresetCollection(command, 1);
    if (!collection)
        return kResultOK;
    (void)collection->GetCategoryCount(); // scans when needed
    // GetCategoryByID searches the present list without scanning, which is why the count is asked
    // for first.
    CPX3ResourceCategory* category = collection->GetCategoryByID(categoryId);
    if (!category)
        return kResultOK;
    for (int32_t i = 0; i < category->GetItemCount(); ++i) {
        vCFRef* file = category->GetItem(i);
        if (!IsToolPresetFile(file))
            continue;
        auto preset = std::make_unique<CPX3ToolPreset>();
        // The first preset that cannot be set ends the listing. Those appended before it stay in
        // out, and the tool still becomes current.
        if (int32_t r = preset->SetFile(file)) {
            Report(r, ResourceIds::kTextPresetListFailed);
            break;
        }
        out.push_back(std::move(preset));
    }
    m_currentTool = command;
    return kResultOK;
}

int32_t CPX3PresetManager::AddPreset(CPX4CreatePresetData* data, int32_t overwrite, vCFRef* file)
{
    if (!data)
        return kResultBadArgument;
    CPX3ResourceCollection* collection = GetPresetCollection(GetCurrentTool(), 1);
    if (!collection) {
        Report(kResultBadArgument, ResourceIds::kTextPresetNoCategory);
        return kResultOK;
    }
    CPX3ResourceCategory* category = collection->FindCategoryByName(data->m_category);
    if (!category) {
        // AddCategory rewrites the name it is given, so it gets a copy and the second lookup uses
        // the rewritten one: the dot in "Wet.Soft" becomes a space. It can also return kResultOK
        // without making a category, for a reserved name for instance, so the lookup decides and
        // not the code.
        vCString name(data->m_category);
        (void)collection->AddCategory(name, 0); // looked up again below
        category = collection->FindCategoryByName(name);
    }
    vCFolderRef* folder = category ? category->GetWritableFolder(1) : nullptr;
    if (!folder) {
        Report(kResultBadArgument, ResourceIds::kTextPresetNoCategory);
        return kResultOK;
    }
    const vCString extension = InterfaceTextField(ResourceIds::kTextPresetExtension, 0);
    const vCString name = SanitiseFileName(data->m_name);
    // The file name is the sanitised name joined to the extension, so neither may be missing. As
    // with the other texts, a leading % marks an extension that was not found.
    if (extension.IsEmpty() || extension[0] == u'%' || name.IsEmpty()) {
        Report(kResultBadArgument, ResourceIds::kTextPresetSaveFailed);
        return kResultOK;
    }
    // The caller's data changes here: from now on m_name holds the complete file name with its
    // extension.
    data->m_name = vCString::Concat(name, extension);
    vCFRef target;
    folder->MakeFileRef(data->m_name, target);
    if (!overwrite && target.Exists()) {
        vCString message = InterfaceTextField(ResourceIds::kTextPresetExists, 0);
        message += vCString(u" ");
        message += name;
        message += vCString(u" ");
        message += InterfaceTextField(ResourceIds::kTextPresetExists, 1);
        Report(kResultBadArgument, message);
        return kResultOK;
    }
    // The path is handed out before anything is written, so a filled file does not prove that the
    // preset was saved.
    if (file)
        *file = target;
    CPX3ToolPreset preset;
    if (preset.SetIcon(data->m_pIcon)) {
        Report(kResultCreateFailure, ResourceIds::kTextPresetSaveFailed);
        return kResultOK;
    }
    preset.m_applySize = data->m_applySize;
    preset.m_applyColour = data->m_applyColour;
    // Written whole or not at all: the file only replaces an old one once every byte is written.
    vCFile out;
    if (int32_t r = out.Open(&target, vCFile::kModeWrite)) {
        Report(r, ResourceIds::kTextPresetNoCategory);
        return kResultOK;
    }
    // Close puts the finished file in place, so its result is part of the save. After a failed
    // write Abandon drops the new file, and an older preset of that name stays as it was.
    int32_t r = preset.WriteToStream(&out, nullptr);
    if (!r)
        r = out.Close();
    else
        (void)out.Abandon(); // the failure below is what the painter hears
    if (r) {
        Report(r, ResourceIds::kTextPresetSaveFailed);
        return kResultOK;
    }
    (void)category->Scan(0); // always 0
    (void)NotifyUI(ResourceIds::kMsgPresetSaved, Word(category), GetCurrentTool(), 0); // a notice
    return kResultOK;
}

int32_t CPX3PresetManager::ShowUserPresetFolder()
{
    CPX3ResourceCollection* collection = GetPresetCollection(-1, 1);
    const vCFolderRef* root = collection ? collection->GetUserRoot() : nullptr;
    if (!root) {
        Report(kResultCreateFailure, ResourceIds::kTextFolderOpenFailed);
        return kResultOK;
    }
    // The collection hands out its root as const, so the folder is created through a copy. It is
    // shown only after Create has succeeded.
    vCFolderRef folder(*root);
    int32_t r = folder.Create();
    if (r == kResultOK)
        r = folder.ShowInSystem();
    if (r != kResultOK)
        Report(r, r == kResultUnavailable ? ResourceIds::kTextFolderOpenerMissing : ResourceIds::kTextFolderOpenFailed);
    return kResultOK;
}

int32_t CPX3PresetManager::ChooseFromMenu(int32_t menu, int32_t item)
{
    CPX3ResourceCollection* collection = GetPresetCollection(GetCurrentTool(), 1);
    // Subtracting 100 undoes the menu numbering: menu 1103 with item 102 means category id 1003,
    // index 2. Asking for the count scans when needed, which the lookup by id does not do.
    if (menu != kCommandMenu) {
        // Only menus of this tool's categories are ours; any other menu's choice goes on to its owner.
        if (!collection || collection->GetCategoryCount() == 0 || !collection->GetCategoryByID(menu - 100))
            return kResultOK;
        (void)collection->SelectItem(menu - 100, item - 100); // failures are told by the handler
        (void)collection->UnloadResources();
        return kResultNotFound;
    }
    // In the command menu the item is the command itself, without the offset of 100.
    if (collection)
        (void)collection->UnloadResources();
    if (CPX3UIManager* manager = GetManager())
        (void)manager->ExecuteCommand(static_cast<uint32_t>(item), 0, 0, this, 0); // reported by the dispatcher
    return kResultNotFound;
}

int32_t CPX3PresetManager::WriteState(vCStream* stream)
{
    if (!stream)
        return kResultOK;
    vCMemFile payload;
    bool any = false;
    for (auto& collection : m_collections) {
        if (collection->GetCurrentCategoryName().IsEmpty() && collection->GetCurrentItemPath().IsEmpty())
            continue;
        // A collection of kind 7 with the category Inks and no preset gives "7|Inks|". The
        // category always stands second and the path third, as LoadState expects.
        vCString entry;
        entry.AppendInteger(collection->GetKind());
        entry += vCString(u"|");
        entry += collection->GetCurrentCategoryName();
        entry += vCString(u"|");
        entry += collection->GetCurrentItemPath();
        if (int32_t r = WriteStringChunk(&payload, 0, entry))
            return r;
        any = true;
    }
    if (!any)
        return kResultOK;
    // The entries are gathered in memory because the record is written as one chunk whose size
    // must be known. That size is passed as 32 bits, hence the limit.
    int64_t size = payload.GetSize();
    if (size > INT32_MAX)
        return kResultBadArgument;
    return WriteBytesChunk(stream, kStateTag, payload.Data(), static_cast<int32_t>(size));
}

int32_t CPX3PresetManager::LoadState()
{
    CPX3UIManager* manager = GetManager();
    CPX3PersistencyManager* persistency = manager ? manager->GetPersistencyManager() : nullptr;
    vCMemFile record;
    if (!persistency || persistency->ReadRecord(kStateTag, &record) != kResultOK || record.GetSize() <= 0)
        return kResultOK;
    const int64_t end = record.GetSize();
    // A chunk header takes 12 bytes, a 4-byte tag and an 8-byte size. With 50 bytes in the record
    // and a chunk ending at 40, 40 + 12 is more than 50, so the loop stops and the last ten bytes
    // are ignored.
    while (record.Tell() + 12 <= end) {
        ChunkHeader header;
        if (int32_t r = ReadChunkHeader(&record, &header)) {
            Report(r, ResourceIds::kTextSettingsReadFailed);
            return kResultNotFound;
        }
        if (header.tag == 0) {
            vCString entry;
            if (ReadTextPayload(&record, header.size, entry) == kResultOK) {
                vCArray<vCString> fields;
                (void)entry.SplitByChar(fields, u'|'); // the count is in fields
                vCString first = TrimmedSplitField(fields, 0);
                if (first.IsInteger()) {
                    // Creating on demand gives tools outside kStartTools their selection back too.
                    // A category that no longer exists is ignored by the collection.
                    if (CPX3ResourceCollection* c = GetPresetCollection(first.ToInteger(), 1)) {
                        (void)c->SetCurrentCategoryByName(fields.GetCount() > 1 ? fields[1] : first); // always 0
                        if (fields.GetCount() > 2)
                            c->SetCurrentItemPath(fields[2]);
                    }
                }
            }
        }
        // The next position comes from the header and not from what was read, so a chunk that was
        // skipped or only partly read does not shift the ones after it.
        if (record.Seek(header.end))
            break;
    }
    return kResultOK;
}

int32_t CPX3PresetManager::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord, int32_t)
{
    switch (id) {
    case ResourceIds::kMsgMenuItemChosen:
        return ChooseFromMenu(static_cast<int32_t>(sender), static_cast<int32_t>(data));
    case ResourceIds::kMsgWriteSettings:
        return WriteState(reinterpret_cast<vCStream*>(data));
    case ResourceIds::kMsgSelectTool:
        // The message carries a tool type, which needs the same translation as the answer in
        // GetCurrentTool.
        m_currentTool = CPX3UIManager::CommandFromToolType(static_cast<int32_t>(data));
        return kResultOK;
    default:
        return kResultOK;
    }
}
