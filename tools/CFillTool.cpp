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

// --- Properties and the settings block. ---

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

ToolSettingTable CFillTool::SettingTable() const
{
    // The tolerance and the opacity are stored as given (NaN as 0) and read back so; the flood fill, the
    // gradient fill and the stroke's commit each limit them to 0..1 where they use them, and the block's
    // reader where it reads them back. The block: the five values every version wrote, then the fill
    // type, gradient shape, reverse, fixed texture scale, texture scale and the two texture flips, each
    // only while bytes of the block remain (what a later version adds after them is left for the record
    // reader to skip). The settings a shorter block leaves are held to their ranges too, flags excepted.
    // The current gradient and texture-fill records would follow while m_fWriteGradient or
    // m_fWriteTexture is set; nothing in the program sets either flag (a reset clears both), so the block
    // always ends with the flips.
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Real(&CFillTool::m_rTolerance).Property(kPropFillTolerance, R::kFinite).Stored(0, R::kUnit),
        S::Word(&CFillTool::m_fSoftEdge).Property(kPropFillSoftEdge, R::kFlag).Stored(0, R::kFlag),
        S::Word(&CFillTool::m_fCurrentLayerOnly).Property(kPropSampleCurrentLayer, R::kFlag).Stored(0, R::kFlag),
        S::Word(&CFillTool::m_nBlendMode).Property(kPropBlendMode, R::kBlendChoice).Stored(0, R::InRange(0, 27, 0)),
        S::Real(&CFillTool::m_rBlendOpacity).Property(kPropBlendOpacity, R::kFinite).Stored(0, R::kUnit),
        S::Word(&CFillTool::m_nFillType).Stored(1, R::Clamp(kFloodFill, kTextureFill)),
        S::Word(&CFillTool::m_nGradientShape).Stored(2, R::Clamp(kLinear, kDiamond)),
        S::Word(&CFillTool::m_fGradientReverse).Stored(3, R::kFlag),
        S::Word(&CFillTool::m_fTextureFixedScale).Stored(4, R::kFlag),
        S::Real(&CFillTool::m_rTextureScale).Stored(5, R::kUnit),
        S::Word(&CFillTool::m_fTextureFlipX).Stored(6, R::kFlag),
        S::Word(&CFillTool::m_fTextureFlipY).Stored(7, R::kFlag),
    };
    return { .settings = kTable, .holdKept = true };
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
