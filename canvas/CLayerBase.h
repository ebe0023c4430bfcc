#pragma once

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class CellRecordLayouts;
struct CellRecordOptions;
class CImage16;
class CLayerBase;
class LayerTransformHost;
struct PaintingResizeRecord;
class vCProgress;
class vCStream;

// Layer types of the stack: 0 paint layer, 1 group start (open), 2 group start (closed), 3 group end,
// 4 text layer, 5 sticker layer. 0, 4 and 5 are content layers, 1..3 group markers.
enum : int32_t {
    kLayerTypePaint = 0,
    kLayerTypeGroupOpen = 1,
    kLayerTypeGroupClosed = 2,
    kLayerTypeGroupEnd = 3,
    kLayerTypeText = 4,
    kLayerTypeSticker = 5,
};

// The blend mode that makes a group start pass-through, and the dissolve mode.
constexpr int32_t kBlendPassThrough = 26;
constexpr int32_t kBlendDissolve = 9;
constexpr int32_t kBlendModeMax = 27;

// The seven-word group record handed to GetGroupState and SetGroupState: a leading word the layer
// neither reads nor writes, the layer type (filled by GetGroupState, ignored by SetGroupState), then
// the five group words that the layer manager works out after every change of the stack.
struct LayerGroupState {
    int32_t nLeading { 0 };
    int32_t nType { -1 };
    int32_t nDepth { 0 };
    int32_t nParent { -1 };
    float fEffectiveOpacity { 1.0f };
    int32_t bShown { 1 };
    int32_t bEffectivelyVisible { 1 };
};

// One band's compositing scratch: a row of 0xAARRGGBB words (at least the layer's width) and the row a
// group redirected, restored when the group closes. Owned by its layer's band-record list.
struct LayerBandRecord {
    CMemBlockT<uint32_t> row;
    uint32_t* pSavedRow { nullptr };
};

// How a record is read: from a painting document or from an undo step of this process. Grain
// identities (item 0xFF00330A) are only honoured in undo steps. The load scale corrects the paper
// scale and grain offset of paintings loaded at another scale; the layer index and major version pick
// which grain item is read; the canvas size (0 x 0 without a canvas) places a grain read without offset.
struct LayerReadContext {
    enum class Source { Document, UndoStep };
    Source source { Source::Document };
    float loadScale { 1.0f };
    int32_t layerIndex { -1 };
    int32_t majorVersion { 3 };
    int32_t canvasWidth { 0 };
    int32_t canvasHeight { 0 };
    // The largest layer a record may bring (cells are bounded before anything is allocated).
    int32_t maxWidth { 32000 };
    int32_t maxHeight { 32000 };
    // Set for a checking pass: cell planes are checked whole, with the answers a read gives, but no
    // cells are made (the layer takes the planes' size without paint).
    bool cellsCheckOnly { false };
    // In a checking pass, where the tiles the record's cell planes would make go (when they read whole);
    // untouched by a record without planes.
    int64_t* cellTiles { nullptr };
    // Where the rows of the document's cell records lie: a checking pass keeps them, the read after it
    // takes them (see CellRecordLayouts); null reads walk the rows themselves.
    CellRecordLayouts* cellLayouts { nullptr };
    // How the record's cell planes are read (see CellRecordOptions); null: the usual way.
    const CellRecordOptions* cellRecords { nullptr };
};

// The base of every entry of a canvas's layer stack (index 0 at the bottom). Group markers are plain
// CLayerBase objects; paint layers are CLayer. Holds what all entries share: opacity, visibility, blend
// and bump-blend modes, name, type, the four locks (transparency, paint, position, all) and an extra
// flag, the group words the layer manager stores, a size for markers, and one compositing record per
// band.
// Threads: changed on the main thread only. Compositor band jobs read layers concurrently and each
// uses only its own band's record; EnsureBandRecords sizes every band's record on the calling thread
// before the jobs start, and a job that still meets a short record grows only its own one under
// m_bandMutex. The record slots are a fixed array, so a growth never moves another band's record.
// Owned by the layer manager; the layer owns its name, band records and their rows.
class CLayerBase : public vCCmdTarget {
public:
    // The most compositing bands a layer keeps records for.
    static constexpr int32_t kMaxBands = 16;
    // A record stores at most this many characters of a name.
    static constexpr int32_t kMaxNameLength = 250;

    CLayerBase();
    ~CLayerBase() override;
    CLayerBase(const CLayerBase&) = delete;
    CLayerBase& operator=(const CLayerBase&) = delete;

    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    virtual int32_t GetType() const { return m_nType; }
    virtual void SetType(int32_t type) { m_nType = type; }
    virtual int32_t IsContentLayer() const;
    // The painting resize: a marker takes the record's new width and height.
    [[nodiscard]] virtual int32_t Resize(const PaintingResizeRecord& record);
    [[nodiscard]] virtual int32_t Rotate90(int32_t direction);
    virtual void GetGroupState(LayerGroupState* state) const;
    virtual void SetGroupState(const LayerGroupState* state);
    virtual int32_t GetParentGroup() const { return m_GroupState.nParent; }
    virtual int32_t IsEffectivelyVisible() const { return m_GroupState.bEffectivelyVisible; }
    virtual float GetEffectiveOpacity() const { return m_GroupState.fEffectiveOpacity; }
    virtual int32_t GetFreshFlag() const { return m_bFresh; }
    virtual void SetFreshFlag(int32_t fresh) { m_bFresh = fresh; }
    virtual int32_t IsEmpty() { return 1; }
    virtual void SetOpacity(float opacity) { m_fOpacity = opacity; }
    virtual float GetOpacity() const { return m_fOpacity; }
    virtual void SetVisible(int32_t visible);
    virtual int32_t IsVisible() const { return m_bVisible; }
    virtual void SetBlendMode(int32_t mode) { m_nBlendMode = mode; }
    virtual int32_t GetBlendMode() const { return m_nBlendMode; }
    virtual void SetName(const vCString& name) { m_sName = name; }
    virtual vCString GetName() const { return m_sName; }
    virtual void SetBumpBlend(int32_t mode) { m_nBumpBlend = mode; }
    virtual int32_t GetBumpBlend() const { return m_nBumpBlend; }
    virtual void SetLocked(int32_t on) { m_bLocked = on; }
    virtual void SetPaintLocked(int32_t on) { m_bPaintLocked = on; }
    virtual void SetPositionLocked(int32_t on) { m_bPositionLocked = on; }
    virtual void SetLockAll(int32_t on) { m_bLockAll = on; }
    virtual void SetExtraFlag(int32_t on) { m_bExtra = on; }
    // The transparency lock: painting keeps every cell's alpha; it refuses nothing by itself.
    virtual int32_t IsLocked() const { return m_bLocked; }
    virtual int32_t IsPaintLocked() const { return m_bPaintLocked; }
    virtual int32_t IsPositionLocked() const { return m_bPositionLocked; }
    virtual int32_t IsLockAll() const { return m_bLockAll; }
    virtual int32_t IsAnyLockSet() const;
    virtual int32_t GetExtraFlag() const { return m_bExtra; }
    virtual vCRPoint GetOffset() const { return m_ptOffset; }
    virtual int32_t GetWidth() { return m_nWidth; }
    virtual int32_t GetHeight() { return m_nHeight; }
    virtual vCPoint GetSize();
    [[nodiscard]] virtual int32_t SetSize(int32_t width, int32_t height);
    [[nodiscard]] virtual int32_t SetImageSize(int32_t, int32_t) { return kResultOK; }
    [[nodiscard]] virtual int32_t CopyFrom(CLayerBase* other);
    // Whether the layer takes a move at the point (0, its transform then started through host) or not (2).
    virtual int32_t HitTestPoint(const vCRPoint&, LayerTransformHost*) { return 2; }
    virtual void AdjustPaperForResize(const PaintingResizeRecord&, const vCPoint&) { }
    // Writes the layer's record: for a group marker the property block alone.
    [[nodiscard]] virtual int32_t WriteToStream(
        vCStream* stream, int32_t flag, int32_t paperMode, CImage16* mask, vCProgress* progress);
    // Reads items until length bytes are used. A damaged record gives 16 (17 for an impossible item
    // length) and leaves the layer as it was before the call.
    [[nodiscard]] virtual int32_t ReadFromStream(vCStream* stream, int64_t length, vCProgress* progress);
    [[nodiscard]] virtual int32_t WriteHeader(vCStream* stream);
    [[nodiscard]] virtual int32_t WriteSnapshot(vCStream*, int32_t, int32_t, vCProgress*) { return kResultOK; }
    virtual void SetSavedOpacity(float opacity) { m_fSavedOpacity = opacity; }
    virtual float GetSavedOpacity() const { return m_fSavedOpacity; }
    virtual void SetBandLink(uint32_t* row, int32_t band);
    virtual uint32_t* GetBandLink(int32_t band);
    virtual uint32_t* GetBandRow(int32_t band);
    // One step of compositing row y, columns x0..x1 - 1, bottom-up through the stack (see the .cpp).
    virtual void CompositeGroupMarkerRow(int32_t band, CLayerBase* const* layers, int32_t layerCount, int32_t index,
        int32_t x0, int32_t x1, int32_t y, uint32_t** row, float* multiplier);
    // Starts an interactive transform through the canvas's transform host (null: none); a layer kind
    // that has none, or a layer given no host, refuses (10) and changes nothing.
    [[nodiscard]] virtual int32_t Transform(LayerTransformHost*) { return kResultBadFormat; }
    [[nodiscard]] virtual int32_t PageOutCells() { return kResultOK; }
    [[nodiscard]] virtual int32_t PageInCells() { return kResultOK; }
    virtual int32_t IsPagedIn() { return 1; }
    // One item of a record (header already read; *length is its payload length, which a reader may
    // enlarge when it consumed following items). The stream is at the payload.
    [[nodiscard]] virtual int32_t ReadItem(vCStream* stream, uint32_t tag, int64_t* length, vCProgress* progress);

    // --- Records (CLayerBase_Records.cpp). ---
    [[nodiscard]] int32_t WriteProperties(vCStream* stream);
    [[nodiscard]] int32_t WritePropertiesPadded(vCStream* stream);
    // The property block's tag for this layer's type.
    uint32_t PropertiesTag() const;
    // ReadFromStream with how the record is to be read (a document by default).
    [[nodiscard]] int32_t ReadRecord(
        vCStream* stream, int64_t length, vCProgress* progress, const LayerReadContext& context);

    // Sizes the records of bands 0..count - 1 to the layer's width, on the calling thread before band
    // jobs start. 0, or 5 when memory runs out.
    [[nodiscard]] int32_t EnsureBandRecords(int32_t count);
    int32_t BandRecordCount() const { return m_nBandCount.load(std::memory_order_acquire); }
    int32_t GetSerialNumber() const { return m_nSerial; }
    int32_t GetGrainOffsetReadFlag() const { return m_bGrainOffsetRead; }

protected:
    // Sends the lock refusal and returns what the send returns.
    [[nodiscard]] int32_t RefuseLocked();
    // The property members read from records, saved and restored around a read that fails.
    struct Properties {
        float opacity;
        int32_t visible, blendMode, bumpBlend, type, locked, paintLocked, positionLocked, lockAll, extra;
        vCString name;
        vCRPoint offset;
        int32_t grainOffsetRead;
    };
    Properties SaveProperties() const;
    void RestoreProperties(const Properties& saved);
    // The read context of the record being read (null outside a read).
    const LayerReadContext* ReadContext() const { return m_pReadContext; }
    // The end of the record being read: no item may reach past it.
    int64_t ReadEnd() const { return m_nReadEnd; }
    // Called around a record read so a derived layer can save and restore its own state. EndRecordRead
    // returns the read's failure, or its own when taking what was read fails (the layer then restores).
    virtual void BeginRecordRead() { }
    [[nodiscard]] virtual int32_t EndRecordRead(int32_t failed) { return failed; }

    float m_fOpacity { 1.0f };
    int32_t m_bVisible { 1 };
    int32_t m_nBlendMode { 0 };
    int32_t m_nBumpBlend { 0 };
    vCString m_sName;
    int32_t m_nType { -1 };
    int32_t m_bLocked { 0 };
    int32_t m_bPaintLocked { 0 };
    int32_t m_bPositionLocked { 0 };
    int32_t m_bLockAll { 0 };
    int32_t m_bExtra { 0 };
    vCRPoint m_ptOffset { 0.0f, 0.0f };
    int32_t m_bGrainOffsetRead { 0 };
    LayerGroupState m_GroupState;
    int32_t m_bFresh { 0 };
    int32_t m_nHeight { 0 };
    int32_t m_nWidth { 0 };
    float m_fSavedOpacity { 1.0f };

private:
    [[nodiscard]] int32_t WritePropertyBlock(vCStream* stream, int32_t padded);
    // Walks the record's items from the stream's position to end without changing anything: every
    // item must lie within its container and the record and hold what its reader takes. 0 or 16.
    [[nodiscard]] static int32_t CheckRecordFraming(vCStream* stream, int64_t end);
    // The record of band b sized to width words (grown under m_bandMutex when short); null when b is
    // out of range or memory runs out.
    LayerBandRecord* BandRecord(int32_t b);
    [[nodiscard]] int32_t SizeBandRecord(int32_t b, int32_t width);

    LayerBandRecord* m_aBands[kMaxBands] {};
    std::atomic<int32_t> m_nBandCount { 0 };
    std::mutex m_bandMutex;
    int32_t m_nSerial { 0 };
    const LayerReadContext* m_pReadContext { nullptr };
    int64_t m_nReadEnd { 0 };
};
