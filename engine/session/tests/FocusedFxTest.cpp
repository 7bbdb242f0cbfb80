#include "engine/session/tests/FxTestSupport.h"
#include "skin/core/DataSourceBase.h"
#include "skin/core/DataSourceRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace focused_fx_test
{
using namespace fx_testing;

// Returns whether the centre took the action. An index beyond the session's slots can still be
// taken, so true does not mean that a slot is in focus.
bool setFocusThroughCentre (FxRig& setup, int index)
{
    return setup.perform (FxRig::focusedAddress (Fx::focusControl), ControlAction (ControlAction::SetInteger, ControlValue::integer (index)));
}

/** Gives slot its own values on every control, none of them the starting one. */
void giveDistinctValues (Fx& slot)
{
    // Values unlike the starting ones let the focus test tell this slot's states from those of an
    // untouched slot.
    slot.selectEffect (1);
    slot.setOn (true);
    slot.setX (0.3);
    slot.setY (0.6);
    slot.setRollLength (1.0);
}

// The result of the outside calls is not asserted, only that focus and target both stay at slot 4.
// The accepted range is wider than the slots a session has: 21 is ignored here, while the next
// test sets 15 with just 11 slots.
TEST (FocusedFx, AFocusOutsideTheSlotIndexesIsIgnored)
{
    FxRig setup;
    ASSERT_TRUE (setFocusThroughCentre (setup, 4));
    for (int outside : { 21, -1 })
    {
        setFocusThroughCentre (setup, outside);
        EXPECT_EQ (setup.focused().getFocus(), 4) << outside;
        EXPECT_EQ (setup.focused().getTarget(), &setup.slot (4)) << outside;
    }
}

TEST (FocusedFx, AFocusPastTheSlotsForwardsNothingAndLeavesTheNamesSelection)
{
    // This rig has 11 effects, so indexes 0 to 10 have a slot. Index 15 is accepted as a focus but
    // resolves to no target.
    FxRig setup (session_rig::withoutDrumming(), true);
    ASSERT_EQ (setup.session().getFxCount(), 11);
    auto* names = setup.focused().getNamesSource();
    ASSERT_NE (names, nullptr);
    const auto selectedBefore = names->getSelection();

    ASSERT_TRUE (setFocusThroughCentre (setup, 15));
    EXPECT_EQ (setup.focused().getFocus(), 15);
    EXPECT_EQ (setup.focused().getTarget(), nullptr);
    for (int number = Fx::selectFxControl; number <= Fx::lastSlotControl; ++number)
    {
        EXPECT_FALSE (setup.perform (FxRig::focusedAddress (number), ControlAction (ControlAction::SetLogic, ControlValue::logic (true))))
            << number;
        ControlValue value;
        EXPECT_FALSE (setup.read (FxRig::focusedAddress (number), value)) << number;
    }
    // With no target, no slot may claim the focus, not even the one that held it before.
    for (int slot = 0; slot < setup.session().getFxCount(); ++slot)
        EXPECT_FALSE (setup.session().isFocusedFx (slot)) << slot;
    // A selection change still queued would show only after this settle; comparing earlier could
    // pass too soon.
    setup.settle();
    EXPECT_EQ (names->getSelection(), selectedBefore);
    // The focus itself still answers.
    ControlValue focus;
    ASSERT_TRUE (setup.read (FxRig::focusedAddress (Fx::focusControl), focus));
    EXPECT_EQ (focus.getInteger(), 15);
}

TEST (FocusedFx, AFocusChangePostsTheTargetsStatesUnderFamily32)
{
    FxRig setup;
    giveDistinctValues (setup.slot (4));
    // Delivers and drops the posts caused by setting up slot 4, so the log then holds what the
    // focus change alone produced.
    setup.settle();
    setup.log.clear();

    ASSERT_TRUE (setFocusThroughCentre (setup, 4));
    EXPECT_TRUE (setup.session().isFocusedFx (4));
    EXPECT_FALSE (setup.session().isFocusedFx (0));
    setup.settle();
    for (int number = Fx::selectFxControl; number <= Fx::lastSlotControl; ++number)
    {
        const auto posted = setup.posted (FxRig::focusedAddress (number));
        ASSERT_EQ (posted.size(), 1u) << number;
        // The expected value is read back from the slot's own address, which covers controls the
        // setup never touched as well.
        ControlValue own;
        ASSERT_TRUE (setup.read (FxRig::slotAddress (4, number), own)) << number;
        EXPECT_EQ (posted[0], own) << number;
    }
    // The focus number lies outside the loop's range of slot controls, so its single post is
    // checked separately.
    const auto focusPosts = setup.posted (FxRig::focusedAddress (Fx::focusControl));
    ASSERT_EQ (focusPosts.size(), 1u);
    EXPECT_EQ (focusPosts[0].getInteger(), 4);
}

TEST (FocusedFx, AChangeOfTheFocusedSlotIsPostedOnceUnderEachAddress)
{
    FxRig setup;
    ASSERT_TRUE (setFocusThroughCentre (setup, 4));
    const auto own = FxRig::slotAddress (4, Fx::paramXControl);
    const auto alias = FxRig::focusedAddress (Fx::paramXControl);
    // Each pass adds 0.1 and so makes a real change: about 0.3 goes through the focused address,
    // then about 0.4 through the slot's own. The same double is sent and compared, so exact
    // equality holds only if nothing on the way rounds it.
    double x = 0.2;
    for (const auto& through : { alias, own })
    {
        setup.settle();
        setup.log.clear();
        x += 0.1;
        ASSERT_TRUE (setup.perform (through, ControlAction (ControlAction::SetNormal, ControlValue::normal (x))));
        setup.settle();
        const auto ownPosts = setup.posted (own);
        const auto aliasPosts = setup.posted (alias);
        ASSERT_EQ (ownPosts.size(), 1u);
        ASSERT_EQ (aliasPosts.size(), 1u);
        EXPECT_EQ (ownPosts[0].getNormal(), x);
        EXPECT_EQ (aliasPosts[0].getNormal(), x);
    }
    // A slot out of focus posts under its own address only.
    setup.log.clear();
    // The focus is still on slot 4, so this change must not appear under the focused address.
    setup.slot (2).setX (0.9);
    setup.settle();
    EXPECT_EQ (setup.posted (FxRig::slotAddress (2, Fx::paramXControl)).size(), 1u);
    EXPECT_TRUE (setup.posted (alias).empty());
}

struct PostOnceCase
{
    const char* name;
    int number;
    // Its argument is also the value expected in both posts.
    ControlAction action;
    bool throughFocused; // sent to family 32, else to the slot's own address
    bool fromController;  // sent on a controller's thread, else on the message thread
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case
// instead of the raw bytes of the struct.
void PrintTo (const PostOnceCase& c, std::ostream* os)
{
    *os << c.name;
}

class FocusedFxPostsOnce : public ::testing::TestWithParam<PostOnceCase>
{
};

// Each of controls 1-5 of the focused slot, changed through either address and on either
// thread, posts exactly one state under the slot's address and one under family 32.
TEST_P (FocusedFxPostsOnce, EachChangeOnceUnderEachAddress)
{
    const auto& c = GetParam();
    FxRig setup;
    ASSERT_TRUE (setFocusThroughCentre (setup, 4));
    setup.settle();
    setup.log.clear();
    const auto own = FxRig::slotAddress (4, c.number);
    const auto alias = FxRig::focusedAddress (c.number);
    const auto to = c.throughFocused ? alias : own;
    bool taken = false;
    if (c.fromController)
    {
        // The join makes the thread's write to the plain bool visible before it is read. It also
        // blocks the message thread meanwhile, so performing an action must not wait for that
        // thread, or this would hang.
        std::thread controller ([&] { taken = setup.perform (to, c.action); });
        controller.join();
    }
    else
    {
        taken = setup.perform (to, c.action);
    }
    ASSERT_TRUE (taken);
    // The posts arrive through the slot's update and the centre's delivery on the message
    // thread: wait for them (bounded) before the settle that would show a second one.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! setup.posted (own).empty() && ! setup.posted (alias).empty(); }));
    setup.settle();
    const auto ownPosts = setup.posted (own);
    const auto aliasPosts = setup.posted (alias);
    ASSERT_EQ (ownPosts.size(), 1u);
    ASSERT_EQ (aliasPosts.size(), 1u);
    EXPECT_EQ (ownPosts[0], c.action.getArgument());
    EXPECT_EQ (aliasPosts[0], c.action.getArgument());
}

// Crosses 5 controls with 2 addresses and 2 threads, giving 20 cases.
std::vector<PostOnceCase> postOnceCases()
{
    const std::pair<const char*, std::pair<int, ControlAction>> controls[] {
        { "select", { Fx::selectFxControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (2)) } },
        { "onOff", { Fx::onOffControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true)) } },
        { "lock", { Fx::lockControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (true)) } },
        { "x", { Fx::paramXControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.4)) } },
        { "y", { Fx::paramYControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.7)) } }
    };
    std::vector<PostOnceCase> cases;
    for (const auto& [name, control] : controls)
        for (bool throughFocused : { true, false })
            for (bool fromController : { false, true })
                cases.push_back ({ name, control.first, control.second, throughFocused, fromController });
    return cases;
}

// Builds names such as xThrough31FromController. GoogleTest needs them unique within the suite, so
// the control's name, the address and the thread all take part.
INSTANTIATE_TEST_SUITE_P (Table, FocusedFxPostsOnce, ::testing::ValuesIn (postOnceCases()), [] (const auto& info) {
    return std::string (info.param.name) + (info.param.throughFocused ? "Through32" : "Through31")
           + (info.param.fromController ? "FromController" : "FromMessageThread");
});

struct ForwardCase
{
    int number;
    std::int32_t kind;
    ControlValue sent;
};

void PrintTo (const ForwardCase& c, std::ostream* os)
{
    *os << "control " << c.number;
}

class FocusedFxForwarding : public ::testing::TestWithParam<ForwardCase>
{
};

TEST_P (FocusedFxForwarding, AnActionAndAQueryReachTheFocusedSlot)
{
    const auto& c = GetParam();
    FxRig setup;
    ASSERT_TRUE (setFocusThroughCentre (setup, 3));
    ControlValue before;
    // Serves twice: as slot 3's value before the action and, since the slots of a new rig start
    // alike, as the value the master must still have at the end.
    ASSERT_TRUE (setup.read (FxRig::slotAddress (3, c.number), before));

    ASSERT_TRUE (setup.perform (FxRig::focusedAddress (c.number), ControlAction (c.kind, c.sent)));
    ControlValue own, alias;
    ASSERT_TRUE (setup.read (FxRig::slotAddress (3, c.number), own));
    ASSERT_TRUE (setup.read (FxRig::focusedAddress (c.number), alias));
    // Without this, an action that changed nothing would still pass the comparison of the two
    // addresses below.
    EXPECT_NE (own, before) << "the slot took the action";
    EXPECT_EQ (alias, own);
    // The slot of the previous focus and the master were left alone.
    ControlValue master;
    ASSERT_TRUE (setup.read (FxRig::slotAddress (0, c.number), master));
    EXPECT_EQ (master, before);
}

// Each value sent must differ from the control's starting value, because the test expects a
// change.
std::vector<ForwardCase> forwardCases()
{
    std::vector<ForwardCase> cases {
        { Fx::selectFxControl, ControlAction::SetInteger, ControlValue::integer (2) },
        { Fx::onOffControl, ControlAction::SetLogic, ControlValue::logic (true) },
        { Fx::lockControl, ControlAction::SetLogic, ControlValue::logic (true) },
        { Fx::paramXControl, ControlAction::SetNormal, ControlValue::normal (0.15) },
        { Fx::paramYControl, ControlAction::SetNormal, ControlValue::normal (0.85) },
        { Fx::rollOnOffControl, ControlAction::SetLogic, ControlValue::logic (true) },
        { Fx::rollLengthControl, ControlAction::SetReal, ControlValue::real (1.5) },
    };
    // Adds one case per entry of the length table, numbered upwards from the first toggle, so a
    // longer table is covered without an edit here.
    for (int toggle = 0; toggle < static_cast<int> (Fx::rollToggleLengths.size()); ++toggle)
        cases.push_back ({ Fx::firstRollToggleControl + toggle, ControlAction::SetLogic, ControlValue::logic (true) });
    return cases;
}

// The control number alone names a case, so no number may appear twice in the table.
INSTANTIATE_TEST_SUITE_P (Table, FocusedFxForwarding, ::testing::ValuesIn (forwardCases()),
                          [] (const auto& info) { return "control" + std::to_string (info.param.number); });

TEST (FocusedFx, TheNamesListFollowsTheFocusedKindAndPicksIt)
{
    FxRig setup (session_rig::standardSwitches(), true);
    auto* registry = sorvane::DataSourceRegistry::getInstanceWithoutCreating();
    ASSERT_NE (registry, nullptr);
    // Made after the focused effect, the engine's list replaced the placeholder it found.
    auto* names = setup.focused().getNamesSource();
    ASSERT_NE (names, nullptr);
    EXPECT_EQ (names, registry->findDataSource (FocusedFx::namesSourceUri));
    EXPECT_FALSE (registry->isPlaceholder (*names));
    // Entry 3 is picked below, so the list needs at least four.
    ASSERT_GT (names->getNumEntries(), 3);

    // Picked in the list: the focused slot (the master) takes the kind.
    names->setSelected (3, true, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return setup.slot (0).getEffectKind() == 3; }));

    // A focus change and a kind chosen on the slot itself show in the list.
    setup.slot (5).selectEffect (1);
    // The master has kind 3 and slot 5 has kind 1, so the list can show 1 only by following the
    // focus.
    ASSERT_TRUE (setFocusThroughCentre (setup, 5));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return names->getFirstSelectedIndex() == 1; }));
    setup.slot (5).selectEffect (2);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return names->getFirstSelectedIndex() == 2; }));
    // Moving the list's selection to match slot 5 must not count as a pick for the slot that was
    // in focus before.
    EXPECT_EQ (setup.slot (0).getEffectKind(), 3) << "the master kept its kind";
}

TEST (FocusedFx, APackLoadFocusesTheMaster)
{
    FxRig setup;
    const auto made = pack_testing::makeFilledPack (setup.rig, "FocusPack", 2, 2);
    // The focus has to leave 0 first; otherwise the wait after the load would be satisfied at once
    // and prove nothing.
    ASSERT_TRUE (setFocusThroughCentre (setup, 2));
    ASSERT_EQ (setup.focused().getTarget(), &setup.slot (2));

    setup.session().loadSamplePack (made.packId);
    // The row checks below follow without another wait, so the load must have handed out its rows
    // by the time the focus reads 0.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return setup.focused().getFocus() == 0; }));
    EXPECT_EQ (setup.focused().getTarget(), &setup.slot (0));
    // The load gave the master the pack and the loaded columns' slots their rows.
    EXPECT_TRUE (setup.slot (0).hasPackRow());
    EXPECT_EQ (setup.slot (0).getSessionRowId(), made.sessionId);
    EXPECT_TRUE (setup.slot (1).hasColumnRow());
    EXPECT_TRUE (setup.slot (2).hasColumnRow());
    EXPECT_FALSE (setup.slot (3).hasColumnRow());
}
} // namespace focused_fx_test
