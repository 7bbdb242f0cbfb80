// A message's memory from the program's pool against the heap, with a number of other
// messages in flight (the pool's sorted arrays grow with them).

#include "shell/PooledMessageMemory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using quelbrane_program::MessageMemoryPoolFactory;

constexpr std::size_t messageSize = 64;

void PooledAllocateAndRelease (benchmark::State& state)
{
    MessageMemoryPoolFactory factory;
    std::vector<void*> inFlight;
    for (int i = 0; i < state.range (0); ++i)
        inFlight.push_back (factory.allocate (messageSize));
    for (auto _ : state)
    {
        auto* block = factory.allocate (messageSize);
        benchmark::DoNotOptimize (block);
        factory.release (block);
    }
    for (auto* block : inFlight)
        factory.release (block);
}
BENCHMARK (PooledAllocateAndRelease)->Arg (0)->Arg (100)->Arg (1000)->Arg (5000);

void HeapAllocateAndRelease (benchmark::State& state)
{
    std::vector<void*> inFlight;
    for (int i = 0; i < state.range (0); ++i)
        inFlight.push_back (::operator new (messageSize));
    for (auto _ : state)
    {
        auto* block = ::operator new (messageSize);
        benchmark::DoNotOptimize (block);
        ::operator delete (block);
    }
    for (auto* block : inFlight)
        ::operator delete (block);
}
BENCHMARK (HeapAllocateAndRelease)->Arg (0)->Arg (1000);
} // namespace
