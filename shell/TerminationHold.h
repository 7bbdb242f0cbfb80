#pragma once

namespace quelbrane_program
{
/** Keeps the system's requests to end the process (SIGTERM, SIGINT, SIGHUP) waiting from
    the first line of `main` until the program hears them itself.

    The framework catches those signals from the start of its initialise step on; a request
    that came earlier would otherwise end the process at once, without the shutdown and
    without saving. `holdTerminationSignals` blocks them (threads made afterwards inherit
    the block, so no worker takes one); `releaseTerminationSignals`, called once they are
    caught, lets the waiting ones through to the program's handler. Main thread only;
    nothing on platforms without these signals. */
void holdTerminationSignals();
void releaseTerminationSignals();
} // namespace quelbrane_program
