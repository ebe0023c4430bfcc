#pragma once

// The records of the layer stack's engine messages: the commands and queries the interface, script
// playback and the undo history send to the layer manager, and the notices the manager sends (their
// ids are in the generated <resources/ResourceIds.h>, ResourceIds::kMsgLayer... among them). A message
// that names a layer passes a signed 64-bit index in its data (low word) and extra (high word)
// arguments; -1 in both means every layer. Others pass a record at data.

#include <foundation/vCCmdTarget.h>

#include <cstdint>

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
// With indices set it is a batch of count thumbnails (nIndex is not read): request[i] for the layer at
// indices[i]. The stale previews of the batch's layers are rebuilt first, at once on the application's
// workers (one layer a job), then each request is answered as on its own, in order; the answer is the
// first failure, or 0.
struct CThumbnailRequest;
struct LayerThumbnailRecord {
    const CThumbnailRequest* request { nullptr };
    int32_t nIndex { -1 };
    const int32_t* indices { nullptr };
    int32_t count { 0 };
};

// The record of the layer-adjustment message (passed as its sender word): the layer (-1: the current
// one) and the adjustment's id. The layer stack knows no adjustment and answers kResultNotFound,
// changing nothing.
struct LayerAdjustmentRecord {
    int32_t nIndex { -1 };
    uint32_t nAdjustment { 0xFFFFFFFFu };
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
