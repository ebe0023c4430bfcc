#include <ui/managers/CPX3FillManagers.h>

#include <foundation/ResultCode.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

int32_t CPX3FillManagers::Initialise(CPX3UIManager* manager)
{
    // A missing gradient folder leaves the collection out; the current gradient and the texture work
    // without it.
    (void)m_gradients.Initialise(manager);
    return m_textures.Initialise();
}

void CPX3FillManagers::SetScriptRecorder(CScriptRecordHost* recorder)
{
    m_gradients.SetScriptRecorder(recorder);
    m_textures.SetScriptRecorder(recorder);
}

int32_t CPX3FillManagers::OnFillMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (int32_t answer = m_gradients.OnMessage(id, sender, data, extra, set))
        return answer;
    return m_textures.OnMessage(id, sender, data, extra, set);
}

int32_t CPX3FillManagers::ClearFillGradient()
{
    // Set as any new current gradient is, so that its notice goes out and a recording keeps it.
    CGradientDef empty;
    CGradientDef* record = &empty;
    return m_gradients.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&record), 0, 1);
}

const CFillGradient* CPX3FillManagers::GetFillGradient(const CColourFloats& fore, const CColourFloats& back)
{
    m_gradients.SetColours({ { fore.R, fore.G, fore.B }, { back.R, back.G, back.B } });
    return m_gradients.GetFillGradient();
}

SFillTexture CPX3FillManagers::GetFillTexture()
{
    const CTextureFillDef& current = m_textures.GetCurrent();
    if (!current.image)
        return {};
    return { current.image, &m_textures.GetPyramid() };
}

int32_t CPX3FillManagers::SetFillTexture(CImage* image, const vCString& name)
{
    // The record takes the image at once, so whatever the manager does not take goes with the record.
    // The decoded picture has no file of its own: the settings and a recording carry it as PNG.
    CTextureFillDef supplied;
    supplied.Init();
    supplied.name = name;
    supplied.image = image;
    if (!image)
        return kResultBadArgument;
    CTextureFillDef* pointer = &supplied;
    return m_textures.OnMessage(ResourceIds::kMsgCurrentTextureFill, 0, reinterpret_cast<PXMsgWord>(&pointer), 0, 1);
}
