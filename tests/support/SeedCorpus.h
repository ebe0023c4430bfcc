#pragma once

#include <string>
#include <utility>
#include <vector>

// A fuzz harness's committed seed corpus, fuzz/corpus/<corpus>, checked against the seeds our own
// writers make now: each seed's bytes must equal its file, and every file there must have a seed.
// With PX_WRITE_FUZZ_SEEDS set the files are written instead (after a change to a writer or to the
// seeds; commit them). Skips when PX_TEST_DATA is not set (ctest sets it).
using Seed = std::pair<std::string, std::string>; // file name, bytes
void ExpectSeedCorpus(const std::string& corpus, const std::vector<Seed>& seeds);
