/*
 * Works out what one dab of tube paint leaves in a single cell. TubeDab first scrapes a local copy
 * of the thickness and shapes the opacity and amount by the kind of dab, then adds ridges from the
 * hashed noises, and last weighs the result against the paper's grain. The order matters: the wet
 * flag is read before it is set, and the low-amount step changes the alpha only after the
 * thickness is stored.
 */
#include "TubeReference.h"

#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/SinCosTable.h>
#include <imaging/ValueNoise.h>

#include <algorithm>
#include <cmath>

namespace tuberef {

namespace {

    double Bias(double x, double g)
    {
        // Keeps 0 and 1 in place and sends 0.5 to g, so g above one half lifts the curve and below
        // it lowers it.
        return x / ((1.0 / g - 2.0) * (1.0 - x) + 1.0);
    }

    int64_t Nearest(double x)
    {
        return static_cast<int64_t>(std::round(x));
    }

    // The one-octave noises: hashes of the seed s and lattice coordinates on 32-bit words.
    uint32_t Hx(uint32_t s, uint32_t i)
    {
        return ((i * 214013u + s) * 0xD5B132B9u + 0x41C618B1u) * (i + 0x9E3779B9u);
    }
    uint32_t Hy(uint32_t j)
    {
        return (j * 214013u + 0x9E3779B9u) * (j + 0x9E3779B9u);
    }
    uint32_t Fold(uint32_t h)
    {
        // Folding the two halves together gives a lattice value in 0..65535.
        return (h & 0xFFFFu) ^ (h >> 16);
    }
    int64_t Smooth(int64_t f)
    {
        // Smoothstep on a 16-bit fraction: f = 32768 gives (16384 * 131072) >> 16 = 32768.
        return (((f * f) >> 16) * (0x30000 - 2 * f)) >> 16;
    }
    int64_t Lerp(int64_t a, int64_t b, int64_t f)
    {
        // The floor rounds falling differences down as well, where a cast alone would round them
        // towards zero.
        return a + static_cast<int64_t>(std::floor(static_cast<double>((b - a) * Smooth(f)) / 65536.0));
    }
    int64_t Noise1(uint32_t s, int64_t x)
    {
        // The shift floors negative coordinates and the mask below stays positive: x = -1 is cell
        // -1 at fraction 65535.
        const int64_t i = x >> 16;
        return Lerp(Fold(Hx(s, static_cast<uint32_t>(i))), Fold(Hx(s, static_cast<uint32_t>(i + 1))), x & 0xFFFF);
    }
    int64_t Noise2(uint32_t s, int64_t x, int64_t y)
    {
        const uint32_t i = static_cast<uint32_t>(x >> 16), j = static_cast<uint32_t>(y >> 16);
        auto v = [&](uint32_t a, uint32_t b) -> int64_t { return Fold((Hx(s, a) * Hy(b)) ^ Hx(s, a)); };
        // Each Lerp rounds, so interpolating along y first and x second is part of the result.
        const int64_t left = Lerp(v(i, j), v(i, j + 1), y & 0xFFFF);
        const int64_t right = Lerp(v(i + 1, j), v(i + 1, j + 1), y & 0xFFFF);
        return Lerp(left, right, x & 0xFFFF);
    }

    double TableCos(double phi)
    {
        const SinCosEntry* table = SinCosTable();
        // A full turn spans 7999 steps, so phi = pi lands at 3999.5, halfway between entries 3999
        // and 4000.
        const double position = phi * 7999.0 / (2.0 * M_PI);
        const int32_t i = std::clamp(static_cast<int32_t>(position), 0, 7999);
        const double c0 = table[i].cos, c1 = table[i + 1].cos;
        return c0 + (c1 - c0) * (position - i);
    }

    int64_t Lerp8(int64_t x, int64_t y, int64_t u)
    {
        // Working on the size of the difference makes rising and falling pairs round alike. From
        // 10 to 20 at u = 128: (1280 + 127) >> 8 = 5, giving 15; u = 256 reaches y exactly.
        return y >= x ? x + (((y - x) * u + 127) >> 8) : x - (((x - y) * u + 127) >> 8);
    }

} // namespace

PaintCell TubeDab(const TubeInput& in, PaintCell cell)
{
    const double u = in.u, v = in.v, w = in.width, c = in.coverage;
    double a = in.a, b = in.b;
    double p = in.prevPressure + (in.curPressure - in.prevPressure) * u;
    p = std::clamp(p, 0.0, 1.0);
    const double z = std::min(in.size, 1.0);
    int64_t amount = Nearest(20000.0 * z);
    const double wp = std::min(w, in.maxSize);
    // The bias runs from 0.95 for a thin dab to 0.995 at maxSize, which must not be 0.
    const double bigT = Bias(in.t, 0.95 + 0.045 * wp / in.maxSize);
    int64_t thickness = cell.thickness;
    // The cap at 1 stops a scrape from taking more than is there: full coverage of 256 over 255 is
    // slightly above 1.
    auto scrape = [&](double s) { thickness -= Nearest(static_cast<double>(thickness) * std::min(1.0, s)); };
    const double q = 2 * (u - 0.5), s = 2 * (v - 0.5), r = std::sqrt(q * q + s * s);
    const RandomState seed { in.seed, 0 };
    const double frill = (static_cast<double>(
                              ValueNoiseSmooth(&seed, static_cast<int32_t>(Nearest(u * w * 10000 + 200.0 * in.counter)),
                                  static_cast<int32_t>(Nearest(v * w * 10000))))
                             - 32768.0)
        / 196608.0;
    if (in.kind == -1) {
        scrape(c * Bias(b, 0.45) / 285);
    } else if (in.kind == 0 || in.kind == 2 || in.kind == 3) {
        // Kind 2 has its bell's peak at u = 0, kinds 0 and 3 at u = 1.
        const double second
            = in.kind == 2 ? std::exp(-0.5 * (7 * u) * (7 * u)) : std::exp(-0.5 * (7 * (1 - u)) * (7 * (1 - u)));
        const double g = std::exp(-0.5 * (3.5 * (v - 0.5)) * (3.5 * (v - 0.5))) * second;
        // Fades the opacity in between bell values 0.1 and 0.3: g = 0.2 halves a.
        if (g <= 0.1)
            a = 0;
        else if (g < 0.3)
            a *= (g - 0.1) / 0.2;
        scrape(c * Bias(a, 0.8) / 255);
    } else if (in.kind == 1) {
        const double rp = r + frill;
        // Inside the cap the amount grows to about five times at the centre and is unchanged at
        // 0.9. The rim fades only where q > 0; the other half keeps its profile opacity so that it
        // has no rounded edge.
        if (rp <= 0.9)
            amount += Nearest(4.0 * amount * (1 - Bias(rp / 0.9, 0.75)));
        else if (rp <= 1 && q > 0)
            a = 1 - 10 * (rp - 0.9);
        else if (q > 0)
            a = 0;
        scrape(c * Bias(a, 0.8) / 255);
    } else if (in.kind == 4) {
        const double theta = std::atan2(q, s);
        const double f = (100 - wp) * 50000 + 500000;
        const double np = static_cast<double>(Noise1(in.seed, Nearest(200.0 * in.counter + theta * f)));
        // The angular noise shifts the rim by at most r / 48, on top of the frill.
        const double rp = r + frill + r * (np - 32768) / 1572864;
        int64_t a4 = 0;
        if (rp <= 0.9) {
            const double tau = rp / 0.9;
            a4 = Nearest(4.0 * amount * (1 - Bias(tau, 0.75)));
            // Both factors vanish at one end, the first at the centre and the second at the rim,
            // so pressure above one half raises a ring between them.
            if (p > 0.5)
                a4 += Nearest(4.0 * amount * Bias(tau, 0.12) * (1 - Bias(tau, 0.08)) * (2 * p - 1));
        } else if (rp <= 1) {
            a = 1 - 10 * (rp - 0.9);
        } else {
            a = 0;
        }
        const double h = (std::cos(M_PI * std::min(rp, 1.0)) + 1) / 2.000001;
        scrape(c * Bias(h, 0.8) / 255);
        // Replaced only now because the terms above scale the plain amount. Beyond 0.9 it is 0,
        // which leads to the low-amount step below.
        amount = a4;
        b = 1;
    }
    // Coverage counts 256 as full, so a = 1 with colour alpha 255 gives 255 * 256 >> 8 = 255.
    int64_t alpha = Nearest(a * CPixel::A(in.colour) * c) >> 8;
    alpha = std::clamp<int64_t>(alpha, 0, 255);
    if (in.kind != 4) {
        const double length = in.strokeLength + u * in.segmentLength;
        const double n2 = static_cast<double>(Noise1(in.seed, Nearest(length * (5000 - 3500 * z))));
        // The angle spans -0.7..0.7 across the width, and its cosine bows the ridges; negative
        // angles are wrapped because the table starts at 0.
        double phi = 1.4 * (v - 0.5);
        if (phi < 0)
            phi += 2 * M_PI;
        const double y = length + w * (TableCos(phi) + n2 / 300000);
        const double n3 = static_cast<double>(Noise1(in.seed, Nearest(8000 * y - 3000 * z)));
        const double sine = std::fabs(std::sin(y / (3.5 * z + 0.5)));
        const double sp = sine * sine * (3 - 2 * sine);
        const double f
            = static_cast<double>(Noise2(in.seed, Nearest(300 * length), Nearest(20000 * (v - 0.5) * w))) / 65535;
        double ridge = 512 * Bias(f, 0.8);
        // At full pressure and amount 20000 this adds up to about 2500.
        if (p > 0.5)
            ridge += (p - 0.5) * 0.25 * amount * sp * n3 / 65536;
        amount = std::max<int64_t>(amount + Nearest(ridge), 0);
    }
    const int64_t bigU = Nearest(256 * u);
    const int64_t hi = Lerp8(in.prevMax, in.curMax, bigU), lo = Lerp8(in.prevMin, in.curMin, bigU);
    // Taking the larger of lo and hi keeps the bounds in the order std::clamp requires.
    const int64_t g = std::clamp<int64_t>(in.grain, lo, std::max(lo, hi));
    const bool wet = cell.Flag() != 0;
    const int64_t bigW = wet ? thickness : 0;
    // Dry paint acts as raised paper by half its thickness; wet paint is counted in bigW instead.
    const int64_t base = g + (wet ? 0 : thickness / 2);
    int64_t t0 = thickness;
    if (in.kind != 4)
        t0 -= static_cast<int64_t>(std::trunc(bigT * bigW * alpha / 255.0));
    // With alpha 255, amount 20000 and b = 1 on a bare cell with base equal to lo, the target is
    // 2898 and the stored thickness floor(2898 * 255 / 256) = 2886.
    const int64_t target
        = std::clamp<int64_t>(Nearest(alpha * static_cast<double>(amount) * b / 1760) + bigW + lo - base, 0, 65535);
    cell.thickness = static_cast<uint16_t>(
        std::clamp<int64_t>(t0 + static_cast<int64_t>(std::floor((target - bigW) * alpha / 256.0)), 0, 65535));
    if (alpha * in.coverage != 0)
        cell.SetFlag(1);
    // Scant paint catches on high grain. At amount 32 the alpha is unchanged; at 0 it is alpha *
    // alpha * ratio / 256, so 255 at ratio 0.5 becomes 127 and the lowest grain gets none.
    if (amount <= 32) {
        const int64_t top = std::max(hi, base);
        // A range of 0 or 1 skips the division, which would otherwise divide by zero on flat
        // paper.
        const double ratio
            = top - lo <= 1 ? static_cast<double>(base - lo) : static_cast<double>(base - lo) / (top - lo);
        const double f = amount / 32.0;
        const double a2 = alpha + (256 - alpha) * f;
        alpha = std::clamp<int64_t>(Nearest(alpha * (f * a2 + (1 - f) * a2 * ratio)) >> 8, 0, 255);
    }
    if (alpha != 0)
        PaintCellDeposit(
            &cell, (in.colour & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24), 252, in.metal, &GetGammaTables());
    return cell;
}

} // namespace tuberef
