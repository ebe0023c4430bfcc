#include <buildtools/pxrc/NoiseImage.h>

#include <algorithm>
#include <cmath>

namespace {

// A 64-bit mix (the finaliser of SplitMix64): every input bit reaches every output bit.
uint64_t Mix(uint64_t v)
{
    v ^= v >> 30;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 27;
    v *= 0x94D049BB133111EBull;
    v ^= v >> 31;
    return v;
}

// The lattice value of octave k at (i, j), in 0..1.
double LatticeValue(uint32_t seed, size_t k, int32_t i, int32_t j)
{
    const uint64_t key = Mix(Mix(static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull + k) ^ static_cast<uint32_t>(i))
        ^ (static_cast<uint64_t>(static_cast<uint32_t>(j)) << 32);
    return static_cast<double>(Mix(key) >> 11) / 9007199254740992.0; // 53 bits over 2^53
}

// The octave at pixel (x, y): the lattice spans the picture, cx cells across and cy down, wrapping
// round at the edges; s = f^2 (3 - 2 f) eases between neighbours so no lattice line shows.
double OctaveAt(const NoiseRecipe& recipe, size_t k, int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    const double u = (static_cast<double>(x) + 0.5) * cx / recipe.width;
    const double v = (static_cast<double>(y) + 0.5) * cy / recipe.height;
    const int32_t i0 = static_cast<int32_t>(std::floor(u));
    const int32_t j0 = static_cast<int32_t>(std::floor(v));
    const double fu = u - i0;
    const double fv = v - j0;
    const double su = fu * fu * (3.0 - 2.0 * fu);
    const double sv = fv * fv * (3.0 - 2.0 * fv);
    const int32_t i1 = (i0 + 1) % cx;
    const int32_t j1 = (j0 + 1) % cy;
    const double a = LatticeValue(recipe.seed, k, i0 % cx, j0 % cy);
    const double b = LatticeValue(recipe.seed, k, i1, j0 % cy);
    const double c = LatticeValue(recipe.seed, k, i0 % cx, j1);
    const double d = LatticeValue(recipe.seed, k, i1, j1);
    const double top = a + (b - a) * su;
    const double bottom = c + (d - c) * su;
    return top + (bottom - top) * sv;
}

uint32_t CRC32(const std::string& bytes, size_t from)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t n = from; n < bytes.size(); ++n) {
        crc ^= static_cast<uint8_t>(bytes[n]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void PutBigEndian(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFFu));
}

// One PNG chunk: its length, type and data, and the CRC of type and data.
void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t from = out.size();
    out.append(type, 4);
    out += data;
    PutBigEndian(out, CRC32(out, from));
}

} // namespace

std::vector<uint8_t> MakeNoiseImage(const NoiseRecipe& recipe)
{
    const size_t count = static_cast<size_t>(recipe.width) * static_cast<size_t>(recipe.height);
    std::vector<double> sum(count, 0.0);
    double total = 0.0;
    for (size_t k = 0; k < recipe.octaves.size(); ++k) {
        const NoiseOctave& octave = recipe.octaves[k];
        const int32_t cx = octave.cells;
        // As many cells down as keep them square, at least one.
        const int32_t cy = std::max(
            1, static_cast<int32_t>(std::lround(static_cast<double>(octave.cells) * recipe.height / recipe.width)));
        for (int32_t y = 0; y < recipe.height; ++y)
            for (int32_t x = 0; x < recipe.width; ++x)
                sum[static_cast<size_t>(y) * static_cast<size_t>(recipe.width) + static_cast<size_t>(x)]
                    += octave.weight * OctaveAt(recipe, k, cx, cy, x, y);
        total += octave.weight;
    }
    // g = round(255 (v - lowest) / (highest - lowest)), v the weighted mean; flat noise gives 128.
    const auto [low, high] = std::minmax_element(sum.begin(), sum.end());
    const double lowest = count ? *low : 0.0;
    const double range = count ? *high - *low : 0.0;
    std::vector<uint8_t> grey(count, 128);
    if (range > 1e-12 * total) {
        for (size_t n = 0; n < count; ++n)
            grey[n] = static_cast<uint8_t>(std::lround(255.0 * (sum[n] - lowest) / range));
    }
    return grey;
}

std::string EncodeGreyPNG(int32_t width, int32_t height, const std::vector<uint8_t>& grey)
{
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x00\x00\x00\x00", 5); // 8 bits, grey, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);

    // The rows, each after its filter byte 0 (none).
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) + 1));
    for (int32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(grey.data()) + static_cast<size_t>(y) * static_cast<size_t>(width),
            static_cast<size_t>(width));
    }
    // A zlib stream of stored blocks of at most 65535 bytes, then the Adler-32 of the rows.
    std::string zlib("\x78\x01", 2);
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        zlib.push_back(last ? '\x01' : '\x00');
        zlib.push_back(static_cast<char>(n & 0xFFu));
        zlib.push_back(static_cast<char>(n >> 8));
        zlib.push_back(static_cast<char>(~n & 0xFFu));
        zlib.push_back(static_cast<char>((~n >> 8) & 0xFFu));
        zlib.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1;
    uint32_t b = 0;
    for (char c : raw) {
        a = (a + static_cast<uint8_t>(c)) % 65521u;
        b = (b + a) % 65521u;
    }
    PutBigEndian(zlib, (b << 16) | a);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", std::string());
    return png;
}
