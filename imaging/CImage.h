#pragma once

#include <imaging/CMaskedImage.h>

#include <cstdint>

class CRLE;

// A 32-bit image: one CPixel word 0xAARRGGBB with straight alpha per pixel (in memory blue, green,
// red, alpha). It may hold its pixels compressed as a run-length mask instead of a buffer.
// Threads and ownership: as CImageBase; the image owns its mask.
class CImage : public CMaskedImage<CImage, CRLE, uint32_t> {
public:
    // An empty image: nothing allocated, valid 0.
    explicit CImage(RowAlignment rows = RowAlignment::Packed);
    // An image created at once with Create or CreateAligned; test IsValid for the outcome.
    CImage(int32_t width, int32_t height, RowAlignment rows = RowAlignment::Packed);
    // A deep copy of source: the same size, row alignment and pixels in a buffer of its own (a
    // compressed source is expanded into it); empty (valid 0) when source is null or not valid, or
    // when memory runs out. The copy is a free image with no resource identity (ID 0, no name).
    explicit CImage(const CImage* source);

    // The image the resource loads start from: an empty one.
    static CImage* NewForLoad();
};

// The two process-wide pixel writers through which widget drawing writes one pixel. They hold the
// default writers from start-up. Code that renders into a transparent image saves both, installs the
// compositing writers for that time and restores the saved values afterwards.
// Threads: read and swapped on the main thread only; no lock.
using PixelWriteProc = void (*)(uint32_t* destination, const uint32_t* source);
using PixelWriteAlphaProc = void (*)(uint32_t* destination, uint32_t alpha, const uint32_t* source);
extern PixelWriteProc PixelWriteHook;
extern PixelWriteAlphaProc PixelWriteAlphaHook;

// Default writers: the destination's colour moves toward the source, its alpha is kept.
void WritePixelKeepAlpha(uint32_t* destination, const uint32_t* source);
void WritePixelAlphaKeepAlpha(uint32_t* destination, uint32_t alpha, const uint32_t* source);
// Compositing writers: the source is composited over the destination, alpha included.
void WritePixelComposite(uint32_t* destination, const uint32_t* source);
void WritePixelAlphaComposite(uint32_t* destination, uint32_t alpha, const uint32_t* source);
