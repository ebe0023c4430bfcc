// Fuzzes the tagged chunk reader over nested groups. The input is a run of chunks; the harness walks it
// as every reader of the format does, with ReadChunkHeader and SkipChunk, taking each chunk whose
// payload starts with a valid chunk as a group and walking its payload within the group's bounds (up to
// 16 levels), and reads every payload with the typed readers a chunk may hold. It writes what it walked
// back with the chunk writers, groups through BeginGroupChunk and EndGroupChunk.
//
// Properties: every chunk read lies within its group and within the data and ends after it starts;
// the walk always moves forward; the chunks written back are byte for byte the bytes walked (the
// writers and the reader agree on the format); the reader only reads.
// Budget: inputs above 64 KiB are skipped; at most 4096 chunks are visited per input.
//
// Links: px_foundation

#include "FuzzSupport.h"

#include <foundation/TaggedChunk.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int32_t kMaxDepth = 16;
constexpr int32_t kMaxChunks = 4096;

int32_t g_visited = 0;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The typed readers over one payload, from its start; none may read past the payload's end here
// since the payload lies inside the data. Their result codes are dropped on purpose: any outcome is
// allowed, and what matters is that they stay within the data (the sanitizers check that).
void ReadPayload(vCStream& stream, const ChunkHeader& header)
{
    float f = 0;
    int32_t l = 0;
    int64_t q = 0;
    vCRPoint point;
    C3RPoint triple;
    vCString text;
    (void)stream.Seek(header.payload);
    (void)stream.ReadFloat(&f);
    (void)stream.Seek(header.payload);
    (void)stream.ReadLong(&l);
    (void)stream.Seek(header.payload);
    (void)stream.ReadInt64(&q);
    (void)stream.Seek(header.payload);
    (void)stream.ReadRPoint(&point);
    (void)stream.Seek(header.payload);
    (void)stream.ReadFloat3(&triple.x);
    (void)stream.Seek(header.payload);
    (void)stream.ReadString(text);
}

// Walks the chunks from the stream's position up to limit and writes them to out; false when a chunk
// header could not be read (the walk of this level stops there, as a reader's does).
bool Walk(vCStream& in, int64_t limit, int32_t depth, vCStream& out, const uint8_t* data)
{
    int64_t position = in.Tell();
    while (position < limit && g_visited < kMaxChunks) {
        ChunkHeader header;
        if (ReadChunkHeader(&in, &header, limit) != 0)
            return false;
        ++g_visited;
        Check(header.start == position && header.payload == header.start + 12
            && header.end == header.payload + header.size);
        Check(header.end <= limit && header.end <= in.GetSize() && header.size >= 0);

        // A payload that starts with a chunk that fits is walked as a group.
        bool walked = false;
        if (depth < kMaxDepth && header.size >= 12) {
            Check(in.Seek(header.payload) == kResultOK);
            ChunkHeader first;
            if (ReadChunkHeader(&in, &first, header.end) == 0) {
                Check(in.Seek(header.payload) == kResultOK);
                int64_t sizeField = 0;
                Check(BeginGroupChunk(&out, header.tag, &sizeField) == 0);
                const int64_t innerStart = out.Tell();
                const bool whole = Walk(in, header.end, depth + 1, out, data);
                const int64_t reached = in.Tell();
                if (whole && reached == header.end) {
                    Check(EndGroupChunk(&out, sizeField) == 0);
                    walked = true;
                } else {
                    // Not a clean group: write the payload as bytes instead.
                    Check(out.SetSize(innerStart - 12) == kResultOK);
                    Check(out.Seek(innerStart - 12) == kResultOK);
                }
            }
        }
        if (!walked) {
            ReadPayload(in, header);
            Check(WriteBytesChunk(&out, header.tag, data + header.payload, static_cast<int32_t>(header.size)) == 0);
        }
        Check(SkipChunk(&in, header) == 0);
        const int64_t next = in.Tell();
        Check(next == header.end && next > position);
        position = next;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    fuzz::InputStream input(data, size);
    vCMemFile out;
    g_visited = 0;
    Walk(input.Stream(), kNoChunkLimit, 0, out, data);
    // What was written back is the input up to where the walk stopped.
    const int64_t written = out.GetSize();
    Check(written <= static_cast<int64_t>(size));
    Check(written == 0 || std::memcmp(out.Data(), data, static_cast<size_t>(written)) == 0);
    Check(input.Holds(data, size));
    return 0;
}
