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
    vCFile& file = m_pStream->file;
    int32_t status = 0;
    auto flag = [&out](int32_t result) { out = std::make_unique<CFlagVariable>(result == 0); };
    switch (method) {
    case 0:
    case 3: {
        Text path;
        if ((status = ctx.EvaluateString(path, text)))
            return status;
        if (method == 3) {
            // Where to save is chosen in the save dialog, starting from the name; no choice opens nothing.
            Text chosen;
            if ((status = ctx.ChooseFile(CScriptInterpreterHost::FileDialog::Save, path, chosen)) == 4) {
                flag(1);
                break;
            }
            if (status)
                return status;
            path = std::move(chosen);
        }
        bool readOnly = false;
        if (method == 0 && Eat(text, u",")) {
            int32_t value = 0;
            if ((status = ctx.EvaluateFlag(value, text)))
                return status;
            readOnly = value != 0;
        }
        int32_t result = Open(path, readOnly, ctx);
        if (result == 6)
            return 6;
        flag(result);
        break;
    }
    case 1:
        flag(file.Close());
        break;
    case 2: {
        // A file variable that names no file yet asks for one in the open dialog; the file opens
        // read-only. No choice opens nothing.
        Text path = m_pStream->path;
        if (path.empty()) {
            status = ctx.ChooseFile(CScriptInterpreterHost::FileDialog::Open, {}, path);
            if (status == 4) {
                flag(1);
                break;
            }
            if (status)
                return status;
        }
        const int32_t result = Open(path, true, ctx);
        if (result == 6)
            return 6;
        flag(result);
        break;
    }
    case 4:
    case 5: {
        Text shown = m_pStream->path;
        if (method == 4) {
            size_t slash = shown.rfind(u'/');
            shown.erase(0, slash == Text::npos ? 0 : slash + 1);
            size_t dot = shown.rfind(u'.');
            if (dot != Text::npos && dot > 0)
                shown.erase(dot);
        }
        out = std::make_unique<CStringVariable>(std::move(shown));
        break;
    }
    case 6:
        out = std::make_unique<CIntVariable>(file.IsOpen() ? static_cast<int32_t>(file.GetLength()) : 0);
        break;
    case 7:
    case 9: {
        uint32_t value = 0;
        if ((status = ReadUnsigned(text, ctx, value)))
            return status;
        if (!file.IsOpen())
            flag(1);
        else
            flag(method == 7 ? file.SetSize(value) : file.Seek(value));
        break;
    }
    case 8:
        out = std::make_unique<CStringVariable>(
            FormatInt(file.IsOpen() ? static_cast<int32_t>(static_cast<uint32_t>(file.Tell())) : 0));
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: {
        // A read past the end (or without a file) gives 0.
        int32_t value = 0;
        if (file.IsOpen()) {
            uint8_t u8 = 0;
            int8_t s8 = 0;
            uint16_t u16 = 0;
            int16_t s16 = 0;
            uint32_t u32 = 0;
            if (method == 10 && !file.ReadUChar(&u8))
                value = u8;
            else if (method == 11 && !file.ReadChar(&s8))
                value = s8;
            else if (method == 12 && !file.ReadUShort(&u16))
                value = u16;
            else if (method == 13 && !file.ReadShort(&s16))
                value = s16;
            else if (method >= 14 && !file.ReadULong(&u32))
                value = static_cast<int32_t>(u32);
        }
        out = std::make_unique<CIntVariable>(value);
        break;
    }
    case 16:
    case 17: {
        vCString line;
        if (file.IsOpen())
            (void)(method == 16 ? file.ReadString(line) : file.ReadString8(line)); // the end of the file reads empty
        out = std::make_unique<CStringVariable>(Text(line.View()));
        break;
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
        break;
    }
    default: {
        uint32_t value = 0;
        if ((status = ReadUnsigned(text, ctx, value)))
            return status;
        if (!file.IsOpen())
            flag(1);
        else if (method <= 19)
            flag(file.WriteUChar(static_cast<uint8_t>(value)));
        else if (method <= 21)
            flag(file.WriteUShort(static_cast<uint16_t>(value)));
        else
            flag(file.WriteULong(value));
        break;
    }
    }
    return Eat(text, u")") ? 0 : 6;
}

} // namespace CScriptVarDef
