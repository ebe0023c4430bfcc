// Fuzzes the string file reader and the key lookups. The input is a string file: it is loaded into a
// table that drops its keys and into one that keeps them (each twice, once replacing and once not, as
// a language file loads over the built-in texts), from a memory stream and from a file stream; every
// id read is looked up with several field numbers, and keys are looked up straight from both streams
// without a table. Nothing is printed.
//
// Properties: the loads only read (the memory stream still holds the input); a table without keys
// never holds two entries with one id. (One that keeps keys may: a record replaces the first entry it
// matches by id or by key, and another entry may hold its id.)
// Budget: inputs above 256 KiB are skipped (a string file of that size already holds thousands of
// records; the load is linear in its size).
//
// Links: px_foundation

#include "FuzzSupport.h"

#include <foundation/vCFile.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

constexpr size_t kMaxInput = 256 * 1024;

void LookUp(const vCStringTable& table)
{
    vCString out;
    for (int32_t i = 0; i < table.GetCount() && i < 64; ++i) {
        for (int32_t field : { 0, 1, 2, -1, 1000 })
            vCStringTable::GetString(out, table, table.GetID(i), field);
    }
    vCStringTable::GetString(out, table, 0xFFFFFFFFu, 0);
}

void CheckUnique(const vCStringTable& table)
{
    std::set<uint32_t> ids;
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        if (!ids.insert(table.GetID(i)).second)
            std::abort();
    }
}

void Load(vCStream& stream)
{
    for (int32_t keepKeys : { 0, 1 }) {
        vCStringTable table(keepKeys);
        // Any result will do: a table keeps what it read before a failure, and that is what is checked.
        (void)table.ReadFromStream(&stream, 1);
        if (!keepKeys)
            CheckUnique(table);
        LookUp(table);
        (void)table.ReadFromStream(&stream, 0);
        LookUp(table);
        (void)table.ReadFromStream(&stream, 1);
        if (!keepKeys)
            CheckUnique(table);
    }
    vCString out;
    for (const char16_t* key : { u"PX3_StringFileLanguage", u"", u"Key_1" })
        vCStringTable::LookupKeyInStream(out, &stream, vCString(key), 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    fuzz::InputStream input(data, size);
    Load(input.Stream());
    if (!input.Holds(data, size))
        std::abort();

    const std::string path = fuzz::WriteInputFile("StringFile", data, size);
    vCFile file;
    if (!path.empty() && file.Open(std::string_view(path), vCFile::kModeRead) == 0)
        Load(file);
    return 0;
}
