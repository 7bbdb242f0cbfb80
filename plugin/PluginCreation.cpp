/*
 * Hands the host a shell together with the factory for its inner processor, and lets that factory
 * decide whether the inner processor owns a program.
 */
#include "plugin/PluginCreation.h"

#include "plugin/QuelbraneAudioProcessor.h"
#include "plugin/QuelbraneShellProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuelbraneShellProcessor (&createPluginProgram);
}

std::unique_ptr<juce::AudioProcessor> createPluginProgram (QuelbraneShellProcessor& shell)
{
    return createPluginProgramWith (shell, [] { return std::make_unique<QuelbranePluginDemoProgram>(); });
}

std::unique_ptr<juce::AudioProcessor> createPluginProgramWith (QuelbraneShellProcessor& shell, const PluginProgramMaker& makeProgram)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // One program object per process: a second instance in the host passes audio through.
    std::unique_ptr<QuelbranePluginDemoProgram> program;
    // Checked before makeProgram runs, so a later instance never constructs a program; the null
    // pointer is passed on as its sign.
    if (! quelbrane_program::QuelbraneProgram::exists())
        program = makeProgram();
    return std::make_unique<QuelbraneAudioProcessor> (std::move (program), shell);
}
