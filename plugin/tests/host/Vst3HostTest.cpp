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
    const auto descriptions = quelbrane_plugin::parameterDescriptions (quelbrane_plugin::parameterColumnCount (false));
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (descriptions.size(), 51u);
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
    for (int i = 0; i < (int) descriptions.size(); ++i)
    {
        SCOPED_TRACE (descriptions[(size_t) i].id);
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (100), descriptions[(size_t) i].name);
        EXPECT_EQ (parameter->getParameterID(), vst3IdOf (descriptions[(size_t) i].id));
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), descriptions[(size_t) i].defaultValue);
        EXPECT_FLOAT_EQ (parameter->getValue(), descriptions[(size_t) i].defaultValue);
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

namespace
{
// The host asks for the editor, so the plug-in starts its program at once; the engine
// starts on the message thread, the plug-in renders silence until then, and from then on the
// session's output replaces the host's input while the play head moves on.
TEST_F (Vst3Host, WithItsProgramRunningTheSessionPlaysUnderAMovingPlayHead)
{
    // The host's own windowing first, as a desktop host has it: it also answers the X errors
    // of windows the plug-in's program opens on a display without a window manager.
    ASSERT_FALSE (juce::Desktop::getInstance().getDisplays().displays.isEmpty());
    plugin->prepareToPlay (hostRate, hostBlock);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), quelbrane_plugin::editorWidth);
    EXPECT_EQ (editor->getHeight(), quelbrane_plugin::editorHeight);

    MovingPlayHead playHead (hostRate, 124.0);
    const auto blocksPerSecond = (int) hostRate / hostBlock;
    bool sessionRendering = false;
    // The engine start is posted to the plug-in's message thread: a host runs its own loop
    // meanwhile. The input never comes out once the program runs.
    for (int second = 0; second < 20 && ! sessionRendering; ++second)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        const auto out = render (*plugin, playHead, hostBlock, hostBlock * blocksPerSecond / 4);
        sessionRendering = out.getMagnitude (0, 0, out.getNumSamples()) < 1.0e-6f;
    }
    EXPECT_TRUE (sessionRendering);
    const auto before = playHead.timeInSamples();
    const auto out = render (*plugin, playHead, hostBlock, (int) hostRate * 3);
    EXPECT_EQ (playHead.timeInSamples() - before, (juce::int64) hostRate * 3);
    EXPECT_LT (out.getMagnitude (0, 0, out.getNumSamples()), 1.0e-6f) << "the host's input came out";

    // The parameters read back with the program bound to them.
    auto* master = plugin->getParameters()[0];
    EXPECT_EQ (master->getName (100), "Master Volume");
    master->setValueNotifyingHost (0.4f);
    render (*plugin, playHead, hostBlock, hostBlock * 4);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_NEAR (master->getValue(), 0.4f, 1.0e-6f);
    editor.reset();
}
} // namespace
