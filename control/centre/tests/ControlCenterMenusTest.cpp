/*
 * Checks the labels and shortcuts of menu items that the centre builds from registered app
 * commands. The fixture registers four commands, the tests add them to a popup menu, and the
 * labels are read back by item id.
 */
#include "CentreTestSupport.h"

namespace control
{
using namespace centre_testing;

namespace
{
class MenusTest : public CentreTest
{
protected:
    void SetUp() override
    {
        auto open = describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger);
        open.description = "Open set...";
        root.addControl (open);
        root.addControl (describe (app (0x2002), "Application", "Play...", In, ControlValue::Trigger));
        root.addControl (describe (app (0x2003), "Application", "Stop", In, ControlValue::Trigger));
        root.addControl (describe (app (quit), "Application", "Quit", In, ControlValue::Trigger));
        centre->setRootControllable (&root);
        registerAll ({ &root });
    }

    // The translations are global to the process, so they are taken out again before the centre
    // goes; later tests would otherwise see French labels.
    void TearDown() override
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        CentreTest::TearDown();
    }

    // Visits the items of the menu and keys their texts by id, so the checks do not depend on item
    // order.
    std::map<int, juce::String> labelsOf (juce::PopupMenu& menu)
    {
        std::map<int, juce::String> labels;
        for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
            labels[i.getItem().itemID] = i.getItem().text;
        return labels;
    }

    juce::Array<juce::KeyPress> keysOf (int commandId)
    {
        return centre->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (commandId);
    }

    static constexpr int quit = ControlCenter::quitCommandId;
    FakeControllable root;
};
} // namespace

// The dots decide which text wins. Open and Play end in dots and use the command's own text, while
// Stop does not and keeps the caller's label.
TEST_F (MenusTest, LabelsEndingInDotsAreTranslatedWithoutTheDots)
{
    // The key has no dots although the description is "Open set...". The lookup must strip them
    // and put them back, which gives "Ouvrir...". JUCE takes ownership of the mappings object.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\n\"Open set\" = \"Ouvrir\"\n", false));
    juce::PopupMenu menu;
    centre->addCommandItem (menu, 0x2001, "Caller's open");
    centre->addCommandItem (menu, 0x2002, "Caller's play");
    centre->addCommandItem (menu, 0x2003, "Caller's stop");

    const struct
    {
        int id;
        const char* label;
    } cases[] = {
        { 0x2001, "Ouvrir..." },  // the description, translated
        { 0x2002, "Play..." },    // the short name when there is no description
        { 0x2003, "Caller's stop" },
    };
    auto labels = labelsOf (menu);
    for (const auto& c : cases)
        EXPECT_EQ (labels[c.id], c.label) << c.id;
}

TEST_F (MenusTest, TheQuitCommandShowsAltF4)
{
    juce::PopupMenu menu;
    centre->addCommandItem (menu, quit, "Quit");
    // The shortcut is looked up in the command manager's key mappings; the item's text stays
    // plain.
    EXPECT_TRUE (keysOf (quit).contains (juce::KeyPress (juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0)));
    EXPECT_EQ (labelsOf (menu)[quit], "Quit");
}
} // namespace control
