// Hot loops of the library get an AVX2 version beside the plain one where the
// compiler can pick between them at load time. Not under ThreadSanitizer: the pick
// runs while the program is loaded, before the sanitizer's runtime is up.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define WAVE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WAVE_CLONES
#endif
