#include <script/ScriptFileVariable.h>

#include <foundation/vCFile.h>
#include <foundation/vCString.h>
#include <script/CScriptInterpreter.h>
#include <script/ScriptPaths.h>
#include <script/ScriptTextOps.h>

namespace CScriptVarDef {

using namespace ScriptTextOps;

struct CFileVariable::Stream {
    vCFile file;
    Text path;
};

namespace {

    constexpr std::u16string_view kMethods[] = { u"Open", u"Close", u"LoadDialog", u"SaveDialog", u"Name", u"FullPath",
        u"Length", u"SetLength", u"Pos", u"SetPos", u"ReadUint8", u"ReadInt8", u"ReadUint16", u"ReadInt16",
        u"ReadUint32", u"ReadInt32", u"ReadString", u"ReadAsciiString", u"WriteUint8", u"WriteInt8", u"WriteUint16",
        u"WriteInt16", u"WriteUint32", u"WriteInt32", u"WriteString", u"WriteAsciiString" };

    vCString ToV(const Text& text)
    {
        vCString out;
        (void)out.AssignUnits(text.data(), static_cast<int32_t>(text.size())); // too long to copy: empty, refused
        return out;
    }

    // An int as unsigned, a real toward zero (negative and NaN 0, beyond the range the largest).
    int32_t ReadUnsigned(Text& text, CScriptInterpreter& ctx, uint32_t& out)
    {
        VarPtr value;
        int32_t status = ctx.EvaluateExpression(value, text);
        if (status)
            return status;
        return UnsignedOf(*value, out) ? 0 : 6;
    }

} // namespace

CFileVariable::CFileVariable()
    : CVariable(kFile)
    , m_pStream(std::make_shared<Stream>())
{
}

CFileVariable::~CFileVariable() = default;

CFileVariable::CFileVariable(const CFileVariable& other)
    : CVariable(other)
    , m_pStream(other.m_pStream)
{
}

int32_t CFileVariable::AssignExpression(Text&, CScriptInterpreter&)
{
    ReportScriptLog(6, u"Cannot copy a file variable");
    return 6;
}

CScriptVarDef::Text CFileVariable::FullPath() const
{
    return m_pStream->path;
}

int32_t CFileVariable::Open(const Text& path, bool readOnly, CScriptInterpreter& ctx)
{
    // Reading follows a link at the name (inside the allowed folders); writing makes a new file and
    // never goes through a link.
    host::ConfinedPlace place;
    if (int32_t status = ScriptPaths::Place(ctx.ResolvePath(path), readOnly, place)) {
        if (status != 6)
            return 1; // a missing folder: the file does not open
        ReportScriptLog(6, ScriptPaths::Refusal(path, status));
        return 6;
    }
    (void)m_pStream->file.Close(); // a file opened before: its writes were made in place
    m_pStream->path.clear();
    host::HostFile opened;
    if (readOnly) {
        if (place.OpenFile(host::HostFileAccess::Read, host::HostFileCreation::OpenExisting, opened)
            != host::HostError::None)
            return 1;
    } else if (ScriptPaths::CreateFresh(place, opened)) {
        return 1;
    }
    // The name shown is the path as the script wrote it, with the name the new file got.
    const Text written = ctx.ResolvePath(path);
    const size_t slash = written.rfind(u'/');
    vCString name;
    (void)name.SetFromUTF8(place.Name()); // a name the system gave back always converts
    Text shown = readOnly ? written : written.substr(0, slash + 1) + Text(name.View());
    const int32_t status = m_pStream->file.Adopt(std::move(opened), ToV(shown));
    if (status == 0)
        m_pStream->path = std::move(shown);
    return status;
}

namespace {

    // Name: the file's name without its folder and its extension; FullPath: the path as shown.
    Text ShownPath(const Text& path, bool nameOnly)
    {
        Text shown = path;
        if (nameOnly) {
            size_t slash = shown.rfind(u'/');
            shown.erase(0, slash == Text::npos ? 0 : slash + 1);
            size_t dot = shown.rfind(u'.');
            if (dot != Text::npos && dot > 0)
                shown.erase(dot);
        }
        return shown;
    }

    // ReadUint8 .. ReadInt32 (methods 10 to 15): a read past the end (or without a file) gives 0.
    int32_t ReadNumber(vCFile& file, int method)
    {
        if (!file.IsOpen())
            return 0;
        uint8_t u8 = 0;
        int8_t s8 = 0;
        uint16_t u16 = 0;
        int16_t s16 = 0;
        uint32_t u32 = 0;
        if (method == 10 && !file.ReadUChar(&u8))
            return u8;
        if (method == 11 && !file.ReadChar(&s8))
            return s8;
        if (method == 12 && !file.ReadUShort(&u16))
            return u16;
        if (method == 13 && !file.ReadShort(&s16))
            return s16;
        if (method >= 14 && !file.ReadULong(&u32))
            return static_cast<int32_t>(u32);
        return 0;
    }

    // WriteUint8 .. WriteInt32 (methods 18 to 23): the value's low bytes in the method's width.
    int32_t WriteNumber(vCFile& file, int method, uint32_t value)
    {
        if (method <= 19)
            return file.WriteUChar(static_cast<uint8_t>(value));
        if (method <= 21)
            return file.WriteUShort(static_cast<uint16_t>(value));
        return file.WriteULong(value);
    }

    // The methods that only use the stream: measuring, positioning, reading and writing. 0 when the
    // closing bracket is next, else the status to return.
    int32_t CallStreamMethod(
        CFileVariable::Stream& stream, int method, VarPtr& out, Text& text, CScriptInterpreter& ctx)
    {
        vCFile& file = stream.file;
        auto flag = [&out](int32_t result) { out = std::make_unique<CFlagVariable>(result == 0); };
        int32_t status = 0;
        switch (method) {
        case 4:
        case 5:
            out = std::make_unique<CStringVariable>(ShownPath(stream.path, method == 4));
            return 0;
        case 6:
            out = std::make_unique<CIntVariable>(file.IsOpen() ? static_cast<int32_t>(file.GetLength()) : 0);
            return 0;
        case 8:
            out = std::make_unique<CStringVariable>(
                FormatInt(file.IsOpen() ? static_cast<int32_t>(static_cast<uint32_t>(file.Tell())) : 0));
            return 0;
        case 16:
        case 17: {
            // The end of the file reads empty.
            vCString line;
            if (file.IsOpen())
                (void)(method == 16 ? file.ReadString(line) : file.ReadString8(line));
            out = std::make_unique<CStringVariable>(Text(line.View()));
            return 0;
        }
        case 24:
        case 25: {
            Text value;
            if ((status = ctx.EvaluateString(value, text)))
                return status;
            if (!file.IsOpen())
                flag(1);
            else
                flag(method == 24 ? file.WriteString(ToV(value), 1) : file.WriteString8(ToV(value), 1));
            return 0;
        }
        default:
            break;
        }
        if (method >= 10 && method <= 15) {
            out = std::make_unique<CIntVariable>(ReadNumber(file, method));
            return 0;
        }
        // SetLength, SetPos and the number writes: one unsigned argument.
        uint32_t value = 0;
        if ((status = ReadUnsigned(text, ctx, value)))
            return status;
        if (!file.IsOpen())
            flag(1);
        else if (method == 7 || method == 9)
            flag(method == 7 ? file.SetSize(value) : file.Seek(value));
        else
            flag(WriteNumber(file, method, value));
        return 0;
    }

} // namespace

int32_t CFileVariable::CallMethod(VarPtr& out, Text& text, CScriptInterpreter& ctx)
{
    out.reset();
    size_t end = FindNameDelimiter(text);
    if (end == Text::npos)
        return 6;
    Text name = text.substr(0, end);
    Consume(text, end);
    if (!Eat(text, u"("))
        return 6;
    int method = -1;
    for (int i = 0; i < 26; ++i)
        if (name == kMethods[i])
            method = i;
    if (method < 0) {
        // A method no value has does nothing: its argument list is passed over unread.
        SkipArgumentList(text);
        return 0;
    }
    int32_t status = 0;
    switch (method) {
    case 0:
    case 3:
        status = OpenMethod(method == 3, out, text, ctx);
        break;
    case 1:
        out = std::make_unique<CFlagVariable>(m_pStream->file.Close() == 0);
        break;
    case 2:
        status = LoadDialogMethod(out, ctx);
        break;
    default:
        status = CallStreamMethod(*m_pStream, method, out, text, ctx);
        break;
    }
    if (status)
        return status;
    return Eat(text, u")") ? 0 : 6;
}

int32_t CFileVariable::OpenMethod(bool saveDialog, VarPtr& out, Text& text, CScriptInterpreter& ctx)
{
    Text path;
    if (int32_t status = ctx.EvaluateString(path, text))
        return status;
    if (saveDialog) {
        // Where to save is chosen in the save dialog, starting from the name; no choice opens nothing.
        Text chosen;
        const int32_t status = ctx.ChooseFile(CScriptInterpreterHost::FileDialog::Save, path, chosen);
        if (status == 4) {
            out = std::make_unique<CFlagVariable>(false);
            return 0;
        }
        if (status)
            return status;
        path = std::move(chosen);
    }
    bool readOnly = false;
    if (!saveDialog && Eat(text, u",")) {
        int32_t value = 0;
        if (int32_t status = ctx.EvaluateFlag(value, text))
            return status;
        readOnly = value != 0;
    }
    const int32_t result = Open(path, readOnly, ctx);
    if (result == 6)
        return 6;
    out = std::make_unique<CFlagVariable>(result == 0);
    return 0;
}

int32_t CFileVariable::LoadDialogMethod(VarPtr& out, CScriptInterpreter& ctx)
{
    // A file variable that names no file yet asks for one in the open dialog; the file opens
    // read-only. No choice opens nothing.
    Text path = m_pStream->path;
    if (path.empty()) {
        const int32_t status = ctx.ChooseFile(CScriptInterpreterHost::FileDialog::Open, {}, path);
        if (status == 4) {
            out = std::make_unique<CFlagVariable>(false);
            return 0;
        }
        if (status)
            return status;
    }
    const int32_t result = Open(path, true, ctx);
    if (result == 6)
        return 6;
    out = std::make_unique<CFlagVariable>(result == 0);
    return 0;
}

} // namespace CScriptVarDef
