/*
 * Positions the inherited 2 x 2 sample window, then blends it into one pixel.
 */
#include <imaging/CRLEReader.h>

#include <foundation/CPixel.h>

CRLEReader::CRLEReader(const CRLE& mask)
    : RunLengthReader(mask)
{
}

uint32_t CRLEReader::SampleBilinear(uint32_t* out, int32_t x, uint32_t fx, uint32_t fy)
{
    // Must precede the blend, which reads the samples this leaves in m_upper and m_lower.
    MoveTo(x);
    const uint32_t value = CPixel::Bilerp(m_upper[0], m_upper[1], m_lower[0], m_lower[1], fx, fy);
    *out = value;
    return value;
}
