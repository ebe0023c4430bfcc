#pragma once

#include <cstdint>

// The tools' value noise (CToolBase::ToolValueNoise) at one x for many y: out[k] is
// ToolValueNoise(seed, x, ys[k]). The lattice column pair and its fraction are shared by every value,
// and the four lattice hashes are kept while consecutive ys stay in one lattice row (or step to the
// next), so a run of close ys costs far fewer hashes than as many separate calls.
// Threads: stateless; any thread.
void ToolValueNoiseRun(uint32_t seed, int32_t x, const int32_t* ys, int32_t count, uint32_t* out);

// The run taken in two steps, for runs whose x moves while its lattice column stays: the two lattice
// columns' values mixed along y, left[k] and right[k] for columns c and c + 1 at ys[k] (c = x >> 16 as an
// unsigned column), then the values at an x of that column, out[k] = ToolValueNoise(seed, x, ys[k]).
void ToolValueNoiseColumns(
    uint32_t seed, uint32_t column, const int32_t* ys, int32_t count, int64_t* left, int64_t* right);
void ToolValueNoiseAcross(int32_t x, const int64_t* left, const int64_t* right, int32_t count, uint32_t* out);
