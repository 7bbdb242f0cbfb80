#pragma once

#include "plugin/QuelbranePluginDemoProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class QuelbraneShellProcessor;

/** What JUCE's plug-in client calls to make the processor: a shell whose inner processor
    comes from `createPluginProgram`. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** The shell's inner processor: the first one in the host process gets a new program
    object (`QuelbranePluginDemoProgram`), later ones while it lives get none. Message thread. */
std::unique_ptr<juce::AudioProcessor> createPluginProgram (QuelbraneShellProcessor& shell);

/** As createPluginProgram with the program object made by `makeProgram` (the tests' own). */
using PluginProgramMaker = std::function<std::unique_ptr<QuelbranePluginDemoProgram>()>;
std::unique_ptr<juce::AudioProcessor> createPluginProgramWith (QuelbraneShellProcessor& shell, const PluginProgramMaker& makeProgram);
