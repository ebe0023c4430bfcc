#include <imaging/CRLE8Reader.h>

#include <foundation/CPixel.h>

CRLE8Reader::CRLE8Reader(const CRLE8& mask)
    : RunLengthReader(mask)
{
}

// top = step (upper left, upper right, fx), bottom likewise, result = step (top, bottom, fy).
uint8_t CRLE8Reader::SampleBilinear(int32_t x, uint32_t fx, uint32_t fy)
{
    MoveTo(x);
    const uint32_t top = CPixel::LerpChannel(m_upper[0], m_upper[1], fx);
    const uint32_t bottom = CPixel::LerpChannel(m_lower[0], m_lower[1], fx);
    return static_cast<uint8_t>(CPixel::LerpChannel(top, bottom, fy));
}
