#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// As in the test main: only with an application factory set does JUCE make Xlib
// thread-safe and install its own X error handlers, without which a window on a display
// with no window manager (Xvfb) dies on the first missing window-manager atom.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

// The main of the benchmarks that need JUCE's message manager (timers, messages, windows,
// singletons deleted at shutdown), as the test main gives it to the tests.
int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
