#pragma once

// The engine messages of the layer stack: the commands and queries the interface, script playback and
// the undo history send to the layer manager, the notices the manager sends, and the records they carry.
// A message that names a layer passes a signed 64-bit index in its data (low word) and extra (high
// word) arguments; -1 in both means every layer. Others pass a record at data.

#include <foundation/vCCmdTarget.h>

#include <cstdint>

// Commands and queries handled by CLayerManager::OnMessage.
enum : uint32_t {
    kLayerMsgStackChanged = 0xFF001001u, // also the manager's notice (extra 1 structural, 0 property)
    kLayerMsgCount = 0xFF001002u,
    kLayerMsgCountInGroup = 0xFF001003u,
    kLayerMsgCurrent = 0xFF001004u,
    kLayerMsgClearCellFlags = 0xFF001008u,
    kLayerMsgFlagPaintedCells = 0xFF001009u,
    kLayerMsgPaperGrain = 0xFF00100Au,
    kLayerMsgGroupState = 0xFF00100Bu,
    kLayerMsgOpacity = 0xFF00100Eu,
    kLayerMsgVisibility = 0xFF00100Fu,
    kLayerMsgAdd = 0xFF001010u,
    kLayerMsgDelete = 0xFF001011u, // also the manager's notice that an empty slot was dropped
    kLayerMsgClear = 0xFF001012u,
    kLayerMsgMergeDown = 0xFF001013u,
    kLayerMsgMove = 0xFF001014u,
    kLayerMsgDuplicate = 0xFF001015u,
    kLayerMsgMergeAll = 0xFF001016u,
    kLayerMsgMergeGroup = 0xFF001017u,
    kLayerMsgBlendMode = 0xFF00101Bu,
    kLayerMsgBumpBlendMode = 0xFF00101Cu,
    kLayerMsgName = 0xFF00101Du,
    kLayerMsgRefused2a = 0xFF00101Eu,
    kLayerMsgRefused5 = 0xFF00101Fu,
    kLayerMsgStartTransform = 0xFF001020u,
    kLayerMsgEndTransform = 0xFF001021u,
    kLayerMsgGroupOpen = 0xFF001022u,
    kLayerMsgQueryZeroA = 0xFF001023u,
    kLayerMsgCanDelete = 0xFF001024u,
    kLayerMsgReveal = 0xFF001025u,
    kLayerMsgKeepResource = 0xFF001026u,
    kLayerMsgIsKnownResource = 0xFF001027u,
    kLayerMsgLocked = 0xFF001028u,
    kLayerMsgPositionLock = 0xFF00102Au,
    kLayerMsgPaintLock = 0xFF00102Bu,
    kLayerMsgLockAll = 0xFF00102Cu,
    kLayerMsgAnyLock = 0xFF00102Du,
    kLayerMsgRefused2b = 0xFF00102Eu,
    kLayerMsgClearSelection = 0xFF00102Fu,
    kLayerMsgRasterise = 0xFF001030u, // also the manager's notice that layers were rasterised
    kLayerMsgQueryZeroB = 0xFF001031u,
    kLayerMsgIsBlank = 0xFF001032u,
    kLayerMsgHasClearable = 0xFF001033u,
    kLayerMsgInsert = 0xFF001034u,
    kLayerMsgLayerBySerial = 0xFF001035u,
    kLayerMsgIndexBySerial = 0xFF001036u,
    kLayerMsgSerialOfLayer = 0xFF001037u,
    kLayerMsgSetCurrentQuietly = 0xFF001038u,
    kLayerMsgImageForNewPainting = 0xFF000037u,
    kLayerMsgImageSize = 0xFF001050u,
    kLayerMsgThumbnail = 0xFF001051u,
    kLayerMsgLayerImage = 0xFF001052u,
    kLayerMsgSnapshotText = 0xFF001087u,
    kLayerMsgCountB = 0xFF0010DAu,
    kLayerMsgRenderStickers = 0xFF0010FBu,
    kLayerMsgSecondColour = 0xFF001145u,
    kLayerMsgClearPaperName = 0xFF001146u,
    // Text editing, handed to a current text layer: the tool-changed message and the edit range.
    kLayerMsgToolChanged = 0xFF000034u,
    kLayerMsgTextEdit = 0xFF001163u,
    kLayerMsgTextFirst = 0xFF0010DCu,
    kLayerMsgTextLast = 0xFF0010E6u,
    // Sticker messages, handed to every sticker layer.
    kLayerMsgStickerA = 0xFF0010F5u,
    kLayerMsgStickerB = 0xFF0010F6u,
    kLayerMsgStickerC = 0xFF0010FCu,
};

// Notices the manager sends.
enum : uint32_t {
    kLayerNoticeDocumentChanged = 0xFF00000Du, // to the backbone, before every change of the painting
    kLayerNoticeEditStarting = 0xFF0010ABu, // to the interface, before a layer edit
    kLayerNoticeLocked = 0xFF0010CDu, // to the interface; a refused command returns its answer
    kLayerNoticeCurrentChanged = 0xFF001005u, // to the interface, the new index as a 64-bit value
};

// The record of the property messages: the layer index, a second word, and the value (an int32, a
// float or a pointer; pointer-sized so that a pointer fits). Queries write the value word.
struct LayerValueRecord {
    int32_t nIndex { 0 };
    int32_t nSecond { 0 };
    union {
        int32_t i;
        uint32_t u;
        float f;
        void* p;
    } value { .p = nullptr };
};

// The record of the layer-thumbnail message: the panel's request and the layer (-1: the current one).
struct CThumbnailRequest;
struct LayerThumbnailRecord {
    const CThumbnailRequest* request { nullptr };
    int32_t nIndex { -1 };
};

// The two words of the index form as one signed 64-bit index.
inline int64_t LayerIndexFromWords(PXMsgWord data, PXMsgWord extra)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(extra)) << 32)
        | static_cast<uint64_t>(static_cast<uint32_t>(data)));
}

// A 64-bit index split into the data (low word) and extra (high word) arguments of a notice.
inline PXMsgWord LayerIndexLowWord(int64_t index)
{
    return static_cast<PXMsgWord>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(index))));
}
inline PXMsgWord LayerIndexHighWord(int64_t index)
{
    return static_cast<PXMsgWord>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(index) >> 32)));
}

// The blend-mode and bump-blend-mode ids of the interface (texts and command ids). An id outside
// the tables gives mode 0.
uint32_t LayerBlendModeToId(int32_t mode);
int32_t LayerBlendModeFromId(uint32_t id);
uint32_t LayerBumpBlendModeToId(int32_t mode);
int32_t LayerBumpBlendModeFromId(uint32_t id);
