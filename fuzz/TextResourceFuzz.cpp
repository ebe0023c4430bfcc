// Fuzzes the text and text list resource readers. The input is a resource file held in memory; every
// chunk the index finds (up to 16) is loaded as a text and as a text list by ID through the index, by
// ID and by name without it (a scan from the start), and the lists resolve their id entries through a
// small string table. Nothing is printed.
//
// Properties: the readers only read (the stream still holds the input afterwards); a text list's ids
// never outnumber its texts.
// Budget: inputs above 64 KiB are skipped; every chunk is read a fixed number of times.
//
// Links: px_widgets

#include "FuzzSupport.h"

#include <foundation/vCResIndex.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <widgets/CText.h>
#include <widgets/CTextList.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int32_t kMaxChunks = 16;

// A table with the ids a text list entry may name (3000000000 + n) and one with fields.
const vCStringTable& Table()
{
    static vCStringTable* table = [] {
        static vCMemFile stream;
        const char16_t* lines[] = { u"key0\r\n", u"zero|null\r\n", u"key1\r\n", u"one\r\n" };
        for (uint32_t i = 0; i < 2; ++i) {
            // A memory stream of a few dozen bytes: only a process out of memory could refuse them.
            (void)stream.WriteULong(vCStringTable::kInterfaceTextBase + i);
            (void)stream.WriteULong(0);
            (void)stream.WriteString(vCString(lines[2 * i]), 0);
            (void)stream.WriteString(vCString(lines[2 * i + 1]), 0);
        }
        return vCStringTable::CreateFromStream(&stream, 0);
    }();
    static vCStringTable empty;
    return table ? *table : empty;
}

void LoadList(CTextList& list)
{
    if (list.GetIDCount() > list.GetCount())
        std::abort();
    for (int32_t i = -1; i <= list.GetCount(); ++i) {
        list.GetTextAt(i);
        list.GetIDAt(i);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    fuzz::InputStream input(data, size);
    vCMemFile& stream = input.Stream();
    vCResIndex index;
    (void)index.Build(&stream); // a damaged index keeps the entries before the damage, which are fuzzed
    for (int32_t i = 0; i < index.GetCount() && i < kMaxChunks; ++i) {
        const uint32_t id = index.GetAt(i)->m_nID;
        const vCString name = index.GetAt(i)->m_sName;
        for (const vCResIndex* through :
            { static_cast<const vCResIndex*>(&index), static_cast<const vCResIndex*>(nullptr) }) {
            (void)stream.Seek(0); // the start of the input, never refused
            CText text;
            (void)text.GetFromRes(id, &stream, through); // any result: the harness looks for faults only
            (void)stream.Seek(0); // the start of the input, never refused
            CText named;
            (void)named.GetFromResByName(name, &stream, through); // any result: the harness looks for faults only
            (void)stream.Seek(0); // the start of the input, never refused
            CTextList list;
            (void)list.GetFromRes(id, &stream, through, &Table()); // any result: the harness looks for faults only
            LoadList(list);
            (void)stream.Seek(0); // the start of the input, never refused
            CTextList namedList;
            (void)namedList.GetFromResByName(
                name, &stream, through, &Table()); // any result: the harness looks for faults only
            LoadList(namedList);
        }
    }
    if (!input.Holds(data, size))
        std::abort();
    return 0;
}
