#include "framework/services/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void signalHandler (int signalNumber, siginfo_t* info, void* context)
{
    const SignalInfo signal { signalNumber, info, context };
    topLevelExceptionFilter (signal);

    // The handler was reset to the default when it was entered: raising the signal
    // again ends the process as it would have ended without us (a fault repeats on
    // return anyway; an abort or a sent signal needs the re-raise).
    ::raise (signalNumber);
}

MiniDumper* latestDumper = nullptr;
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

void installUnhandledExceptionFilter()
{
    // A stack of its own, so that a stack overflow can still be reported. It lives
    // for the whole process.
    static char alternateStack[64 * 1024];
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    sigaltstack (&stack, nullptr);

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
    latestDumper = this;
}

void MiniDumper::setDumpFolder (const char* folder)
{
    Writer w { dumpFolder, (int) sizeof (dumpFolder) };
    w.text (folder);
    if (w.length > 0 && dumpFolder[w.length - 1] != '/')
        w.text ("/");
    ::mkdir (dumpFolder, 0700);
}

bool MiniDumper::handle (bool, const SignalInfo& signal)
{
    if (latestDumper != nullptr)
        latestDumper->writeDump (signal);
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

    char path[pathLength];
    makeDumpPath ((long) now.tv_sec, path, (int) sizeof (path));

    const int fd = ::open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
    w.signedNumber ((long long) now.tv_sec);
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
    if (latestDumper == &dumper)
        latestDumper = nullptr;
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
