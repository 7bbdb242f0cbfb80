#pragma once

namespace sorvane
{
/** Starts V8 for this process: its platform and the engine, once, however many threads ask
    and however often. V8 cannot be started again after it is shut down, so it never is: the
    platform lives until the process ends. Every user of V8 in the program and its tests goes
    through here. Any thread. */
void initialiseV8();
} // namespace sorvane
