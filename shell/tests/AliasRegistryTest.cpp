/*
 * Checks the table that turns control addresses into readable texts such as
 * "fam(FocusedPad)[0x1].Focus" and back. Controls are described in a fake controllable, the
 * registry derives the aliases when that controllable is registered, and lookups then run in both
 * directions. The directions are kept apart, so several addresses can share a text while the text
 * leads to just one of them. Controls published later are seen only after a refresh, which asks
 * the registered controllables again. The last tests take the family names from a control centre
 * instead of the fake.
 */
#include "control/centre/tests/CentreTestSupport.h"
#include "shell/AliasRegistry.h"

#include <gtest/gtest.h>

#include <set>

using namespace control;
using namespace control::centre_testing;
using quelbrane_program::AliasRegistry;

namespace
{
// The address parts are single bytes, so these helpers cast explicitly and expect values from 0 to
// 255; a larger number would wrap round.
ControlAddress modifier (int channel)
{
    return ControlAddress (Channel<Mod> ((uint8_t) channel));
}

ControlAddress registerChannel (int channel)
{
    return ControlAddress (Channel<Reg> ((uint8_t) channel));
}

ControlAddress command (int first, int second)
{
    return ControlAddress (CommandFirstPart ((uint8_t) first), CommandSecondPart ((uint8_t) second));
}

/** The focused pad's "Focus" (family 5), a column's pads (family 7 for column 1)
    and a few controls of the other spaces. */
struct RegistryTest : ::testing::Test
{
    void SetUp() override
    {
        // These six controls give nine aliases: three forms for the focused pad (instance 1, any
        // and current), three for the column (instances 1 and 2, and any), and one each for the
        // application command, the modifier and the register.
        controls.addControl (describe (ctl (5, 1, 0x12), "FocusedPad", "Focus"));
        controls.addControl (describe (ctl (7, 1, 0x3), "PadColumn1", "State"));
        controls.addControl (describe (ctl (7, 2, 0x3), "PadColumn1", "State"));
        controls.addControl (describe (app (0x20003), "Application", "Preferences"));
        controls.addControl (describe (modifier (1), {}, "Shift"));
        controls.addControl (describe (registerChannel (2), {}, "Bank"));
        // Comes last because the registry reads the descriptions now; a control added afterwards
        // stays unknown until a refresh.
        registry.registerControllable (controls);
    }

    // An unknown text is reported as a failure, but the test goes on with a default address, so
    // the comparison at the caller fails as well and shows which one was expected.
    ControlAddress translated (const juce::String& text)
    {
        ControlAddress address;
        EXPECT_TRUE (registry.translate (text, address)) << text;
        return address;
    }

    // Declared before the registry and so destroyed after it, since the registry goes back to this
    // object on a refresh.
    FakeControllable controls;
    AliasRegistry registry;
};

TEST_F (RegistryTest, EachAliasFormTranslatesBothWays)
{
    struct Case
    {
        const char* alias;
        ControlAddress address;
    };
    // Instance 255 is written as [*] and instance 254 as [@]; real instances appear as hexadecimal
    // numbers.
    const Case cases[] = {
        { "fam(FocusedPad)[0x1].Focus", ctl (5, 1, 0x12) },
        { "fam(FocusedPad)[*].Focus", ctl (5, 255, 0x12) },
        { "fam(FocusedPad)[@].Focus", ctl (5, 254, 0x12) },
        { "fam(PadColumn1)[0x1].State", ctl (7, 1, 0x3) },
        { "fam(PadColumn1)[0x2].State", ctl (7, 2, 0x3) },
        { "fam(PadColumn1)[*].State", ctl (7, 255, 0x3) },
        { "app(Preferences)", app (0x20003) },
        { "mod(Shift)", modifier (1) },
        { "reg(Bank)", registerChannel (2) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (translated (c.alias), c.address) << c.alias;
        EXPECT_EQ (registry.toAlias (c.address), juce::String (c.alias)) << c.alias;
        EXPECT_EQ (registry.addressToText (c.address), juce::String (c.alias)) << c.alias;
    }
    // The cases are the full list, so an extra alias made on the side, such as a current-instance
    // form for the column, would show up here.
    EXPECT_EQ (registry.getNumAliases(), (int) std::size (cases));
}

TEST_F (RegistryTest, OnlyTheFocusedPadGetsTheCurrentInstanceForm)
{
    ControlAddress address;
    EXPECT_FALSE (registry.translate ("fam(PadColumn1)[@].State", address));
    // The other direction has to miss as well: 254 is the current-instance number, and this family
    // has no text for it.
    EXPECT_TRUE (registry.toAlias (ctl (7, 254, 0x3)).isEmpty());
}

TEST_F (RegistryTest, InstancesAreWrittenInLowerCaseHexadecimal)
{
    FakeControllable more;
    // Instance 10 becomes 0xa, which shows both the lower case and the missing leading zero; 0x1f
    // shows two digits.
    more.addControl (describe (ctl (9, 10, 0x1), "Column", "Gain"));
    more.addControl (describe (ctl (9, 0x1f, 0x1), "Column", "Gain"));
    registry.registerControllable (more);

    EXPECT_EQ (registry.toAlias (ctl (9, 10, 0x1)), "fam(Column)[0xa].Gain");
    EXPECT_EQ (registry.toAlias (ctl (9, 0x1f, 0x1)), "fam(Column)[0x1f].Gain");
}

TEST_F (RegistryTest, AFamilyCountedFromAnotherInstanceGetsNoWildcardForms)
{
    FakeControllable more;
    // The wildcard forms are made when instance 1 is met. This family has only instance 2, so it
    // gets its numbered alias and nothing more.
    more.addControl (describe (ctl (11, 2, 0x4), "Deck", "Play"));
    registry.registerControllable (more);

    ControlAddress address;
    EXPECT_TRUE (registry.translate ("fam(Deck)[0x2].Play", address));
    EXPECT_FALSE (registry.translate ("fam(Deck)[*].Play", address));
}

TEST_F (RegistryTest, TranslationIsCaseSensitiveAndLeavesTheAddressOfAMissUntouched)
{
    // A real address instead of a default one, so a lookup that cleared its output on a miss would
    // be noticed too.
    const auto before = ctl (1, 1, 1);
    for (const char* text : { "fam(focusedpad)[0x1].Focus", "APP(Preferences)", "fam(FocusedPad)[0x1].focus", "", "nothing" })
    {
        auto address = before;
        EXPECT_FALSE (registry.translate (text, address)) << text;
        EXPECT_EQ (address, before) << text;
        EXPECT_FALSE (registry.textToAddress (text, address)) << text;
        EXPECT_EQ (address, before) << text;
    }
}

TEST_F (RegistryTest, AddressesWithoutAReadableNameAllRegisterUnderNil)
{
    FakeControllable unnamed;
    // Having a name is not enough: a command of two parts has no readable form, and neither have
    // the entries numbered zero in the other spaces.
    unnamed.addControl (describe (command (3, 4), {}, "Go"));
    unnamed.addControl (describe (ctl (5, 1, 0), "FocusedPad", "Whole"));
    unnamed.addControl (describe (app (0), {}, "Nothing"));
    unnamed.addControl (describe (modifier (0), {}, "None"));
    registry.registerControllable (unnamed);

    // The last of them wins the alias; each keeps "[nil]" as its own text.
    EXPECT_EQ (translated ("[nil]"), modifier (0));
    for (const auto& address : { command (3, 4), ctl (5, 1, 0), app (0), modifier (0) })
        EXPECT_EQ (registry.toAlias (address), "[nil]");
    // The wildcard forms go by the instance alone, so the first instance's whole-pad address still gets them.
    EXPECT_EQ (translated ("fam(FocusedPad)[*].Whole"), ctl (5, 255, 0));
}

TEST_F (RegistryTest, UnknownAddressesHaveNoAliasButAreWrittenCanonically)
{
    const auto unknown = ctl (40, 3, 0x77);
    EXPECT_TRUE (registry.toAlias (unknown).isEmpty());
    // Without an alias the text falls back to the address's canonical form, so every address can
    // still be written down and, as the next lines show, read in again.
    EXPECT_EQ (registry.addressToText (unknown), unknown.toString());

    // ... and that text reads back, while a canonical text with junk after it does not.
    ControlAddress address;
    EXPECT_TRUE (registry.textToAddress (unknown.toString(), address));
    EXPECT_EQ (address, unknown);
    EXPECT_FALSE (registry.textToAddress (unknown.toString() + "junk", address));
}

TEST_F (RegistryTest, RegisteringAnAliasAgainMovesItAndTheOldAddressKeepsItsText)
{
    // Only the way from text to address is redirected. The entry of the old address is left alone,
    // so both addresses give the same text while the text leads to instance 2.
    registry.registerAlias ("fam(FocusedPad)[0x1].Focus", ctl (5, 2, 0x12));

    EXPECT_EQ (translated ("fam(FocusedPad)[0x1].Focus"), ctl (5, 2, 0x12));
    EXPECT_EQ (registry.toAlias (ctl (5, 2, 0x12)), "fam(FocusedPad)[0x1].Focus");
    EXPECT_EQ (registry.toAlias (ctl (5, 1, 0x12)), "fam(FocusedPad)[0x1].Focus");
}

TEST_F (RegistryTest, ASynonymLeadsToTheSameAddressWithoutChangingItsText)
{
    // The new text comes first and the known one second. The address keeps its first text, so a
    // synonym is accepted on input but never written out.
    registry.addSynonym ("Focus", "fam(FocusedPad)[0x1].Focus");
    EXPECT_EQ (translated ("Focus"), ctl (5, 1, 0x12));
    EXPECT_EQ (registry.toAlias (ctl (5, 1, 0x12)), "fam(FocusedPad)[0x1].Focus");

    // A synonym of an unknown text registers both, leading to an invalid address.
    registry.addSynonym ("Other", "Missing");
    // The lookup itself succeeds, because both texts are now registered; what it gives is an
    // invalid address.
    EXPECT_FALSE (translated ("Other").isValid());
    EXPECT_FALSE (translated ("Missing").isValid());
}

TEST_F (RegistryTest, RefreshPicksUpControlsPublishedAfterRegistration)
{
    ControlAddress address;
    // Makes sure the alias is absent at first, so finding it below proves that the refresh added
    // it.
    ASSERT_FALSE (registry.translate ("fam(PadColumn2)[0x1].State", address));

    controls.addControl (describe (ctl (8, 1, 0x3), "PadColumn2", "State"));
    registry.refresh();

    EXPECT_EQ (translated ("fam(PadColumn2)[0x1].State"), ctl (8, 1, 0x3));
    EXPECT_EQ (translated ("fam(PadColumn2)[*].State"), ctl (8, 255, 0x3));
    // Aliases that existed before must survive the refresh.
    EXPECT_EQ (translated ("fam(FocusedPad)[@].Focus"), ctl (5, 254, 0x12));
}

TEST_F (RegistryTest, AForgottenControllableIsNotAskedAgain)
{
    // Forgetting stops later questions only; the aliases already taken from the controllable stay,
    // as the last check shows.
    registry.forgetControllable (controls);
    controls.addControl (describe (ctl (8, 1, 0x3), "PadColumn2", "State"));
    registry.refresh();

    ControlAddress address;
    EXPECT_FALSE (registry.translate ("fam(PadColumn2)[0x1].State", address));
    EXPECT_TRUE (registry.translate ("fam(FocusedPad)[0x1].Focus", address));
}

TEST_F (RegistryTest, ClearEmptiesBothTablesAndForgetsTheControllables)
{
    registry.clear();
    EXPECT_EQ (registry.getNumAliases(), 0);
    EXPECT_TRUE (registry.toAlias (ctl (5, 1, 0x12)).isEmpty());

    // If clearing had left the controllable registered, this refresh would bring its aliases back.
    registry.refresh();
    EXPECT_EQ (registry.getNumAliases(), 0);
}

TEST_F (RegistryTest, EveryAliasCanBeDrawnAtRandom)
{
    std::set<ControlAddress> drawn;
    // The fixed seed makes the draws the same on every run. With 500 draws over nine aliases,
    // missing one would be extremely unlikely for an even choice.
    juce::Random random (42);
    for (int i = 0; i < 500; ++i)
    {
        ControlAddress address;
        ASSERT_TRUE (registry.pickRandomAddress (address, random));
        drawn.insert (address);
    }
    // The sizes can be equal only because each alias of the fixture has an address of its own;
    // shared addresses would collapse in the set.
    EXPECT_EQ ((int) drawn.size(), registry.getNumAliases());
}

TEST (AliasRegistry, RandomDrawsWithOneAliasOrNone)
{
    AliasRegistry registry;
    const auto before = ctl (1, 1, 1);
    auto address = before;
    // An empty registry has nothing to draw, so the call reports false and leaves the address as
    // it was.
    EXPECT_FALSE (registry.pickRandomAddress (address));
    EXPECT_EQ (address, before);

    registry.registerAlias ("only", ctl (2, 2, 2));
    EXPECT_TRUE (registry.pickRandomAddress (address));
    EXPECT_EQ (address, ctl (2, 2, 2));
}

TEST (AliasRegistry, FamilyNamesComeFromTheGivenCentreOrNil)
{
    FakeControllable controls;
    // The control brings no family name and the registry has no centre to ask, so the family part
    // of the alias reads [nil] while the control's own name remains.
    controls.addControl (describe (ctl (5, 1, 0x12), {}, "Focus"));

    AliasRegistry withoutNames;
    withoutNames.registerControllable (controls);
    EXPECT_EQ (withoutNames.toAlias (ctl (5, 1, 0x12)), "fam([nil])[0x1].Focus");
}

struct CentreAliasTest : CentreTest
{
};

TEST_F (CentreAliasTest, TheCentreNamesTheFamilies)
{
    FakeControllable pads;
    pads.addControl (describe (ctl (5, 1, 0x12), "FocusedPad", "Focus"));
    registerAll ({ &pads });

    AliasRegistry registry;
    // The centre is itself registered as a controllable, so the pads' controls reach the registry
    // through it.
    registry.registerControllable (*centre);

    ControlAddress address;
    ASSERT_TRUE (registry.translate ("fam(FocusedPad)[@].Focus", address));
    EXPECT_EQ (address, ctl (5, 254, 0x12));
    EXPECT_EQ (registry.toAlias (ctl (5, 255, 0x12)), "fam(FocusedPad)[*].Focus");

    // A controllable that is not the centre takes its family names from the centre it is given.
    FakeControllable unnamed;
    // The family name given here must lose: the centre already calls family 5 "FocusedPad", and
    // the alias is built with that.
    unnamed.addControl (describe (ctl (5, 1, 0x12), "Ignored", "Focus2"));
    // Set before registering, because the alias texts, family name included, are put together
    // during registration.
    registry.setControlCenter (centre.get());
    registry.registerControllable (unnamed);
    EXPECT_TRUE (registry.translate ("fam(FocusedPad)[0x1].Focus2", address));
}
} // namespace
