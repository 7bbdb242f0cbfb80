#pragma once

#include "framework/program/MainWindow.h"
#include "framework/program/tests/RecordingProgram.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace program_testing
{
using quelbrane_testing::TempFolder;

/** Runs a program's main-window application in this process as JUCE's main
    would, but on the test's message loop: `start` is JUCE's initialisation,
    `stop` its shutdown. No quit message is ever posted, so later tests in the
    same process keep a working message loop. */
class InProcessApplication
{
public:
    explicit InProcessApplication (program::Program& p) : program (p) {}
    ~InProcessApplication()
    {
        if (application != nullptr)
            stop();
    }

    bool start()
    {
        application = std::make_unique<program::Program::MainWindowApplication> (program);
        program.setApplication (application.get());
        // JUCE's own entry points, reached as JUCE's main reaches them.
        return static_cast<juce::JUCEApplicationBase&> (*application).initialiseApp();
    }

    int stop()
    {
        const int result = static_cast<juce::JUCEApplicationBase&> (*application).shutdownApp();
        program.setApplication (nullptr);
        application.reset();
        return result;
    }

    program::Program::MainWindowApplication& get() { return *application; }
    program::Program::MainWindowApplication::Window* getWindow() { return application->getMainWindow(); }

private:
    program::Program& program;
    std::unique_ptr<program::Program::MainWindowApplication> application;
};
} // namespace program_testing
