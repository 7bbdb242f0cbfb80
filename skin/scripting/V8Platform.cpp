#include "skin/scripting/V8Platform.h"

#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>

namespace sorvane
{
void initialiseV8()
{
    // A function-local static: C++ makes the first caller start V8 while any other waits.
    static const std::unique_ptr<v8::Platform> platform = [] {
        auto made = v8::platform::NewDefaultPlatform();
        v8::V8::InitializePlatform (made.get());
        v8::V8::Initialize();
        return made;
    }();
    (void) platform;
}
} // namespace sorvane
