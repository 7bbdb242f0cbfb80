/*
 * Tests that KeyboardControllerMapping reports the keyboard kind, and that the key presses added
 * for a target address are found again by that address, in order and without repeats.
 */
#include "control/controllers/KeyboardControllerMapping.h"

#include <gtest/gtest.h>

namespace control
{
namespace
{
const juce::KeyPress keyS ('S');

TEST (KeyboardControllerMapping, IsOfTheKeyboardKind)
{
    core::Ref<ControllerMapping> mapping (new KeyboardControllerMapping());
    EXPECT_EQ (ControllerMapping::keyboard, mapping->getKind());
    EXPECT_NE (nullptr, dynamic_cast<KeyboardControllerMapping*> (mapping.get()));
}

TEST (KeyboardControllerMapping, KeyPressesAreFoundByTargetInTheOrderAdded)
{
    const ControlAddress preferences (ApplicationCommandId (0x2001));
    const ControlAddress play (ApplicationCommandId (0x2002));
    const juce::KeyPress commaWithCtrl (',', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress f5 (juce::KeyPress::F5Key);

    KeyboardControllerMapping mapping;
    mapping.addKeyMapping (commaWithCtrl, preferences);
    mapping.addKeyMapping (keyS, play);
    mapping.addKeyMapping (f5, preferences);
    // The same key for the same target once more: it must neither add a third entry nor move the
    // first behind F5, so `preferences` still has two keys, Ctrl+comma and then F5.
    mapping.addKeyMapping (commaWithCtrl, preferences);

    const auto keys = mapping.getKeyPressesFor (preferences);
    ASSERT_EQ (2, keys.size());
    EXPECT_EQ (commaWithCtrl, keys[0]);
    EXPECT_EQ (f5, keys[1]);
    EXPECT_EQ (juce::Array<juce::KeyPress> { keyS }, mapping.getKeyPressesFor (play));
    EXPECT_TRUE (mapping.getKeyPressesFor (ControlAddress (ApplicationCommandId (0x2003))).isEmpty());
}
} // namespace
} // namespace control
