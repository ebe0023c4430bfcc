#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCResourceObject.h>
#include <foundation/vCString.h>

#include <cstdint>

struct LocatedChunk;
class vCResIndex;
class vCStream;
class vCStringTable;

// An ordered list of entries, each a text with a signed 32-bit id, and a current entry: menus and
// choice lists are built in it by code (the language menu, the recent-files menu) or read from a
// 'txlt' resource chunk (a text widget's alternatives). Entry n is string n with id n; a list read in
// the first resource version has texts and no ids.
// A 'txlt' chunk holds a u32 exclusivity (not used), an i32 count and count entries whose form follows
// the version of the index the chunk was found through: 1 a string; 2 a string and a u32 id; 3 a u32
// string id and a u32 field number, the text taken from a string table. Stored strings end in one
// storage character, which is dropped. Nothing is read beyond the chunk's end.
// Threads: main thread only (resources belong to the interface); no locks.
// Ownership: owns its texts and ids. A list from FindOrLoadFromRes(ByName) lives in the application's
// resource pool 0 and is shared; one from CreateFromResByName or made by code belongs to its caller.
class CTextList : public vCResourceObject {
public:
    static constexpr uint32_t kType = 'txlt';

    CTextList();
    ~CTextList() override;

    // Appends a copy of the text and the id; 0, or 5 when memory runs out (then neither is added, so
    // texts and ids stay paired).
    [[nodiscard]] int32_t AddEntry(const vCString& text, int32_t id);
    // When 0 <= n < the number of texts: the current index becomes n and text n is returned; otherwise
    // an empty text, the current index unchanged.
    vCString SelectAt(int32_t n);
    // Text n, or an empty text when n is out of range.
    vCString GetTextAt(int32_t n) const;
    // -1 when n is out of range; else id n, or the last id when the ids are fewer, or -1 without ids.
    int32_t GetIDAt(int32_t n) const;
    // 6 when n is out of range; else removes text n and, where there is one, id n; 0.
    [[nodiscard]] int32_t RemoveAt(int32_t n);
    // Removes every entry whose id equals id (the text at the same position with it), walking from
    // the last id to the first; 0.
    [[nodiscard]] int32_t RemoveByID(int32_t id);
    // Removes every entry, last first; 0.
    int32_t RemoveAll();

    // Positions the stream at a 'txlt' chunk (by id or by name) and appends its entries to the list.
    // A null stream means the application's resource file; a null table the application's string
    // table. 0; 6 without an application object when its file is asked for; the locate result; 23-logged
    // failures of the exclusivity or count; an entry that cannot be read whole within the chunk stops
    // the reading with the stream's result (16 at the end of the data), the entries before it kept; 5
    // when memory runs out.
    [[nodiscard]] virtual int32_t GetFromRes(
        uint32_t id, vCStream* stream, const vCResIndex* index, const vCStringTable* table);
    [[nodiscard]] virtual int32_t GetFromResByName(
        const vCString& name, vCStream* stream, const vCResIndex* index, const vCStringTable* table);

    // A new list loaded by name for the caller to own, not pooled; null on any failure.
    static CTextList* CreateFromResByName(
        const vCString& name, vCStream* stream, const vCResIndex* index, const vCStringTable* table);
    // The list with this id (or name) in the application's resource pool 0 when there is one; else a
    // new list loaded and added to pool 0. Null when loading or adding fails (nothing is left behind).
    static CTextList* FindOrLoadFromRes(
        uint32_t id, vCStream* stream, const vCResIndex* index, const vCStringTable* table);
    static CTextList* FindOrLoadFromResByName(
        const vCString& name, vCStream* stream, const vCResIndex* index, const vCStringTable* table);

    int32_t GetCount() const { return m_strings.GetCount(); }
    int32_t GetIDCount() const { return m_ids.GetCount(); }
    int32_t GetCurrentIndex() const { return m_currentIndex; }

private:
    [[nodiscard]] int32_t ReadChunk(const LocatedChunk& chunk, const vCStringTable* table);
    // Reads one entry in the form of the version; 1 through text and id tells whether an id was read.
    [[nodiscard]] int32_t ReadEntry(
        const LocatedChunk& chunk, const vCStringTable* table, vCString& text, int32_t& id, bool& hasID);
    static CTextList* AddToPool(CTextList* list, int32_t result);

    int32_t m_currentIndex { 0 };
    vCArray<vCString> m_strings;
    vCArray<int32_t> m_ids;
};
