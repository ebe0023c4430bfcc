#pragma once

#include <script/ScriptValues.h>

#include <memory>

class vCFile;

namespace CScriptVarDef {

// A script's own file: a stream that its 26 methods open, measure, position, read and write. The
// stream is shared: a clone or a file parameter uses the same stream, which lives until the last
// variable that holds it is deleted, so no variable ever reads a stream another one has freed.
// Paths are confined to the folders scripts may use (ScriptPaths); opening an existing file for
// writing makes a new numbered file beside it instead, so a script never changes a file it did not
// make. Threads: the interpreter's thread. Owned like every variable.
class CFileVariable final : public CVariable {
public:
    struct Stream;

    CFileVariable();
    ~CFileVariable() override;
    CFileVariable(const CFileVariable& other);
    VarPtr Clone() const override { return std::make_unique<CFileVariable>(*this); }
    // File variables cannot be copied or assigned: reported, 6.
    int32_t AssignExpression(Text& text, CScriptInterpreter& ctx) override;
    int32_t CallMethod(VarPtr& out, Text& text, CScriptInterpreter& ctx) override;
    // The full path of the open file (empty when none).
    Text FullPath() const;

private:
    int32_t Open(const Text& path, bool readOnly, CScriptInterpreter& ctx);
    // Open (or SaveDialog, which asks where first) and LoadDialog: a flag, true when the file opened.
    // 0 when the closing bracket is next, else the status to return.
    int32_t OpenMethod(bool saveDialog, VarPtr& out, Text& text, CScriptInterpreter& ctx);
    int32_t LoadDialogMethod(VarPtr& out, CScriptInterpreter& ctx);
    std::shared_ptr<Stream> m_pStream;
};

} // namespace CScriptVarDef
