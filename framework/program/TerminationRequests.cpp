#include "framework/program/TerminationRequests.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace program
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
constexpr int caughtSignals[] = { SIGTERM, SIGINT, SIGHUP };
volatile int writeEnd = -1;

extern "C" void writeRequest (int)
{
    // Only async-signal-safe calls here: one byte, errors ignored (a full pipe
    // already holds a request). The interrupted code may be between a failing
    // call and its look at errno, so a failed write must not change it.
    const int savedErrno = errno;
    const char byte = 1;
    if (writeEnd >= 0)
        [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
    errno = savedErrno;
}
} // namespace

struct TerminationRequests::Pimpl
{
    explicit Pimpl (std::function<void()> callback) : onRequest (std::move (callback))
    {
        if (::pipe (fds) != 0)
            return;
        for (int fd : fds)
        {
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
            ::fcntl (fd, F_SETFD, FD_CLOEXEC);
        }
        writeEnd = fds[1];

        juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int fd) {
            // JUCE may call this with nothing to read: a modal loop run from
            // inside another fd callback leaves the outer dispatch replaying the
            // callbacks of the inner one. Only a byte from the handler is a
            // request, so one signal asks to quit once.
            char buffer[16];
            bool requested = false;
            while (::read (fd, buffer, sizeof (buffer)) > 0)
                requested = true;
            if (requested && onRequest)
                onRequest();
        });

        struct sigaction action {};
        action.sa_handler = writeRequest;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size (caughtSignals); ++i)
            ::sigaction (caughtSignals[i], &action, &previous[i]);
        active = true;
    }

    ~Pimpl()
    {
        if (! active)
            return;
        for (size_t i = 0; i < std::size (caughtSignals); ++i)
            ::sigaction (caughtSignals[i], &previous[i], nullptr);
        writeEnd = -1;
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        ::close (fds[0]);
        ::close (fds[1]);
    }

    std::function<void()> onRequest;
    int fds[2] { -1, -1 };
    struct sigaction previous[std::size (caughtSignals)] {};
    bool active = false;
};
#else
struct TerminationRequests::Pimpl
{
    explicit Pimpl (std::function<void()>) {}
    bool active = false;
};
#endif

TerminationRequests::TerminationRequests (std::function<void()> onRequest)
    : pimpl (std::make_unique<Pimpl> (std::move (onRequest)))
{
}

TerminationRequests::~TerminationRequests() = default;

bool TerminationRequests::isActive() const noexcept
{
    return pimpl->active;
}
} // namespace program
