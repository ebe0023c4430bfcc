/*
 * Expands group ids into the types of a dialog's menu and translates between type ids, menu
 * positions and descriptions. The list's own records and the added ids sit in two arrays that
 * share one numbering, records first. Adding does not check for duplicates, and the lookups stop
 * at the first match.
 */
#include <foundation/vCFTypeList.h>

#include <foundation/ResultCode.h>
void vCFTypeList::AppendGroupIDs(int32_t group)
{
    // A group without a table adds nothing; AddGroup still goes on to its image types and returns
    // 0.
    const vCArray<vCFileTypeInfo>* entries = GetRegisteredFileTypes(group);
    if (!entries)
        return;
    for (const vCFileTypeInfo& entry : *entries)
        AppendID(entry.m_nID);
}

int32_t vCFTypeList::AddGroup(int32_t id)
{
    switch (id) {
    case kFileTypeImageGroup:
        AppendID(kFileTypePhotoshop);
        return kResultOK;
    case kFileTypeReadOnlyImageGroup:
        AppendID(kFileTypePainting);
        return kResultOK;
    case kFileTypeTextGroup:
        AppendID(kFileTypeText);
        AppendID(kFileTypeHeader);
        return kResultOK;
    case kFileTypeResourceGroup:
        AppendID(kFileTypeResourceFile);
        AppendID(kFileTypeResourceScript);
        return kResultOK;
    case kFileTypeAudioGroup:
        AppendID(kFileTypeWAV);
        return kResultOK;
    case kFileTypeGroup1:
        AppendGroupIDs(1);
        (void)AddGroup(kFileTypeImageGroup); // a group of the list above, never refused
        (void)AddGroup(kFileTypeReadOnlyImageGroup); // as above
        return kResultOK;
    case kFileTypeGroup2:
        AppendGroupIDs(2);
        (void)AddGroup(kFileTypeImageGroup); // as above
        return kResultOK;
    case kFileTypeGroup3:
        AppendGroupIDs(3);
        (void)AddGroup(kFileTypeImageGroup); // as above
        return kResultOK;
    default:
        return kResultBadArgument;
    }
}

int32_t vCFTypeList::AddTypes(std::initializer_list<int32_t> ids)
{
    int32_t result = 0;
    for (int32_t id : ids) {
        int32_t r = AddGroup(id);
        // Only the first failure is kept: for 8, 5, 18 the result is 6 because of the 5, yet 9, 19
        // and 20 are all appended.
        if (r && !result)
            result = r;
    }
    return result;
}

int32_t vCFTypeList::AddRecord(const vCFileTypeInfo& record)
{
    return m_aTypes.Add(record);
}

int32_t vCFTypeList::SetDefaultType(int32_t id)
{
    // The id is not checked against the list, so IndexOfType may answer -1 for the current type.
    m_nCurrentType = id;
    return kResultOK;
}

int32_t vCFTypeList::IndexOfType(int32_t id) const
{
    // One past the last position: with 2 records and 3 ids this is 5, and the second id is at 2 +
    // 1 = 3.
    const int32_t end = m_aTypes.GetCount() + m_aTypeIDs.GetCount();
    if (id == 0 || id == -1)
        return end;
    for (int32_t i = 0; i < m_aTypes.GetCount(); ++i) {
        if (m_aTypes[i].m_nID == id)
            return i;
    }
    for (int32_t i = 0; i < m_aTypeIDs.GetCount(); ++i) {
        if (m_aTypeIDs[i] == static_cast<uint32_t>(id))
            return m_aTypes.GetCount() + i;
    }
    // Tested only after both searches, so a list that does hold this type gives its real position.
    return id == kFileTypeAllFiles ? end : -1;
}

void vCFTypeList::GetTypeDescription(int32_t id, vCString& description) const
{
    description.Clear();
    vCFileTypeInfo info;
    // The id's range decides the source. Ids below the first built-in one match no branch and
    // leave the description empty.
    if (id >= kFileTypeFirstBuiltIn && id <= kFileTypeLastBuiltIn) {
        if (GetFileTypeInfo(id, info) == 0)
            description = info.m_sDescription;
    } else if (id > kFileTypeLastBuiltIn && id < kFileTypeGroup1) {
        for (const vCFileTypeInfo& record : m_aTypes) {
            if (record.m_nID == id) {
                description = record.m_sDescription;
                break;
            }
        }
    } else if (id >= kFileTypeGroup1) {
        if (GetFileTypeInfo(id, info) == 0)
            description = info.m_sDescription;
    }
    NormaliseTypeName(description);
}

int32_t vCFTypeList::FindTypeForName(const vCString& name)
{
    vCString wanted = name;
    NormaliseTypeName(wanted);
    vCString description;
    vCFileTypeInfo info;
    for (uint32_t id : m_aTypeIDs) {
        int32_t typeID = static_cast<int32_t>(id);
        GetTypeDescription(typeID, description);
        // An id whose name matches but which is not marked built-in is passed over, and the search
        // goes on.
        if (description == wanted && GetFileTypeInfo(typeID, info) == 0 && info.m_nBuiltIn == 1) {
            m_nCurrentType = typeID;
            return kResultOK;
        }
    }
    for (const vCFileTypeInfo& record : m_aTypes) {
        // Normalised in a copy, so the record keeps its full description.
        description = record.m_sDescription;
        NormaliseTypeName(description);
        if (description == wanted) {
            m_nCurrentType = record.m_nID;
            return kResultOK;
        }
    }
    return kResultOK;
}
