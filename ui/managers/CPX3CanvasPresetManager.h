#pragma once

#include <ui/managers/CPX3CanvasPreset.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3UIBaseObject.h>

#include <cstdint>
#include <memory>

class vCStream;

// The canvas presets: a collection of canvas preset files and one of paper grain images, both over the
// bundle's folders and the painter's own (only their sub-folders are categories), and the current canvas settings, kept
// in the settings file as a whole canvas preset file (record 0xFF003F88). The new-painting screens read preset files
// themselves; a new painting made from an image takes the current preset's paper. Threads: main thread only. Owned by
// the interface manager.
class CPX3CanvasPresetManager : public CPX3UIBaseObject {
public:
    static constexpr uint32_t kCurrentPresetTag = 0xFF003F88u;
    static constexpr uint32_t kPresetCollectionTag = 0xFF003703u;
    static constexpr uint32_t kGrainCollectionTag = 0xFF003704u;

    explicit CPX3CanvasPresetManager(CPX3UIManager* manager);
    ~CPX3CanvasPresetManager() override;

    // Makes both collections and reads the current preset from the settings file: 0, or the failure
    // of a missing folder (no collections then).
    [[nodiscard]] int32_t Initialise();
    // A grain picked for the canvas: with a stream, 16 (told) when it holds no image; without one the
    // painter chooses a file among the grains, which is then run as the grain command. 0 or the
    // command's result.
    int32_t LoadGrainFromStream(vCStream* stream);
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    // Item filters of the two collections.
    static int32_t FilterPresetFile(vCStream* stream, CPX3ResourceCategory* category);
    static int32_t FilterGrainFile(vCStream* stream, CPX3ResourceCategory* category);

    CPX3ResourceCollection* GetPresetCollection() const { return m_pPresets.get(); }
    CPX3ResourceCollection* GetGrainCollection() const { return m_pGrains.get(); }
    CPX3CanvasPreset* GetCurrentPreset() const { return m_pCurrent.get(); }
    // Makes a copy of the settings (and coloured paper) the current preset; 0, 6 for null settings.
    [[nodiscard]] int32_t SetCurrentPreset(const CCanvasPresetInfo* settings, const CColouredPaperInfo* paper);

private:
    [[nodiscard]] int32_t MakeCollection(
        std::unique_ptr<CPX3ResourceCollection>& out, uint32_t location, uint32_t tag, bool presets);
    [[nodiscard]] int32_t WriteRecords(vCStream* settings);
    void Report(int32_t code, uint32_t textId) const;

    std::unique_ptr<CPX3ResourceCollection> m_pPresets;
    std::unique_ptr<CPX3ResourceCollection> m_pGrains;
    std::unique_ptr<CPX3CanvasPreset> m_pCurrent;
};
