// Hot loops get an AVX2 version beside the plain one, and the loader picks the one the
// processor can run. Both do the same operations in the same order (no fused
// multiply-add: the files that use this are built without it), so their results are the
// same to the bit. The loader's choice runs before a thread sanitizer is ready for it,
// so a sanitized build keeps the plain version alone.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define ORV_SIMD_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORV_SIMD_CLONES
#endif
