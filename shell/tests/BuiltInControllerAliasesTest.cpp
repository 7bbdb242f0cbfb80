/*
 * Loads keyboard and MIDI documents built into the program and checks that the controls they name
 * exist. A session with real parts and effect slots registers its controls, and an alias registry
 * is filled from its control centre. Each alias in a document is then translated to an address,
 * looked up in the centre, and checked to work in the direction in which the document uses it.
 */
#include "engine/session/tests/SessionTestRig.h"
#include "resources/Resources.h"
#include "shell/AliasRegistry.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
struct NamedControl
{
    juce::String alias;
    // True for a control that a mapping operates, false for one whose state a light shows.
    bool input;
};

/** Every control a controller document names: keyboard mappings carry it as their
    "control" attribute, MIDI mappings in "controls" (inputs) and as the "control" element
    of their lights (outputs). */
std::vector<NamedControl> controlsNamedIn (const juce::XmlElement& document)
{
    std::vector<NamedControl> named;
    // Expects a document that has the whole path down to both mapping lists.
    const auto* mappings = document.getChildByName ("controller")->getChildByName ("mappings");
    for (const auto* mapping : mappings->getChildByName ("input-mappings")->getChildIterator())
    {
        if (mapping->hasAttribute ("control"))
            named.push_back ({ mapping->getStringAttribute ("control"), true });
        if (const auto* controls = mapping->getChildByName ("controls"))
            for (const auto* control : controls->getChildIterator())
                named.push_back ({ control->getStringAttribute ("alias"), true });
    }
    for (const auto* mapping : mappings->getChildByName ("output-mappings")->getChildIterator())
        if (const auto* control = mapping->getChildByName ("control"))
            named.push_back ({ control->getStringAttribute ("alias"), false });
    return named;
}
} // namespace

TEST (BuiltInControllerAliases, EveryControlTheBuiltInDocumentsNameIsOneOfTheSessions)
{
    session_rig::SessionTestRig::Options options;
    options.realParts = true;
    options.realEffectSlots = true;
    session_rig::SessionTestRig rig (session_rig::standardSwitches(), options);
    rig.centre->finishRegistration();
    // The registry below is filled from the centre, so the registration thread has to end first.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig.centre->isRegistrationThreadRunning(); }));

    quelbrane_program::AliasRegistry registry;
    registry.registerControllable (*rig.centre);

    for (const char* name : { "keyboard/layouts/pc-qwerty.mappings", "keyboard/layouts/pc-azerty.mappings",
                              "midi/controllers/apc-mini.mappings", "midi/controllers/base-ii-velocity.mappings",
                              "midi/controllers/launchpad-mk2.mappings" })
    {
        SCOPED_TRACE (name);
        const auto document = juce::parseXML (resources::getText (name));
        ASSERT_NE (document, nullptr);
        const auto named = controlsNamedIn (*document);
        // A document from which no names were read would otherwise pass, as the loop would check
        // nothing.
        ASSERT_FALSE (named.empty());
        for (const auto& control : named)
        {
            // The program's own commands come from the main editor, which is not part of a session.
            if (control.alias.startsWith ("app("))
                continue;
            control::ControlAddress address;
            ASSERT_TRUE (registry.translate (control.alias, address)) << control.alias;
            // A wildcard address does not point at one single control, so there is no one
            // description to look up.
            if (address.hasWildcard())
                continue;
            control::ControlDescription description;
            ASSERT_TRUE (rig.centre->findControlDescription (address, description)) << control.alias;
            EXPECT_TRUE (control.input ? description.isInput() : description.isOutput()) << control.alias;
        }
    }
}
