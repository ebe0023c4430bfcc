#pragma once

#include <foundation/ErrorHooks.h>
#include <foundation/vCString.h>

#include <string>
#include <vector>

// Installs itself as the error hooks' sink while it lives and records the failures the painter is told,
// as UTF-8; logs and notes are let pass.
class ToldFailures : public ErrorHookHost {
public:
    ToldFailures() { SetErrorHookHost(this); }
    ~ToldFailures() override { SetErrorHookHost(nullptr); }
    ToldFailures(const ToldFailures&) = delete;
    ToldFailures& operator=(const ToldFailures&) = delete;
    void Log(int32_t, const vCString&) override { }
    void Note(const vCString&, const vCString&) override { }
    void Failure(int32_t, const vCString& message) override { told.push_back(message.ToUTF8()); }
    std::vector<std::string> told;
};
