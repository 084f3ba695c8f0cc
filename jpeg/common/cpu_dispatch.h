// Run-time choice of instruction set for the hottest kernels: a function
// marked ZENDRA_AVX2_CLONES is compiled for the baseline processor and again
// for AVX2, and the loader binds the AVX2 form on processors that have it.
// Both forms run the same integer and float operations (no fused
// multiply-add), so their results are identical. Without the CMake option
// ZENDRA_AVX2 only the baseline form is built.
#pragma once

#if defined(ZENDRA_AVX2_DISPATCH)
#define ZENDRA_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZENDRA_AVX2_CLONES
#endif
