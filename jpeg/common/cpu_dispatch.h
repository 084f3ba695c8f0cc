// Run-time choice of instruction set for the hottest kernels. A function
// marked ZENDRA_AVX2_CLONES is compiled for the baseline processor and again
// for AVX2, and the loader binds the AVX2 form on processors that have it;
// a kernel written for AVX2 (ZENDRA_AVX2_TARGET) runs only when
// cpu_has_avx2() says so. Both forms run the same integer and float
// operations (no fused multiply-add), so their results are identical.
// Without the CMake option ZENDRA_AVX2 only the baseline forms are built.
#pragma once

#if defined(ZENDRA_AVX2_DISPATCH)
#define ZENDRA_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#define ZENDRA_AVX2_TARGET __attribute__((target("avx2")))
#endif

#if !defined(ZENDRA_AVX2_DISPATCH)
#define ZENDRA_AVX2_CLONES
#endif

namespace zendra::jpeg {

inline bool cpu_has_avx2() {
#if defined(ZENDRA_AVX2_DISPATCH)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// True where the bit deposit and population count instructions are there
// and fast: processors with BMI2 other than the first two AMD Zen
// generations, which run bit deposit in microcode.
inline bool cpu_has_fast_bit_deposit() {
#if defined(ZENDRA_AVX2_DISPATCH)
    static const bool has = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                            !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2");
    return has;
#else
    return false;
#endif
}

} // namespace zendra::jpeg
