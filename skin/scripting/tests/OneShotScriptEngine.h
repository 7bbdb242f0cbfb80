#pragma once

#include "skin/scripting/V8Platform.h"

#include <juce_core/juce_core.h>

#include <v8.h>

#include <string>

namespace script_testing
{
/** Runs one script in a fresh context; answers the text of its result, or "threw". */
class OneShotEngine
{
public:
    OneShotEngine()
    {
        // V8 starts once per process, through the one place the script manager uses too.
        sorvane::initialiseV8();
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
