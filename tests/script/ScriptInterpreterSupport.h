#pragma once

// An interpreter on a host that records every message box and state notice, with the error-log hook
// caught, and a few helpers to run script texts.

#include <foundation/ErrorHooks.h>
#include <foundation/vCString.h>
#include <script/CScriptInterpreter.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace interptest {

inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

class RecordingHost : public CScriptInterpreterHost {
public:
    void ShowMessage(const Text& text, const Text& title) override
    {
        boxes.push_back(Narrow(title) + "|" + Narrow(text));
    }
    void AnnounceState(int32_t state) override { states.push_back(state); }
    int32_t ReadScriptFile(const Text& path, std::string& bytes) override
    {
        if (files.empty())
            return CScriptInterpreterHost::ReadScriptFile(path, bytes);
        for (const auto& [name, content] : files) {
            if (Narrow(path) == name) {
                bytes = content;
                return 0;
            }
        }
        return 14;
    }
    int32_t QueryInt(uint32_t message, int32_t& out) override
    {
        if (message != 0xFF001002u)
            return 10;
        out = layerCount;
        return 0;
    }
    uint32_t MilliClock() override { return now; }

    std::vector<std::string> boxes;
    std::vector<int32_t> states;
    std::vector<std::pair<std::string, std::string>> files;
    int32_t layerCount { 3 };
    uint32_t now { 1000 };
};

// Catches the error-log hook while it lives.
class LogCatcher : public ErrorHookHost {
public:
    LogCatcher() { SetErrorHookHost(this); }
    ~LogCatcher() override { SetErrorHookHost(nullptr); }
    void Log(int32_t, const vCString& message) override { logs.push_back(message.ToUTF8()); }
    void Note(const vCString&, const vCString&) override { }
    void Failure(int32_t, const vCString& message) override { logs.push_back(message.ToUTF8()); }
    std::vector<std::string> logs;
};

// Runs a UTF-8 script text headless to its end; the interpreter stays for inspection.
struct ScriptRunner {
    RecordingHost host;
    LogCatcher log;
    CScriptInterpreter ip { &host };
    int32_t status { 0 };

    explicit ScriptRunner(
        const std::string& script, const std::u16string& path = u"/scripts/main.txt", int32_t maxSlices = 1000)
    {
        if (ip.Start(script, path) != 0) {
            status = -1;
            return;
        }
        status = ip.RunToEnd(maxSlices);
    }
    // A global variable's text form ("" when there is none).
    std::string Global(const char* name)
    {
        std::u16string n;
        for (const char* p = name; *p; ++p)
            n.push_back(static_cast<char16_t>(*p));
        CScriptVarDef::CVariable* v = ip.GlobalVariable(n);
        std::u16string form;
        if (!v || !v->TextForm(form))
            return "<none>";
        return Narrow(form);
    }
    bool Ended() const { return !host.states.empty() && host.states.back() == CScriptInterpreter::kStateEnded; }
};

} // namespace interptest
