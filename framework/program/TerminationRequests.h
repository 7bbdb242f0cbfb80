#pragma once

#include <functional>
#include <memory>

namespace program
{
/** Turns the system's requests to end the process (SIGTERM, SIGINT, SIGHUP on
    POSIX) into a call on the message thread, so that the program shuts down in
    order instead of dying with unsaved settings.

    While an object exists, those signals are caught; the handler only writes one
    byte to a pipe, and the message loop calls `onRequest`. The previous handlers
    come back when it is deleted. One object at a time; message thread only. */
class TerminationRequests
{
public:
    explicit TerminationRequests (std::function<void()> onRequest);
    ~TerminationRequests();

    /** Whether the signals are caught (false where the platform offers nothing). */
    bool isActive() const noexcept;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;
};
} // namespace program
