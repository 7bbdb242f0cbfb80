/*
 * Checks the eight keyboard presets as the registry hands them out: their kinds and options, the
 * way option values travel, and the lookups by index, id and name. One table, in registration
 * order, feeds the parameterised tests and the order test alike. Values are followed from the
 * option editors into a PresetInstance, back into new editors, and from an instance into the input
 * pins of a circuit. A preset keeps the editors it has made, so the tests create them before
 * storing anything and delete them when done.
 */
#include "mapping/circuits/tests/CircuitTestSupport.h"

#include "mapping/editors/AutoRepeatOptionEditor.h"
#include "mapping/editors/LogicOptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"

#include <gtest/gtest.h>

using namespace circuit_testing;
using mapping::MappingPreset;

namespace
{
// optionObjects and optionTitles run in parallel: entry i of each describes option i of the
// preset.
struct PresetCase
{
    const char* name;
    int controlKind;
    // Names of the graph objects the options write to; they double as the object names in the two
    // parameter lists.
    std::vector<const char*> optionObjects;
    std::vector<const char*> optionTitles;
    /** What the option editors store as they are made. */
    ParameterList untouched;
    /** What they store once `setTestValues` moved them. */
    ParameterList edited;
};

std::ostream& operator<< (std::ostream& stream, const PresetCase& c) { return stream << c.name; }

// These are the editors' starting values, not the graph's: storing untouched options turns the
// trigger graph's Start Time of 1000 into 500 and its Repeat Time into 0, which sends no repeats.
const ParameterList repeatUntouched { { "metronom", "Repeat Acceleration", "0.1" }, { "metronom", "Repeat Time", "0" },
                                      { "metronom", "Start Time", "500" } };
// Has to match the slider values in setTestValues.
const ParameterList repeatEdited { { "metronom", "Repeat Acceleration", "0.5" }, { "metronom", "Repeat Time", "250" },
                                   { "metronom", "Start Time", "700" } };

// Takes the first list by value, so the shared repeat tables stay as they are. Entries are filed
// under object and key, which is why Inc. Button may list metronom first although its first option
// is action.
ParameterList join (ParameterList a, const ParameterList& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// In registration order.
const std::vector<PresetCase> presetCases = {
    { "Trigger Button", MappingPreset::triggerControl, { "metronom" }, { "AUTO-REPEAT" }, repeatUntouched, repeatEdited },
    { "Holder Button", MappingPreset::logicControl, { "invert" }, { "INVERT" }, { { "invert", "on", "off" } }, { { "invert", "on", "on" } } },
    { "Toggler Button", MappingPreset::logicControl, { "invert" }, { "INVERT" }, { { "invert", "on", "off" } }, { { "invert", "on", "on" } } },
    { "Inc.-Dec. Button", MappingPreset::integerControl, { "metronom", "action" }, { "AUTO-REPEAT", "VALUE" },
      join (repeatUntouched, { { "action", "integer", "1" } }), join (repeatEdited, { { "action", "integer", "-42" } }) },
    { "Inc. Button", MappingPreset::normalControl, { "action", "metronom" }, { "VALUE", "AUTO-REPEAT" },
      join (repeatUntouched, { { "action", "normal", "0.01" } }), join (repeatEdited, { { "action", "normal", "0.37" } }) },
    { "Dec. Button", MappingPreset::normalControl, { "action", "metronom" }, { "VALUE", "AUTO-REPEAT" },
      join (repeatUntouched, { { "action", "normal", "0.01" } }), join (repeatEdited, { { "action", "normal", "0.37" } }) },
    { "Direct Button", MappingPreset::normalControl, { "action" }, { "VALUE" }, { { "action", "normal", "0.01" } },
      { { "action", "normal", "0.37" } } },
    { "Direct Integer Button", MappingPreset::integerControl, { "action" }, { "VALUE" }, { { "action", "integer", "1" } },
      { { "action", "integer", "-42" } } },
};

// Brings a table's triples into the form fillInstance produces, so that both can be compared with
// ==.
mapping::PresetParameters parametersOf (const ParameterList& list)
{
    mapping::PresetParameters parameters;
    for (const auto& [object, key, value] : list)
        parameters.setValue (object, key, value);
    return parameters;
}

/** Moves every control of an editor away from where it starts. */
void setTestValues (mapping::MappingOptionEditor& editor)
{
    // The editor's concrete type decides which controls exist, so a new kind of option editor
    // needs a branch of its own here and values in the table.
    if (auto* repeat = dynamic_cast<mapping::AutoRepeatOptionEditor*> (&editor))
    {
        repeat->getToggle().setToggleState (true);
        repeat->getRepeatTimeSlider().setValue (250.0);
        repeat->getFirstRepeatTimeSlider().setValue (700.0);
        repeat->getAccelerationSlider().setValue (0.5);
    }
    else if (auto* invert = dynamic_cast<mapping::InvertOptionEditor*> (&editor))
    {
        invert->getToggle().setToggleState (true);
    }
    else if (auto* normal = dynamic_cast<mapping::NormalValueOptionEditor*> (&editor))
    {
        // The slider works in percent: 37 is stored as the normal 0.37.
        normal->getSlider().setValue (37.0);
    }
    else if (auto* integer = dynamic_cast<mapping::IntegerValueOptionEditor*> (&editor))
    {
        integer->getSlider().setValue (-42.0);
    }
    else
    {
        // FAIL returns from the function it stands in, which therefore has to be void.
        FAIL() << "an option editor of an unexpected kind: " << editor.getTitle();
    }
}

// Afterwards getOptionEditor finds an editor for each index, which the callers rely on when they
// dereference it.
void createEditors (MappingPreset& preset)
{
    for (int i = 0; i < preset.getOptionCount(); ++i)
        ASSERT_NE (preset.getOrCreateOptionEditor (i), nullptr);
}

class KeyboardPresetOptions : public ::testing::TestWithParam<PresetCase>, public KeyboardPresetFixture
{
};
} // namespace

TEST_P (KeyboardPresetOptions, PresetsAreRegisteredWithTheirKindAndOptions)
{
    const auto& c = GetParam();
    auto* preset = registry.getPresetByName (c.name);
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getName(), c.name);
    EXPECT_EQ (preset->getInputEventKind(), 1);
    EXPECT_EQ (preset->getControlKind(), c.controlKind);
    EXPECT_FALSE (preset->isComplex());
    EXPECT_FALSE (preset->hasMirrorOption());
    EXPECT_EQ (preset->getEventCount(), 0);
    // Has to hold before the loop, which indexes the expected names and titles by the preset's own
    // count.
    ASSERT_EQ (preset->getOptionCount(), (int) c.optionObjects.size());
    for (int i = 0; i < preset->getOptionCount(); ++i)
    {
        EXPECT_EQ (preset->getOptionObjectName (i), c.optionObjects[(size_t) i]);
        auto* editor = preset->getOrCreateOptionEditor (i);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getTitle(), c.optionTitles[(size_t) i]);
    }
    // One past the last option is a valid question with an empty answer: no editor and no object
    // name.
    EXPECT_EQ (preset->getOrCreateOptionEditor (preset->getOptionCount()), nullptr);
    EXPECT_TRUE (preset->getOptionObjectName (preset->getOptionCount()).isEmpty());
    preset->deleteOptionEditors();
}

TEST_P (KeyboardPresetOptions, OptionValuesGoUnderTheirObjectsAndComeBackIntoTheEditors)
{
    const auto& c = GetParam();
    auto& preset = this->preset (c.name);

    // The preset is recorded in the instance even when there are no values to go with it.
    mapping::PresetInstance neverShown;
    preset.fillInstance (neverShown);
    EXPECT_EQ (neverShown.getPreset(), &preset);
    EXPECT_EQ (neverShown.getParameterObjectCount(), 0) << "editors never made store nothing";

    createEditors (preset);
    mapping::PresetInstance untouched;
    preset.fillInstance (untouched);
    EXPECT_EQ (untouched.getParameters(), parametersOf (c.untouched));

    // Changes the very editors that gave the untouched values, so the next fillInstance has to
    // read their current state.
    for (int i = 0; i < preset.getOptionCount(); ++i)
        setTestValues (*preset.getOptionEditor (i));
    mapping::PresetInstance edited;
    preset.fillInstance (edited);
    EXPECT_EQ (edited.getParameters(), parametersOf (c.edited));

    // Editors shown afresh for the stored mapping read its values back.
    preset.deleteOptionEditors();
    // New editors start at the untouched values, so the edited ones can return only through
    // loadParameters: for Inc.-Dec. Button the integer would otherwise read 1 instead of -42.
    createEditors (preset);
    preset.loadParameters (edited);
    mapping::PresetInstance reread;
    preset.fillInstance (reread);
    // Compared on its own first, so a failure shows whether the values or another part of the
    // instance differ.
    EXPECT_EQ (reread.getParameters(), edited.getParameters());
    EXPECT_EQ (reread, edited);
    preset.deleteOptionEditors();
}

TEST_P (KeyboardPresetOptions, StoredOptionsReachTheCircuitsPorts)
{
    const auto& c = GetParam();
    auto& preset = this->preset (c.name);
    // Uses the edited values, which differ from the editors' starting ones, and goes straight from
    // the table to the circuit with no editor involved.
    const auto instance = instanceOf (&preset, c.edited);
    control::KeyboardPresetCircuit circuit (instance);
    ASSERT_TRUE (circuit.isLoaded());
    for (const auto& [object, key, value] : c.edited)
    {
        auto* chip = circuit.findChip (object);
        ASSERT_NE (chip, nullptr) << object;
        auto* pin = chip->getInputPin (key);
        ASSERT_NE (pin, nullptr) << key;
        // Compares text, not numbers: a normal pin holds single precision, yet 0.37 has to come
        // back as "0.37".
        EXPECT_EQ (mapping::pinText (*pin), value) << object << "." << key;
    }
}

INSTANTIATE_TEST_SUITE_P (EightPresets, KeyboardPresetOptions, ::testing::ValuesIn (presetCases),
                          [] (const auto& info)
                          {
                              // Test names allow no dots, dashes or blanks. "Inc.-Dec. Button"
                              // becomes IncDecButton, and the eight names stay distinct without
                              // those characters.
                              return juce::String (info.param.name).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").toStdString();
                          });

class KeyboardPresetRegistryTest : public ::testing::Test, public KeyboardPresetFixture
{
};

TEST_F (KeyboardPresetRegistryTest, PresetsKeepTheirRegistrationOrderAndIds)
{
    ASSERT_EQ (registry.getNumPresets(), (int) presetCases.size());
    for (int i = 0; i < registry.getNumPresets(); ++i)
    {
        auto* preset = registry.getPreset (i);
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (preset->getName(), presetCases[(size_t) i].name);
        // Ids run from 26 to 33 in step with the index, which makes 34 the first unknown id asked
        // for below.
        EXPECT_EQ (preset->getId(), trelm::Id (26 + (uint64_t) i));
        EXPECT_EQ (registry.getPresetById (preset->getId()), preset);
        EXPECT_EQ (registry.getIdOf (preset), preset->getId());
        EXPECT_EQ (registry.getNameOf (preset), preset->getName());
    }
    // Indices outside 0 to 7 give null, so callers may probe without checking the range first.
    EXPECT_EQ (registry.getPreset (-1), nullptr);
    EXPECT_EQ (registry.getPreset (8), nullptr);
    EXPECT_EQ (registry.getPresetById (trelm::Id()), nullptr);
    EXPECT_EQ (registry.getPresetById (trelm::Id (34)), nullptr);
}

TEST_F (KeyboardPresetRegistryTest, NamesFindTheirPresetExactly)
{
    auto* incDec = registry.getPresetByName ("Inc.-Dec. Button");
    ASSERT_NE (incDec, nullptr);
    // The class is checked as well as the name, because this name and "Inc. Button" begin alike
    // and a loose comparison could return the wrong preset.
    EXPECT_NE (dynamic_cast<control::IncDecKeyboardPreset*> (incDec), nullptr);
    EXPECT_EQ (incDec->getControlKind(), MappingPreset::integerControl);

    auto* inc = registry.getPresetByName ("Inc. Button");
    ASSERT_NE (inc, nullptr);
    EXPECT_NE (dynamic_cast<control::IncButtonKeyboardPreset*> (inc), nullptr);
    EXPECT_EQ (inc->getControlKind(), MappingPreset::normalControl);

    EXPECT_NE (dynamic_cast<control::DecButtonKeyboardPreset*> (registry.getPresetByName ("Dec. Button")), nullptr);
    EXPECT_EQ (registry.getPresetByName (""), nullptr);
    // Case, a mere prefix and a trailing blank each break the match.
    EXPECT_EQ (registry.getPresetByName ("inc. button"), nullptr);
    EXPECT_EQ (registry.getPresetByName ("Inc."), nullptr);
    EXPECT_EQ (registry.getPresetByName ("Trigger Button "), nullptr);
}

TEST_F (KeyboardPresetRegistryTest, ALaterPresetTakesOverItsIdAndNameWhileTheOlderStaysListed)
{
    auto* older = registry.getPresetByName ("Direct Button");
    const auto olderId = older->getId();
    // Made with the older preset's id, and its class brings the same name, so both lookup keys
    // collide at once.
    auto* newer = new control::DirectButtonKeyboardPreset (olderId);
    // The result is the new preset's index, 8 for the ninth; null is refused with -1 and leaves
    // the count at 9.
    EXPECT_EQ (registry.registerPreset (newer), 8);
    EXPECT_EQ (registry.registerPreset (nullptr), -1);

    EXPECT_EQ (registry.getNumPresets(), 9);
    EXPECT_EQ (registry.getPreset (6), older);
    EXPECT_EQ (registry.getPreset (8), newer);
    EXPECT_EQ (registry.getPresetByName ("Direct Button"), newer);
    EXPECT_EQ (registry.getPresetById (olderId), newer);
    // The reverse lookups follow the id and name tables, not the list: a preset that lost its
    // entries has neither, although index 6 still returns it.
    EXPECT_EQ (registry.getNameOf (older), "");
    EXPECT_TRUE (registry.getIdOf (older).isNull());
    EXPECT_EQ (registry.getNameOf (newer), "Direct Button");
}

TEST (KeyboardPresetRegistryInstance, TheProcessWideRegistryIsMadeOnceUntilDeleted)
{
    // Starts from a known state, since the instance is shared by the whole process and an earlier
    // test may have created it.
    control::KeyboardPresetRegistry::deleteInstance();
    EXPECT_EQ (control::KeyboardPresetRegistry::getInstanceWithoutCreating(), nullptr);
    auto& registry = control::KeyboardPresetRegistry::getInstance();
    EXPECT_EQ (&control::KeyboardPresetRegistry::getInstance(), &registry);
    // A new registry holds no presets until someone registers them.
    EXPECT_EQ (registry.getNumPresets(), 0);
    registry.registerPreset (new control::TriggerButtonKeyboardPreset (trelm::Id (1)));
    EXPECT_EQ (control::KeyboardPresetRegistry::getInstance().getNumPresets(), 1);
    // Ends the life of the object behind the local reference, which must not be used from here on,
    // and leaves no instance for later tests.
    control::KeyboardPresetRegistry::deleteInstance();
    EXPECT_EQ (control::KeyboardPresetRegistry::getInstanceWithoutCreating(), nullptr);
}
