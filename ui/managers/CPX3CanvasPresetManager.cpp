/*
 * Offers the canvas presets and paper grains as two filtered resource collections and keeps the
 * current canvas preset between sessions. Initialise builds both collections and then restores the
 * preset from the persistency manager's record. SetCurrentPreset replaces it, and the
 * write-settings message stores it again under the same tag, followed by the collections' own
 * settings. Presets pass through the canvas preset file form in memory both when they are set and
 * when they are stored. Choosing a grain file is separate: the file is checked to be an image and
 * then passed on as a command.
 */
#include <ui/managers/CPX3CanvasPresetManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3PersistencyManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/PresetText.h>

namespace {
// Shared by the grain collection and the file chooser, so both work on the same location.
constexpr uint32_t kPaperGrainLocation = FileLocation::kFirst + 3;
} // namespace

CPX3CanvasPresetManager::CPX3CanvasPresetManager(CPX3UIManager* manager)
    : CPX3UIBaseObject(manager)
{
}

CPX3CanvasPresetManager::~CPX3CanvasPresetManager() = default;

// Without an interface manager the failure is still reported, with an empty text.
void CPX3CanvasPresetManager::Report(int32_t code, uint32_t textId) const
{
    CPX3UIManager* manager = GetManager();
    ReportFailure(code, manager ? manager->InterfaceText(textId) : vCString());
}

// Judges a file by its first line and ignores the category. Letter case does not matter here,
// while IsCanvasPresetStream compares exactly.
int32_t CPX3CanvasPresetManager::FilterPresetFile(vCStream* stream, CPX3ResourceCategory*)
{
    const vCString header = CanvasPresetHeader();
    if (!stream)
        return 0;
    vCString line;
    if (ReadHeaderLine(stream, line))
        return 0;
    return NamesEqualNoCase(line, header) ? 1 : 0;
}

int32_t CPX3CanvasPresetManager::FilterGrainFile(vCStream* stream, CPX3ResourceCategory*)
{
    return stream && IsImageStream(stream) ? 1 : 0;
}

// The caller's pointer is set only after the collection has initialised, so a failure leaves it as
// it was. The built-in folder is required; its failure ends the call.
int32_t CPX3CanvasPresetManager::MakeCollection(
    std::unique_ptr<CPX3ResourceCollection>& out, uint32_t location, uint32_t tag, bool presets)
{
    vCFolderRef builtIn;
    if (int32_t r = ResolveBuiltInContentFolder(location, &builtIn, 0))
        return r;
    auto collection = std::make_unique<CPX3ResourceCollection>();
    collection->SetRootIsCategory(0);
    collection->SetItemFilter(presets ? &FilterPresetFile : &FilterGrainFile);
    // The painter's own categories are folders of the location's user folder; without one, only the
    // built-in categories are offered.
    vCFolderRef user;
    (void)ResolveContentFolder(location, &user, 1); // a folder that cannot be had stays empty
    if (int32_t r = collection->Initialise(0, this, &builtIn, &user, 0, tag, GetManager()))
        return r;
    out = std::move(collection);
    return kResultOK;
}

// The grain collection has to exist before the stored preset is read, because a grain named in
// that preset may be looked up there. If either collection fails, the stored preset is not
// restored.
int32_t CPX3CanvasPresetManager::Initialise()
{
    if (int32_t r = MakeCollection(m_pPresets, FileLocation::kCanvasPresets, kPresetCollectionTag, true))
        return r;
    if (int32_t r = MakeCollection(m_pGrains, kPaperGrainLocation, kGrainCollectionTag, false))
        return r;
    CPX3UIManager* manager = GetManager();
    CPX3PersistencyManager* persistency = manager ? manager->GetPersistencyManager() : nullptr;
    vCMemFile record;
    // A missing or empty record is no error and simply leaves no current preset.
    if (persistency && persistency->ReadRecord(kCurrentPresetTag, &record) == kResultOK && record.GetSize() > 0) {
        // The preset keeps a bare pointer to the grain collection, which must therefore outlive
        // the preset's reading.
        auto preset = std::make_unique<CPX3CanvasPreset>(m_pGrains.get());
        // A stored preset that cannot be read is dropped: the next new painting takes the defaults.
        if (preset->LoadFromStream(&record, vCString()) == kResultOK)
            m_pCurrent = std::move(preset);
    }
    return kResultOK;
}

// The new preset is built completely before it replaces the current one, so any failure keeps the
// old preset. A null paper stands for default paper values without an image.
int32_t CPX3CanvasPresetManager::SetCurrentPreset(const CCanvasPresetInfo* settings, const CColouredPaperInfo* paper)
{
    if (!settings)
        return kResultBadArgument;
    // Through the file form, so the preset owns copies of the images rather than borrowing them.
    CColouredPaperInfo noPaper;
    vCMemFile file;
    if (int32_t r = WriteCanvasPresetFile(&file, settings, paper ? paper : &noPaper))
        return r;
    auto preset = std::make_unique<CPX3CanvasPreset>(m_pGrains.get());
    // Writing leaves the memory stream at its end; loading rewinds it first. The empty name keeps
    // the one stored from the settings.
    if (int32_t r = preset->LoadFromStream(&file, vCString()))
        return r;
    m_pCurrent = std::move(preset);
    return kResultOK;
}

// A preset that cannot be put into file form is left out and the collections are still written,
// but a failing write to the settings stream ends the call with its code.
int32_t CPX3CanvasPresetManager::WriteRecords(vCStream* settings)
{
    if (!settings)
        return kResultOK;
    if (m_pCurrent) {
        vCMemFile file;
        if (WriteCanvasPresetFile(&file, m_pCurrent->GetSettings(), m_pCurrent->GetColouredPaper()) == kResultOK) {
            int64_t size = file.GetSize();
            // The chunk writer takes a 32-bit length, so a larger preset is left out rather than
            // cut short.
            if (size <= INT32_MAX) {
                if (int32_t r = WriteBytesChunk(settings, kCurrentPresetTag, file.Data(), static_cast<int32_t>(size)))
                    return r;
            }
        }
    }
    for (CPX3ResourceCollection* collection : { m_pPresets.get(), m_pGrains.get() }) {
        // A collection is null until Initialise has made it, so settings can be written before
        // that or after a failed start.
        if (collection) {
            if (int32_t r = collection->WriteSettingsRecord(settings))
                return r;
        }
    }
    return kResultOK;
}

// A null stream means that the painter is asked for a file. An unsuitable file is reported to the
// painter here and the call still returns 0.
int32_t CPX3CanvasPresetManager::LoadGrainFromStream(vCStream* stream)
{
    if (stream) {
        if (!IsImageStream(stream))
            Report(kResultEndOfData, ResourceIds::kTextFillTextureNotImage);
        return kResultOK;
    }
    CPX3UIManager* manager = GetManager();
    CPX3FileLocationManager* locations = manager ? manager->GetFileLocations() : nullptr;
    if (!locations)
        return kResultOK;
    vCFRef file;
    // A file list that stays up answers later: the load runs again with the choice, on the canvas
    // preset manager the interface manager has then.
    int32_t r = locations->ChooseContentFile(kPaperGrainLocation, 1, &file, vCString(), 0, [manager] {
        if (CPX3CanvasPresetManager* presets = manager->GetCanvasPresets())
            (void)presets->LoadGrainFromStream(nullptr); // always 0; failures are told
    });
    // Tested ahead of the general failure so that a cancelled choice brings up no error message.
    if (r == kResultNotFound)
        return kResultOK; // cancelled, or answered later
    if (r) {
        Report(kResultEndOfData, ResourceIds::kTextFillTextureNotImage);
        return kResultOK;
    }
    vCFile chosen;
    // Open returns nonzero on failure, and the image test runs only on a file that did open.
    if (chosen.Open(&file, vCFile::kModeRead) || !IsImageStream(&chosen)) {
        Report(kResultEndOfData, ResourceIds::kTextFillTextureNotImage);
        return kResultOK;
    }
    // The command gets the address of a local file object, so its handler must be done with the
    // stream before ExecuteCommand returns.
    return manager->ExecuteCommand(
        ResourceIds::kCmdCanvasLoadGrainFromStream, reinterpret_cast<PXMsgWord>(&chosen), 0, this, 0);
}

// For the write-settings message the data word carries the settings stream, and a write failure
// goes back to the sender as the result.
int32_t CPX3CanvasPresetManager::OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t)
{
    if (id == ResourceIds::kMsgWriteSettings)
        return WriteRecords(reinterpret_cast<vCStream*>(data));
    if (id == ResourceIds::kMsgMenuItemChosen && m_pPresets)
        (void)m_pPresets->UnloadResources(); // always 0; the choice goes on to its own handler
    return kResultOK;
}
