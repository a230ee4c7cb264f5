#pragma once

// NUMERICS_WIDE_VECTORS before a function definition makes copies of it for
// AVX-512 and AVX2 beside the baseline one, the best of them chosen when the
// program is loaded, so that its loops run eight or four doubles wide where
// the processor allows. Kernels it calls are inlined into each copy.
//
// The copies' resolvers run while the program is being loaded, before the
// thread sanitizer's runtime is ready, and crash it: sanitized builds keep
// one copy, as do compilers without the attribute. A file using it is built
// without contraction (see CMakeLists.txt), so that no copy fuses a product
// with the sum after it and every copy rounds alike.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define NUMERICS_WIDE_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define NUMERICS_WIDE_VECTORS
#endif
