#include "skin/scripting/V8Platform.h"

#include <libplatform/libplatform.h>
#include <v8.h>

namespace sorvane
{
namespace
{
v8::Platform& platform()
{
    // A function-local static: C++ makes the first caller start V8 while any other waits.
    // Never deleted, as V8 is never shut down.
    static v8::Platform* const started = [] {
        auto* made = v8::platform::NewDefaultPlatform().release();
        v8::V8::InitializePlatform (made);
        v8::V8::Initialize();
        return made;
    }();
    return *started;
}
} // namespace

void initialiseV8()
{
    (void) platform();
}

void runPendingV8Tasks (v8::Isolate& isolate)
{
    while (v8::platform::PumpMessageLoop (&platform(), &isolate, v8::platform::MessageLoopBehavior::kDoNotWait))
    {
    }
}
} // namespace sorvane
