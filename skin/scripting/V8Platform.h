#pragma once

#include <v8-forward.h>

namespace sorvane
{
/** Starts V8 for this process: its platform and the engine, once, however many threads ask
    and however often. V8 cannot be started again after it is shut down, so it never is: the
    platform lives until the process ends (it is never deleted, so no isolate can outlive
    it). Every user of V8 in the program and its tests goes through here. Any thread. */
void initialiseV8();

/** Runs the tasks V8 has posted for the isolate's own thread (finalisation callbacks,
    memory reduction), without waiting for more. The isolate's thread, inside the isolate. */
void runPendingV8Tasks (v8::Isolate& isolate);
} // namespace sorvane
