/*
 * Tests the keyboard live mapper without a real keyboard: key events are pushed through a pin
 * straight into its input. The first group uses a preset registry and a recording mapping set of
 * its own, and covers which presets are offered, the title and message texts, and how events are
 * passed on. The window test adds the real mapping set and the process-wide registry, and needs a
 * display. The option editors belong to the presets and not to the windows, so the order of
 * release matters: first the mapper, then the set, then the registry.
 */
#include "control/learn/tests/LearnTestSupport.h"
#include "mapping/circuits/KeyboardEventMappingSet.h"
#include "mapping/circuits/KeyboardLiveMapper.h"
#include "mapping/circuits/tests/CircuitTestSupport.h"
#include "mapping/editors/LogicOptionEditors.h"

namespace keyboard_live_mapper_tests
{
using namespace control;
using control::centre_testing::CentreTest;
using control::centre_testing::ctl;
using control::centre_testing::describe;
using control::centre_testing::FakeControllable;
using Names = std::vector<std::string>;

const ControlAddress volume = ctl (3, 1, 1);
const ControlAddress mute = ctl (3, 1, 2);

bool hasDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

/** The keyboard presets in a registry of the test's own, a control centre that
    knows a control of every value type, and a mapping set that keeps what it is given. */
class KeyboardLearnTest : public CentreTest
{
protected:
    void SetUp() override
    {
        // One control per value type, so that the preset lists can be tested against fitting and
        // non-fitting types alike.
        const struct
        {
            ControlAddress address;
            const char* name;
            int32_t type;
        } controls[] = {
            { ctl (5, 1, 0), "Go", ControlValue::Trigger },  { mute, "Mute", ControlValue::Logic },
            { ctl (5, 1, 2), "Step", ControlValue::Integer }, { volume, "Volume", ControlValue::Normal },
            { ctl (5, 1, 4), "Pan", ControlValue::Polar },    { ctl (5, 1, 5), "Tempo", ControlValue::Real },
            { ctl (5, 1, 6), "Title", ControlValue::String },
        };
        for (const auto& c : controls)
            engine.addControl (describe (c.address, "Channel", c.name, control::InOut, c.type));
        registerAll ({ &engine });
        centre->setRootControllable (&engine);
    }

    void TearDown() override
    {
        // The mapper was built on the set, and the set on the base class's centre, so they are
        // released in that order.
        mapper = nullptr;
        set = nullptr;
        CentreTest::TearDown();
    }

    std::vector<std::string> offeredFor (const ControlAddress& address)
    {
        KeyboardPresetListModel list (*centre, ControlCommand (address), presets.registry);
        Names names;
        for (int row = 0; row < list.getNumRows(); ++row)
            names.push_back (list.getPresetAt (row)->getName().toStdString());
        return names;
    }

    KeyboardLiveMapper& learn (const ControlAddress& target, int32_t position = -1)
    {
        // The new mapper is constructed before the old one is let go. The returned reference is
        // valid until the member is assigned again. Position -1 means a new key and not the change
        // of an existing one.
        mapper = new KeyboardLiveMapper (*set, set->getMappingFor (target), position, &presets.registry);
        return *mapper;
    }

    static void key (KeyboardLiveMapper& m, const juce::KeyPress& keyPress)
    {
        // A temporary pin plays the part of the event pool. It exists for this one event, so a
        // press and its release arrive from two different pins.
        KeyboardEventPin source (nullptr);
        source.setOutput();
        source.connect (m.getInputPin());
        source.pushEvent (KeyboardEvent (keyPress));
    }

    // Declared ahead of the set and the mapper and therefore destroyed after them, so the registry
    // outlives the mapper that was given a pointer to it.
    circuit_testing::KeyboardPresetFixture presets;
    FakeControllable engine;
    core::Ref<learn_testing::LearnMappingSet> set { new learn_testing::LearnMappingSet (*centre, false) };
    core::Ref<KeyboardLiveMapper> mapper;
};

TEST_F (KeyboardLearnTest, ThePresetsOfferedFitTheControlsValueTypeInRegistryOrder)
{
    // An empty list is expected for the types without a keyboard preset (Polar, Real, String), for
    // an address no control is registered at, and for an address of another message kind. The
    // vectors are compared in order, so the registry's order is part of the check.
    const struct
    {
        ControlAddress address;
        Names offered;
    } cases[] = {
        { ctl (5, 1, 0), { "Trigger Button" } },
        { mute, { "Holder Button", "Toggler Button" } },
        { ctl (5, 1, 2), { "Inc.-Dec. Button", "Direct Integer Button" } },
        { volume, { "Inc. Button", "Dec. Button", "Direct Button" } },
        { ctl (5, 1, 4), {} },
        { ctl (5, 1, 5), {} },
        { ctl (5, 1, 6), {} },
        { ctl (9, 9, 9), {} },
        { ControlAddress (Channel<Mod> (1)), {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (offeredFor (c.address), c.offered) << c.address.toString();
}

TEST_F (KeyboardLearnTest, AnExistingMappingShowsItsPresetWithItsStoredOptions)
{
    KeyboardPresetListModel list (*centre, ControlCommand (mute), presets.registry);
    struct Heard : mapping::MappingPresetListener
    {
        void presetSelected (mapping::MappingPreset* p) override { selected.push_back (p); }
        void presetOptionsChanged (mapping::MappingPreset*) override {}
        // Null entries are kept as well, since losing the selection is announced with a null
        // preset.
        std::vector<mapping::MappingPreset*> selected;
    } heard;
    list.addListener (&heard);

    auto& toggler = presets.preset ("Toggler Button");
    const KeyboardEvent key (juce::KeyPress ('T'));
    list.selectPresetOf (&key, circuit_testing::instanceOf (&toggler, { { "invert", "on", "on" } }));
    EXPECT_EQ (list.getSelectedPreset(), &toggler);
    EXPECT_EQ (heard.selected, (std::vector<mapping::MappingPreset*> { &toggler, &toggler })) << "selected, then announced again";
    auto* invert = dynamic_cast<mapping::InvertOptionEditor*> (toggler.getOptionEditor (0));
    ASSERT_NE (invert, nullptr) << "the editors exist to take the stored options";
    EXPECT_TRUE (invert->getToggle().getToggleState());

    heard.selected.clear();
    // Direct Button is offered for Normal controls such as Volume, while Mute is a Logic control,
    // so the selection is cleared and nothing takes its place.
    list.selectPresetOf (&key, circuit_testing::instanceOf (&presets.preset ("Direct Button")));
    EXPECT_EQ (list.getSelectedPreset(), nullptr) << "a preset for another value type is not offered";
    EXPECT_EQ (heard.selected, (std::vector<mapping::MappingPreset*> { nullptr, nullptr }));

    // The listener is declared after the list and would be destroyed first, so it has to be
    // removed while both exist.
    list.removeListener (&heard);
    // The editors hang on the preset and stay when the list goes. No mapper is involved here to
    // delete them, so the test does it.
    toggler.deleteOptionEditors();
}

TEST_F (KeyboardLearnTest, TheTitleNamesTheTargetAndTheMessageTheKeysHeld)
{
    auto& m = learn (volume);
    EXPECT_EQ (m.getTitleText(), "Keyboard control mapping for \"Volume\"");
    EXPECT_EQ (m.getMessageText(), "Please press a key combination...");

    // The key code is 's' and the text character 'S'; the message names the key in upper case with
    // its modifier in front.
    key (m, juce::KeyPress ('s', juce::ModifierKeys::shiftModifier, 'S'));
    EXPECT_EQ (m.getMessageText(), "Keyboard event: shift + S");
    EXPECT_EQ (set->keysAt (volume).size(), 1u);
    EXPECT_EQ (set->at (volume)[0].preset.getPresetName(), "Inc. Button") << "the first preset offered";
}

TEST_F (KeyboardLearnTest, EveryKeyEventGoesToTheEngineAndThenOnThroughTheOutput)
{
    // Set up before the mapper is created, so that time moves on only when the test calls
    // advance().
    core::ManualTimerSource clock (50000.0);
    core::ScopedTimerSource useClock (clock);
    auto& m = learn (volume);
    EXPECT_EQ (&m.getCircuitLock(), &set->getCircuitLock()) << "one circuit with the set";

    // Stands for whatever follows the mapper in the circuit and records what leaves its output.
    KeyboardEventPin after (nullptr);
    after.setInput();
    ASSERT_TRUE (m.getOutputPin()->connect (&after));
    struct Seen : mapping::ChipPinListener
    {
        void pinChanged (mapping::ChipPin* pin) override { keys.push_back (static_cast<KeyboardEventPin*> (pin)->getEvent().getKey()); }
        std::vector<int32_t> keys;
    } seen;
    after.addListener (&seen);

    // Press and release carry the same event, 500 ms apart at most.
    key (m, juce::KeyPress ('A'));
    // 80 ms lies well within the 500 ms in which a second, equal event counts as the release.
    clock.advance (80);
    key (m, juce::KeyPress ('A'));
    // Checked without advancing the clock again, so neither event may wait for a timer before it
    // is passed on.
    EXPECT_EQ (seen.keys, (std::vector<int32_t> { 'A', 'A' })) << "passed on at once, both";
    // Moves past the 500 ms window, so the pair is settled: one key in the set and not two.
    clock.advance (600);
    ASSERT_NE (m.getEngine().getCapturedEvent(), nullptr);
    EXPECT_EQ (m.getEngine().getCapturedEvent()->getKey(), 'A') << "the engine keeps the last";
    EXPECT_EQ (set->keysAt (volume).size(), 1u);
    EXPECT_EQ (m.getMessageText(), "Keyboard event: A");
    // The listener goes out of scope before the pin does, so it has to be taken off first.
    after.removeListener (&seen);
}

/** The keyboard mapping set itself, with the presets of the process's registry. */
class KeyboardLearnWindowTest : public KeyboardLearnTest
{
protected:
    void SetUp() override
    {
        // The skip comes before the base setup. TearDown still runs then, and its assignments to
        // null do no harm.
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
        KeyboardLearnTest::SetUp();
        uint64_t nextId = 500;
        // The generator refers to the local counter and may be called only until SetUp returns;
        // ids count up from 500.
        registerKeyboardPresets (KeyboardPresetRegistry::getInstance(), [&nextId] { return trelm::Id (nextId++); });
        keyboardSet = new KeyboardEventMappingSet (*centre);
    }

    void TearDown() override
    {
        // The option editors go with the mapper, and they sit in presets of the registry, so the
        // mapper has to be gone before the registry is deleted.
        mapper = nullptr;
        keyboardSet = nullptr;
        KeyboardPresetRegistry::deleteInstance();
        KeyboardLearnTest::TearDown();
    }

    // The name has to be registered, because the result is dereferenced without a check.
    static mapping::MappingPreset& preset (const char* name) { return *KeyboardPresetRegistry::getInstance().getPresetByName (name); }

    core::Ref<KeyboardEventMappingSet> keyboardSet;
};

TEST_F (KeyboardLearnWindowTest, TheWindowShowsTheKeyTheEngineHoldsAndItsOptionEditorsGoWithTheMapper)
{
    auto toggler = learn_testing::instanceOf (preset ("Toggler Button"));
    // Switched on explicitly, so that the checks below can tell whether the stored option reached
    // the editor and came back with the learned key.
    toggler.getParameters().setValue ("invert", "on", "on");
    keyboardSet->addMappingFor (mute, KeyboardEvent (juce::KeyPress ('M')), toggler, -1);
    keyboardSet->setEventName (keyboardSet->getMappingFor (mute), 0, "mute key");

    // Position 0 opens the mapping of M for changing. No registry is passed, so the presets come
    // from the process-wide one.
    mapper = new KeyboardLiveMapper (*keyboardSet, keyboardSet->getMappingFor (mute), 0);
    auto* window = mapper->createWindow (nullptr);
    ASSERT_EQ (window, mapper->getWindow());
    EXPECT_EQ (window->getName(), "Keyboard control mapping for \"Mute\"");
    EXPECT_EQ (window->getDescription(), window->getName() + ". Keyboard event: M") << "the key being changed";
    EXPECT_EQ (mapper->getPresetList().getSelectedPreset(), &preset ("Toggler Button"));
    EXPECT_EQ (mapper->getWindow()->getOptionsPanel().getOptionsEditor().getPreset(), &preset ("Toggler Button"));
    auto* invert = dynamic_cast<mapping::InvertOptionEditor*> (preset ("Toggler Button").getOptionEditor (0));
    ASSERT_NE (invert, nullptr);
    EXPECT_TRUE (invert->getToggle().getToggleState()) << "the stored option is shown";
    EXPECT_EQ (mapper->getWindow()->getNameEditor().getText(), "mute key");
    EXPECT_EQ (&window->getLookAndFeel(), mapper->getLookAndFeel());

    key (*mapper, juce::KeyPress ('N'));
    EXPECT_EQ (window->getDescription(), window->getName() + ". Keyboard event: M") << "changed by the change message, later";
    // The window updates from a posted message, so the new text can be seen only after the queue
    // has been worked off.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (window->getDescription(), window->getName() + ". Keyboard event: N");

    EventMapping learned;
    mapping::PresetInstance learnedPreset;
    // Still position 0: N has taken the place of M and was not added beside it.
    ASSERT_TRUE (keyboardSet->getEventMappingFor (mute, 0, learned));
    keyboardSet->getPreset (learned, 0, learnedPreset);
    EXPECT_EQ (learned.getEvent()->getKey(), 'N');
    EXPECT_EQ (learnedPreset, toggler) << "learned with the preset and options shown";

    // Dropping the last reference destroys the mapper; the presets live on in the registry and
    // must have lost their editors.
    mapper = nullptr;
    for (int i = 0; i < KeyboardPresetRegistry::getInstance().getNumPresets(); ++i)
        EXPECT_EQ (KeyboardPresetRegistry::getInstance().getPreset (i)->getOptionEditorSlotCount(), 0) << i;

    // Using the same presets once more shows that deleting the editors left them fit for a second
    // window.
    mapper = new KeyboardLiveMapper (*keyboardSet, keyboardSet->getMappingFor (mute), 0);
    mapper->createWindow (nullptr);
    EXPECT_NE (preset ("Toggler Button").getOptionEditor (0), nullptr) << "a new window makes new editors";
}
} // namespace keyboard_live_mapper_tests
