// Heap allocations made by the benchmark program so far: every operator new of the program is
// counted (bench_main.cpp replaces the global one).
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint64_t> g_benchAllocations;
