#include "framework/services/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace crash
{
namespace
{
constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };

// Async-signal-safe text building: fixed buffers, no allocation, no locale.
struct Writer
{
    char* out;
    int size;
    int length = 0;

    void text (const char* s)
    {
        while (*s != 0 && length < size - 1)
            out[length++] = *s++;
        out[length] = 0;
    }

    void number (unsigned long long value, unsigned base)
    {
        char digits[32];
        int n = 0;
        do
        {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        while (n > 0 && length < size - 1)
            out[length++] = digits[--n];
        out[length] = 0;
    }

    void signedNumber (long long value)
    {
        if (value < 0)
        {
            text ("-");
            number ((unsigned long long) (-(value + 1)) + 1, 10);
        }
        else
            number ((unsigned long long) value, 10);
    }
};

void writeAll (int fd, const char* s, size_t n)
{
    while (n > 0)
    {
        auto written = ::write (fd, s, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        s += written;
        n -= (size_t) written;
    }
}

void writeText (int fd, const char* s)
{
    writeAll (fd, s, std::strlen (s));
}

const char* signalName (int signalNumber)
{
    switch (signalNumber)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

/** Makes every missing folder of the path (which ends with "/"): mkdir only, so it
    is safe inside the signal handler. */
void createFolders (const char* folder)
{
    char path[4096];
    Writer w { path, (int) sizeof (path) };
    w.text (folder);
    for (int i = 1; i < w.length; ++i)
        if (path[i] == '/')
        {
            path[i] = 0;
            ::mkdir (path, 0700);
            path[i] = '/';
        }
}

std::atomic<bool> filterInstalled { false };

// Room for the handler: the report's buffers, backtrace's unwinder and the writes.
constexpr size_t alternateStackSize = 64 * 1024;
constexpr size_t enoughAlternateStack = 32 * 1024;

/** The calling thread's own alternate stack, with a guard page below it; given
    back, and the previous one put back, when the thread ends. */
struct ThreadAlternateStack
{
    ~ThreadAlternateStack()
    {
        if (memory == nullptr)
            return;
        sigaltstack (&previous, nullptr);
        munmap (memory, mappedSize);
    }

    void install()
    {
        if (memory != nullptr)
            return;
        stack_t current {};
        if (sigaltstack (nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= enoughAlternateStack)
            return;

        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        mappedSize = alternateStackSize + page;
        void* mapped = mmap (nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        // An overflow of the handler's own stack faults on the guard instead of
        // writing over whatever lies below.
        mprotect (mapped, page, PROT_NONE);

        stack_t stack {};
        stack.ss_sp = static_cast<char*> (mapped) + page;
        stack.ss_size = alternateStackSize;
        if (sigaltstack (&stack, &previous) != 0)
        {
            munmap (mapped, mappedSize);
            return;
        }
        memory = mapped;
    }

    void* memory = nullptr;
    size_t mappedSize = 0;
    stack_t previous {};
};

thread_local ThreadAlternateStack threadAlternateStack;

void signalHandler (int signalNumber, siginfo_t* info, void* context)
{
    const SignalInfo signal { signalNumber, info, context };
    topLevelExceptionFilter (signal);

    // The handler was reset to the default when it was entered: raising the signal
    // again ends the process as it would have ended without us (a fault repeats on
    // return anyway; an abort or a sent signal needs the re-raise).
    ::raise (signalNumber);
}
} // namespace

DefaultHandler& DefaultHandler::getInstance()
{
    static DefaultHandler head;
    return head;
}

void DefaultHandler::append (CrashHandler* handler)
{
    CrashHandler* last = &getInstance();
    while (last->getNext() != nullptr)
        last = last->getNext();
    last->setNext (handler);
}

void DefaultHandler::remove (CrashHandler* handler)
{
    for (CrashHandler* h = &getInstance(); h != nullptr; h = h->getNext())
        if (h->getNext() == handler)
        {
            h->setNext (handler->getNext());
            return;
        }
}

bool topLevelExceptionFilter (const SignalInfo& signal)
{
    bool passOn = true;
    for (CrashHandler* h = &DefaultHandler::getInstance(); h != nullptr; h = h->getNext())
        passOn = h->handle (true, signal);
    return passOn;
}

void prepareThread()
{
    if (filterInstalled.load())
        threadAlternateStack.install();
}

void installUnhandledExceptionFilter()
{
    filterInstalled = true;
    prepareThread();

    // backtrace loads its unwinder on first use, which allocates: do it now, not in the handler.
    void* frames[4];
    backtrace (frames, 4);

    struct sigaction action {};
    action.sa_sigaction = signalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    for (int s : fatalSignals)
        sigaction (s, &action, nullptr);
}

MiniDumper::MiniDumper()
{
    auto length = ::readlink ("/proc/self/exe", programPath, sizeof (programPath) - 1);
    if (length > 0)
    {
        programPath[length] = 0;
        if (auto* slash = std::strrchr (programPath, '/'))
        {
            Writer name { programFileName, (int) sizeof (programFileName) };
            name.text (slash + 1);
            slash[1] = 0;
        }
    }
}

void MiniDumper::setDumpFolder (const char* folder)
{
    Writer w { dumpFolder, (int) sizeof (dumpFolder) };
    w.text (folder);
    if (w.length > 0 && dumpFolder[w.length - 1] != '/')
        w.text ("/");
    createFolders (dumpFolder);
}

bool MiniDumper::handle (bool, const SignalInfo& signal)
{
    writeDump (signal);
    return true;
}

void MiniDumper::makeDumpPath (long seconds, char* out, int outSize) const
{
    Writer w { out, outSize };
    w.text (dumpFolder[0] != 0 ? dumpFolder : programPath);
    w.text (programFileName);
    w.text (".");
    w.signedNumber ((int32_t) (uint32_t) seconds);
    w.text (".txt");
}

void MiniDumper::writeDump (const SignalInfo& signal)
{
    timespec now {};
    clock_gettime (CLOCK_REALTIME, &now);
    writeDump (signal, (long) now.tv_sec);
}

void MiniDumper::writeDump (const SignalInfo& signal, long seconds)
{
    if (dumpFolder[0] != 0)
        createFolders (dumpFolder);

    // Never over an earlier report: the first free of name.txt, name.2.txt, name.3.txt ...
    char path[pathLength];
    int fd = -1;
    for (int number = 1; fd < 0 && number <= 100; ++number)
    {
        makeDumpPath (seconds, path, (int) sizeof (path));
        if (number > 1)
        {
            Writer w { path, (int) sizeof (path) };
            w.length = (int) std::strlen (path) - 4; // before ".txt"
            w.text (".");
            w.number ((unsigned long long) number, 10);
            w.text (".txt");
        }
        fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return;
    }
    if (fd < 0)
        return;

    char line[512];
    Writer w { line, (int) sizeof (line) };
    w.text ("Program: ");
    w.text (programFileName);
    w.text ("\nSignal: ");
    w.text (signalName (signal.signalNumber));
    w.text (" (");
    w.signedNumber (signal.signalNumber);
    w.text (")\nCode: ");
    w.signedNumber (signal.info != nullptr ? signal.info->si_code : 0);
    w.text ("\nAddress: 0x");
    w.number ((unsigned long long) (uintptr_t) (signal.info != nullptr ? signal.info->si_addr : nullptr), 16);
    w.text ("\nTime: ");
    w.signedNumber ((long long) seconds);
    w.text ("\nBacktrace:\n");
    writeText (fd, line);

    void* frames[128];
    const int count = backtrace (frames, 128);
    backtrace_symbols_fd (frames, count, fd);
    ::close (fd);
}

Dumper::Dumper()
{
    DefaultHandler::append (&dumper);
}

Dumper::~Dumper()
{
    // Leave the chain before the report writer goes, so a late signal never reaches it.
    DefaultHandler::remove (&dumper);
}

void Dumper::install (const char* folder)
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    static Dumper instance;
    if (folder != nullptr && folder[0] != 0)
        instance.dumper.setDumpFolder (folder);
}

void shutdown() {}
} // namespace crash
