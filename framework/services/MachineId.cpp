#include "framework/services/MachineId.h"

#include "framework/services/CrashHandler.h"
#include "framework/services/LocalStorage.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace machine
{
namespace
{
class ComputerIdRetriever : public juce::Thread
{
public:
    ComputerIdRetriever() : juce::Thread ("ComputerIdRetriever") {}
    void run() override
    {
        crash::prepareThread();
        getComputerId (false);
    }
};

struct IdState
{
    std::mutex lock; // the id lock: guards everything below
    uint64_t id = notComputed;
    int32_t id32 = -1;
    juce::String description;
    std::function<juce::String()> reader;
};

IdState& idState()
{
    static IdState state;
    return state;
}

struct ServiceState
{
    std::mutex lock; // guards the retriever and the eject pool
    std::unique_ptr<ComputerIdRetriever> retriever;
    std::unique_ptr<juce::ThreadPool> ejectPool;
};

ServiceState& services()
{
    static ServiceState state;
    return state;
}

juce::String readFileText (const char* path)
{
    return juce::File (path).loadFileAsString().trim();
}

juce::String readDmi (const char* field)
{
    return readFileText ((juce::String ("/sys/class/dmi/id/") + field).toRawUTF8());
}

juce::String readProcessor()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/cpuinfo").loadFileAsString());
    for (const char* key : { "model name", "vendor_id", "cpu MHz" })
        for (auto& line : lines)
            if (line.startsWith (key) && line.containsChar (':'))
                if (auto value = line.fromFirstOccurrenceOf (":", false, false).trim(); value.isNotEmpty())
                    return value;
    return {};
}

/** Computed under the id lock. Up to three attempts, stopping at the first
    non-empty text; an empty result is tried again on the next request. */
juce::String getDescription (IdState& state)
{
    if (state.description.isNotEmpty())
        return state.description;

    juce::String text;
    for (int attempt = 0; attempt < 3 && text.isEmpty(); ++attempt)
        text = state.reader ? state.reader() : readMachineDescription();
    state.description = text;
    return text;
}
} // namespace

juce::String readMachineDescription()
{
    // The system installation's id stands where a system volume serial would:
    // both change when the system is installed anew.
    return readProcessor()
         + readFileText ("/etc/machine-id")
         + readDmi ("bios_vendor") + readDmi ("bios_version") + readDmi ("product_serial")
         + readDmi ("bios_date") + readDmi ("bios_release")
         + readDmi ("board_version") + readDmi ("board_vendor") + readDmi ("board_name") + readDmi ("board_serial");
}

void startComputerIdRetrieval (bool startThread)
{
    auto& s = services();
    std::lock_guard guard (s.lock);
    if (s.retriever != nullptr)
        return;

    if (startThread)
    {
        s.retriever = std::make_unique<ComputerIdRetriever>();
        s.retriever->startThread();
    }
    else
    {
        getComputerId (true);
    }
    s.ejectPool = std::make_unique<juce::ThreadPool> (1);
}

uint64_t getComputerId (bool reset)
{
    auto& state = idState();
    std::lock_guard guard (state.lock);
    if (reset)
        return state.id = 0;
    if (state.id != notComputed)
        return state.id;

    state.id = (uint64_t) getDescription (state).hashCode64();
    if (state.id == 0)
        state.id = notComputed;
    return state.id;
}

int32_t getComputerId32()
{
    auto& state = idState();
    std::lock_guard guard (state.lock);
    if (state.id32 != -1)
        return state.id32;

    state.id32 = getDescription (state).hashCode();
    if (state.id32 == 0)
        state.id32 = -1;
    return state.id32;
}

void shutdown()
{
    auto& s = services();
    std::unique_ptr<ComputerIdRetriever> retriever;
    std::unique_ptr<juce::ThreadPool> pool;
    {
        std::lock_guard guard (s.lock);
        retriever = std::move (s.retriever);
        pool = std::move (s.ejectPool);
    }
    // The retriever's run is one computation with no exit point: wait for it to end
    // rather than ever killing it.
    if (retriever != nullptr)
        retriever->waitForThreadToExit (-1);
    retriever.reset();

    LocalStorage::deleteInstance();

    if (pool != nullptr)
        pool->removeAllJobs (true, 10000);
}

juce::ThreadPool* getEjectPool()
{
    auto& s = services();
    std::lock_guard guard (s.lock);
    return s.ejectPool.get();
}

namespace
{
struct MemoryFigures
{
    uint64_t totalPhys = 0, availPhys = 0, totalSwap = 0, availSwap = 0;
};

MemoryFigures readMemory()
{
    struct sysinfo info {};
    if (sysinfo (&info) != 0)
        return {};
    const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    return { info.totalram * unit, (info.freeram + info.bufferram) * unit, info.totalswap * unit, info.freeswap * unit };
}

/** The user address space: the process limit when one is set, else the 47-bit
    user half of the x86-64 address space. */
uint64_t addressSpaceSize()
{
    struct rlimit limit {};
    if (getrlimit (RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return (uint64_t) limit.rlim_cur;
    return uint64_t (1) << 47;
}

uint64_t usedAddressSpace()
{
    auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
    if (fields.isEmpty())
        return 0;
    return (uint64_t) fields[0].getLargeIntValue() * (uint64_t) juce::jmax (1L, sysconf (_SC_PAGESIZE));
}
} // namespace

uint64_t getTotalPhysicalMemory() { return readMemory().totalPhys; }
uint64_t getAvailablePhysicalMemory() { return readMemory().availPhys; }

// The page file's counterpart: memory plus swap, as the commit limit counts both.
uint64_t getTotalPageFile() { auto m = readMemory(); return m.totalPhys + m.totalSwap; }
uint64_t getAvailablePageFile() { auto m = readMemory(); return m.availPhys + m.availSwap; }

uint64_t getTotalVirtualMemory() { return addressSpaceSize(); }

uint64_t getAvailableVirtualMemory()
{
    auto total = addressSpaceSize();
    auto used = usedAddressSpace();
    return used < total ? total - used : 0;
}

void resetForTesting (std::function<juce::String()> descriptionReader)
{
    auto& state = idState();
    std::lock_guard guard (state.lock);
    state.id = notComputed;
    state.id32 = -1;
    state.description = {};
    state.reader = std::move (descriptionReader);
}
} // namespace machine
