/*
 * Runs one JavaScript expression through the embedded V8 engine and compares the text of its
 * result with the expected string. Set-up goes from platform to engine to isolate to context, and
 * tear-down takes the reverse order.
 */
#include <gtest/gtest.h>

#include <libplatform/libplatform.h>
#include <v8.h>

TEST (V8, RunsAScriptAndReturnsItsResult)
{
    auto platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform (platform.get());
    ASSERT_TRUE (v8::V8::Initialize());

    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    auto* isolate = v8::Isolate::New (params);
    {
        v8::Isolate::Scope isolateScope (isolate);
        v8::HandleScope handles (isolate);
        auto context = v8::Context::New (isolate);
        v8::Context::Scope contextScope (context);

        auto source = v8::String::NewFromUtf8Literal (isolate, "[1, 2, 3].map(x => x * 7).join('-')");
        auto script = v8::Script::Compile (context, source).ToLocalChecked();
        auto result = script->Run (context).ToLocalChecked();
        v8::String::Utf8Value text (isolate, result);
        EXPECT_STREQ ("7-14-21", *text);
    }
    // The block above has ended the scopes and handles, which must not outlive the isolate. The
    // allocator is deleted only after this, since the isolate uses it until it is disposed.
    isolate->Dispose();
    delete params.array_buffer_allocator;
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
}
