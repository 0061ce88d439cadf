// Entry of the benchmark program: every figure in bench/ registers itself.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
