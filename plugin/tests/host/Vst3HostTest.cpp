#include "plugin/PluginIdentity.h"
#include "plugin/tests/host/PluginTestHost.h"

#include <gtest/gtest.h>

namespace
{
using namespace quelbrane_plugin_host;

constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (vst3Bundle().getChildFile ("Contents/x86_64-linux/Quelbrane Demo.so").existsAsFile())
            << vst3Bundle().getFullPathName();
        juce::String error;
        plugin = loadVst3 (hostRate, hostBlock, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// The client derives a VST3 parameter id from the text id: its hash, kept positive.
juce::String vst3IdOf (const juce::String& textId)
{
    return juce::String ((juce::uint32) textId.hashCode() & 0x7fffffffu);
}

TEST_F (Vst3Host, TheHostSeesTheInstrumentItsBusesAndItsMidi)
{
    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, quelbrane_plugin::pluginName);
    EXPECT_EQ (description.manufacturerName, quelbrane_plugin::vendorName);
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), quelbrane_plugin::pluginName);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    // Not hasEditor(): JUCE's VST3 host answers it by making the editor's view, and the
    // plug-in's editor request starts its program.
}

TEST_F (Vst3Host, EveryParameterReadsBackWithItsNameIdAndDefault)
{
    const auto specs = quelbrane_plugin::parameterSpecs (quelbrane_plugin::parameterColumnCount (false));
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (specs.size(), 51u);
    // Behind the plug-in's own 51 the VST3 client adds its bypass and, because VST3 carries
    // no MIDI controller events, one parameter per controller and channel (16 x 130) that it
    // turns back into controller messages for the plug-in's MIDI input.
    ASSERT_EQ (parameters.size(), 51 + 1 + 16 * 130);
    int bypasses = 0;
    for (int i = 51; i < parameters.size(); ++i)
    {
        const auto name = parameters[i]->getName (100);
        bypasses += name == "Bypass" ? 1 : 0;
        EXPECT_TRUE (name == "Bypass" || name.startsWith ("MIDI CC ")) << name;
    }
    EXPECT_EQ (bypasses, 1);
    for (int i = 0; i < (int) specs.size(); ++i)
    {
        SCOPED_TRACE (specs[(size_t) i].id);
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (100), specs[(size_t) i].name);
        EXPECT_EQ (parameter->getParameterID(), vst3IdOf (specs[(size_t) i].id));
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), specs[(size_t) i].defaultValue);
        EXPECT_FLOAT_EQ (parameter->getValue(), specs[(size_t) i].defaultValue);
        EXPECT_TRUE (parameter->isAutomatable());
    }
}

TEST_F (Vst3Host, AValueTheHostSetsReadsBack)
{
    struct Case
    {
        int index;
        float value;
    };
    const Case cases[] = { { 0, 0.25f }, { 1, 0.0f }, { 13, 1.0f }, { 50, 0.8f } };
    plugin->prepareToPlay (hostRate, hostBlock);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto* parameter = plugin->getParameters()[c.index];
        parameter->setValueNotifyingHost (c.value);
        MovingPlayHead playHead (hostRate, 120.0);
        render (*plugin, playHead, hostBlock, hostBlock * 2);
        EXPECT_NEAR (parameter->getValue(), c.value, 1.0e-6f);
    }
}

// Before the program runs (it starts seconds later, on the message thread this test does
// not run), the plug-in passes its input through untouched, with the host's play head
// moving under it.
TEST_F (Vst3Host, AFewSecondsWithAMovingPlayHeadPassTheInputThroughBeforeTheProgramRuns)
{
    plugin->prepareToPlay (hostRate, hostBlock);
    MovingPlayHead playHead (hostRate, 124.0);
    const auto total = (int) hostRate * 3;
    const auto out = render (*plugin, playHead, hostBlock, total);
    EXPECT_EQ (playHead.timeInSamples(), total);
    ASSERT_EQ (out.getNumChannels(), 2);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < total; i += 7)
            ASSERT_EQ (out.getSample (channel, i), inputSample (i, hostRate)) << channel << " " << i;
}
} // namespace
