#include "midi/devices/MidiMessageInvoker.h"
#include "midi/devices/MidiOutMappingSet.h"

#include "control/aliases/AliasTranslator.h"
#include "control/centre/tests/CentreTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>

namespace midi::outsettest
{
using control::centre_testing::ctl;

class TableTranslator final : public control::AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, control::ControlAddress& address) override
    {
        const auto found = table.find (text);
        if (found == table.end())
            return false;
        address = found->second;
        return true;
    }
    juce::String addressToText (const control::ControlAddress& address) override
    {
        for (const auto& [text, a] : table)
            if (a == address)
                return text;
        return {};
    }

    std::map<juce::String, control::ControlAddress> table;
};

/** Records the device events the set is asked to send. */
class RecordingOutSet final : public MidiOutMappingSet
{
public:
    void sendDeviceEvent (const juce::String& name, int flush) override
    {
        events.add (name + " " + juce::String (flush));
        MidiOutMappingSet::sendDeviceEvent (name, flush);
    }
    juce::StringArray events;
};

const char* const outputMappings = R"(<output-mappings>
  <device-event name="Startup"><note channel="1"/></device-event>
  <mapping><control alias="Play" value="true"/><note channel="1" number="0x3c"/></mapping>
  <mapping><control alias="Later" value="%"/></mapping>
  <mapping><control alias="Stop" value="true"/></mapping>
  <mapping><control alias="Play" value="false"/></mapping>
</output-mappings>)";

class MidiOutMappingSetTest : public ::testing::Test
{
protected:
    MidiOutMappingSetTest()
    {
        translator.table["Play"] = play;
        translator.table["Stop"] = stop;
    }

    std::set<control::ControlAddress> refreshed() const { return invoker.getRefreshAddresses(); }

    const control::ControlAddress play = ctl (3, 1, 1), stop = ctl (3, 1, 2), later = ctl (3, 1, 3);
    TableTranslator translator;
    MidiMessageInvoker invoker;
    RecordingOutSet set;
};
} // namespace midi::outsettest

namespace midi::outsettest
{
TEST_F (MidiOutMappingSetTest, OffersTheFourPinsTheControllerMappingWires)
{
    EXPECT_EQ (set.getInput(), set.getInputPin ("input"));
    EXPECT_EQ (set.getEnablingInput(), set.getInputPin ("enablingInput"));
    EXPECT_EQ (set.getOutput(), set.getOutputPin ("output"));
    EXPECT_EQ (set.getEnabledPin(), set.getOutputPin ("enabledPin"));
    EXPECT_TRUE (set.getEnablingInput()->getValue());
    EXPECT_FALSE (set.getEnabledPin()->getValue());
    EXPECT_TRUE (set.getOutput()->connect (invoker.getMidiBufferPin()));
}

TEST_F (MidiOutMappingSetTest, TheOutputStartsWithStartupAndStopsWithShutdownBeforeTheEnabledPinFalls)
{
    set.getEnablingInput()->setValue (true);
    EXPECT_TRUE (set.getEnabledPin()->getValue());
    set.getEnablingInput()->setValue (true);
    EXPECT_EQ (juce::StringArray ("Startup 0"), set.events) << "a second on changes nothing";

    set.getEnablingInput()->setValue (false);
    EXPECT_EQ (juce::StringArray ({ "Startup 0", "Shutdown 0" }), set.events);
    EXPECT_TRUE (set.getEnabledPin()->getValue()) << "the stop's messages go out while the output is still enabled";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! set.getEnabledPin()->getValue(); }));

    set.getEnablingInput()->setValue (false);
    EXPECT_EQ (2, set.events.size());
}

TEST_F (MidiOutMappingSetTest, TheInvokerGetsTheMappedAddressesWheneverTheMappingsChange)
{
    set.setMessageInvoker (&invoker);
    const auto element = juce::parseXML (outputMappings);
    ASSERT_TRUE (set.readXml (*element, translator));
    EXPECT_EQ ((std::set<control::ControlAddress> { play, stop }), refreshed());

    translator.table["Later"] = later;
    set.resolveMappings (1, translator);
    EXPECT_EQ ((std::set<control::ControlAddress> { play, stop, later }), refreshed());

    set.clear();
    EXPECT_TRUE (refreshed().empty());
}

TEST_F (MidiOutMappingSetTest, AnInvokerSetAfterReadingGetsTheAddressesAtOnce)
{
    const auto element = juce::parseXML (outputMappings);
    ASSERT_TRUE (set.readXml (*element, translator));
    EXPECT_TRUE (refreshed().empty());
    set.setMessageInvoker (&invoker);
    EXPECT_EQ ((std::set<control::ControlAddress> { play, stop }), refreshed());
}

TEST_F (MidiOutMappingSetTest, TheElementReadIsWrittenBackWhole)
{
    const auto element = juce::parseXML (outputMappings);
    ASSERT_TRUE (set.readXml (*element, translator));
    const auto written = set.createXml (translator);
    ASSERT_NE (nullptr, written);
    EXPECT_TRUE (written->isEquivalentTo (element.get(), false));

    set.clear();
    const auto empty = set.createXml (translator);
    EXPECT_EQ ("output-mappings", empty->getTagName());
    EXPECT_EQ (0, empty->getNumChildElements());
}
} // namespace midi::outsettest
