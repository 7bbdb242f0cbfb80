#pragma once

#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptFunctions.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <v8.h>

#include <mutex>
#include <utility>
#include <vector>

namespace script_functions_test
{
using sorvane::GuiActionManager;

/** The lines the manager's console writer gets, from whichever thread writes them. */
struct ConsoleLines
{
    void add (const juce::String& text, int level)
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.emplace_back (text, level);
    }

    std::vector<std::pair<juce::String, int>> snapshot()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines;
    }

    /** The texts written at one level, in order. */
    juce::StringArray atLevel (int level)
    {
        juce::StringArray texts;
        for (const auto& line : snapshot())
            if (line.second == level)
                texts.add (line.first);
        return texts;
    }

    int countStartingWith (const juce::String& start)
    {
        int count = 0;
        for (const auto& line : snapshot())
            count += line.first.startsWith (start) ? 1 : 0;
        return count;
    }

    /** Waits (delivering messages) until a line starting with `start` is there. */
    bool waitFor (const juce::String& start)
    {
        return quelbrane_testing::pumpUntil ([&] { return countStartingWith (start) > 0; }, 30000);
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.clear();
    }

    std::mutex lock;
    std::vector<std::pair<juce::String, int>> lines;
};

/** What scripts hand the test through record(text): the text and the thread it came on. */
struct Records
{
    void add (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (lock);
        calls.emplace_back (juce::Thread::getCurrentThreadId(), text);
    }

    std::vector<std::pair<juce::Thread::ThreadID, juce::String>> snapshot()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return calls;
    }

    juce::StringArray texts()
    {
        juce::StringArray result;
        for (const auto& call : snapshot())
            result.add (call.second);
        return result;
    }

    int count (const juce::String& text)
    {
        int found = 0;
        for (const auto& t : texts())
            found += t == text ? 1 : 0;
        return found;
    }

    std::mutex lock;
    std::vector<std::pair<juce::Thread::ThreadID, juce::String>> calls;
};

inline Records* activeRecords = nullptr;

inline void record (sorvane::ScriptCall& call)
{
    if (activeRecords != nullptr)
        activeRecords->add (call.getText (0));
}

/** The test's functions beside the program's: put on the global object only, so the
    registry holds exactly the program's functions. */
using ExtraFunctions = std::vector<std::pair<const char*, sorvane::ScriptFunction>>;

/** A manager whose contexts get the script functions and record(text), with generous bounds
    (no wait in these tests should come near them) and the console lines collected. */
class ScriptFunctionsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        activeRecords = &records;
        manager = &GuiActionManager::getInstance();
        manager->setConsoleWriter ([this] (const juce::String& text, int level) { console.add (text, level); });
        GuiActionManager::Limits limits;
        limits.scriptRunMs = 60000;
        limits.messageThreadWaitMs = 60000;
        limits.scriptThreadWaitMs = 60000;
        manager->setLimits (limits);
        installWith (extraFunctions());
    }

    void TearDown() override
    {
        GuiActionManager::deleteInstance();
        sorvane::resetScriptFunctionServices();
        activeRecords = nullptr;
    }

    virtual ExtraFunctions extraFunctions() { return { { "record", &record } }; }

    void installWith (ExtraFunctions extras)
    {
        manager->setGlobalFunctionInstaller ([extras] (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global) {
            sorvane::installScriptFunctionsOn (isolate, global);
            for (const auto& extra : extras)
                global->Set (sorvane::script_text::toScriptString (isolate, extra.first),
                             sorvane::makeScriptFunctionTemplate (isolate, extra.second, extra.first));
        });
    }

    /** A page as the skin engine loads it: a fresh engine, then the context with a prelude. */
    void loadPage()
    {
        manager->skinChanged();
        manager->createContextAndRun ("var operating_system = 'linux';", "env");
    }

    /** Runs synchronously (the message thread waits) and expects the run to finish. */
    juce::String runSync (const juce::String& code)
    {
        juce::String result;
        EXPECT_EQ (0, manager->executeScript (code, result, {}, 0, true)) << code;
        return result;
    }

    /** Runs asynchronously, as event handlers and timers do, and waits (delivering messages)
        until the script has recorded `count` texts in all. */
    bool runAsyncUntilRecorded (const juce::String& code, int count)
    {
        juce::String unused;
        if (manager->executeScript (code, unused) != 1)
            return false;
        return quelbrane_testing::pumpUntil ([&] { return (int) records.snapshot().size() >= count; }, 30000);
    }

    ConsoleLines console;
    Records records;
    GuiActionManager* manager = nullptr;
};
} // namespace script_functions_test
