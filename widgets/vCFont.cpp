/*
 * Reads font files out of resource chunks, turns them into platform fonts and hands them out by
 * name through a shared pool. A lookup tries the pool, then a load, then a fallback font
 * remembered under the requested name. The size setters then swap the platform font for a resized
 * copy, so a lookup has to come before them.
 */
#include <widgets/vCFont.h>

#include <foundation/CResourcePool.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <host/HostFont.h>
#include <widgets/CText.h>

namespace {

// The platform family every name without a resource font falls back to.
constexpr char16_t kFallbackFamily[] = u"Helvetica";
// The font's own platform font is made this much larger than the size set (so is its line height).
constexpr float kLineSpacing = 1.2f;

// Null without an application; callers check for that before they use the pool.
CResourcePool* FontPool()
{
    vCAppServices* app = GetGlobalApp();
    return app ? app->GetResourcePool(vCFont::kFontPool) : nullptr;
}

} // namespace

vCFont::vCFont()
{
    SetType(kType);
    m_kerning.SetCompare(&vCFont::CompareKerning, reinterpret_cast<intptr_t>(this));
}

vCFont::~vCFont()
{
    Clear();
}

int32_t vCFont::InitSystem()
{
    return kResultOK;
}

void vCFont::ExitSystem() { }

int32_t vCFont::CompareKerning(CKerning* const* key, CKerning* const* element, intptr_t)
{
    const CKerning& a = **key;
    const CKerning& b = **element;
    // The sign is the reverse of strcmp: (A, V) against (A, W) gives 1, because V is smaller.
    if (a.first != b.first)
        return a.first < b.first ? 1 : -1;
    if (a.second != b.second)
        return a.second < b.second ? 1 : -1;
    return 0;
}

void vCFont::ReplacePlatformFont(host::Font* font)
{
    // The old font is destroyed before the new one is stored, so the argument must not be the font
    // already held.
    if (m_platformFont)
        host::Font::Destroy(m_platformFont);
    m_platformFont = font;
}

void vCFont::Clear()
{
    // The platform font borrows the bytes, so it has to go before they are freed.
    ReplacePlatformFont(nullptr);
    (void)m_fontBytes.SetSize(0, 0); // freeing cannot fail
    m_pixelSize = -1;
    m_pointSize = -1.0f;
    m_scale = 1.0f;
    // The dictionary holds plain pointers, so the pairs are deleted here before the list is cut to
    // zero.
    for (int32_t i = 0; i < m_kerning.GetCount(); ++i)
        PXDelete(m_kerning[i]);
    m_kerning.Truncate(0);
}

int32_t vCFont::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return ReadFrom(id, nullptr, stream, index);
}

int32_t vCFont::GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return ReadFrom(0, &name, stream, index);
}

int32_t vCFont::ReadFrom(uint32_t id, const vCString* name, vCStream* stream, const vCResIndex* index)
{
    // Clearing first means that each failure below leaves an empty font, not the previous one.
    Clear();
    // Fonts come from the application's second resource file, which it never opens.
    if (!stream)
        return GetGlobalApp() ? kResultNotOpen : kResultBadArgument;
    LocatedChunk chunk;
    if (int32_t result = LocateTextResource(this, kType, id, name, stream, index, chunk))
        return result;
    uint32_t count = 0;
    if (int32_t result = chunk.stream->ReadULong(&count)) {
        LogError(kResultReadFailure, vCString(u"Font load size failed."));
        return result;
    }
    // The count comes from the file: it may not claim more bytes than the chunk holds.
    int64_t remaining = chunk.end - chunk.stream->Tell();
    // Compared in 64 bits, so a large count cannot turn negative. With 10 bytes left in the chunk,
    // a count of 12 is refused before any memory is requested.
    if (remaining < 0 || static_cast<int64_t>(count) > remaining) {
        LogError(kResultReadFailure, vCString(u"Font load size failed."));
        return kResultEndOfData;
    }
    // An empty font is a valid result; MakePlatformFont then has nothing to convert.
    if (count == 0)
        return kResultOK;
    if (!m_fontBytes.SetSize(count, 0)) {
        LogError(kResultOutOfMemory, vCString(u"Not enough memory to load font"));
        return kResultOutOfMemory;
    }
    if (int32_t result = chunk.stream->ReadBytes(m_fontBytes.GetData(), static_cast<int32_t>(count))) {
        LogError(kResultReadFailure, vCString(u"Font failed to load from resources."));
        (void)m_fontBytes.SetSize(0, 0); // freeing cannot fail
        return result;
    }
    return kResultOK;
}

int32_t vCFont::LoadFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    vCFont* font = PXNew<vCFont>();
    if (!font)
        return kResultOutOfMemory;
    int32_t result = font->GetFromResByName(name, stream, index);
    if (result == kResultOK) {
        CResourcePool* pool = FontPool();
        result = pool ? pool->Add(font) : kResultBadArgument;
    }
    // The pool owns the font only after a successful Add; on any other result it still belongs to
    // this function.
    if (result)
        PXDelete(font);
    return result;
}

void vCFont::MakePlatformFont()
{
    if (m_fontBytes.GetCount() == 0)
        return;
    // Made before the old one is released, so unreadable bytes leave the current platform font in
    // place.
    host::Font* font = host::Font::CreateFromData(m_fontBytes.GetData(), m_fontBytes.GetCount());
    if (!font)
        return;
    ReplacePlatformFont(font);
    m_fullName = vCString(font->GetFullName().c_str());
}

vCFont* vCFont::FindFallback(const vCString& name)
{
    CResourcePool* pool = FontPool();
    if (!pool)
        return nullptr;
    for (int32_t i = 0; i < pool->GetCount(); ++i) {
        vCResourceObject* object = pool->GetAt(i);
        if (object->GetType() != kType)
            continue;
        vCFont* font = static_cast<vCFont*>(object);
        // The full name is the same family for every fallback, so the requested name in the second
        // string is what tells them apart.
        if (font->m_fallback && font->GetSecondString() == name)
            return font;
    }
    return nullptr;
}

int32_t vCFont::MakeFallback(vCFont*& out, const vCString& name)
{
    out = nullptr;
    // Without pool 5 a fallback could not be kept: none is made (the platform font is costly to make).
    CResourcePool* pool = FontPool();
    if (!pool)
        return kResultCreateFailure;
    vCFont* font = PXNew<vCFont>();
    if (!font)
        return kResultCreateFailure;
    font->m_fullName = vCString(kFallbackFamily);
    font->m_fallback = true;
    font->SetSecondString(name);
    font->m_platformFont = host::Font::CreateByFamily(font->m_fullName.View());
    // Add is tried only once there is a platform font. On either failure the destructor also
    // releases any platform font already made.
    if (!font->m_platformFont || pool->Add(font) != kResultOK) {
        PXDelete(font);
        return kResultCreateFailure;
    }
    out = font;
    return kResultOK;
}

int32_t vCFont::FindOrLoadByName(vCFont*& out, const vCString& name)
{
    out = nullptr;
    vCAppServices* app = GetGlobalApp();
    // Pool 5 holds fonts only; anything else of that name is not taken for one.
    auto findFont = [&]() -> vCFont* {
        vCResourceObject* object = app->FindResourceByName(kFontPool, name);
        return object && object->GetType() == kType ? static_cast<vCFont*>(object) : nullptr;
    };
    vCFont* font = nullptr;
    if (app) {
        font = findFont();
        // With a null stream ReadFrom returns kResultNotOpen here, so a name the pool lacks goes
        // on to the fallback.
        if (!font && LoadFromResByName(name, nullptr, nullptr) == kResultOK) {
            // The load returns only a result code, so the new font is fetched from the pool by
            // name.
            font = findFont();
            if (!font)
                return kResultCreateFailure;
        }
    }
    if (font) {
        // Runs on each lookup, and a successful conversion destroys the previous platform font, so
        // pointers from an earlier GetPlatformFont must not be kept. The result is 0 even if no
        // platform font could be made; SetSize then reports it.
        font->MakePlatformFont();
        out = font;
        return kResultOK;
    }
    // No resource font: the one fallback kept for this name, made on the first lookup.
    out = FindFallback(name);
    if (out)
        return kResultOK;
    return MakeFallback(out, name);
}

int32_t vCFont::SetSize(float size)
{
    if (!m_platformFont)
        return kResultCreateFailure;
    // The copy is taken from the current font before that one is destroyed. A size of 10 asks for
    // 12.
    host::Font* copy = m_platformFont->CopyWithSize(size * kLineSpacing);
    ReplacePlatformFont(copy);
    m_lineHeight = 0;
    // Measured on the enlarged copy, so the factor is already included: ascent 9, descent 3 and
    // leading 0 give 12.
    if (copy)
        m_lineHeight = copy->GetAscent() + copy->GetDescent() + copy->GetLeading();
    return kResultOK;
}

int32_t vCFont::SetPointSize(float size, float scale)
{
    // The scale takes no part in making the font, but a change of scale alone still makes a new
    // copy.
    if (m_pointSize == size && m_scale == scale) {
        m_pixelSize = -1;
        return kResultOK;
    }
    if (int32_t result = SetSize(size))
        return result;
    // Recorded only after SetSize returns 0, so a call that failed is not mistaken for an
    // unchanged size next time.
    m_pointSize = size;
    m_scale = scale;
    m_pixelSize = -1;
    return kResultOK;
}

int32_t vCFont::SetPixelSize(int32_t size, float scale)
{
    if (m_pixelSize == size && m_scale == scale) {
        m_pointSize = -1.0f;
        return kResultOK;
    }
    if (int32_t result = SetSize(static_cast<float>(size)))
        return result;
    m_pixelSize = size;
    m_scale = scale;
    // Dropping the point size makes a later SetPointSize with the old value build a new copy
    // instead of returning early.
    m_pointSize = -1.0f;
    return kResultOK;
}
