// CWidget's resource members: loading a widget from its resource chunk, the widget data block and the
// plain widget's chunk parser, and the building of the child hierarchy through the widget factory.

#include <widgets/CWidget.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <widgets/CText.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/WidgetChunks.h>

#include <cstring>

namespace {

void Log(int32_t code, const char16_t* message)
{
    LogError(code, vCString(message));
}

// A flag payload counts as set only when it is exactly 1.
int32_t AsFlag(uint32_t value)
{
    return value == 1 ? 1 : 0;
}

// Limits on one widget tree read from resource data. A 'hier' list (or a backdrop's cursor list) names
// widgets that are read from the same file, so a file can name a widget inside its own subtree, which
// would recurse until the stack runs out, or name one subtree several times at every level, which
// grows the tree exponentially with the file (2^20 widgets from a few kilobytes). The interface's
// trees are a few levels deep and hold hundreds of widgets.
constexpr int32_t kMaxHierarchyDepth = 64; // levels below the widget whose data is read
constexpr int32_t kMaxHierarchyWidgets = 16384; // widgets created for one tree, at every level

// The tree being read: how many levels (CWidget::TreeLevel) are open inside one another, and the
// widgets created since the outermost opened. Main thread only, like every widget.
struct HierarchyBuild {
    int32_t depth;
    int32_t widgets;
};
HierarchyBuild g_hierarchyBuild {};

// One more widget for the tree being read, unless that passes a limit (logged, false).
bool CountTreeWidget()
{
    if (g_hierarchyBuild.depth > kMaxHierarchyDepth) {
        Log(kResultCreateFailure, u"Widget hierarchy too deep.");
        return false;
    }
    if (++g_hierarchyBuild.widgets > kMaxHierarchyWidgets) {
        Log(kResultCreateFailure, u"Widget hierarchy too large.");
        return false;
    }
    return true;
}

} // namespace

CWidget::TreeLevel::TreeLevel()
{
    if (g_hierarchyBuild.depth++ == 0)
        g_hierarchyBuild.widgets = 0;
}

CWidget::TreeLevel::~TreeLevel()
{
    --g_hierarchyBuild.depth;
}

CWidget* CWidget::CreateTreeWidgetByName(const vCString& name, vCStream* stream)
{
    return CountTreeWidget() ? CreateWidgetByName(name, stream) : nullptr;
}

int32_t CWidget::LoadFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    LocatedChunk chunk;
    if (int32_t result = LocateTextResource(this, GetType(), id, nullptr, stream, index, chunk))
        return result;
    return ReadData(chunk.stream);
}

int32_t CWidget::LoadFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    LocatedChunk chunk;
    if (int32_t result = LocateTextResource(this, GetType(), 0, &name, stream, index, chunk))
        return result;
    return ReadData(chunk.stream);
}

CWidget* CWidget::CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromRes<CWidget>(id, stream, index);
}

CWidget* CWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CWidget>(name, stream, index);
}

int32_t CWidget::ReadData(vCStream* stream)
{
    CWidgetDataHolder holder;
    return ReadChunksAndHierarchy(stream, &holder, kResultCreateFailure);
}

int32_t CWidget::ReadChunksAndHierarchy(vCStream* stream, CWidgetDataHolder* holder, int32_t logCode)
{
    if (int32_t result = ReadDataChunks(stream, holder))
        return result;
    if (int32_t result = ConstructHierarchy(holder, stream)) {
        Log(logCode, u"Error constructing widget hierarchy.");
        return result;
    }
    return kResultOK;
}

constexpr CWidget::DataBlockMessages CWidget::kWidgetBlockMessages = {
    u"Error reading widget data block size.",
    u"Error setting widget memfile size",
    u"Error reading widget data block.",
    u"Error rewinding widget data block.",
    u"Error reading widget data chunk type.",
    u"Error parsing widget data chunk type.",
};

int32_t CWidget::ReadDataChunks(vCStream* stream, CWidgetDataHolder* holder, const DataBlockMessages& messages)
{
    if (!stream)
        return kResultBadArgument;
    uint32_t blockSize = 0;
    if (int32_t result = stream->ReadULong(&blockSize)) {
        Log(kResultReadFailure, messages.readSize);
        return result;
    }
    // The size comes from the file: a block that claims more than the stream still holds is refused
    // before any memory is set aside for it.
    const int64_t position = stream->Tell();
    const int64_t remaining = position < 0 ? 0 : stream->GetSize() - position;
    if (static_cast<int64_t>(blockSize) > remaining || blockSize > static_cast<uint32_t>(INT32_MAX)) {
        Log(kResultReadFailure, messages.readBlock);
        return kResultEndOfData;
    }
    vCMemFile data;
    if (int32_t result = data.SetSize(blockSize)) {
        Log(kResultReadFailure, messages.setSize);
        return result;
    }
    if (!data.Data()) {
        Log(kResultReadFailure, messages.rewind);
        return kResultNotOpen;
    }
    if (blockSize > 0) {
        if (int32_t result = stream->ReadExact(data.Data(), static_cast<int32_t>(blockSize))) {
            Log(kResultReadFailure, messages.readBlock);
            return result;
        }
    }
    if (int32_t result = data.Seek(0)) {
        Log(kResultReadFailure, messages.rewind);
        return result;
    }
    const int64_t end = blockSize;
    uint32_t tag = 0;
    if (int32_t result = WidgetChunks::ReadValue(&data, tag)) {
        Log(kResultReadFailure, messages.readTag);
        return result;
    }
    while (data.Tell() <= end - 1) {
        if (int32_t result = ParseChunk(tag, &data, holder)) {
            Log(kResultReadFailure, messages.parseChunk);
            return result;
        }
        if (data.Tell() <= end - 1) {
            tag = 0;
            if (int32_t result = WidgetChunks::ReadValue(&data, tag)) {
                Log(kResultReadFailure, messages.readTag);
                return result;
            }
        }
    }
    return kResultOK;
}

namespace {

// The chunks whose payload is one value: a message class switched on (payload 1) or off, a field of the
// positioner, or a state of the widget itself. A flag counts only when its payload is 1; a size mode of
// 1 makes the size relative, 2 makes it fill the parent, 0 clears relative and any other value clears
// both; a real whose read fails leaves its field as it was.
enum class ValueKind { Mask, Flag, Real, SizeMode, State };
struct ValueChunk {
    uint32_t tag;
    const char16_t* message;
    ValueKind kind;
    uint32_t bit = 0; // a message class
    int32_t CPositioner::*flag = nullptr; // a flag, or a size mode's relative field
    float CPositioner::*real = nullptr;
    int32_t CPositioner::*fill = nullptr; // a size mode's fill field
};
constexpr ValueChunk Mask(uint32_t tag, uint32_t bit, const char16_t* message)
{
    return { tag, message, ValueKind::Mask, bit };
}
constexpr ValueChunk Flag(uint32_t tag, int32_t CPositioner::*field, const char16_t* message)
{
    return { tag, message, ValueKind::Flag, 0, field };
}
constexpr ValueChunk Real(uint32_t tag, float CPositioner::*field, const char16_t* message)
{
    return { tag, message, ValueKind::Real, 0, nullptr, field };
}
constexpr ValueChunk SizeMode(
    uint32_t tag, int32_t CPositioner::*relative, int32_t CPositioner::*fill, const char16_t* message)
{
    return { tag, message, ValueKind::SizeMode, 0, relative, nullptr, fill };
}
constexpr ValueChunk State(uint32_t tag, const char16_t* message)
{
    return { tag, message, ValueKind::State };
}
constexpr ValueChunk kValueChunks[] = {
    State('actv', u"Widget actv."),
    State('focs', u"Widget focs."),
    Mask('hrtb', CWidget::kMaskHeartbeat, u"Widget hrtb."),
    Mask('kydn', CWidget::kMaskKey, u"Widget kydn."),
    Mask('kyup', CWidget::kMaskKey, u"Widget kyup."),
    Mask('lbdn', CWidget::kMaskLeft, u"Widget lbdn."),
    Mask('lbup', CWidget::kMaskLeft, u"Widget lbup."),
    Mask('mbdn', CWidget::kMaskMiddle, u"Widget mbdn."),
    Mask('mbup', CWidget::kMaskMiddle, u"Widget mbup."),
    Mask('msmv', CWidget::kMaskPointerMove, u"Widget msmv."),
    Mask('mswh', CWidget::kMaskWheel, u"Widget mswh."),
    Mask('rbdn', CWidget::kMaskRight, u"Widget rbdn."),
    Mask('rbup', CWidget::kMaskRight, u"Widget rbup."),
    Mask('timr', CWidget::kMaskTimer, u"Widget timr."),
    State('oblt', u"Widget oblt."),
    State('opac', u"Widget opac."),
    State('opct', u"Widget opct."),
    State('prop', u"Widget prop."),
    State('sipr', u"Widget sipr."),
    State('vsbl', u"Widget vsbl."),
    Flag('xcnt', &CPositioner::xCentred, u"Widget xcnt."),
    Flag('xgrd', &CPositioner::rightAnchored, u"Widget xgrd."),
    Real('xpos', &CPositioner::x, u"Widget xpsp."),
    Flag('xpsd', &CPositioner::xFromRight, u"Widget xpsd."),
    Flag('xpsr', &CPositioner::xRelative, u"Widget xpsr."),
    Real('xsiz', &CPositioner::width, u"Widget xszp."),
    SizeMode('xszr', &CPositioner::widthRelative, &CPositioner::widthFill, u"Widget xszr."),
    Flag('ycnt', &CPositioner::yCentred, u"Widget ycnt."),
    Flag('ygrd', &CPositioner::bottomAnchored, u"Widget ygrd."),
    Real('ypos', &CPositioner::y, u"Widget ypsp."),
    Flag('ypsd', &CPositioner::yFromBottom, u"Widget ypsd."),
    Flag('ypsr', &CPositioner::yRelative, u"Widget ypsr."),
    Real('ysiz', &CPositioner::height, u"Widget yszp."),
    SizeMode('yszr', &CPositioner::heightRelative, &CPositioner::heightFill, u"Widget yszr."),
};

const ValueChunk* FindValueChunk(uint32_t tag)
{
    for (const ValueChunk& chunk : kValueChunks) {
        if (chunk.tag == tag)
            return &chunk;
    }
    return nullptr;
}

// A read mask or positioner payload applied (a real was read into its field already).
void ApplyValue(CWidget& widget, CPositioner& pos, const ValueChunk& chunk, uint32_t value)
{
    switch (chunk.kind) {
    case ValueKind::Mask:
        if (value == 1)
            widget.AddMessageMask(chunk.bit, 0);
        else
            widget.RemoveMessageMask(chunk.bit);
        break;
    case ValueKind::Flag:
        pos.*chunk.flag = AsFlag(value);
        break;
    case ValueKind::SizeMode:
        if (value == 1) {
            pos.*chunk.flag = 1;
        } else if (value == 2) {
            pos.*chunk.fill = 1;
        } else if (value == 0) {
            pos.*chunk.flag = 0;
        } else {
            pos.*chunk.flag = 0;
            pos.*chunk.fill = 0;
        }
        break;
    case ValueKind::Real:
    case ValueKind::State:
        break;
    }
}

// A 'hier' chunk: a count, then per child its name and type, added to holder when there is one.
int32_t ParseHierarchyChunk(vCMemFile* data, CWidget::CWidgetDataHolder* holder)
{
    uint32_t count = 0;
    if (int32_t result = WidgetChunks::ReadValue(data, count)) {
        Log(kResultReadFailure, u"Widget hierarchy entries.");
        return result;
    }
    for (uint32_t i = 0; i < count; ++i) {
        vCString name;
        if (int32_t result = WidgetChunks::ReadString(data, name)) {
            Log(kResultReadFailure, u"Widget hierarchy names.");
            return result;
        }
        uint32_t type = 0;
        if (int32_t result = WidgetChunks::ReadValue(data, type)) {
            Log(kResultReadFailure, u"Widget hierarchy type.");
            return result;
        }
        if (holder) {
            if (int32_t result = holder->names.Add(name))
                return result;
            if (int32_t result = holder->types.Add(type))
                return result;
        }
    }
    return kResultOK;
}

} // namespace

int32_t CWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    if (!data)
        return kResultBadArgument;
    uint32_t value = 0;
    if (const ValueChunk* chunk = FindValueChunk(tag)) {
        const int32_t result = chunk->kind == ValueKind::Real ? WidgetChunks::ReadReal(data, m_positioner.*chunk->real)
                                                              : WidgetChunks::ReadValue(data, value);
        if (result) {
            Log(kResultReadFailure, chunk->message);
            return result;
        }
        if (chunk->kind == ValueKind::State)
            ApplyStateChunk(tag, value);
        else
            ApplyValue(*this, m_positioner, *chunk, value);
        return kResultOK;
    }
    switch (tag) {
    case 'autt':
    case 'tfpt':
    case 'ttrg':
    case 'ttrt':
        // Read and ignored, failure included.
        (void)WidgetChunks::ReadValue(data, value);
        return kResultOK;
    case 'hier':
        return ParseHierarchyChunk(data, holder);
    case 'usrd':
        return m_userData.ParseUserData(data);
    default:
        Log(kResultReadFailure, u"Unrecognised chunk in widget.");
        return kResultBadArgument;
    }
}

void CWidget::ApplyStateChunk(uint32_t tag, uint32_t value)
{
    switch (tag) {
    case 'actv':
        SetActive(AsFlag(value));
        break;
    case 'focs':
        SetFocsFlag(AsFlag(value));
        break;
    case 'oblt':
        SetObltFlag(AsFlag(value));
        break;
    case 'opac':
        m_opacity = value; // stored as it is: no clamping and no invalidation
        break;
    case 'opct':
        SetOpctFlag(value);
        break;
    case 'prop':
        m_propFlag = AsFlag(value);
        break;
    case 'sipr':
        SetSiprFlag(AsFlag(value));
        break;
    default: // 'vsbl'
        m_visible = AsFlag(value);
        break;
    }
}

int32_t CWidget::ConstructHierarchy(CWidgetDataHolder* holder, vCStream* stream)
{
    if (!holder)
        return kResultOK;
    const int32_t count = holder->names.GetCount();
    if (count == 0)
        return kResultOK;
    TreeLevel level;
    for (int32_t i = 0; i < count && i < holder->types.GetCount(); ++i) {
        if (!CountTreeWidget())
            return kResultReadFailure;
        if (!CreateWidgetByType(holder->names[i], holder->types[i], this, stream)) {
            LogError(kResultCreateFailure, holder->names[i]);
            return kResultReadFailure;
        }
    }
    return kResultOK;
}
