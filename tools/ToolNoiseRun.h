#pragma once

#include <cstdint>

// The tools' value noise (CToolBase::ToolValueNoise) at one x for many y: out[k] is
// ToolValueNoise(seed, x, ys[k]). The lattice column pair and its fraction are shared by every value,
// and the four lattice hashes are kept while consecutive ys stay in one lattice row (or step to the
// next), so a run of close ys costs far fewer hashes than as many separate calls.
// Threads: stateless; any thread.
void ToolValueNoiseRun(uint32_t seed, int32_t x, const int32_t* ys, int32_t count, uint32_t* out);
