include(CheckCXXCompilerFlag)

# Warnings the compiler understands, checked before use.
set(ZENDRA_WARNINGS)
foreach(flag -Wall -Wextra -Wshadow=local -Wno-missing-field-initializers)
  string(MAKE_C_IDENTIFIER "HAVE${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    list(APPEND ZENDRA_WARNINGS ${flag})
  endif()
endforeach()

# Float rounding must be exactly the one the code spells out: no fused
# multiply-add and no x87 extended precision.
add_compile_options(-ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
add_compile_options(${ZENDRA_WARNINGS})

# The engine's hottest kernels also in an AVX2 form, chosen at run time.
option(ZENDRA_AVX2 "Build AVX2 forms of the engine's kernels, chosen at run time" ON)
if(ZENDRA_AVX2 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64"
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_definitions(ZENDRA_AVX2_DISPATCH)
  # 256-bit values pass only between always-inlined AVX2 helpers, never
  # through a call compiled without AVX: the ABI note does not apply.
  check_cxx_compiler_flag(-Wno-psabi HAVE_WNO_PSABI)
  if(HAVE_WNO_PSABI)
    add_compile_options(-Wno-psabi)
  endif()
endif()

if(ZENDRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Coverage for libFuzzer in every library a fuzz target links; every other
# program of such a build links the coverage runtime without libFuzzer's main.
# Everything of a fuzz build runs under ASan and UBSan, so that a finding in
# any library stops the fuzzer.
if(ZENDRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZENDRA_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=fuzzer-no-link,address,undefined)
endif()
