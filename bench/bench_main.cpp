// Entry of the benchmark program: every figure in bench/ registers itself. The global operator
// new is replaced here so figures can report the heap allocations of what they measure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "allocation_counter.h"

std::atomic<uint64_t> g_benchAllocations{0};

namespace {

void* CountedAllocation(std::size_t size) {
    g_benchAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* memory = CountedAllocation(size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* memory = CountedAllocation(size)) return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

BENCHMARK_MAIN();
