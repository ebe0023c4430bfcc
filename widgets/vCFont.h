#pragma once

#include <foundation/CMemBlock.h>
#include <foundation/vCDictionary.h>
#include <foundation/vCResourceObject.h>
#include <foundation/vCString.h>

#include <cstdint>

namespace host {
class Font;
}
class vCResIndex;
class vCStream;

// The font resource: the bytes of a font file read from a 'font' chunk ({u32 n, n bytes}), turned into
// a platform font when it is looked up, with the size last set and the line height at that size. Fonts
// are shared through the application's resource pool 5 and found there by name; the text renderer
// looks its font up before every drawing and measuring and then sets the size.
// The platform font kept here is made at 1.2 times the size set, so the line height spaces lines 1.2
// times the font's natural height; the renderer draws with a copy at the plain size.
// A name that no resource gives falls back to the platform's "Helvetica" family (whatever font the
// system matches for it). One fallback font is kept per name asked for, marked by that name in its
// second string, so repeated lookups reuse it instead of growing pool 5.
// Threads: main thread only; no locks.
// Ownership: a font belongs to pool 5 from LoadFromResByName or the fallback on; the pool deletes it.
// The font owns its bytes, its kerning pairs and its platform font (which borrows the bytes).
class vCFont : public vCResourceObject {
public:
    static constexpr uint32_t kType = 'font';
    static constexpr int32_t kFontPool = 5;

    // A kerning pair; nothing in the engine adds any, the font only keeps and frees them.
    class CKerning {
    public:
        virtual ~CKerning() = default;
        char16_t first { 0 };
        char16_t second { 0 };
        float amount { 0 };
    };

    vCFont();
    ~vCFont() override;

    // Start-up and shut-down hooks of the application object; they do nothing.
    [[nodiscard]] static int32_t InitSystem();
    static void ExitSystem();

    // The font of that name: from pool 5, else read by name from the fonts' resource file into pool 5,
    // else the fallback for the name. The found or loaded font gets a platform font made from its bytes
    // (a font whose bytes the platform cannot read keeps the platform font it had). 0 with the font in
    // out; 24 (out null) when there is neither a resource font nor a fallback.
    [[nodiscard]] static int32_t FindOrLoadByName(vCFont*& out, const vCString& name);
    // A new font read by name and added to pool 5; 0, or the failing step's result (5 when memory
    // runs out), the new font then deleted.
    [[nodiscard]] static int32_t LoadFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // Empties the font and reads the 'font' chunk with that id (or name) from the stream. A null stream
    // means the fonts' resource file, which the application does not open: 6 without an application,
    // else 17. 0, the locate result, 16 (logged "Font load size failed.", 23) when the count or the bytes
    // run past the chunk, 5 ("Not enough memory to load font") or the read's result. No platform font is
    // made here; a failed read leaves the font cleared.
    [[nodiscard]] virtual int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    [[nodiscard]] virtual int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // Releases the platform font, frees the bytes and the kerning pairs, sizes back to -1, scale 1.
    void Clear();

    // Sets the size in points (pixel size -1) or in pixels (point size -1.0), with the scale that goes
    // with it: the platform font becomes a copy at size x 1.2 and the line height its ascent + descent +
    // leading. The same size and scale again only resets the other size. 0, or 24 without a platform
    // font; a copy that cannot be made leaves no platform font and line height 0 (result 0).
    [[nodiscard]] int32_t SetPointSize(float size, float scale);
    [[nodiscard]] int32_t SetPixelSize(int32_t size, float scale);

    int32_t GetPixelSize() const { return m_pixelSize; }
    float GetPointSize() const { return m_pointSize; }
    float GetScale() const { return m_scale; }
    float GetLineHeight() const { return m_lineHeight; }
    const vCString& GetFullName() const { return m_fullName; }
    const host::Font* GetPlatformFont() const { return m_platformFont; }
    const CMemBlockT<unsigned char>& GetFontBytes() const { return m_fontBytes; }
    int32_t GetKerningCount() const { return m_kerning.GetCount(); }
    // Whether this font is the fallback made for a name no resource gave.
    bool IsFallback() const { return m_fallback; }

    // Kerning pairs in order of first, then second character: 1 when key comes before element, -1 after,
    // 0 equal.
    static int32_t CompareKerning(CKerning* const* key, CKerning* const* element, intptr_t context);

private:
    [[nodiscard]] int32_t ReadFrom(uint32_t id, const vCString* name, vCStream* stream, const vCResIndex* index);
    // Replaces the platform font by one made from the bytes when the platform reads them.
    void MakePlatformFont();
    void ReplacePlatformFont(host::Font* font);
    [[nodiscard]] int32_t SetSize(float size);
    static vCFont* FindFallback(const vCString& name);
    [[nodiscard]] static int32_t MakeFallback(vCFont*& out, const vCString& name);

    CMemBlockT<unsigned char> m_fontBytes;
    int32_t m_pixelSize { -1 };
    float m_pointSize { -1.0f };
    float m_scale { 1.0f };
    vCDictionary<CKerning*> m_kerning;
    host::Font* m_platformFont { nullptr };
    vCString m_fullName;
    float m_lineHeight { 0 };
    bool m_fallback { false };
};
