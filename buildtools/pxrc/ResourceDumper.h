#pragma once

#include <buildtools/pxrc/IdTable.h>

#include <cstdint>
#include <string>
#include <vector>

class vCMemFile;

// Reads a compiled resource file or string file back into source text that compiles to the same
// bytes. It is strict: every size is checked against what remains before it is used, every name and
// line must end in CR LF inside its chunk or record, texts and lists must fill their chunks exactly,
// and anything left over is an error; a file refused here is reported with its offset and a result
// code (16 for data cut off, 10 for data that is whole but malformed), and nothing else happens.
// Threads: one thread uses a dumper. Owned by its caller; the id table (optional, for naming ids in
// comments) is borrowed and must outlive it.
class CResourceDumper {
public:
    explicit CResourceDumper(const CIdTable* ids = nullptr)
        : m_ids(ids)
    {
    }

    bool DumpResourceFile(const std::string& bytes, std::string& text);
    bool DumpStringFile(const std::string& bytes, std::string& text);

    const std::string& Error() const { return m_error; }
    int32_t Result() const { return m_result; }

private:
    struct Chunk;

    bool Fail(int64_t offset, const std::string& message, int32_t result);
    // A run of UTF-16 units ended by CR LF that must end at or before limit; the position moves past
    // the CR LF. A line that meets the limit fails with shortResult (16 at the end of a file, 10 at
    // the end of a chunk that says it is complete).
    bool ReadLine(vCMemFile& in, int64_t limit, std::u16string& units, const char* what, int32_t shortResult);
    // The first pass: every chunk's header, id, name and payload range, checked against the file and
    // against each other (one version chunk, no (kind, id, name) twice); version is the file's.
    bool ReadChunks(vCMemFile& in, std::vector<Chunk>& chunks, uint32_t& version);
    // The second pass, for one chunk: its statement appended to out.
    bool DumpChunk(vCMemFile& in, const Chunk& chunk, uint32_t version, std::string& out);
    // A text chunk's units, which must be storable and fill the payload with a 0 unit after them.
    bool ReadTextPayload(vCMemFile& in, const Chunk& chunk, std::u16string& units);
    bool DumpTextList(vCMemFile& in, const Chunk& chunk, uint32_t version, std::string& text);
    // " // NAME" for the first name the id table gives the id, or nothing.
    std::string IdComment(uint32_t id) const;

    const CIdTable* m_ids;
    std::string m_error;
    int32_t m_result { 0 };
};

// A quoted source literal of units: printable text as UTF-8, the rest as escapes.
std::string QuoteText(const std::u16string& units);
