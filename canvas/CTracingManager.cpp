// The tracing image's record, picture and messages, the colour pick and the placement through the
// transform overlay. The drawing over the view is CTracingManager_Draw.cpp's, the conversion into paint
// TracingIntoLayer.cpp's.

#include <canvas/CTracingManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CanvasHosts.h>
#include <canvas/TracingFiles.h>
#include <canvas/TracingPlacement.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCProgress.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

PXMsgWord WordOf(const void* p)
{
    return reinterpret_cast<PXMsgWord>(p);
}

template<typename T> T* Word(PXMsgWord word)
{
    return reinterpret_cast<T*>(word);
}

// The load's progress report: a total of 100, shown after the usual delay.
constexpr int32_t kLoadProgressTotal = 100;
constexpr int32_t kLoadProgressMode = 1;

// The eight bytes every PNG file starts with.
constexpr uint8_t kPngSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

// A position far enough from every image that it never samples one, for values that cannot be trusted
// (NaN or huge canvas positions).
constexpr double kFarPosition = 1099511627776.0; // 2^40 in 16.16: 2^24 pixels

// Whether the stream's next bytes start a PNG or a JPEG picture; the position is put back.
bool StartsAsPicture(vCStream* stream)
{
    const int64_t at = stream->Tell();
    uint8_t head[8] = {};
    const bool read = stream->ReadBytes(head, sizeof head) == kResultOK;
    if (stream->Seek(at) != kResultOK || !read)
        return false;
    const bool png = std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0;
    const bool jpeg = head[0] == 0xFF && head[1] == 0xD8;
    return png || jpeg;
}

} // namespace

CTracingManager::~CTracingManager()
{
    // The overlay is told first, so that no callback reaches this manager once it is gone.
    if (m_bOverlayTarget && m_pCanvas)
        m_pCanvas->OverlayHost().DropTarget(this);
    m_bOverlayTarget = false;
    DeleteImage();
}

// --- The record and the picture. ---

void CTracingManager::Reset()
{
    DeleteImage();
    m_Def = CTracingImageDef();
}

void CTracingManager::ClearTracingImage(int32_t redrawNow)
{
    DeleteImage();
    m_Def.m_sName = vCString();
    if (m_pCanvas)
        m_pCanvas->RedrawView(redrawNow);
}

int32_t CTracingManager::KeepImageChunk(const uint8_t* bytes, int64_t size)
{
    m_pImageChunk.reset();
    m_nImageChunkSize = 0;
    if (!bytes || size < static_cast<int64_t>(sizeof kPngSignature)
        || std::memcmp(bytes, kPngSignature, sizeof kPngSignature) != 0)
        return kResultOK;
    if (static_cast<uint64_t>(size) > SIZE_MAX)
        return kResultOutOfMemory;
    m_pImageChunk.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!m_pImageChunk)
        return kResultOutOfMemory;
    std::memcpy(m_pImageChunk.get(), bytes, static_cast<size_t>(size));
    m_nImageChunkSize = size;
    return kResultOK;
}

bool CTracingManager::IsPooled(CImage* image) const
{
    if (!image || !m_pCanvas)
        return false;
    int32_t known = 0;
    (void)m_pCanvas->GetLayerManager()->OnMessage(
        ResourceIds::kMsgLayerIsKnownResource, WordOf(static_cast<vCResourceObject*>(image)), WordOf(&known), 0, 0);
    return known != 0;
}

void CTracingManager::DeleteImage()
{
    if (m_pImage && !IsPooled(m_pImage))
        delete m_pImage;
    m_pImage = nullptr;
    m_pImageChunk.reset();
    m_nImageChunkSize = 0;
    // Nothing is left to place: the overlay lets go of the picture.
    if (m_bOverlayTarget && m_pCanvas)
        m_pCanvas->OverlayHost().DropTarget(this);
    m_bOverlayTarget = false;
}

void CTracingManager::InstallImage(CImage* image)
{
    if (image == m_pImage)
        return;
    DeleteImage();
    m_pImage = image;
    RedrawNow();
}

void CTracingManager::RedrawNow()
{
    if (m_pCanvas)
        m_pCanvas->RedrawView(1);
}

void CTracingManager::NoticeChange()
{
    (void)NotifyBackbone(ResourceIds::kMsgPaintingChanged, WordOf(this), 0, 0); // a notice: nothing to refuse
}

int32_t CTracingManager::LoadFromStream(vCStream* stream)
{
    // An untitled report (total 100) while the picture decodes: at 0.3 once its image exists, 0.9 once
    // decoded; a listener that cancels (a non-zero answer) leaves the current picture in place.
    vCProgress progress(kLoadProgressTotal, vCString(), kLoadProgressMode);
    if (!stream)
        return kResultBadArgument;
    auto* image = new (std::nothrow) CImage;
    if (!image)
        return kResultOutOfMemory;
    if (int32_t answer = progress.SetFraction(0.3f)) {
        delete image;
        return answer;
    }
    // The codecs check the picture's size against the load budget before they allocate its pixels.
    const int32_t decoded = ReadImageFromStream(stream, image);
    if (decoded != kResultOK || !image->HasBuffer() || int64_t { image->Width() } * image->Height() > kMaxPixels) {
        delete image;
        return decoded == kResultOutOfMemory ? kResultOutOfMemory : kResultEndOfData;
    }
    if (int32_t answer = progress.SetFraction(0.9f)) {
        delete image;
        return answer;
    }
    InstallImage(image);
    return kResultOK;
}

bool CTracingManager::CurrentPlacement(TracingPlacement* out) const
{
    if (!m_pImage || !m_pCanvas || !m_pImage->HasBuffer())
        return false;
    return PlaceTracingImage(m_Def.m_nScaleMode, m_Def.m_rScale, m_Def.m_ptOffset, m_pCanvas->GetWidth(),
        m_pCanvas->GetHeight(), m_pImage->Width(), m_pImage->Height(), out);
}

// --- Messages. ---

int32_t CTracingManager::OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    switch (id) {
    case ResourceIds::kMsgLoadTracing:
        return LoadFromStream(Word<vCStream>(data));
    case ResourceIds::kMsgTracingImage: {
        // The picture is taken as it is (not copied); one without pixels is refused and stays the
        // sender's. Null forgets the current one.
        auto* image = Word<CImage>(data);
        if (image && (!image->HasBuffer() || int64_t { image->Width() } * image->Height() > kMaxPixels))
            return kResultOK;
        InstallImage(image);
        return image ? 1 : 0;
    }
    case ResourceIds::kMsgTracingVisible:
        return OnVisibleMessage(data, extra, set);
    case ResourceIds::kMsgTracingExists:
        // Asked as a word: whether there is a picture (the interface reads it as a flag).
        if (!set && data)
            *Word<int32_t>(data) = m_pImage ? 1 : 0;
        return kResultOK;
    case ResourceIds::kMsgNoTracing:
        // The name stays; only a picture that was shown needs the view drawn again.
        if (m_pImage) {
            DeleteImage();
            RedrawNow();
        }
        return kResultOK;
    case ResourceIds::kMsgTracingRecord:
        return OnRecordMessage(data, set);
    case ResourceIds::kMsgConvertTracing:
        return TraceIntoLayer();
    case ResourceIds::kMsgTracingModeChanged:
        // A mode was chosen: modes 3 and 4 offer the placement at once, unless a script plays.
        if (!m_pCanvas || m_pCanvas->ScriptHost().GetScriptState() < CCanvasScriptHost::kScriptPlaying)
            (void)StartTransform(); // the other modes have nothing to place
        return kResultOK;
    default:
        return OnSettingMessage(id, data, set);
    }
}

int32_t CTracingManager::OnSettingMessage(uint32_t id, PXMsgWord data, int32_t set)
{
    switch (id) {
    case ResourceIds::kMsgTracingAuto:
        if (data) {
            if (set)
                m_Def.m_fAutoTrace = *Word<const int32_t>(data) != 0 ? 1 : 0;
            else
                *Word<int32_t>(data) = m_Def.m_fAutoTrace;
        }
        return kResultOK;
    case ResourceIds::kMsgTracingMode:
        if (!data)
            return kResultOK;
        if (!set) {
            *Word<int32_t>(data) = m_Def.m_nScaleMode;
            return kResultOK;
        }
        NoticeChange();
        m_Def.m_nScaleMode = *Word<const int32_t>(data);
        if (m_pImage && m_pCanvas)
            RedrawNow();
        return kResultOK;
    case ResourceIds::kMsgTracingOpacity:
        return OnPlacementSetting(m_Def.m_rOpacity, data, set);
    case ResourceIds::kMsgTracingScale:
        return OnPlacementSetting(m_Def.m_rScale, data, set);
    case ResourceIds::kMsgTracingThird:
        return OnPlacementSetting(m_Def.m_rExtra, data, set);
    case ResourceIds::kMsgTracingOffset:
        return OnPlacementSetting(m_Def.m_ptOffset, data, set);
    case ResourceIds::kMsgTracingName:
        if (data) {
            if (set)
                m_Def.m_sName = *Word<const vCString>(data);
            else
                *Word<vCString>(data) = m_Def.m_sName;
        }
        return kResultOK;
    default:
        return kResultOK;
    }
}

template<typename T> int32_t CTracingManager::OnPlacementSetting(T& value, PXMsgWord data, int32_t set)
{
    if (!data)
        return kResultOK;
    if (!set) {
        *Word<T>(data) = value;
        return kResultOK;
    }
    NoticeChange();
    value = *Word<const T>(data);
    if (m_pImage && m_pCanvas && m_Def.m_fVisible)
        RedrawNow();
    return kResultOK;
}

int32_t CTracingManager::OnVisibleMessage(PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (!set) {
        if (data)
            *Word<int32_t>(data) = m_Def.m_fVisible ? 1 : 0;
        return kResultOK;
    }
    if (extra != 0 || data > 2)
        return kResultOK;
    if (data == 2) {
        // The toggle goes round the backbone, so that whoever follows the visibility hears it.
        return NotifyBackbone(ResourceIds::kMsgTracingVisible, WordOf(this), m_Def.m_fVisible ? 0 : 1, 0);
    }
    const int32_t visible = data == 1 ? 1 : 0;
    if (visible == m_Def.m_fVisible)
        return kResultOK;
    m_Def.m_fVisible = visible;
    if (m_pImage && m_pCanvas)
        RedrawNow();
    return kResultOK;
}

int32_t CTracingManager::OnRecordMessage(PXMsgWord data, int32_t set)
{
    auto* record = Word<CTracingImageDef>(data);
    if (!record)
        return kResultOK;
    if (!set) {
        *record = m_Def;
        return kResultOK;
    }
    // The name is outside data: it opens only inside the program's folders, and nothing changes until
    // the picture it names has decoded.
    std::vector<vCString> allowed;
    if (m_pCanvas)
        m_pCanvas->InterfaceHost().GetAllowedFolders(&allowed);
    vCFile file;
    if (int32_t opened = OpenTracingFile(record->m_sName, allowed, &file))
        return opened;
    if (!StartsAsPicture(&file)) {
        (void)file.Close(); // read only: nothing to lose
        return kResultBadArgument;
    }
    auto* image = new (std::nothrow) CImage;
    if (!image) {
        (void)file.Close();
        return kResultOutOfMemory;
    }
    const int32_t decoded = ReadImageFromStream(&file, image);
    (void)file.Close();
    if (decoded != kResultOK || !image->HasBuffer() || int64_t { image->Width() } * image->Height() > kMaxPixels) {
        delete image;
        return decoded == kResultOutOfMemory ? kResultOutOfMemory : kResultEndOfData;
    }
    NoticeChange();
    m_Def = *record;
    InstallImage(image);
    // As the load command does: a loaded picture shows.
    if (!m_Def.m_fVisible) {
        m_Def.m_fVisible = 1;
        RedrawNow();
    }
    return kResultOK;
}

// --- Colour pick. ---

uint32_t CTracingManager::SampleAt(const vCPoint* point)
{
    if (!point || !m_pCanvas)
        return 0;
    vCRPoint p { static_cast<float>(point->x), static_cast<float>(point->y) };
    m_pCanvas->ViewToCanvas(&p);
    return SampleAtCanvas(p.x, p.y);
}

uint32_t CTracingManager::SampleAtCanvas(float x, float y)
{
    TracingPlacement placement;
    if (!m_Def.m_fAutoTrace || !CurrentPlacement(&placement))
        return 0;
    // The canvas position times the step, rounded half up, plus the origin: 16.16 image positions.
    const double fx = std::floor(static_cast<double>(x) * static_cast<double>(placement.sx) + 0.5);
    const double fy = std::floor(static_cast<double>(y) * static_cast<double>(placement.sy) + 0.5);
    if (!(std::fabs(fx) < kFarPosition) || !(std::fabs(fy) < kFarPosition))
        return 0;
    const int64_t px = static_cast<int64_t>(fx) + placement.ox;
    const int64_t py = static_cast<int64_t>(fy) + placement.oy;
    const int32_t w = placement.imageWidth;
    const int32_t h = placement.imageHeight;
    int64_t ix = px >> 16;
    int64_t iy = py >> 16;
    const auto fracX = static_cast<uint32_t>((px >> 8) & 255);
    const auto fracY = static_cast<uint32_t>((py >> 8) & 255);
    if (placement.tiled) {
        ix %= w;
        iy %= h;
        if (ix < 0)
            ix += w;
        if (iy < 0)
            iy += h;
    } else if (ix < 0 || iy < 0 || ix >= w - 1 || iy >= h - 1) {
        // The last row and column have no neighbour to mix with.
        return 0;
    }
    CImNav pixels(m_pImage);
    if (!pixels.IsLocked())
        return 0;
    const auto x0 = static_cast<int32_t>(ix);
    const auto y0 = static_cast<int32_t>(iy);
    const int32_t x1 = x0 + 1 == w ? 0 : x0 + 1;
    const int32_t y1 = y0 + 1 == h ? 0 : y0 + 1;
    const uint32_t* top = pixels.PixelRow(y0);
    const uint32_t* bottom = pixels.PixelRow(y1);
    return CPixel::Bilinear(top[x0], top[x1], bottom[x0], bottom[x1], fracX, fracY);
}

int32_t CTracingManager::PickColourAt(const vCPoint* point)
{
    const uint32_t colour = SampleAt(point);
    if (CPixel::A(colour) < 1)
        return kResultOK;
    // The colour without its alpha becomes the current colour.
    float rgb[3] = { static_cast<float>(CPixel::R(colour)) / 255.0f, static_cast<float>(CPixel::G(colour)) / 255.0f,
        static_cast<float>(CPixel::B(colour)) / 255.0f };
    (void)NotifyBackbone(ResourceIds::kMsgForegroundColour + 1, WordOf(this), WordOf(rgb), 0); // the pick's answer is 0
    return kResultOK;
}

// --- Placement through the transform overlay. ---

int32_t CTracingManager::StartTransform()
{
    const int32_t mode = m_Def.m_nScaleMode;
    if ((mode != kTracingNoScale && mode != kTracingTile) || !m_pImage || !m_pCanvas || !m_Def.m_fVisible
        || !(m_Def.m_rOpacity != 0.0f))
        return kResultBadFormat;
    const float w = static_cast<float>(m_pImage->Width());
    const float h = static_cast<float>(m_pImage->Height());
    const int32_t halfW = m_pImage->Width() / 2;
    const int32_t halfH = m_pImage->Height() / 2;
    CXFormInfo record;
    record.nFlags = kOverlayFlags;
    record.rBounds = { static_cast<float>(-halfW), static_cast<float>(-halfH), w - static_cast<float>(halfW),
        h - static_cast<float>(halfH) };
    record.ptScale = { m_Def.m_rScale, m_Def.m_rScale };
    record.fRotation = 0.0f;
    // The picture's centre: the canvas centre (exactly, half pixels included) plus the offset, so that
    // a record handed back unchanged gives back the same offset on a canvas of any size.
    record.ptPosition = { static_cast<float>(m_pCanvas->GetWidth() / 2.0 + m_Def.m_ptOffset.x),
        static_cast<float>(m_pCanvas->GetHeight() / 2.0 + m_Def.m_ptOffset.y) };
    m_bOverlayTarget = true;
    m_pCanvas->OverlayHost().StartTransform(&record, &CTracingManager::OnTransformUpdate, this, 0);
    return kResultOK;
}

int32_t CTracingManager::OnTransformUpdate(void* target, uint32_t, uint32_t, CXFormInfo* record, int32_t code)
{
    return target ? static_cast<CTracingManager*>(target)->ApplyTransform(record, code) : kResultOK;
}

int32_t CTracingManager::ApplyTransform(const CXFormInfo* state, int32_t code)
{
    if (code == 1)
        m_bOverlayTarget = false; // the overlay let go
    // Headless (no view widget) the placement is taken all the same; only the redraw needs a view.
    if (!state || !m_pCanvas)
        return kResultOK;
    // The offset from the canvas centre, rounded half up (left of or above the centre as well, so that
    // negative offsets come back as they went); a record that says nothing sound (NaN, infinite,
    // beyond any canvas, a scale that is not positive) changes nothing.
    const double x = std::floor(static_cast<double>(state->ptPosition.x) - m_pCanvas->GetWidth() / 2.0 + 0.5);
    const double y = std::floor(static_cast<double>(state->ptPosition.y) - m_pCanvas->GetHeight() / 2.0 + 0.5);
    const float scale = state->ptScale.x;
    constexpr double kLimit = 1e9;
    if (!(std::fabs(x) < kLimit) || !(std::fabs(y) < kLimit) || !std::isfinite(scale) || !(scale > 0.0f))
        return kResultOK;
    const vCPoint offset { static_cast<int32_t>(x), static_cast<int32_t>(y) };
    if (offset.x != m_Def.m_ptOffset.x || offset.y != m_Def.m_ptOffset.y || scale != m_Def.m_rScale) {
        m_Def.m_ptOffset = offset;
        m_Def.m_rScale = scale;
        RedrawNow();
    }
    if (code == 11 && m_pCanvas->ScriptHost().GetScriptState() == CCanvasScriptHost::kScriptRecording)
        m_pCanvas->ScriptHost().RecordTracingXForm(m_Def.m_ptOffset, m_Def.m_rScale);
    return kResultOK;
}

// --- Conversion into paint. ---

int32_t CTracingManager::TraceIntoLayer()
{
    if (!m_pImage || !m_pCanvas)
        return kResultOK;
    NoticeChange();
    if (int32_t r = m_pCanvas->GetLayerManager()->TraceColoursIntoLayer(m_pImage, m_Def))
        return r;
    (void)NotifyBackbone(ResourceIds::kMsgLayerStackChanged, WordOf(this), 0, 0); // a notice: nothing to refuse
    return kResultOK;
}
