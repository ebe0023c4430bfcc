#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds WAV files for tests, field by field as the format lays them out (little-endian, tags as
// their four characters): "RIFF", size, "WAVE", "fmt " with its 16 bytes, optional chunks, "data".
// Every field can be set wrong on purpose.
// Threads: plain data. Owned by the test.
struct WAVBytes {
    uint16_t channels { 1 };
    uint32_t sampleRate { 22050 };
    uint16_t bits { 16 };
    int32_t blockAlign { -1 }; // -1: channels x bits / 8
    int32_t riffSize { -1 }; // -1: the file's length - 8
    uint32_t formatSize { 16 };
    std::vector<uint8_t> extra; // chunks between "fmt " and "data", as bytes
    int64_t dataSize { -1 }; // -1: the samples' length
    std::vector<uint8_t> samples;

    static void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    static void Put16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void PutTag(std::vector<uint8_t>& out, const char* tag)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(tag[i]));
    }
    // Byte by byte: GCC 12 at -O1 warns wrongly about vector range inserts here.
    static void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes)
            out.push_back(b);
    }
    // A chunk of tag with the given payload, for extra.
    static std::vector<uint8_t> Chunk(const char* tag, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> out;
        PutTag(out, tag);
        Put32(out, static_cast<uint32_t>(payload.size()));
        PutBytes(out, payload);
        return out;
    }

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out;
        PutTag(out, "RIFF");
        Put32(out, 0);
        PutTag(out, "WAVE");
        PutTag(out, "fmt ");
        Put32(out, formatSize);
        Put16(out, 1);
        Put16(out, channels);
        Put32(out, sampleRate);
        const uint16_t align
            = blockAlign >= 0 ? static_cast<uint16_t>(blockAlign) : static_cast<uint16_t>(channels * bits / 8);
        Put32(out, sampleRate * align);
        Put16(out, align);
        Put16(out, bits);
        // Padding for a longer "fmt " chunk; a size above 64 is a lie the test tells on purpose.
        for (uint32_t i = 16; i < formatSize && i < 64; ++i)
            out.push_back(0);
        PutBytes(out, extra);
        PutTag(out, "data");
        Put32(out, dataSize >= 0 ? static_cast<uint32_t>(dataSize) : static_cast<uint32_t>(samples.size()));
        PutBytes(out, samples);
        const uint32_t riff = riffSize >= 0 ? static_cast<uint32_t>(riffSize) : static_cast<uint32_t>(out.size() - 8);
        for (int i = 0; i < 4; ++i)
            out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
        return out;
    }
};
