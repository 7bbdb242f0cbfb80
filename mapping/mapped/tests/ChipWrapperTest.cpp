/*
 * Checks the chip wrappers that the plug-in's factory creates, above all that a clone starts from
 * default inputs and not from the original's current ones. The table test runs once per registered
 * type: it records the input texts, changes the inputs through changeInputs, clones, and compares
 * the clone with the recorded texts. A separate test counts how many types changeInputs really
 * affects, as the table test shows little for the others. The remaining tests cover the range
 * wrapper, the base wrapper's hold on its chip, and the test chip's action-kind pairs.
 */
#include "mapping/core/Pins.h"
#include "mapping/mapped/Plugin.h"
#include "mapping/mapped/tests/RegisteredTypes.h"

#include <gtest/gtest.h>

#include <map>

using mapped_testing::RegisteredType;
using mapped_testing::registeredTypes;

namespace
{
using PinTexts = std::map<juce::String, juce::String>;

/** The text of every input pin that has one. */
PinTexts inputTexts (const mapping::Chip& chip)
{
    PinTexts texts;
    for (auto& [name, pin] : chip.getInputPins())
    {
        juce::String text;
        // A pin without a text form gets no entry, so two maps are equal only if the same pins
        // have text and the texts match.
        if (pin->toString (text))
            texts[name] = text;
    }
    return texts;
}

/** Moves every input pin that takes text away from its value, silently; answers
    how many it changed. */
int changeInputs (mapping::Chip& chip)
{
    int changed = 0;
    for (auto& [name, pin] : chip.getInputPins())
    {
        juce::String before;
        if (! pin->toString (before))
            continue;

        // The candidates mix switch words, single numbers, pairs and free text, so that pins of
        // different kinds each find one they accept. An enumeration pin may accept none of these,
        // so its own item names are added.
        juce::StringArray candidates { "on", "off", "0.25", "3", "0.25 0.75", "5 9", "some text" };
        if (auto* enumeration = dynamic_cast<mapping::EnumPin*> (pin))
            for (int i = 0; i < enumeration->getItemCount(); ++i)
                candidates.add (enumeration->getItem (i));

        for (auto& candidate : candidates)
        {
            juce::String after;
            // Being accepted is not enough, because the text may stay as it was. A logic pin that
            // holds "on" accepts "on" unchanged, and the loop goes on to "off". The false argument
            // stores the value without propagating it.
            if (pin->setFromString (candidate, false) && pin->toString (after) && after != before)
            {
                ++changed;
                break;
            }
        }
    }
    return changed;
}

class MappedChipWrapper : public ::testing::TestWithParam<RegisteredType>
{
protected:
    mapped::Plugin plugin;
};
} // namespace

TEST_P (MappedChipWrapper, AClonesChipStartsFromItsDefaultsWhateverTheOriginalHolds)
{
    auto original = plugin.getFactory().create (GetParam().name);
    ASSERT_NE (original, nullptr);
    const auto defaults = inputTexts (*original->getChip());
    const auto changed = changeInputs (*original->getChip());
    // A type with no changeable input skips this check, since its texts rightly still equal the
    // defaults.
    if (changed > 0)
    {
        EXPECT_NE (inputTexts (*original->getChip()), defaults);
    }

    std::unique_ptr<mapped::Chip> clone (original->clone());
    ASSERT_NE (clone, nullptr);
    EXPECT_EQ (typeid (*clone), typeid (*original));
    EXPECT_EQ (clone->typeName(), original->typeName());
    EXPECT_NE (clone->getChip(), original->getChip());
    // The defaults were taken before the inputs changed, so equality here shows that nothing of
    // the original's state was carried over.
    EXPECT_EQ (inputTexts (*clone->getChip()), defaults);
}

// GoogleTest builds each test's name from the registered type name, so those names must be unique
// and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Registry, MappedChipWrapper, ::testing::ValuesIn (registeredTypes()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (MappedChipWrapper, ChangesTheInputsOfMostTypesInTheCloneTest)
{
    // Guards the table test above: it proves something only where inputs changed.
    mapped::Plugin plugin;
    int typesChanged = 0;
    for (auto& type : registeredTypes())
        if (changeInputs (*plugin.getFactory().create (type.name)->getChip()) > 0)
            ++typesChanged;
    // A lower bound, so newly registered types without changeable inputs do not break the test.
    EXPECT_GE (typesChanged, 60);
}

TEST (MappedChipWrapper, TheRangeWrapperReadsZeroToOneThoughItPassesHalfToOne)
{
    mapped::Plugin plugin;
    auto wrapper = plugin.getFactory().create ("NormalInRange");
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (mapping::pinText (*wrapper->getChip()->getInputPin ("range begin")), "0");
    EXPECT_EQ (mapping::pinText (*wrapper->getChip()->getInputPin ("range end")), "1");
}

// Follows the chip's reference count: 1 for the test's own hold, 2 with the wrapper, 3 with the
// clone, and 1 again when both are released.
TEST (MappedChipWrapper, TheBaseWrapperIsUnregisteredOpensNothingAndClonesIntoASecondHoldOfItsChip)
{
    core::Ref<mapping::Chip> chip (new mapping::TestChip());
    core::Ref<mapped::Chip> wrapper (new mapped::Chip (chip.get()));
    EXPECT_EQ (wrapper->typeName(), "Unregistered Class");
    EXPECT_EQ (wrapper->getChip(), chip.get());
    EXPECT_EQ (chip->getReferenceCount(), 2);
    wrapper->showWindow();

    core::Ref<mapped::Chip> clone (wrapper->clone());
    EXPECT_NE (clone.get(), wrapper.get());
    EXPECT_EQ (clone->getChip(), chip.get());
    EXPECT_EQ (chip->getReferenceCount(), 3);

    wrapper = nullptr;
    clone = nullptr;
    EXPECT_EQ (chip->getReferenceCount(), 1);

    mapped::Chip empty (nullptr);
    EXPECT_EQ (empty.getChip(), nullptr);
}

TEST (MappedTestChip, CopiesTheActionKindInputsToTheirOutputsAfterTheInheritedPairs)
{
    core::Ref<mapped::TestChip> chip (new mapped::TestChip());
    for (auto* name : { "action", "logicAction", "normalAction", "polarAction", "realAction" })
    {
        auto* input = chip->getInputPin (juce::String (name) + "In");
        auto* output = chip->getOutputPin (juce::String (name) + "Out");
        ASSERT_NE (dynamic_cast<control::ControlActionKindPin*> (input), nullptr) << name;
        ASSERT_NE (dynamic_cast<control::ControlActionKindPin*> (output), nullptr) << name;
    }
    EXPECT_NE (chip->getInputPin ("spartanIn"), nullptr);

    ASSERT_TRUE (chip->getInputPin ("normalActionIn")->setFromString ("AddNormal", false));
    ASSERT_TRUE (chip->getInputPin ("actionIn")->setFromString ("Reset", false));
    // This is the one call that propagates. The two before it store silently, so their values
    // reach the outputs only because a change of any input copies all pairs.
    ASSERT_TRUE (chip->getInputPin ("logicIn")->setFromString ("on", true));

    EXPECT_EQ (mapping::pinText (*chip->getOutputPin ("normalActionOut")), "AddNormal");
    EXPECT_EQ (mapping::pinText (*chip->getOutputPin ("actionOut")), "Reset");
    EXPECT_EQ (mapping::pinText (*chip->getOutputPin ("logicOut")), "on");
    // Nobody set realActionIn, so its output shows the default text.
    EXPECT_EQ (mapping::pinText (*chip->getOutputPin ("realActionOut")), "SetReal");
}
