#pragma once

#include <csignal>

/** Writes a text report of a fatal signal (signal, fault address, backtrace) into
    a crash folder, then lets the process die as it would have.

    Handlers form a chain headed by the process-wide `crash::DefaultHandler`. The
    signal handler runs on an alternate stack and calls every handler in chain
    order; handlers use only async-signal-safe calls. Install once at start-up, on
    the main thread, before other threads exist.

    An alternate stack belongs to one thread: the installing thread gets one, and
    every other thread that the program starts calls `crash::prepareThread` first
    thing, so that a stack overflow on it can be reported too (the watcher,
    local-storage, analytics and machine-id threads do).
*/
namespace crash
{
/** What a handler is given about the fatal signal. */
struct SignalInfo
{
    int signalNumber;
    const siginfo_t* info;
    const void* context;
};

class CrashHandler
{
public:
    CrashHandler() = default;
    CrashHandler (const CrashHandler&) = delete;
    CrashHandler& operator= (const CrashHandler&) = delete;

    /** True to pass the signal on. Runs inside the signal handler. */
    virtual bool handle (bool unhandled, const SignalInfo& signal) = 0;

    CrashHandler* getNext() const noexcept { return next; }
    void setNext (CrashHandler* handler) noexcept { next = handler; }

protected:
    ~CrashHandler() = default;

private:
    CrashHandler* volatile next = nullptr;
};

/** The head of the chain: passes every signal on. */
class DefaultHandler final : public CrashHandler
{
public:
    bool handle (bool, const SignalInfo&) override { return true; }

    static DefaultHandler& getInstance();

    /** Appends the handler at the end of the chain. */
    static void append (CrashHandler* handler);
    /** Takes the handler out of the chain. */
    static void remove (CrashHandler* handler);
};

/** Installs the signal handler for the fatal signals (segmentation fault, bus
    error, illegal instruction, arithmetic error, abort) and prepares the calling
    thread as `prepareThread` does. */
void installUnhandledExceptionFilter();

/** Gives the calling thread an alternate signal stack of its own until it ends,
    unless it has a large enough one already. Does nothing before the handler is
    installed. */
void prepareThread();

/** Walks the chain for one fatal signal; true when the last handler passed it on. */
bool topLevelExceptionFilter (const SignalInfo& signal);

/** Writes one report per fatal signal into its folder. Every path and text it needs
    is prepared when it is created, so writing allocates nothing. A report never
    replaces another: one made in the same second gets a number before its
    extension. Each writer in the chain writes its own reports. */
class MiniDumper final : public CrashHandler
{
public:
    MiniDumper();

    /** Sets the folder the reports go to, creating it and its missing parents (again
        at the crash, should it have gone); empty means the program's folder. */
    void setDumpFolder (const char* folder);

    bool handle (bool unhandled, const SignalInfo& signal) override;

    /** Writes one report; silent on failure. */
    void writeDump (const SignalInfo& signal);
    /** The same, for a report made at the given time (seconds since 1970). */
    void writeDump (const SignalInfo& signal, long seconds);

    /** The report file name made for the given time: folder, program name, ".", seconds, ".txt". */
    void makeDumpPath (long seconds, char* out, int outSize) const;

private:
    static constexpr int pathLength = 4096;
    char dumpFolder[pathLength] {};
    char programPath[pathLength] {};
    char programFileName[256] {};
};

/** The process-wide report writer for the folder. The first call creates it and
    appends it to the chain; later calls do nothing. */
class Dumper
{
public:
    static void install (const char* folder);

private:
    Dumper();
    ~Dumper();
    MiniDumper dumper;
};

/** Called by the program's shutdown sequence; the handler stays until the process ends. */
void shutdown();
} // namespace crash
