#pragma once

// The rows of a picture filtered for PNG as the platform's encoder filters them (host::EncodePNG), so
// that host::EncodeFilteredPNG writes its bytes exactly while the filtering runs on the workers: each
// row's filter is the one of none, sub, up, average and Paeth whose filtered bytes, taken as signed
// values, have the least sum of magnitudes, the earlier one on a tie. A row's filter depends only on the
// row and the one above it, so bands of rows are filtered independently.
// Threads: any thread; the rows are split into jobs on the application's workers when threading is on.

#include <host/HostPNG.h>

#include <cstdint>

// The filtered bytes of a row width pixels wide: its filter type and its pixels' bytes.
int64_t FilteredPNGRowBytes(int32_t width, host::CodecPixels form);

// The filters tried on the rows of a picture of width x height (bit f for filter f): all five, less
// those that can only match another on a picture one pixel wide (sub, average, Paeth) or one row high
// (up, average, Paeth), as the encoder leaves them out.
uint8_t PNGFiltersTried(int32_t width, int32_t height);

// One row of bytes (the pixels in the PNG's order, bpp bytes a pixel) filtered into out (1 + bytes:
// the filter type, then the row) by the best of the filters tried (PNGFiltersTried; none always),
// above being the row above it (all zero for the first row). scratch holds 2 x bytes.
void FilterPNGRow(const uint8_t* row, const uint8_t* above, int32_t bytes, int32_t bpp, uint8_t tried, uint8_t* out,
    uint8_t* scratch);

// The PNG writer's jobs (host::ParallelJobs) on the application's workers; on this thread when
// threading is off or the pool cannot take a job.
host::ParallelJobs PNGWorkerJobs();

// Rows [first, first + count) of a picture of width x height (rows rowBytes apart from pixels; ARGB32
// words or grey bytes) filtered into out, 1 + width x pixel bytes a row, in bands on the workers. 0, 6
// for a bad argument, or 5 when scratch memory runs out.
[[nodiscard]] int32_t FilterPNGRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
    host::CodecPixels form, int32_t first, int32_t count, uint8_t* out);
