#include "midi/devices/MidiLiveMappers.h"

#include "midi/devices/MidiControllerMapping.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace midi_mapping_testing
{
namespace live_mapper_tests
{
using midi::MidiEventSequenceLiveMapper;
using midi::MidiSingleEventLiveMapper;

/** A control the centre knows a display name for: learnt as a group. */
const ControlAddress send = control::centre_testing::ctl (3, 1, 6);

class MidiLiveMappersTest : public MidiMappingTest
{
protected:
    void SetUp() override
    {
        auto description = control::centre_testing::describe (send, "Mixer", "Send", control::In, ControlValue::Normal);
        description.context = "Mixer";
        engine.addControl (description);
        MidiMappingTest::SetUp();
    }

    /** Wires the mapper's output to the set, as learn mode does. */
    template <typename Mapper>
    std::unique_ptr<Mapper> wired (const control::EventMapping& mapping, int parameter)
    {
        auto mapper = std::make_unique<Mapper> (*set, mapping, parameter);
        mapper->getOutputPin()->connect (set->getInputPin());
        return mapper;
    }

    template <typename Mapper>
    static void play (Mapper& mapper, const midi::MidiEvent& event)
    {
        static_cast<midi::MidiEventPin*> (mapper.getInputPin())->setEvent (event);
    }

    juce::String presetOf (const ControlAddress& address, int position)
    {
        control::EventMapping learned;
        mapping::PresetInstance instance;
        if (! set->getEventMappingFor (address, position, learned) || ! set->getPreset (learned, position, instance)
            || instance.getPreset() == nullptr)
            return {};
        return instance.getPreset()->getName();
    }

    juce::StringArray eventsOf (const ControlAddress& address, int position)
    {
        control::EventMapping learned;
        juce::StringArray texts;
        if (set->getEventMappingFor (address, position, learned))
            for (const auto& event : learned.getEvents())
            {
                juce::String text;
                event->getText (text, false);
                texts.add (text);
            }
        return texts;
    }

    static juce::String textOf (const control::Event& event)
    {
        juce::String text;
        event.getText (text, false);
        return text;
    }
};

TEST_F (MidiLiveMappersTest, APresetListOffersThePresetsOfTheControlsKindThatTakeOneEvent)
{
    midi::MidiPresetRegistry presets;
    const auto fader = graphOf ("NormalActionTrigger", "normal", "SetNormal");
    presets.addPreset (new GraphPreset ("Fader", 1, fader, mapping::MappingPreset::normalControl));
    presets.addPreset (buttonPreset ("Button", 2));
    presets.addPreset (new GraphPreset ("Jog", 3, fader, mapping::MappingPreset::normalControl, true));
    presets.addPreset (new GraphPreset ("Knob", 4, fader, mapping::MappingPreset::normalControl));

    midi::MidiPresetListModel list (*centre, control::ControlCommand (faderA), presets);
    juce::StringArray offered;
    for (int i = 0; i < list.getNumRows(); ++i)
        offered.add (presets.findPresetById (list.getIdAt (i))->getName());
    EXPECT_EQ (offered, juce::StringArray ("Fader", "Knob"));
}

TEST_F (MidiLiveMappersTest, AnEventPlayedIntoEitherMapperReachesItsEngineAndGoesOnToTheSet)
{
    add (faderA, { controller (1, 7, 0) });
    const auto played = controller (1, 7, 64);
    struct Case
    {
        const char* name;
        std::function<juce::StringArray()> run;
    };
    const Case cases[] = {
        { "single",
          [&] {
              auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (faderB), -1);
              play (*mapper, played);
              const auto captured = mapper->getEngine().getCapturedEvent();
              return juce::StringArray (captured == nullptr ? juce::String() : textOf (*captured));
          } },
        { "sequence",
          [&] {
              auto mapper = wired<MidiEventSequenceLiveMapper> (mappingOf (faderB), -1);
              play (*mapper, played);
              play (*mapper, played); // a key already held is not added again
              juce::StringArray texts;
              for (const auto& event : mapper->getEngine().getCapturedEvents())
                  texts.add (textOf (*event));
              return texts;
          } },
    };
    for (const auto& c : cases)
    {
        takeSent();
        EXPECT_EQ (c.run(), juce::StringArray (textOf (played))) << c.name;
        // The set still acts on what the mapper passed on.
        const auto sentNow = takeSent();
        EXPECT_TRUE (sentNow.contains (normalCommand (faderA, 64))) << c.name << ": " << sentNow.joinIntoString (" | ");
    }
}

TEST_F (MidiLiveMappersTest, TheSingleEventMapperLearnsANoteAndFinishAssignsItWithTheSelectedPreset)
{
    auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (faderB), -1);
    auto& list = mapper->getPresetList();
    ASSERT_NE (list.getSelectedPreset(), nullptr);
    EXPECT_EQ (list.getSelectedPreset()->getName(), "Test Fader");

    mapper->setText ("Breath");
    play (*mapper, note (2, 60, 100));
    EXPECT_EQ (eventsOf (faderB, 0), juce::StringArray (textOf (note (2, 60, 100))));

    // Over the overlay there is no window to pass a new selection on; finish does.
    auto* other = list.findPresetByName ("Direct Fader/Knob");
    ASSERT_NE (other, nullptr);
    list.setSelectedPreset (other);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    mapper->finish();
    EXPECT_EQ (presetOf (faderB, 0), "Direct Fader/Knob");
    EXPECT_EQ (set->getEventName (mappingOf (faderB, { note (2, 60, 100) }), 0), "Breath");

    // Learning has ended: a later event is passed on but not learned.
    play (*mapper, note (2, 61, 100));
    EXPECT_EQ (eventsOf (faderB, 0), juce::StringArray (textOf (note (2, 60, 100))));
    EXPECT_EQ (set->getNumEventsFor (faderB), 1);
}

TEST_F (MidiLiveMappersTest, EventsFromTheDevicesThreadReachTheEngineOnTheMessageThread)
{
    auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (faderB), -1);
    std::thread device ([&] {
        const mapping::CircuitLock::ScopedLockType lock (set->getCircuitLock());
        play (*mapper, note (1, 40, 90));
    });
    device.join();
    EXPECT_EQ (mapper->getEngine().getCapturedEvent(), nullptr) << "the engine is touched only on the message thread";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return mapper->getEngine().getCapturedEvent() != nullptr; }));
    EXPECT_EQ (textOf (*mapper->getEngine().getCapturedEvent()), textOf (note (1, 40, 90)));

    // An event posted for a mapper that is gone is dropped.
    std::thread late ([&] {
        const mapping::CircuitLock::ScopedLockType lock (set->getCircuitLock());
        play (*mapper, note (1, 41, 90));
    });
    late.join();
    mapper = nullptr;
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
}

TEST_F (MidiLiveMappersTest, TheFactoryMakesTheMapperTheControllerMappingsLearnCallAsksFor)
{
    midi::MidiInputs::deleteInstance();
    core::Ref<midi::MidiControllerMapping> controllerMapping = new midi::MidiControllerMapping (*centre, aliases);
    juce::String made;
    midi::MidiControllerMapping::setLiveMapperFactory (
        [&] (midi::MidiEventMappingSet& s, const control::EventMapping& m, int parameter, bool sequence) -> std::unique_ptr<control::LiveMapper> {
            auto mapper = midi::makeMidiLiveMapper (s, m, parameter, sequence);
            made = dynamic_cast<MidiEventSequenceLiveMapper*> (mapper.get()) != nullptr ? "sequence"
                 : dynamic_cast<MidiSingleEventLiveMapper*> (mapper.get()) != nullptr    ? "single"
                                                                                          : "none";
            // No window in this test: learn ends here.
            return nullptr;
        });

    const ControlAddress unnamed = control::centre_testing::ctl (3, 1, 7);
    struct Case
    {
        const char* name;
        std::function<void()> learn;
        const char* expected;
    };
    juce::Component overlay;
    const Case cases[] = {
        { "window, named target", [&] { controllerMapping->learnSequence (send, -1, nullptr); }, "sequence" },
        { "window, unnamed target", [&] { controllerMapping->learnSequence (unnamed, -1, nullptr); }, "single" },
        { "overlay", [&] { controllerMapping->learnOnOverlay (faderA, &overlay, "Move"); }, "single" },
    };
    for (const auto& c : cases)
    {
        made = {};
        c.learn();
        EXPECT_EQ (made, c.expected) << c.name;
    }
    midi::MidiControllerMapping::setLiveMapperFactory (nullptr);
    controllerMapping = nullptr;
    midi::MidiInputs::deleteInstance();
}
} // namespace live_mapper_tests
} // namespace midi_mapping_testing
