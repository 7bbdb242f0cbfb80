#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

/** The computer the program runs on: a 64-bit machine id computed once in the
    background and cached, the process-wide services of the `machine` library, and
    the memory figures of the system.

    The id is JUCE's 64-bit hash of a description text made of four parts in a
    fixed order (processor, system installation, firmware, board). All functions
    may be called from any thread; the id is computed and read under one lock, so
    a reader that comes while the background computation runs waits for it.
*/
namespace machine
{
/** Every bit set: the id has not been computed (or the description was empty). */
inline constexpr uint64_t notComputed = ~uint64_t (0);

/** Starts the background computation ("ComputerIdRetriever") with startThread set,
    otherwise forces the id to 0 without computing it; then creates the eject pool.
    Does nothing while a retriever exists. */
void startComputerIdRetrieval (bool startThread);

/** The 64-bit id. With reset set the id becomes 0 for the rest of the process. */
uint64_t getComputerId (bool reset);

/** As `getComputerId` with a 32-bit hash; -1 while not computed. */
int32_t getComputerId32();

/** Deletes the retriever (waiting for a running computation), the local storage
    service and the eject pool. The library may be started again afterwards. */
void shutdown();

/** The eject pool (one thread) while the library is started, else null. */
juce::ThreadPool* getEjectPool();

/** Byte counts of the system's memory; 0 where the system gives no figure. */
uint64_t getTotalPhysicalMemory();
uint64_t getAvailablePhysicalMemory();
uint64_t getTotalPageFile();
uint64_t getAvailablePageFile();
uint64_t getTotalVirtualMemory();
uint64_t getAvailableVirtualMemory();

/** Reads the machine description of this system: the four parts concatenated,
    or the empty text when none can be read. */
juce::String readMachineDescription();

/** Replaces the description reader and forgets every cached value (the id, the
    32-bit id, the description), so tests start from a fresh process state.
    An empty function restores the system reader. Call it with the library shut down. */
void resetForTesting (std::function<juce::String()> descriptionReader);
} // namespace machine
