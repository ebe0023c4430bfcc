// The fill tool: settings, properties, the settings block, the texture command and the stroke step that
// runs the flood fill (CFillTool_Flood.cpp) or the gradient and texture fills (CFillTool_Gradient.cpp).
//
// Nearest() rounds halves away from zero.

#include <tools/CFillTool.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CanvasHosts.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <tools/BlendModeChoice.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <cmath>
#include <memory>

using namespace brushmath;

CFillTool::CFillTool()
{
    m_nToolID = ResourceIds::kToolFill;
}

CFillTool::~CFillTool() = default;

void CFillTool::ResetToDefaults()
{
    m_nFillType = kFloodFill;
    m_rTolerance = 0.1f;
    m_fSoftEdge = 1;
    m_fCurrentLayerOnly = 0;
    m_nGradientShape = kLinear;
    m_fGradientReverse = 0;
    m_fTextureFlipX = 0;
    m_fTextureFlipY = 0;
    m_fTextureFixedScale = 1;
    m_rTextureScale = 4.0f / 19.0f;
    m_fWriteGradient = 0;
    m_fWriteTexture = 0;
    CToolBase::ResetToDefaults();
}

// --- Properties. ---

int32_t CFillTool::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    if (int32_t result = AppendToolProperty(list, ResourceIds::kPropBlendMode, CToolProperty::kChoice))
        return result;
    SetBlendModeChoiceWords((*list)[list->GetCount() - 1]);
    if (int32_t result = AppendToolProperty(list, ResourceIds::kPropBlendOpacity, CToolProperty::kValue))
        return result;
    if (m_nFillType != kFloodFill)
        return kResultOK;
    const ToolPropertyRecord flood[] = { { ResourceIds::kPropFillTolerance, CToolProperty::kValue },
        { ResourceIds::kPropFillSoftEdge, CToolProperty::kOnOff },
        { ResourceIds::kPropSampleCurrentLayer, CToolProperty::kOnOff } };
    return AppendToolProperties(list, flood);
}

int32_t CFillTool::SetProperty(uint32_t propertyId, float value)
{
    switch (propertyId) {
    case ResourceIds::kPropSampleCurrentLayer:
        m_fCurrentLayerOnly = value != 0.0f ? 1 : 0;
        break;
    case ResourceIds::kPropFillSoftEdge:
        m_fSoftEdge = value != 0.0f ? 1 : 0;
        break;
    // The tolerance and the opacity are stored as given (NaN as 0) and read back so; the flood fill,
    // the gradient fill and the stroke's commit each limit them to 0..1 where they use them, and the
    // settings block's reader where it reads them back.
    case ResourceIds::kPropFillTolerance:
        m_rTolerance = value == value ? value : 0.0f;
        break;
    case ResourceIds::kPropBlendOpacity:
        m_rBlendOpacity = value == value ? value : 0.0f;
        break;
    case ResourceIds::kPropBlendMode:
        m_nBlendMode = BlendModeFromChoice(Nearest(value), m_nBlendMode);
        break;
    default:
        break;
    }
    return kResultOK;
}

float CFillTool::GetProperty(uint32_t propertyId)
{
    switch (propertyId) {
    case ResourceIds::kPropSampleCurrentLayer:
        return m_fCurrentLayerOnly ? 1.0f : 0.0f;
    case ResourceIds::kPropFillSoftEdge:
        return m_fSoftEdge ? 1.0f : 0.0f;
    case ResourceIds::kPropFillTolerance:
        return m_rTolerance;
    case ResourceIds::kPropBlendOpacity:
        return m_rBlendOpacity;
    case ResourceIds::kPropBlendMode:
        return static_cast<float>(ChoiceOfBlendMode(m_nBlendMode));
    default:
        return 0;
    }
}

// --- The settings block. ---

int32_t CFillTool::WriteToolSettings(vCStream* stream)
{
    // Twelve 4-byte values: tolerance, soft edge, current layer only, blend mode, opacity (the five
    // every version wrote), fill type, gradient shape, reverse, fixed texture scale, texture scale and
    // the two texture flips.
    if (!stream)
        return kResultBadArgument;
    if (int32_t result = stream->WriteFloat(m_rTolerance))
        return result;
    if (int32_t result = stream->WriteBool(m_fSoftEdge != 0))
        return result;
    if (int32_t result = stream->WriteBool(m_fCurrentLayerOnly != 0))
        return result;
    if (int32_t result = stream->WriteLong(m_nBlendMode))
        return result;
    if (int32_t result = stream->WriteFloat(m_rBlendOpacity))
        return result;
    if (int32_t result = stream->WriteULong(static_cast<uint32_t>(m_nFillType)))
        return result;
    if (int32_t result = stream->WriteULong(static_cast<uint32_t>(m_nGradientShape)))
        return result;
    if (int32_t result = stream->WriteBool(m_fGradientReverse != 0))
        return result;
    if (int32_t result = stream->WriteBool(m_fTextureFixedScale != 0))
        return result;
    if (int32_t result = stream->WriteFloat(m_rTextureScale))
        return result;
    if (int32_t result = stream->WriteBool(m_fTextureFlipX != 0))
        return result;
    // The current gradient and texture-fill records would follow while m_fWriteGradient or
    // m_fWriteTexture is set; nothing in the program sets either flag (a reset clears both), so the
    // block always ends here.
    return stream->WriteBool(m_fTextureFlipY != 0);
}

int32_t CFillTool::ReadToolSettings(vCStream* stream, int32_t length)
{
    // The first five values always; the fill type and the gradient and texture settings after them
    // each only while bytes of the block remain (older versions wrote the five alone, and what a later
    // version adds after the twelve is left for the record reader to skip). Tolerance, opacity and
    // texture scale are held to 0..1 (not above 0, NaN included, gives 0), a blend mode outside 0..27
    // becomes 0, the fill type and shape are held to their ranges, flags are 0 or 1. A value that would
    // reach past the block is damage: 16, and the tool keeps its settings (everything is read into
    // locals and stored at the end).
    if (!stream)
        return kResultBadArgument;
    drymedia::BlockReader block(stream, length);
    float tolerance = 0, opacity = 0, textureScale = m_rTextureScale;
    int32_t soft = 0, currentOnly = 0, mode = 0;
    int32_t type = m_nFillType, shape = m_nGradientShape, reverse = m_fGradientReverse;
    int32_t fixedScale = m_fTextureFixedScale, flipX = m_fTextureFlipX, flipY = m_fTextureFlipY;
    if (int32_t result = block.Float(&tolerance))
        return result;
    if (int32_t result = block.Flag(&soft))
        return result;
    if (int32_t result = block.Flag(&currentOnly))
        return result;
    if (int32_t result = block.Int(&mode))
        return result;
    if (int32_t result = block.Float(&opacity))
        return result;
    if (block.More()) {
        if (int32_t result = block.Int(&type))
            return result;
    }
    if (block.More()) {
        if (int32_t result = block.Int(&shape))
            return result;
    }
    if (block.More()) {
        if (int32_t result = block.Flag(&reverse))
            return result;
    }
    if (block.More()) {
        if (int32_t result = block.Flag(&fixedScale))
            return result;
    }
    if (block.More()) {
        if (int32_t result = block.Float(&textureScale))
            return result;
    }
    if (block.More()) {
        if (int32_t result = block.Flag(&flipX))
            return result;
    }
    if (block.More()) {
        if (int32_t result = block.Flag(&flipY))
            return result;
    }
    m_rTolerance = Unit(tolerance);
    m_fSoftEdge = soft;
    m_fCurrentLayerOnly = currentOnly;
    m_nBlendMode = mode < 0 || mode >= 28 ? 0 : mode;
    m_rBlendOpacity = Unit(opacity);
    m_nFillType = Between(type, kFloodFill, kTextureFill);
    m_nGradientShape = Between(shape, kLinear, kDiamond);
    m_fGradientReverse = reverse;
    m_fTextureFixedScale = fixedScale;
    m_rTextureScale = Unit(textureScale);
    m_fTextureFlipX = flipX;
    m_fTextureFlipY = flipY;
    return kResultOK;
}

// --- The texture command. ---

int32_t CFillTool::HandleToolCommand(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set)
{
    if (id == ResourceIds::kMsgResetToolDefaults && set) {
        // The painter's reset of the tool (its settings are reset already) empties the current gradient
        // too. Settings applied from a preset or a played script reset the tool without this message:
        // they carry no gradient and leave the chosen one in place, so a played script fills with the
        // gradient it recorded. A reset before the tool's first stroke asks the backbone for the
        // painting's canvas, whose host reaches the gradient manager.
        CCanvas* canvas = m_pCanvas;
        if (!canvas)
            (void)QueryBackbone(ResourceIds::kMsgCurrentCanvas, reinterpret_cast<PXMsgWord>(this),
                reinterpret_cast<PXMsgWord>(&canvas), 0); // unanswered: no canvas
        CCanvasFillHost& host = canvas ? canvas->FillHost() : HostOrDefaults<CCanvasFillHost>(nullptr);
        if (int32_t result = host.ClearFillGradient())
            ReportFailure(result, vCString()); // the reset stands: the painter is told the gradient stayed
        return kResultOK;
    }
    if (id != ResourceIds::kMsgFillTexture || !data || m_fPlayback)
        return kResultOK;
    return LoadTexture(*reinterpret_cast<const vCString*>(data));
}

namespace {

// Tells the painter that a texture could not be used: the error log and an alert.
void ReportTextureFailure(int32_t code, const vCString& path)
{
    vCString message;
    vCAppServices* app = GetGlobalApp();
    if (const vCStringTable* table = app ? app->GetStringTable() : nullptr)
        vCStringTable::GetString(message, *table, ResourceIds::kTextFillTextureNotImage, 0);
    if (message.IsEmpty())
        message = vCString(u"The fill texture could not be used: ");
    message += vCString(u" (");
    message += path;
    message += vCString(u")");
    ReportFailure(code, message);
}

} // namespace

int32_t CFillTool::LoadTexture(const vCString& path)
{
    // The path is outside input (a script or the interface hands it over): only a regular file whose
    // canonical path lies inside the painter's documents folder is opened, never one that a "..", an
    // absolute path or a link leads out of it.
    vCFolderRef documents;
    vCArray<vCFolderRef*> allowed;
    vCFRef file;
    if (GetDocumentsFolderPath(documents) != kResultOK || allowed.Add(&documents) != kResultOK
        || file.SetFromPathWithin(path, allowed) != kResultOK) {
        ReportTextureFailure(kResultBadArgument, path);
        return kResultBadArgument;
    }
    vCFile stream;
    if (int32_t result = stream.Open(file.GetStoredPath(), vCFile::kModeRead)) {
        ReportTextureFailure(result, path);
        return result;
    }
    if (!IsImageStream(&stream)) {
        ReportTextureFailure(kResultBadArgument, path);
        return kResultOK;
    }
    std::unique_ptr<CImage, void (*)(CImage*)> image(PXNew<CImage>(), [](CImage* p) { PXDelete(p); });
    if (!image)
        return kResultOutOfMemory;
    if (int32_t result = ReadImageFromStream(&stream, image.get())) {
        ReportTextureFailure(result, path);
        return result;
    }
    // The texture is named after its file, without the extension.
    vCString name;
    file.GetBaseName(name);
    // A texture may be chosen before the tool's first stroke: the painting's canvas is then asked of
    // the backbone, so its host (and the texture-fill manager behind it) takes the picture.
    CCanvas* canvas = m_pCanvas;
    if (!canvas)
        (void)QueryBackbone(ResourceIds::kMsgCurrentCanvas, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&canvas), 0); // unanswered: no canvas
    CCanvasFillHost& host = canvas ? canvas->FillHost() : HostOrDefaults<CCanvasFillHost>(nullptr);
    // The host takes the image over whatever it answers.
    if (int32_t result = host.SetFillTexture(image.release(), name)) {
        ReportTextureFailure(result, path);
        return result;
    }
    return kResultOK;
}

// --- The stroke. ---

int32_t CFillTool::BeginStroke(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample)
{
    if (!m_fPlayback && sample)
        m_StartSample = *sample;
    return CToolBase::BeginStroke(canvas, target, sample);
}

int32_t CFillTool::ProcessFinalSample(CCanvas* canvas, SStrokeTarget* target, CStrokePoint sample)
{
    if (!m_fPlayback)
        m_EndSample = sample;
    return CToolBase::ProcessFinalSample(canvas, target, sample);
}

int32_t CFillTool::BeginToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return StrokeStep(target, changed);
}

int32_t CFillTool::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    if (m_fPlayback)
        return kResultOK;
    vCProgress progress(100, vCString(), 1);
    return StrokeStep(target, changed);
}

void CFillTool::AdvanceDabPosition()
{
    // The stroke's first step has no previous position (the stroke start parks it far away).
    if (m_PrevDabPos.x > -1.0e9f)
        m_rStrokeDistance += m_rStepLength;
    m_PrevDabPos = m_CurDabPos;
}

int32_t CFillTool::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    if (m_fPlayback)
        return kResultOK;
    m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    const float dx = m_CurDabPos.x - m_PrevDabPos.x, dy = m_CurDabPos.y - m_PrevDabPos.y;
    m_rStepLength = std::sqrt(dx * dx + dy * dy);
    m_nDabPhase = -1;
    if (m_CurHead.sample.cornerFlag)
        m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;
    if (m_nFillType == kGradientFill || m_nFillType == kTextureFill)
        return FillGradient(target, m_StartSample, m_EndSample, changed);

    CLayer* layer = target ? target->layer : nullptr;
    CPaintCellMap* map = target && target->cells ? target->cells->Map() : nullptr;
    if (!layer || !map || !m_pCanvas)
        return kResultOK;
    const int32_t x = Nearest(m_CurHead.sample.x), y = Nearest(m_CurHead.sample.y);
    if (x < 0 || y < 0 || x >= map->Width() || y >= map->Height())
        return kResultOK;

    // The colours compared: the target layer's own, or every layer merged into a scratch layer.
    CLayerManager* layers = m_pCanvas->GetLayerManager();
    std::unique_ptr<CLayer, void (*)(CLayer*)> merged(nullptr, [](CLayer* p) { PXDelete(p); });
    CPaintCellMap* source = map;
    if (!m_fCurrentLayerOnly && layers->GetCount() > 1) {
        merged.reset(PXNew<CLayer>());
        if (!merged)
            return kResultOutOfMemory;
        if (int32_t result = merged->SetSize(layer->GetWidth(), layer->GetHeight()))
            return result;
        vCProgress progress(100, vCString(), 1);
        if (int32_t result = CompositeLayerInto(
                merged.get(), layers->GetLayers().GetData(), layers->GetCount(), 0, layers->GetCount() - 1, &progress))
            return result;
        source = merged->GetCellMap();
    }
    {
        CPaintCellNav read(source, nullptr);
        const PaintCell* cell = read.SeekCell(x, y);
        m_SeedColour = cell ? cell->colour : 0;
    }
    m_nFillTop = m_nFillBottom = y;
    {
        vCProgress progress(100, vCString(), 1);
        if (int32_t result = FloodFill(x, y, target, source))
            return result;
    }
    // The runs widened the dirty spans row by row; the rectangle redrawn spans the rows reached.
    *changed = { m_pCanvas->GetDirtyFirstColumn(), m_nFillTop, m_pCanvas->GetDirtyLastColumn() + 1, m_nFillBottom + 1 };
    AdvanceDabPosition();
    return 2;
}
