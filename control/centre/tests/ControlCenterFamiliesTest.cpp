/*
 * Checks how the centre sorts registered controls into families, and how it names and lists their
 * instances. One set of controls is registered before each test, and the tests compare complete
 * lists, so both order and duplicates count. Instances 0, 0xFE and 0xFF are special: they get the
 * words Default, Current and All instead of a number. The instance choice list builds on the same
 * names and is also tested by itself.
 */
#include "CentreTestSupport.h"

namespace control
{
using namespace centre_testing;

namespace
{
class FamiliesTest : public CentreTest
{
protected:
    void SetUp() override
    {
        auto add = [this] (int family, int instance, int number, const char* category, const char* context) {
            auto d = describe (ctl (family, instance, number), category);
            d.context = context;
            pads.addControl (d);
        };
        add (3, 1, 1, "Pads", "Pad");
        add (3, 1, 2, "Pads", "Pad");
        // Instance 2 has only control 1 and instance 4 only control 2, and there is no instance 3.
        // The gaps show whether lists are built from what is registered or from a plain range.
        add (3, 2, 1, "Pads", "Pad");
        add (3, 4, 2, "Pads", "Pad");
        // The next three families each have a single control, on one of the special instances.
        add (5, 0, 1, "Master", "Mixer");
        add (6, 0xFE, 1, "Focused", "Focus");
        add (7, 0xFF, 1, "Every", "All");
        // The same address goes in twice on purpose; the lists must still give it once.
        add (8, 1, 1, "Deck", "Deck");
        add (8, 1, 1, "Deck", "Deck");
        pads.addControl (describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger));
        registerAll ({ &pads });
        centre->setRootControllable (&pads);
    }

    FakeControllable pads;
};
} // namespace

// Current and All need no registered entry of their own, as 3/0xFE shows. An ordinary instance
// does: 3/3 gives an empty name although the family exists, and so does the unknown family 9.
TEST_F (FamiliesTest, FamilyDisplayNamesFollowTheInstanceTable)
{
    const struct
    {
        int family;
        int instance;
        const char* expected;
    } cases[] = {
        { 3, 1, "Pads 1" },     { 3, 2, "Pads 2" },      { 3, 4, "Pads 4" },      { 3, 0xFE, "Current Pads" }, { 3, 0xFF, "All Pads" },
        { 3, 3, "" },           { 5, 0, "Default Master" }, { 5, 0xFE, "Current Master" }, { 6, 0xFE, "Current Focused" },
        { 7, 0xFF, "All Every" }, { 8, 1, "Deck 1" },    { 9, 1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (centre->getFamilyInstanceName (ControlFamily ((uint8_t) c.family), ControlInstance ((uint8_t) c.instance)), c.expected)
            << c.family << "/" << c.instance;
}

TEST_F (FamiliesTest, FamilyNamesAreTheDistinctCategoriesInOrder)
{
    EXPECT_EQ (centre->getFamilyNames(), (juce::StringArray { "Application", "Deck", "Every", "Focused", "Master", "Pads" }));
}

// Family 3 has instances 1, 2 and 4, so 0xFE and 0xFF are added. Family 8 has only instance 1,
// where a choice between current and all would mean nothing.
TEST_F (FamiliesTest, FamilyInstancesAddCurrentAndAnyWhenThereAreSeveral)
{
    EXPECT_EQ (centre->getFamilyInstances (ControlFamily (3)), (std::vector<uint8_t> { 1, 2, 4, 0xFE, 0xFF }));
    EXPECT_EQ (centre->getFamilyInstances (ControlFamily (8)), (std::vector<uint8_t> { 1 }));
    EXPECT_EQ (centre->getFamilyInstances (ControlFamily (9)), (std::vector<uint8_t> {}));
    EXPECT_EQ (centre->getFamilyNameInstances ("Pads"), (std::vector<uint8_t> { 1, 2, 4, 0xFE, 0xFF }));
    EXPECT_EQ (centre->getFamilyNameInstances ("Master"), (std::vector<uint8_t> { 0 }));
    EXPECT_EQ (centre->getFamilyNameInstances ("Application"), (std::vector<uint8_t> {})) << "only ctl entries count";
}

// For 0xFE and 0xFF the control numbers of all instances are merged. Number 1 occurs in instances
// 1 and 2, number 2 in instances 1 and 4, so each is listed once, under the instance asked for.
TEST_F (FamiliesTest, FamilyControlsGiveOneAddressPerControlNumberForTheInstanceAsked)
{
    const struct
    {
        int instance;
        std::vector<ControlAddress> expected;
    } cases[] = {
        { 1, { ctl (3, 1, 1), ctl (3, 1, 2) } },
        { 2, { ctl (3, 2, 1) } },
        { 0xFE, { ctl (3, 0xFE, 1), ctl (3, 0xFE, 2) } },
        { 0xFF, { ctl (3, 0xFF, 1), ctl (3, 0xFF, 2) } },
        { 5, {} },
    };
    for (const auto& c : cases)
    {
        // This call looks up the context, Pad, and the next one the category, Pads. In this set
        // both name the same controls, so they share one expected list.
        EXPECT_EQ (centre->getFamilyControls ("Pad", ControlInstance ((uint8_t) c.instance)), c.expected) << c.instance;
        EXPECT_EQ (centre->getControlsOfFamily ("Pads", ControlInstance ((uint8_t) c.instance)), c.expected) << c.instance;
    }
    EXPECT_EQ (centre->getControlsOfFamily ("Pads", ControlInstance::None),
               (std::vector<ControlAddress> { ctl (3, 1, 1), ctl (3, 1, 2), ctl (3, 2, 1), ctl (3, 4, 2) }))
        << "instance None gives every address of the category";
    EXPECT_EQ (centre->getFamilyControls ("Deck", ControlInstance (1)), (std::vector<ControlAddress> { ctl (8, 1, 1) }));
}

// The target is on instance 2 so that a list which merely kept its first item selected would fail.
TEST_F (FamiliesTest, InstanceChoicesListTheFamilyAndSelectTheTargetsInstance)
{
    InstanceChoiceList choices;
    centre->fillInstanceChoices ({ ControlCommand (ctl (3, 2, 1), ControlAction::trigger()) }, choices);
    ASSERT_EQ (choices.getNumItems(), 5);
    const char* labels[] = { "Pads 1", "Pads 2", "Pads 4", "Current Pads", "All Pads" };
    const int ids[] = { 1, 2, 4, 0xFE, 0xFF };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (choices.getItem (i).id, ids[i]);
        EXPECT_EQ (choices.getItem (i).label, labels[i]);
    }
    EXPECT_EQ (choices.getSelectedId(), 2);
    EXPECT_EQ (choices.getSelectedLabel(), "Pads 2");

    // Choices make sense for exactly one ctl target. No target, two targets, a modifier and an app
    // command must each leave the list empty, with -1 as the selected id.
    const std::vector<ControlCommand> notOneControl[] = {
        {},
        { ControlCommand (ctl (3, 1, 1), ControlAction::trigger()), ControlCommand (ctl (3, 1, 2), ControlAction::trigger()) },
        { ControlCommand (ControlAddress (Channel<Mod> (1)), ControlAction::trigger()) },
        { ControlCommand (app (0x2001), ControlAction::trigger()) },
    };
    for (const auto& targets : notOneControl)
    {
        InstanceChoiceList none;
        centre->fillInstanceChoices (targets, none);
        EXPECT_EQ (none.getNumItems(), 0);
        EXPECT_EQ (none.getSelectedId(), -1);
    }
}

// Ids and indexes differ here, 7 and 9 against 0 and 1, so a mix-up would show. Selecting the
// unknown id 3 answers false and keeps Nine selected.
TEST (InstanceChoiceList, TheFirstItemIsSelectedAndSelectionFollowsIds)
{
    InstanceChoiceList list;
    EXPECT_EQ (list.getSelectedIndex(), -1);
    list.addItem (7, "Seven");
    EXPECT_EQ (list.getSelectedIndex(), 0);
    list.addItem (9, "Nine");
    EXPECT_EQ (list.getSelectedId(), 7);
    EXPECT_TRUE (list.selectId (9));
    EXPECT_EQ (list.getSelectedLabel(), "Nine");
    EXPECT_FALSE (list.selectId (3));
    EXPECT_EQ (list.getSelectedIndex(), 1);
}

TEST_F (FamiliesTest, CommandsInACategoryAreTheirAppAddresses)
{
    EXPECT_EQ (centre->getCommandsInCategory ("Application"), (std::vector<ControlAddress> { app (0x2001) }));
    EXPECT_TRUE (centre->getCommandsInCategory ("Video").empty());
}
} // namespace control
