// The setup records of prompts and questions, and the lookup of a custom value in an answer.
#include <ui/managers/CPX3DialogSetup.h>

#include <foundation/ResultCode.h>

int32_t CPX3PromptCustomDataList::Add(uint32_t id, int64_t value)
{
    return m_records.Add(CPX3StringPromptCustomData { id, value });
}

// The other list must not be this one, since Clear empties it before the loop reads. A failure
// part-way keeps what was already added: if the third of three records fails, two remain.
int32_t CPX3PromptCustomDataList::CopyFrom(const CPX3PromptCustomDataList& other)
{
    Clear();
    for (const CPX3StringPromptCustomData& record : other.m_records) {
        if (int32_t r = m_records.Add(record))
            return r;
    }
    return kResultOK;
}

// Add does not check for repeated ids, so the order of adding decides which record is found. The
// pointer leads into the list's own storage: use it before the list changes or goes.
const CPX3StringPromptCustomData* CPX3PromptCustomDataList::Find(uint32_t id) const
{
    for (const CPX3StringPromptCustomData& record : m_records) {
        if (record.m_nId == id)
            return &record;
    }
    return nullptr;
}

CPX3StringPromptSetup::CPX3StringPromptSetup(
    int32_t a, const vCString& title, int32_t c, const vCString& second, int32_t d, int32_t e)
    : m_nA(a)
    , m_sText1(title)
    , m_nC(c)
    , m_sText2(second)
    , m_nD(d)
    , m_nE(e)
{
}

const CPX3StringPromptCustomData* FindDialogResultField(const CPX3StringPromptSetup* setup, uint32_t id)
{
    return setup ? setup->m_customData.Find(id) : nullptr;
}

const CPX3StringPromptCustomData* FindDialogResultField(const CPX3YesNoDialogSetup* setup, uint32_t id)
{
    return setup ? setup->m_customData.Find(id) : nullptr;
}
