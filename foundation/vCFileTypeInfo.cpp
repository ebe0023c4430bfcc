#include <foundation/vCFileTypeInfo.h>

#include <host/HostText.h>

#include <iterator>
#include <string>
#include <string_view>

namespace {

// The built-in kinds by id; index 0 and ids above 24 are not valid types. Index 25 to 27 complete the
// table's own bookkeeping rows.
struct BuiltInType {
    const char16_t* description;
    const char16_t* extension;
    uint32_t typeCode;
};

constexpr BuiltInType kBuiltInTypes[] = {
    { u"", u"", kTypeCodeUnknown },
    { u"All Files (*.*)", u".*", kTypeCodeUnknown },
    { u"", u"", 0 },
    { u"All Image Files.", u"", 'JPEG' },
    { u"All Image Files.", u"", 'JPEG' },
    { u"All Image Files.", u"", 'JPEG' },
    { u"All Image Files.", u"", 'JPEG' },
    { u"", u"", 0 },
    { u"Image Files Flag.", u"", 0 },
    { u"Photoshop PSD (*.psd)", u".psd", '8BPS' },
    { u"Last Image File Flag.", u"", 0 },
    { u"ReadOnly Image Files", u"", 0 },
    { u"Pinxora Painting (*.ptg)", u".ptg", 'PXTG' },
    { u"Last ReadOnly Image File", u"", 0 },
    { u"Text Files Flag", u"", 0 },
    { u"Text File (*.txt)", u".txt", 'TEXT' },
    { u"Header File (*.h)", u".h", 'TEXT' },
    { u"Last Text File Flag.", u"", 0 },
    { u"Vantor Files Flag.", u"", 0 },
    { u"Vantor Res File (*.vrf)", u".vrf", 'VRES' },
    { u"Vantor Res Script (*.txt)", u".txt", 'TEXT' },
    { u"Last Vantor File Flag.", u"", 0 },
    { u"Audio Files Flag", u"", 0 },
    { u"WAV Audio (*.wav)", u".wav", '.WAV' },
    { u"Last Audio File Flag.", u"", 0 },
    { u"Unknown File Type.", u"", kTypeCodeUnknown },
    { u"Last Type Index.", u"", 0 },
    { u"Num Types Index.", u"", 0 },
};
static_assert(std::size(kBuiltInTypes) == 28);

// ' PNG': a blank, then P, N and G.
constexpr uint32_t kPNGTypeCode = 0x20504E47;

vCArray<vCFileTypeInfo>& Group(int32_t index)
{
    static vCArray<vCFileTypeInfo> groups[3];
    return groups[index];
}

bool IsBuiltInID(int32_t id)
{
    return id >= kFileTypeFirstBuiltIn && id <= kFileTypeLastBuiltIn;
}

// The lower-case form that every comparison here uses: full case mapping without a locale, in form C.
std::u16string Lower(std::u16string_view text)
{
    return host::NormalizeNFC(host::ToLowerNoLocale(text));
}

std::u16string_view TrimBlanks(std::u16string_view text)
{
    constexpr std::u16string_view kBlanks = u" \t\r\n";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::u16string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// What follows the first '.', or the whole text when it has none.
std::u16string AfterFirstDot(std::u16string text)
{
    size_t dot = text.find(u'.');
    return dot == std::u16string::npos ? text : text.substr(dot + 1);
}

// The extension key of one piece of an extension list or of a caller's extension: trimmed,
// lowercased, without anything up to its first dot (".PSD" -> "psd").
std::u16string ExtensionKey(std::u16string_view piece)
{
    return AfterFirstDot(Lower(TrimBlanks(piece)));
}

// The extension list names key. Lists are split at ';' and ','; empty pieces name nothing.
bool ListHasExtension(std::u16string_view list, const std::u16string& key)
{
    if (key.empty())
        return false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find_first_of(u";,", start);
        if (end == std::u16string_view::npos)
            end = list.size();
        std::u16string piece = ExtensionKey(list.substr(start, end - start));
        if (!piece.empty() && piece == key)
            return true;
        start = end + 1;
    }
    return false;
}

std::u16string Normalised(std::u16string_view name)
{
    vCString text;
    // Short of memory the name is empty and matches nothing.
    (void)text.AssignUnits(name.data(), static_cast<int32_t>(name.size()));
    NormaliseTypeName(text);
    return std::u16string(text.View());
}

void FillBuiltIn(int32_t id, vCFileTypeInfo& info)
{
    const BuiltInType& type = kBuiltInTypes[id];
    info.m_nID = id;
    info.m_sDescription = type.description;
    info.m_sExtension = type.extension;
    // Built-in kinds have no MIME type; a value left from an earlier lookup would mislabel this one.
    info.m_sMIMEType.Clear();
    info.m_nTypeCode = type.typeCode;
    info.m_nBuiltIn = 1;
}

int32_t FindTypeIDByExtension(const vCString& text, int32_t group)
{
    std::u16string key = AfterFirstDot(Lower(text.View()));
    for (const vCFileTypeInfo& type : Group(group)) {
        if (ListHasExtension(type.m_sExtension.View(), key))
            return type.m_nID;
    }
    for (int32_t id = 0; id <= kFileTypeLastBuiltIn; ++id) {
        if (ListHasExtension(kBuiltInTypes[id].extension, key))
            return id;
    }
    return 0;
}

} // namespace

int32_t GetFileTypeInfo(int32_t id, vCFileTypeInfo& info)
{
    if (id >= kFileTypeGroup1) {
        int32_t group = id >= kFileTypeGroup3 ? 2 : (id >= kFileTypeGroup2 ? 1 : 0);
        int32_t index = id - (group + 1) * kFileTypeGroup1;
        const vCArray<vCFileTypeInfo>& entries = Group(group);
        if (index >= entries.GetCount())
            return 6;
        info = entries[index];
        return 0;
    }
    if (!IsBuiltInID(id))
        return 6;
    FillBuiltIn(id, info);
    return 0;
}

int32_t RegisterImageFileTypes()
{
    for (int32_t group = 0; group < 2; ++group) {
        vCArray<vCFileTypeInfo>& entries = Group(group);
        const int32_t base = (group + 1) * kFileTypeGroup1;

        vCFileTypeInfo jpeg;
        jpeg.m_nID = base + entries.GetCount();
        jpeg.m_sDescription = u"JPEG Image";
        jpeg.m_sExtension = u".jpg";
        jpeg.m_sMIMEType = u"image/jpeg";
        jpeg.m_nTypeCode = 'JPEG';
        (void)entries.Add(jpeg); // a record that finds no memory is skipped

        vCFileTypeInfo png;
        png.m_nID = base + entries.GetCount();
        png.m_sDescription = u"PNG Image";
        png.m_sExtension = u".png";
        png.m_sMIMEType = u"image/png";
        png.m_nTypeCode = kPNGTypeCode;
        (void)entries.Add(png); // as above
    }
    return 0;
}

void ClearRegisteredFileTypes()
{
    for (int32_t group = 0; group < 3; ++group)
        Group(group).Truncate(0);
}

const vCArray<vCFileTypeInfo>* GetRegisteredFileTypes(int32_t group)
{
    if (group < 1 || group > 3)
        return nullptr;
    return &Group(group - 1);
}

int32_t FindRegisteredTypeByMIME(const vCString& mimeType, vCFileTypeInfo& info)
{
    if (mimeType.IsEmpty())
        return 6;
    std::u16string wanted = Lower(mimeType.View());
    for (const vCFileTypeInfo& type : Group(0)) {
        if (!type.m_sMIMEType.IsEmpty() && Lower(type.m_sMIMEType.View()) == wanted) {
            info = type;
            return 0;
        }
    }
    return 6;
}

int32_t FindTypeIDByExtension1(const vCString& text)
{
    return FindTypeIDByExtension(text, 0);
}

int32_t FindTypeIDByExtension2(const vCString& text)
{
    return FindTypeIDByExtension(text, 1);
}

int32_t FindFileTypeByName(const vCString& name, vCFileTypeInfo& info)
{
    std::u16string wanted = Normalised(name.View());
    for (const vCFileTypeInfo& type : Group(1)) {
        if (Normalised(type.m_sDescription.View()) == wanted) {
            info = type;
            return 0;
        }
    }
    for (int32_t id : { kFileTypeImageGroup, kFileTypePhotoshop }) {
        if (Normalised(kBuiltInTypes[id].description) == wanted) {
            FillBuiltIn(id, info);
            return 0;
        }
    }
    return 6;
}

void NormaliseTypeName(vCString& name)
{
    std::u16string text = Lower(name.View());
    size_t image = text.find(u"image");
    if (image != std::u16string::npos) {
        std::u16string_view kept = TrimBlanks(std::u16string_view(text).substr(0, image));
        // As with =: short of memory the name stays as it was.
        (void)name.AssignUnits(kept.data(), static_cast<int32_t>(kept.size()));
        return;
    }
    if (text.find(u"photoshop") != std::u16string::npos)
        text = u"psd";
    if (text == u"jpg")
        text = u"jpeg";
    else if (text == u"portable network graphics")
        text = u"png";
    else if (text == u"graphics interchange format")
        text = u"gif";
    // As with =: short of memory the name stays as it was.
    (void)name.AssignUnits(text.data(), static_cast<int32_t>(text.size()));
}

vCString GetTypeExtensions(int32_t id)
{
    vCFileTypeInfo info;
    if (GetFileTypeInfo(id, info))
        return {};
    return info.m_sExtension;
}

bool TypeHasExtension(int32_t id, const vCString& extension)
{
    vCString list = GetTypeExtensions(id);
    return ListHasExtension(TrimBlanks(list.View()), ExtensionKey(extension.View()));
}

bool IsCommonImageFileType(int32_t id)
{
    for (const char16_t* extension : { u"PNG", u"PSD", u"TIF", u"JP2" }) {
        if (TypeHasExtension(id, extension))
            return true;
    }
    return false;
}
