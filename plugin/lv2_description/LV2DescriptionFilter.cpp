// The plug-in as JUCE's LV2 description program sees it at build time: the real shell with
// its buses, parameters and fixed answers, and in place of the program a stand-in whose
// editor has the plug-in editor's fixed size. The client makes an editor to learn whether it
// resizes; the real one would start the whole program (settings, sample database, windows)
// during the build, and needs a display.
#include "plugin/PluginIdentity.h"
#include "plugin/QuelbraneShellProcessor.h"

namespace
{
class DescribedEditor : public juce::AudioProcessorEditor
{
public:
    explicit DescribedEditor (juce::AudioProcessor& processor) : juce::AudioProcessorEditor (processor)
    {
        setResizable (false, false);
        setSize (quelbrane_plugin::editorWidth, quelbrane_plugin::editorHeight);
    }
};

class DescribedProgram : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return quelbrane_plugin::pluginName; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new DescribedEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuelbraneShellProcessor ([] (QuelbraneShellProcessor&) { return std::make_unique<DescribedProgram>(); });
}
