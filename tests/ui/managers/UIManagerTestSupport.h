#pragma once

// Fixtures of the interface manager's tests: the application object over the compiled bundle (its
// string tables are the real ones), a backbone that records every message, an error sink that keeps
// what was reported, and interface objects that record what they hear.

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCStringTable.h>
#include <tests/support/BundleApp.h>
#include <tests/support/MessageRecord.h>
#include <ui/managers/CPX3UIBaseObject.h>
#include <ui/managers/CPX3UIManager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace uitest {

// The application object reading the bundle at bundle (default: the one the build compiled).
class BundleApp : public testsupport::BundleApp {
public:
    using testsupport::BundleApp::BundleApp;
    // The application's own text (field 0).
    std::string Text(uint32_t id)
    {
        vCString text;
        vCStringTable::GetString(text, *GetStringTable(), id, 0);
        return text.ToUTF8();
    }
};

using Message = testsupport::Message;

// The backbone target for as long as it lives: records every message, answers the current-tool query
// with toolId and every message with answer.
class RecordingBackbone : public vCCmdTarget {
public:
    RecordingBackbone() { SetBackboneTarget(this); }
    ~RecordingBackbone() override { SetBackboneTarget(nullptr); }
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        seen.push_back({ id, sender, data, extra, set });
        if (id == 0xFF000036u && !set && data)
            *reinterpret_cast<int32_t*>(data) = toolId;
        return answer;
    }
    std::vector<Message> Seen(uint32_t id) const
    {
        std::vector<Message> out;
        for (const Message& m : seen) {
            if (m.id == id)
                out.push_back(m);
        }
        return out;
    }
    std::vector<Message> seen;
    int32_t toolId { 4900 };
    int32_t answer { 0 };
};

struct Report {
    bool alert;
    int32_t code;
    std::string text;
};

// The error sink for as long as it lives.
class RecordingHost : public ErrorHookHost {
public:
    RecordingHost() { SetErrorHookHost(this); }
    ~RecordingHost() override { SetErrorHookHost(nullptr); }
    void Log(int32_t code, const vCString& message) override { reports.push_back({ false, code, message.ToUTF8() }); }
    void Note(const vCString&, const vCString&) override { }
    void Failure(int32_t code, const vCString& message) override
    {
        reports.push_back({ true, code, message.ToUTF8() });
    }
    std::vector<Report> reports;
};

// An interface object that records the ids it hears under its name in a shared log, answers answer,
// and runs hook (when set) on every message before answering.
class Listener : public CPX3UIBaseObject {
public:
    Listener(CPX3UIManager* manager, std::string name, std::vector<std::string>* log)
        : CPX3UIBaseObject(manager)
        , name(std::move(name))
        , log(log)
    {
    }
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        heard.push_back({ id, sender, data, extra, set });
        if (log)
            log->push_back(name);
        // The hook may delete this object: nothing of it is touched once the hook has run.
        const int32_t reply = answer;
        if (hook) {
            auto run = hook;
            run(id, data);
        }
        return reply;
    }
    std::string name;
    std::vector<std::string>* log;
    std::vector<Message> heard;
    std::function<void(uint32_t, PXMsgWord)> hook;
    int32_t answer { 0 };
};

} // namespace uitest
