#pragma once

#include <juce_core/juce_core.h>

#include <libplatform/libplatform.h>
#include <v8.h>

#include <string>

namespace script_testing
{
/** V8's platform, made once for the whole test binary: V8 may be initialised only once
    per process, whichever test file asks first. */
inline void ensureV8Platform()
{
    static auto platform = [] {
        auto made = v8::platform::NewDefaultPlatform();
        v8::V8::InitializePlatform (made.get());
        v8::V8::Initialize();
        return made;
    }();
}

/** Runs one script in a fresh context; answers the text of its result, or "threw". */
class OneShotEngine
{
public:
    OneShotEngine()
    {
        ensureV8Platform();
        params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
        isolate = v8::Isolate::New (params);
    }

    ~OneShotEngine()
    {
        isolate->Dispose();
        delete params.array_buffer_allocator;
    }

    std::string run (const juce::String& source)
    {
        v8::Isolate::Scope isolateScope (isolate);
        v8::HandleScope handles (isolate);
        auto context = v8::Context::New (isolate);
        v8::Context::Scope contextScope (context);
        v8::TryCatch tryCatch (isolate);

        v8::Local<v8::String> text;
        if (! v8::String::NewFromUtf8 (isolate, source.toRawUTF8()).ToLocal (&text))
            return "threw";
        v8::Local<v8::Script> script;
        v8::Local<v8::Value> result;
        if (! v8::Script::Compile (context, text).ToLocal (&script) || ! script->Run (context).ToLocal (&result))
            return "threw";
        v8::String::Utf8Value utf8 (isolate, result);
        return *utf8 != nullptr ? std::string (*utf8) : std::string();
    }

private:
    v8::Isolate::CreateParams params;
    v8::Isolate* isolate = nullptr;
};
} // namespace script_testing
