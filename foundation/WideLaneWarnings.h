#pragma once

// Included by a source that uses AVX-512 intrinsics, before its code: GCC 12 warns that its own AVX-512
// intrinsics read an uninitialised value, the placeholder (_mm512_undefined_epi32) they pass for the
// lanes a full mask never keeps. Nothing reads it, so the warning is switched off for the rest of the
// including source (deliberately without a push: the intrinsics are expanded where they are called).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
