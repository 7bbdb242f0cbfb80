#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The main of the benchmarks that need JUCE's message manager (timers, messages, singletons
// deleted at shutdown), as the test main gives it to the tests.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
