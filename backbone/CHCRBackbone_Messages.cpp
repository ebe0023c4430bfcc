// The backbone's tool, colour and settings cases (the document cases are in CHCRBackbone_Documents.cpp).

#include <backbone/CHCRBackbone.h>

#include <app/CPenInput.h>
#include <canvas/CPX3Renderer.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>

#include <cmath>
#include <cstring>

namespace {

float Clamp01(float value)
{
    return value <= 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

template<typename T> T* Word(PXMsgWord data)
{
    return reinterpret_cast<T*>(data);
}

// The selection ids that select the oil brush instead (tools whose selection is not offered this way).
// The glitter (4913) and the gloop pen (4918) are painting tools the picker offers, so they select
// themselves; so does the sticker spray (4920), chosen by its command "Sticker Spray", a tool preset
// of it or a script.
bool SelectsOilBrush(uint32_t id)
{
    switch (id) {
    case 4910:
    case 4911:
    case 4912:
    case 4919:
    case 4922:
    case 4923:
        return true;
    default:
        return false;
    }
}

// Sets R, G, B (each limited to 0..1) and H, L, S from them; a grey keeps its hue, and keeps its
// saturation when it is black or white.
void SetFromRGB(CColourFloats* colour, const float* rgb)
{
    colour->R = Clamp01(rgb[0]);
    colour->G = Clamp01(rgb[1]);
    colour->B = Clamp01(rgb[2]);
    if (colour->R == colour->G && colour->G == colour->B) {
        colour->L = colour->R;
        if (colour->R > 0.0f && colour->R < 1.0f)
            colour->S = 0.0f;
    } else {
        RGBToHLS(colour->R, colour->G, colour->B, &colour->H, &colour->L, &colour->S);
    }
}

// Sets H, L, S (each limited to 0..1) and R, G, B from them; no saturation, black or white is a grey.
void SetFromHLS(CColourFloats* colour, const float* hls)
{
    colour->H = Clamp01(hls[0]);
    colour->L = Clamp01(hls[1]);
    colour->S = Clamp01(hls[2]);
    if (colour->S == 0.0f || colour->L == 0.0f || colour->L == 1.0f)
        colour->R = colour->G = colour->B = colour->L;
    else
        HLSToRGB(colour->H, colour->L, colour->S, &colour->R, &colour->G, &colour->B);
}

uint32_t PackChannel(float value)
{
    // value x 255 rounded half away from zero; values are 0..1 after the clamp.
    return static_cast<uint32_t>(std::lround(Clamp01(value) * 255.0f));
}

} // namespace

uint32_t PackColourFloats(const CColourFloats& colour)
{
    return (PackChannel(colour.A) << 24) | (PackChannel(colour.R) << 16) | (PackChannel(colour.G) << 8)
        | PackChannel(colour.B);
}

CToolBase* CHCRBackbone::FindTool(int32_t toolId) const
{
    for (CToolBase* tool : m_aTools) {
        if (tool->GetToolID() == toolId)
            return tool;
    }
    return nullptr;
}

int32_t CHCRBackbone::SelectTool(uint32_t* id, PXMsgWord* extra, bool* ends)
{
    CToolBase* previous = m_pCurrentTool;
    CStrokePoint sample {};
    if (previous)
        sample = previous->GetLatestSample();
    if (SelectsOilBrush(*id)) {
        *id = kToolOilBrush;
        *extra = 0;
    }
    CToolBase* tool = FindTool(static_cast<int32_t>(*id));
    if (!tool)
        tool = FindTool(kToolOilBrush);
    m_pCurrentTool = tool;
    if (!tool) {
        *ends = true;
        return kResultOK;
    }
    if (previous && previous->GetToolID() != tool->GetToolID()) {
        if (int32_t answer = DeselectTool(previous)) {
            *ends = true;
            return answer;
        }
    }
    // The new tool takes the previous tool's last pen sample (the default sample when there was no
    // tool), with the corner word after it cleared; so does a tool selected again.
    sample.cornerFlag = 0;
    tool->SetLatestSample(sample);
    return kResultOK;
}

void CHCRBackbone::SendColourToTool()
{
    // The tool takes the colour or keeps its own; either answer is fine here.
    if (m_pCurrentTool)
        (void)m_pCurrentTool->OnMessage(ResourceIds::kMsgColourToTool, reinterpret_cast<PXMsgWord>(this),
            static_cast<PXMsgWord>(PackColourFloats(m_Colour.Foreground)), 0, 1);
}

bool CHCRBackbone::HandleToolMessage(uint32_t id, PXMsgWord& data, PXMsgWord& extra, int32_t set, int32_t* result)
{
    CToolBase* tool = m_pCurrentTool;
    switch (id) {
    case ResourceIds::kMsgSelectTool: {
        bool ends = false;
        uint32_t toolId = static_cast<uint32_t>(data);
        *result = SelectTool(&toolId, &extra, &ends);
        // The chain sees the id that was asked for after the oil-brush mapping.
        data = static_cast<PXMsgWord>(toolId);
        return ends;
    }
    case ResourceIds::kMsgForgetTool:
        m_pCurrentTool = nullptr;
        return false;
    case ResourceIds::kMsgCurrentToolId:
        if (!set && data)
            *Word<int32_t>(data) = tool ? tool->GetToolID() : 0;
        return false;
    case ResourceIds::kMsgToolList:
        if (set)
            return true;
        if (data)
            *Word<const vCArray<CToolBase*>*>(data) = &m_aTools;
        return false;
    case ResourceIds::kMsgCurrentTool:
        if (!set && data)
            *Word<CToolBase*>(data) = tool;
        return false;
    case ResourceIds::kMsgToolHasSize:
        if (set)
            return true;
        if (data)
            *Word<int32_t>(data) = tool && tool->HasProperty(kPropertySize) ? 1 : 0;
        return false;
    case ResourceIds::kMsgFindTool: {
        auto* find = Word<SFindTool>(data);
        if (set || !find || find->nToolID == -1)
            return true;
        find->pTool = FindTool(find->nToolID);
        if (!find->pTool && find->nMake)
            find->pTool = AddTool(find->nToolID);
        return false;
    }
    case ResourceIds::kMsgResetToolDefaults:
        // A notice passed on to the current tool: its reply is the tool's own and is not forwarded.
        if (tool)
            (void)tool->OnMessage(ResourceIds::kMsgResetToolDefaults, reinterpret_cast<PXMsgWord>(this), 0, 0, 1);
        return false;
    case ResourceIds::kMsgAutoCleanSupport:
        // Asked, the answer is the current tool's own; it cannot be set.
        if (!set && tool && data)
            *Word<int32_t>(data) = tool->SupportsAutoClean();
        return set != 0;
    case ResourceIds::kMsgAutoCleanChanged:
        if (tool && data) {
            if (set)
                tool->SetAutoClean(*Word<int32_t>(data));
            else
                *Word<int32_t>(data) = tool->GetAutoClean();
        }
        return false;
    case ResourceIds::kMsgToolWeight:
        if (tool && data) {
            if (set)
                tool->SetSecondSetting(*Word<float>(data));
            else
                *Word<float>(data) = tool->GetSecondSetting();
        }
        return false;
    case ResourceIds::kMsgColourToTool:
        SendColourToTool();
        return false;
    case ResourceIds::kMsgStrokeEnded:
        if (tool && tool->GetAutoClean())
            SendColourToTool();
        // Marking the painting changed always answers 0.
        (void)HandleMessage(ResourceIds::kMsgPaintingChanged, reinterpret_cast<PXMsgWord>(this), 0, 0, 1);
        return false;
    default:
        return false;
    }
}

int32_t CHCRBackbone::AnnounceColour(PXMsgWord sender)
{
    return HandleMessage(ResourceIds::kMsgForegroundChanged, sender, reinterpret_cast<PXMsgWord>(&m_Colour), 0, 1);
}

bool CHCRBackbone::HandleColourMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, int32_t set, int32_t* result)
{
    if (id == ResourceIds::kMsgMetallicValue) {
        if (!data)
            return false;
        if (set) {
            m_Colour.fMetallic = Clamp01(*Word<float>(data));
            return false; // a notice passes on
        }
        // The backbone's answer is the only one: a query goes no further, as the colour's queries do. So
        // a query only reads the colour record, which the compositor makes from whatever thread
        // composites (a document job's preview among them).
        *Word<float>(data) = m_Colour.fMetallic;
        *result = 0;
        return true;
    }
    if (id == ResourceIds::kMsgColourRecord) {
        if (!data)
            return false;
        if (!set) {
            std::memcpy(Word<SColourRecord>(data), &m_Colour, sizeof(m_Colour));
            *result = 0;
            return true;
        }
        float before = m_Colour.fMetallic;
        std::memcpy(&m_Colour, Word<SColourRecord>(data), sizeof(m_Colour));
        *result = AnnounceColour(sender);
        if (*result == 0 && m_Colour.fMetallic != before) {
            float metallic = m_Colour.fMetallic;
            NotifyUI(ResourceIds::kMsgMetallicValue, reinterpret_cast<PXMsgWord>(this),
                reinterpret_cast<PXMsgWord>(&metallic), 0);
        }
        return true;
    }
    return HandleColourValueMessage(id, sender, data, set, result);
}

bool CHCRBackbone::HandleColourValueMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, int32_t set, int32_t* result)
{
    if (id < ResourceIds::kMsgForegroundColour || id > ResourceIds::kMsgForegroundColour + 9)
        return false;
    // Data null (with extra 0) passes on unchanged.
    if (!data)
        return false;
    CColourFloats* colour = id < ResourceIds::kMsgForegroundColour + 5 ? &m_Colour.Foreground : &m_Colour.Second;
    auto* floats = Word<float>(data);
    switch ((id - ResourceIds::kMsgForegroundColour) % 5) {
    case 0: // all seven floats, copied as they are
        if (set)
            std::memcpy(colour, floats, sizeof(*colour));
        else
            std::memcpy(floats, colour, sizeof(*colour));
        break;
    case 1: // R, G, B
        if (set) {
            SetFromRGB(colour, floats);
        } else {
            floats[0] = colour->R;
            floats[1] = colour->G;
            floats[2] = colour->B;
        }
        break;
    case 2: // H, L, S
        if (set) {
            SetFromHLS(colour, floats);
        } else {
            floats[0] = colour->H;
            floats[1] = colour->L;
            floats[2] = colour->S;
        }
        break;
    case 3: // alpha
        if (set)
            colour->A = Clamp01(floats[0]);
        else
            floats[0] = colour->A;
        break;
    default: // packed, always opaque; a notice passes on
        if (set)
            return false;
        *Word<uint32_t>(data) = PackColourFloats(*colour) | 0xFF000000u;
        *result = 0;
        return true;
    }
    *result = set ? AnnounceColour(sender) : 0;
    return true;
}

bool CHCRBackbone::HandleSettingsMessage(uint32_t id, PXMsgWord data, int32_t set, int32_t* result)
{
    switch (id) {
    case ResourceIds::kMsgPressureCurve:
        if (data) {
            if (set)
                SetPressureCurveB(Clamp01(*Word<float>(data)));
            else
                *Word<float>(data) = GetPressureCurveB();
        }
        return false;
    case ResourceIds::kMsgPreciseMode:
        if (data) {
            if (set)
                m_nPreciseMode = *Word<int32_t>(data);
            else
                *Word<int32_t>(data) = m_nPreciseMode;
        }
        return false;
    case ResourceIds::kMsgStoredFlag:
        if (data) {
            if (set)
                m_nStored = *Word<int32_t>(data);
            else
                *Word<int32_t>(data) = m_nStored;
        }
        return false;
    case ResourceIds::kMsgLighting: {
        if (!m_pRenderer || !data)
            return false;
        auto* value = Word<int32_t>(data);
        if (!set || m_pRenderer->TransformState().nLayerIndex != -2) {
            *value = m_pRenderer->GetLighting();
            return false;
        }
        m_pRenderer->SetLighting(*value);
        // Marking the painting changed always answers 0.
        (void)HandleMessage(ResourceIds::kMsgPaintingChanged, reinterpret_cast<PXMsgWord>(this), 0, 0, 1);
        if (int32_t answer
            = HandleMessage(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 0, 0, 1)) {
            *result = answer;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
