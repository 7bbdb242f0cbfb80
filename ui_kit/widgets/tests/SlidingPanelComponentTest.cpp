/*
 * Exercises a container that puts its panels side by side on a strip and moves that strip behind a
 * viewport to show one of them. Tests add panels, change the current one directly or through
 * clicks, and then compare index, enabled or visible state, title, listener calls and bounds. The
 * index changes at once while the strip may still be sliding, so most position checks set the
 * duration to 0 or pump until the shared desktop animator is done. Clicks arrive through the
 * message loop and need pumping too. Several tests delete components or listeners halfway to pin
 * down ownership and reentrancy.
 */
#include "testing/MessagePump.h"
#include "ui_kit/tests/KitTestSupport.h"
#include "ui_kit/widgets/SlidingPanelComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kelt::SlidingPanelComponent;
using PanelRect = juce::Rectangle<int>;

namespace
{
/** A panel that counts the visibility calls it gets. */
struct ProbePanel : juce::Component
{
    void visibilityChanged() override { ++visibilityCalls; }
    // Tests compare this with a reading taken just before the call they examine, so calls made
    // while the panels were being added do not count.
    int visibilityCalls = 0;
};

// Keeps the whole sequence, including the call a listener gets on registration. Tests that care
// only about later changes clear it after registering.
struct IndexRecorder : SlidingPanelComponent::Listener
{
    void slidingPanelChanged (int index) override { calls.push_back (index); }
    std::vector<int> calls;
};

/** A button that sets its flag when deleted. */
struct WatchedButton : juce::TextButton
{
    explicit WatchedButton (bool& f) : flag (f) {}
    ~WatchedButton() override { flag = true; }
    bool& flag;
};

/** Adds owned panels "p0" .. "p<n-1>", each titled "title i", and returns them. */
std::vector<ProbePanel*> addPanels (SlidingPanelComponent& s, int n)
{
    // The sliding panel owns what is added here. The returned pointers are for looking only and
    // dangle once a panel is removed or its owner is deleted.
    std::vector<ProbePanel*> added;
    for (int i = 0; i < n; ++i)
    {
        auto* p = new ProbePanel();
        s.addPanel ("p" + juce::String (i), p, true);
        // Titles are set by position, which matches the panel just added only when the sliding
        // panel was empty at the start.
        s.setPanelTitle (i, "title " + juce::String (i));
        added.push_back (p);
    }
    return added;
}

// Reaches the strip through the first panel's parent, so at least one panel must exist and its
// component must not have been deleted. The nesting from the inside out is panel, strip, viewport,
// sliding panel.
juce::Component& stripOf (SlidingPanelComponent& s)
{
    return *s.getPanelComponent (0)->getParentComponent();
}

juce::Component& viewportOf (SlidingPanelComponent& s)
{
    return *stripOf (s).getParentComponent();
}

// Slides run on the desktop's single animator, which outlives any sliding panel. That is why a
// test can still ask it about a strip after the strip's owner is gone.
juce::ComponentAnimator& slideAnimator()
{
    return juce::Desktop::getInstance().getAnimator();
}

/** Panels of a sliding panel that slides at once, 300 x 200. */
struct SlidingPanel : ::testing::Test
{
    explicit SlidingPanel (int style = SlidingPanelComponent::titleBarStyle) : sliding (style)
    {
        // With no duration the strip jumps to its place within showPanel, so tests using this
        // fixture can check positions right after the call without pumping messages.
        sliding.setAnimationDuration (0);
        sliding.setBounds (0, 0, 300, 200);
    }

    SlidingPanelComponent sliding;
    // Members are destroyed in reverse order, so the recorder goes before the sliding panel. Tests
    // that register it therefore take it off again before they end.
    IndexRecorder recorder;
};
} // namespace

TEST_F (SlidingPanel, AddingAnExistingNameReturnsItsIndexAndAddsNothing)
{
    addPanels (sliding, 2);
    bool deleted = false;
    auto extra = std::make_unique<kit_testing::DeletionWatch> (deleted);

    // The name decides, not the component: the new component is ignored and not given a parent,
    // and the index of the existing panel comes back.
    EXPECT_EQ (sliding.addPanel ("p1", extra.get(), false), 1);
    EXPECT_EQ (sliding.getNumPanels(), 2);
    EXPECT_EQ (extra->getParentComponent(), nullptr);
    EXPECT_EQ (sliding.addPanel ("P1", extra.get(), false), 2) << "names compare exactly";
}

TEST_F (SlidingPanel, NullComponentAddsNothing)
{
    // The value -1 serves both as the result of a refused addition and as the current index while
    // there are no panels.
    EXPECT_EQ (sliding.addPanel ("none", nullptr, false), -1);
    EXPECT_EQ (sliding.getNumPanels(), 0);
    EXPECT_EQ (sliding.getCurrentIndex(), -1);
}

TEST_F (SlidingPanel, FirstPanelIsShownAtOnceLaterOnesAreNot)
{
    sliding.addSlidingPanelListener (&recorder);
    const auto panels = addPanels (sliding, 3);

    EXPECT_EQ (sliding.getCurrentIndex(), 0);
    // The -1 comes from registering while nothing is shown and the 0 from the first panel. Adding
    // the second and third panel changes no index and so calls nobody.
    EXPECT_EQ (recorder.calls, (std::vector<int> { -1, 0 }));
    EXPECT_TRUE (panels[0]->isEnabled());
    EXPECT_FALSE (panels[1]->isEnabled());
    EXPECT_FALSE (panels[2]->isEnabled());
    EXPECT_EQ (sliding.getPanelTitle (0), "title 0");
    EXPECT_EQ (sliding.getTitleLabel().getText(), "title 0");
    sliding.removeSlidingPanelListener (&recorder);
}

TEST_F (SlidingPanel, NewPanelsTakeTheirNameAsTitleAndTitlesOutOfRangeAreIgnored)
{
    sliding.addPanel ("Folders", new juce::Component(), true);
    EXPECT_EQ (sliding.getPanelTitle (0), "Folders");
    EXPECT_EQ (sliding.getTitleLabel().getText(), "Folders");

    // With one panel, 1 is just past the end and -1 just before the start. Writing there is
    // ignored, and reading gives an empty string.
    sliding.setPanelTitle (1, "nowhere");
    sliding.setPanelTitle (-1, "nowhere");
    EXPECT_EQ (sliding.getPanelTitle (1), "");
    EXPECT_EQ (sliding.getPanelTitle (-1), "");

    sliding.setPanelTitle (0, "Music");
    // Panel 0 is the one shown, so changing its title must also reach the visible label.
    EXPECT_EQ (sliding.getTitleLabel().getText(), "Music");
}

TEST_F (SlidingPanel, InsertionIndexIsClampedAndNegativeAppends)
{
    struct Case
    {
        int insertAt;
        juce::StringArray order;
    };
    // Two panels already exist, so 2 is the last valid position and 9 is clamped to it. The
    // expected return value is the place of "new" in the order: inserting at 1 gives a, new, b and
    // thus 1.
    const Case cases[] = {
        { -1, { "a", "b", "new" } },
        { 0, { "new", "a", "b" } },
        { 1, { "a", "new", "b" } },
        { 2, { "a", "b", "new" } },
        { 9, { "a", "b", "new" } },
    };
    for (const auto& c : cases)
    {
        SlidingPanelComponent s (SlidingPanelComponent::dotsStyle);
        s.addPanel ("a", new juce::Component(), true);
        s.addPanel ("b", new juce::Component(), true);
        EXPECT_EQ (s.addPanel ("new", new juce::Component(), true, c.insertAt), c.order.indexOf ("new")) << c.insertAt;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (s.getPanelName (i), c.order[i]) << c.insertAt;
            // Dots carry their own index, which must follow the new order, or a click after an
            // insertion would lead to the wrong panel.
            EXPECT_EQ (s.getDotButton (i)->getIndex(), i) << c.insertAt;
        }
    }
}

TEST_F (SlidingPanel, InsertingBeforeTheShownPanelKeepsItShown)
{
    const auto panels = addPanels (sliding, 2);
    sliding.showPanel (1);
    sliding.addSlidingPanelListener (&recorder);
    recorder.calls.clear();

    auto* front = new ProbePanel();
    EXPECT_EQ (sliding.addPanel ("front", front, true, 0), 0);

    // The same panel stays on screen, but its index moves from 1 to 2 because one now lies before
    // it. The strip goes from -300 to -600 to match, and listeners are not called because what is
    // shown has not changed.
    EXPECT_EQ (sliding.getCurrentIndex(), 2);
    EXPECT_EQ (sliding.getPanelComponent (2), panels[1]);
    EXPECT_TRUE (panels[1]->isEnabled());
    EXPECT_FALSE (front->isEnabled());
    EXPECT_EQ (stripOf (sliding).getX(), -2 * 300);
    EXPECT_TRUE (recorder.calls.empty());
    sliding.removeSlidingPanelListener (&recorder);
}

TEST_F (SlidingPanel, ShowPanelOutOfRangeChangesNothing)
{
    const auto panels = addPanels (sliding, 2);
    sliding.addSlidingPanelListener (&recorder);
    recorder.calls.clear();

    // With two panels these are one below the range, one just past it and one far outside. None is
    // clamped to a valid panel.
    for (int index : { -1, 2, 99 })
        sliding.showPanel (index);

    EXPECT_EQ (sliding.getCurrentIndex(), 0);
    EXPECT_TRUE (panels[0]->isEnabled());
    EXPECT_TRUE (recorder.calls.empty());
    sliding.removeSlidingPanelListener (&recorder);
}

TEST_F (SlidingPanel, ShowingTheShownPanelOnlyRefreshesIt)
{
    const auto panels = addPanels (sliding, 2);
    sliding.addSlidingPanelListener (&recorder);
    recorder.calls.clear();
    const auto before = panels[0]->visibilityCalls;

    sliding.showPanel (0);

    EXPECT_TRUE (recorder.calls.empty());
    // Showing the current panel again still gives it one visibility call, which lets a panel
    // refresh itself, but it is no change for the listeners.
    EXPECT_EQ (panels[0]->visibilityCalls, before + 1);
    EXPECT_TRUE (panels[0]->isEnabled());
    EXPECT_EQ (sliding.getCurrentIndex(), 0);
    sliding.removeSlidingPanelListener (&recorder);
}

TEST_F (SlidingPanel, ShowPanelMovesTheStripSwapsTheEnabledPanelAndRetitles)
{
    const auto panels = addPanels (sliding, 3);
    const auto before = panels[2]->visibilityCalls;

    sliding.showPanel (2);

    EXPECT_EQ (sliding.getCurrentIndex(), 2);
    EXPECT_FALSE (panels[0]->isEnabled());
    EXPECT_TRUE (panels[2]->isEnabled());
    EXPECT_EQ (panels[2]->visibilityCalls, before + 1);
    // Three panels of 300 make the strip 900 wide, and panel 2 starts at 2 * 300, hence x = -600.
    // The title row takes 30 of the 200 in height and leaves 170.
    EXPECT_EQ (stripOf (sliding).getBounds(), PanelRect (-600, 0, 900, 170));
    EXPECT_EQ (sliding.getTitleLabel().getText(), "title 2");
    // The shown panel is the one that fills the viewport.
    const auto onScreen = panels[2]->getBounds() + stripOf (sliding).getPosition();
    // Adding the two positions cancels out: the panel lies at 600 on the strip and the strip at
    // -600 in the viewport.
    EXPECT_EQ (onScreen, viewportOf (sliding).getLocalBounds());
}

TEST_F (SlidingPanel, ListenersHearEveryChangeLastAddedFirst)
{
    std::vector<int> order;
    struct Ordered : SlidingPanelComponent::Listener
    {
        Ordered (std::vector<int>& o, int i) : order (o), id (i) {}
        void slidingPanelChanged (int index) override
        {
            // The listeners are added after the panels and are told index 0 on registration. Only
            // the later change to 1 may count, otherwise those first calls would mix into the
            // order.
            if (index == 1)
                order.push_back (id);
        }
        std::vector<int>& order;
        int id;
    } first (order, 1), second (order, 2), third (order, 3);

    addPanels (sliding, 2);
    for (auto* l : { &first, &second, &third })
        sliding.addSlidingPanelListener (l);
    sliding.showPanel (1);

    EXPECT_EQ (order, (std::vector<int> { 3, 2, 1 }));
    for (auto* l : { &first, &second, &third })
        sliding.removeSlidingPanelListener (l);
}

TEST_F (SlidingPanel, ANewListenerIsToldTheShownIndexOnceAndNeverTwice)
{
    sliding.addListener (&recorder);
    sliding.addListener (&recorder);
    sliding.addListener (nullptr);
    // One call in total: the first registration reports -1, while the repeated one and the null
    // pointer are both ignored.
    EXPECT_EQ (recorder.calls, (std::vector<int> { -1 }));

    addPanels (sliding, 2);
    sliding.showPanel (1);
    EXPECT_EQ (recorder.calls, (std::vector<int> { -1, 0, 1 }));

    IndexRecorder late;
    sliding.addSlidingPanelListener (&late);
    // A listener that comes late hears the current index straight away, so it needs no separate
    // query to get in step.
    EXPECT_EQ (late.calls, (std::vector<int> { 1 }));

    sliding.removeListener (&recorder);
    sliding.showPanel (0);
    // Panel 0 is shown now, but the recorder has left, so its last entry remains the 1 from
    // before.
    EXPECT_EQ (recorder.calls.back(), 1);
    EXPECT_EQ (late.calls.back(), 0);
    sliding.removeSlidingPanelListener (&late);
}

TEST_F (SlidingPanel, AListenerOfEitherOperationNameIsCalled)
{
    struct PanelChangedOnly : SlidingPanelComponent::Listener
    {
        // Only this one of the two callbacks is overridden, and it must receive the same sequence
        // that a slidingPanelChanged listener would get.
        void panelChanged (int index) override { calls.push_back (index); }
        std::vector<int> calls;
    } listener;

    sliding.addListener (&listener);
    addPanels (sliding, 2);
    sliding.showNextPanel();

    EXPECT_EQ (listener.calls, (std::vector<int> { -1, 0, 1 }));
    sliding.removeListener (&listener);
}

TEST_F (SlidingPanel, AListenerMayLeaveOrShowAnotherPanelFromItsCall)
{
    struct Redirect : SlidingPanelComponent::Listener
    {
        void slidingPanelChanged (int index) override
        {
            calls.push_back (index);
            if (index == 1 && owner != nullptr)
            {
                // Leaving before calling showPanel means that the nested change to 2 does not come
                // back to this listener.
                owner->removeSlidingPanelListener (this);
                owner->showPanel (2);
            }
        }
        SlidingPanelComponent* owner = nullptr;
        std::vector<int> calls;
    } redirect;

    const auto panels = addPanels (sliding, 3);
    sliding.addSlidingPanelListener (&recorder); // told after the redirect, being older
    sliding.addSlidingPanelListener (&redirect);
    redirect.owner = &sliding;
    recorder.calls.clear();

    // Showing 1 calls the redirect first, as it was added last. It leaves and shows 2, which tells
    // the recorder 2. Back in the outer round, the news of 1 is out of date and must be dropped,
    // or the recorder would end on 1 while panel 2 is shown.
    sliding.showPanel (1);

    EXPECT_EQ (sliding.getCurrentIndex(), 2);
    EXPECT_EQ (redirect.calls, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (recorder.calls, (std::vector<int> { 2 }));
    EXPECT_FALSE (panels[1]->isEnabled());
    EXPECT_TRUE (panels[2]->isEnabled());
    sliding.removeSlidingPanelListener (&recorder);
}

TEST_F (SlidingPanel, AListenerRemovingAnotherIsToldOnceAndTheRemovedNotAtAll)
{
    struct Remover : SlidingPanelComponent::Listener
    {
        void slidingPanelChanged (int index) override
        {
            calls.push_back (index);
            // The list of listeners shrinks here while it is being walked, which is the situation
            // under test.
            if (index == 1)
                owner->removeSlidingPanelListener (victim);
        }
        SlidingPanelComponent* owner = nullptr;
        SlidingPanelComponent::Listener* victim = nullptr;
        std::vector<int> calls;
    } remover;
    IndexRecorder between;

    addPanels (sliding, 2);
    remover.owner = &sliding;
    remover.victim = &recorder;
    sliding.addSlidingPanelListener (&recorder);
    sliding.addSlidingPanelListener (&between);
    sliding.addSlidingPanelListener (&remover);

    // The newest is called first, so the order is remover, between, recorder. The remover takes
    // out the recorder before its turn. Between must still be reached exactly once, neither
    // skipped nor repeated because positions have shifted.
    sliding.showPanel (1);

    EXPECT_EQ (remover.calls, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (between.calls, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (recorder.calls, (std::vector<int> { 0 }));
    sliding.removeSlidingPanelListener (&between);
    sliding.removeSlidingPanelListener (&remover);
}

TEST (SlidingPanelLifetime, AListenerMayDeleteTheSlidingPanel)
{
    struct Deleter : SlidingPanelComponent::Listener
    {
        void slidingPanelChanged (int index) override
        {
            if (index == 1)
                owner.reset();
        }
        std::unique_ptr<SlidingPanelComponent> owner;
    } deleter;

    deleter.owner = std::make_unique<SlidingPanelComponent> (SlidingPanelComponent::titleBarStyle);
    addPanels (*deleter.owner, 2);
    deleter.owner->addSlidingPanelListener (&deleter);
    deleter.owner->showPanel (1);
    EXPECT_EQ (deleter.owner, nullptr);
}

TEST (SlidingPanelLifetime, OwnedComponentsAndTheCornerGoWithTheirOwnerUnownedOnesStay)
{
    bool ownedGone = false, unownedGone = false, cornerGone = false, backGone = false;
    auto unowned = std::make_unique<kit_testing::DeletionWatch> (unownedGone);
    {
        // The inner scope ends the sliding panel's life while the flags and the unowned component
        // are still there to be examined.
        SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
        s.addPanel ("owned", new kit_testing::DeletionWatch (ownedGone), true);
        s.addPanel ("unowned", unowned.get(), false);
        s.setCornerComponent (new kit_testing::DeletionWatch (cornerGone));
        s.setBackButton (new WatchedButton (backGone));
    }
    EXPECT_TRUE (ownedGone);
    EXPECT_TRUE (cornerGone);
    EXPECT_TRUE (backGone);
    EXPECT_FALSE (unownedGone);
    // An unowned component is also taken out of the strip, so it does not keep a parent that no
    // longer exists.
    EXPECT_EQ (unowned->getParentComponent(), nullptr);
}

TEST (SlidingPanelLifetime, APanelDeletedByItsOwnerLeavesAnEmptyPlace)
{
    SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
    s.setBounds (0, 0, 300, 200);
    auto gone = std::make_unique<juce::Component>();
    s.addPanel ("a", new juce::Component(), true);
    s.addPanel ("gone", gone.get(), false);
    // Deleting the component does not remove its panel entry: the name and index stay, and the
    // component reads as null from here on.
    gone.reset();

    EXPECT_EQ (s.getPanelComponent (1), nullptr);
    // Showing, laying out and removing all have to cope with the null component. Panel 1 is
    // current when it is removed, so the index falls back to 0.
    s.showPanel (1);
    s.resized();
    s.removePanel ("gone");
    EXPECT_EQ (s.getNumPanels(), 1);
    EXPECT_EQ (s.getCurrentIndex(), 0);
}

TEST_F (SlidingPanel, RemovingPanelsDeletesOnlyOwnedComponents)
{
    bool ownedGone = false, unownedGone = false;
    auto unowned = std::make_unique<kit_testing::DeletionWatch> (unownedGone);
    sliding.addPanel ("owned", new kit_testing::DeletionWatch (ownedGone), true);
    sliding.addPanel ("unowned", unowned.get(), false);

    sliding.removePanel ("unowned");
    EXPECT_FALSE (unownedGone);
    EXPECT_EQ (unowned->getParentComponent(), nullptr);

    // An unknown name and an index past the end are both ignored, which the unchanged count of 1
    // confirms.
    sliding.removePanel ("missing");
    sliding.removePanel (5);
    EXPECT_EQ (sliding.getNumPanels(), 1);

    sliding.removePanel (0);
    EXPECT_TRUE (ownedGone);
    EXPECT_EQ (sliding.getNumPanels(), 0);
    // Removing the last remaining panel returns the index to -1, the same state as before anything
    // was added.
    EXPECT_EQ (sliding.getCurrentIndex(), -1);
}

TEST_F (SlidingPanel, RemovingTheShownLastPanelMovesTheIndexWithoutShowing)
{
    const auto panels = addPanels (sliding, 3);
    sliding.showPanel (2);
    sliding.addSlidingPanelListener (&recorder);
    recorder.calls.clear();

    // The shown panel was the last one, so the index has to drop from 2 to 1 to stay in range.
    // Title and strip follow, but the neighbour stays disabled and listeners hear nothing, since a
    // removal does not count as showing a panel.
    sliding.removePanel (2);

    EXPECT_EQ (sliding.getCurrentIndex(), 1);
    EXPECT_TRUE (recorder.calls.empty());
    EXPECT_FALSE (panels[1]->isEnabled());
    EXPECT_EQ (stripOf (sliding).getBounds(), PanelRect (-300, 0, 600, 170));
    EXPECT_EQ (sliding.getTitleLabel().getText(), "title 1");
    sliding.removeSlidingPanelListener (&recorder);
}

TEST_F (SlidingPanel, RemovingAPanelBeforeTheShownOneKeepsItShown)
{
    const auto panels = addPanels (sliding, 3);
    sliding.showPanel (2);

    // Everything behind the removed panel moves down by one. The shown panel goes from index 2 to
    // 1 and the strip from -600 to -300, so the same component stays in view and enabled.
    sliding.removePanel (0);

    EXPECT_EQ (sliding.getCurrentIndex(), 1);
    EXPECT_EQ (sliding.getPanelComponent (1), panels[2]);
    EXPECT_TRUE (panels[2]->isEnabled());
    EXPECT_EQ (stripOf (sliding).getX(), -300);
}

TEST_F (SlidingPanel, RemoveAllPanelsLeavesNothingShown)
{
    addPanels (sliding, 3);
    sliding.showPanel (1);
    sliding.removeAllPanels();

    EXPECT_EQ (sliding.getNumPanels(), 0);
    EXPECT_EQ (sliding.getCurrentIndex(), -1);
    EXPECT_EQ (sliding.getTitleLabel().getText(), "");
    EXPECT_FALSE (sliding.getPreviousButton().isEnabled());

    // After being emptied, the sliding panel treats the next addition like a first one and shows
    // it immediately.
    auto* again = new ProbePanel();
    sliding.addPanel ("again", again, true);
    EXPECT_EQ (sliding.getCurrentIndex(), 0);
    EXPECT_TRUE (again->isEnabled());
}

TEST (SlidingPanelButtons, OnlyTheButtonsThatApplyAreOn)
{
    struct Case
    {
        int panels, shown;
        bool hide, nextOn, previousOn;
    };
    // The next button applies while the shown index is below the last one, the previous button
    // while it is above 0. Of three panels with 1 shown, both apply; with 2 shown, only previous
    // does. With no panels, showPanel (-1) is ignored and neither applies.
    const Case cases[] = {
        { 0, -1, false, false, false }, { 1, 0, false, false, false }, { 2, 0, false, true, false },
        { 2, 1, false, false, true },   { 3, 1, false, true, true },   { 1, 0, true, false, false },
        { 3, 0, true, true, false },    { 3, 2, true, false, true },
    };
    for (const auto& c : cases)
    {
        SlidingPanelComponent s (SlidingPanelComponent::sideButtonsStyle);
        s.setHideUnavailableButtons (c.hide);
        addPanels (s, c.panels);
        s.showPanel (c.shown);
        // Depending on the mode, availability is expressed by visibility or by the enabled state.
        // The second lambda reads the property not in use, which must stay true so that a button
        // is never both hidden and disabled.
        const auto on = [&c] (juce::Button& b) { return c.hide ? b.isVisible() : b.isEnabled(); };
        const auto other = [&c] (juce::Button& b) { return c.hide ? b.isEnabled() : b.isVisible(); };
        SCOPED_TRACE (juce::String (c.panels) + " panels, shown " + juce::String (c.shown) + (c.hide ? ", hide" : ""));
        EXPECT_EQ (on (s.getNextButton()), c.nextOn);
        EXPECT_EQ (on (s.getPreviousButton()), c.previousOn);
        EXPECT_TRUE (other (s.getNextButton()));
        EXPECT_TRUE (other (s.getPreviousButton()));
    }
}

TEST (SlidingPanelButtons, HidingUnavailableButtonsAppliesToPanelsAndCanBeUndone)
{
    SlidingPanelComponent s (SlidingPanelComponent::sideButtonsStyle);
    s.setAnimationDuration (0);
    const auto panels = addPanels (s, 2);

    // Changing the mode must convert the existing state: panel 1 was disabled and is now hidden,
    // and its enabled flag has to be given back.
    s.setHideInsteadOfDisable (true);
    EXPECT_TRUE (panels[0]->isVisible());
    EXPECT_FALSE (panels[1]->isVisible());
    EXPECT_TRUE (panels[1]->isEnabled());
    EXPECT_FALSE (s.getPreviousButton().isVisible());
    EXPECT_TRUE (s.getPreviousButton().isEnabled());

    s.showPanel (1);
    EXPECT_FALSE (panels[0]->isVisible());
    EXPECT_TRUE (panels[1]->isVisible());

    // The way back is converted as well. Panel 0 becomes visible again but disabled, and the next
    // button returns disabled because panel 1 is the last.
    s.setHideInsteadOfDisable (false);
    EXPECT_TRUE (panels[0]->isVisible());
    EXPECT_FALSE (panels[0]->isEnabled());
    EXPECT_TRUE (panels[1]->isEnabled());
    EXPECT_TRUE (s.getNextButton().isVisible());
    EXPECT_FALSE (s.getNextButton().isEnabled());
}

TEST (SlidingPanelButtons, SideButtonsStepThroughThePanels)
{
    SlidingPanelComponent s (SlidingPanelComponent::sideButtonsStyle);
    s.setAnimationDuration (0);
    addPanels (s, 3);
    EXPECT_EQ (s.getNextButton().getButtonText(), ">");
    EXPECT_EQ (s.getPreviousButton().getButtonText(), "<");

    // triggerClick only posts the click, so the index changes once the message loop has run.
    // Waiting after each click also ensures that the next one starts from the new panel.
    s.getNextButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&s] { return s.getCurrentIndex() == 1; }));
    s.getNextButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&s] { return s.getCurrentIndex() == 2; }));
    s.getPreviousButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&s] { return s.getCurrentIndex() == 1; }));
}

TEST (SlidingPanelButtons, TheBackBarAlwaysReturnsToTheFirstPanel)
{
    SlidingPanelComponent s (SlidingPanelComponent::backBarStyle);
    s.setAnimationDuration (0);
    addPanels (s, 4);
    s.showPanel (3);
    EXPECT_EQ (s.getPreviousButton().getButtonText(), juce::translate ("BACK"));
    EXPECT_EQ (s.getPreviousButton().getParentComponent(), &s);

    // The jump from 3 must end at 0. Going back by a single step would stop at 2.
    s.getPreviousButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&s] { return s.getCurrentIndex() == 0; }));
}

TEST (SlidingPanelButtons, TheTitleRowsBackButtonShowsThePreviousPanel)
{
    SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
    s.setAnimationDuration (0);
    addPanels (s, 3);
    s.showPanel (2);
    EXPECT_EQ (s.getPreviousButton().getButtonText(), "<");

    // In this style the button goes back one step, from 2 to 1, whereas the same button in the
    // back bar style jumps to the first panel.
    s.getPreviousButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&s] { return s.getCurrentIndex() == 1; }));
}

TEST (SlidingPanelButtons, AReplacementBackButtonIsAdoptedAndTheOldOneDeleted)
{
    SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
    s.setAnimationDuration (0);
    s.setBounds (0, 0, 300, 200);
    addPanels (s, 2);
    s.showPanel (1);

    bool firstGone = false, secondGone = false;
    auto* first = new WatchedButton (firstGone);
    s.setBackButton (first);
    EXPECT_EQ (first->getParentComponent(), &s);
    EXPECT_EQ (first->getBounds(), PanelRect (0, 0, 30, 30));
    // Panel 1 is shown, so there is something to go back to, and the adopted button takes over the
    // enabled state that fits this.
    EXPECT_TRUE (first->isEnabled());

    s.setPreviousButton (new WatchedButton (secondGone));
    EXPECT_TRUE (firstGone);
    // Null is ignored and does not remove the button: the second one is still alive and still
    // works in the click below.
    s.setPreviousButton (nullptr);
    EXPECT_FALSE (secondGone);

    s.getPreviousButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&s] { return s.getCurrentIndex() == 0; }));
    // The availability updates have to reach the adopted button, not only the one the sliding
    // panel started with.
    EXPECT_FALSE (s.getPreviousButton().isEnabled());
}

TEST (SlidingPanelButtons, TheExtraButtonIsNamedAndTalksToItsListener)
{
    struct Clicks : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++count; }
        int count = 0;
    } clicks;

    SlidingPanelComponent s (SlidingPanelComponent::backBarStyle);
    s.setBounds (0, 0, 300, 200);
    addPanels (s, 2);
    auto* extra = s.setExtraButton ("Edit", &clicks);

    ASSERT_NE (extra, nullptr);
    EXPECT_EQ (s.getExtraButton(), extra);
    EXPECT_EQ (extra->getName(), "extraButton");
    EXPECT_EQ (extra->getButtonText(), "Edit");
    EXPECT_EQ (extra->getParentComponent(), &s);
    // The button is 60 wide and sits at the right end of the bar: 300 - 60 = 240.
    EXPECT_EQ (extra->getBounds(), PanelRect (240, 0, 60, 30));

    extra->triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&clicks] { return clicks.count == 1; }));
    // The click goes to the caller's listener only and must not move the panels.
    EXPECT_EQ (s.getCurrentIndex(), 0);

    // A null listener is allowed, and the second button takes the place of the first.
    auto* second = s.setExtraButton ("Done", nullptr);
    EXPECT_EQ (s.getExtraButton(), second);
    EXPECT_EQ (second->getButtonText(), "Done");
}

TEST (SlidingPanelDots, DotsShowOnlyInTheirStyleAndAClickShowsTheirPanel)
{
    // Dots exist as children in every style tried here and merely stay invisible in the others, so
    // getDotButton can be used whatever the style.
    for (int style = 0; style <= 4; ++style)
    {
        SlidingPanelComponent s (style);
        addPanels (s, 2);
        EXPECT_EQ (s.getDotButton (0)->isVisible(), style == SlidingPanelComponent::dotsStyle) << style;
        EXPECT_EQ (s.getDotButton (1)->getParentComponent(), &s) << style;
    }

    SlidingPanelComponent s (SlidingPanelComponent::dotsStyle);
    s.setAnimationDuration (0);
    addPanels (s, 3);
    s.getDotButton (2)->triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&s] { return s.getCurrentIndex() == 2; }));
}

TEST (SlidingPanelDots, RemovingAPanelTakesItsDotAwayAndRenumbersTheRest)
{
    SlidingPanelComponent s (SlidingPanelComponent::dotsStyle);
    s.setAnimationDuration (0);
    s.setBounds (0, 0, 300, 200);
    const auto panels = addPanels (s, 4);
    // Counts the actual child components instead of asking for the number of panels, so a dot that
    // lost its panel but stayed in the parent would be noticed.
    const auto dotChildren = [&s] {
        int count = 0;
        for (auto* child : s.getChildren())
            count += dynamic_cast<SlidingPanelComponent::DotButton*> (child) != nullptr ? 1 : 0;
        return count;
    };
    ASSERT_EQ (dotChildren(), 4);

    s.removePanel ("p1");

    EXPECT_EQ (dotChildren(), 3);
    ASSERT_EQ (s.getNumPanels(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (s.getDotButton (i)->getIndex(), i);
    // Three dots of 20 take 60, so the row starts at (300 - 60) / 2 = 120 and the last dot lies at
    // 160. With four dots the row would have started at 110.
    EXPECT_EQ (s.getDotButton (2)->getBounds(), PanelRect (160, 170, 20, 20));

    s.getDotButton (2)->triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&s] { return s.getCurrentIndex() == 2; }));
    // The component added fourth now has index 2, so the click on the renumbered dot must lead to
    // it.
    EXPECT_TRUE (panels[3]->isEnabled());
}

TEST (SlidingPanelDots, DotsLieInABandAtTheBottomCentred)
{
    struct Case
    {
        int width, height, panels;
        std::vector<PanelRect> dots;
    };
    // The row is centred even when it does not fit. Two dots need 40 in a width of 30, so it
    // starts at (30 - 40) / 2 = -5, and the second dot begins at 15 with only 15 left for it.
    const Case cases[] = {
        { 300, 200, 3, { { 120, 170, 20, 20 }, { 140, 170, 20, 20 }, { 160, 170, 20, 20 } } },
        { 300, 30, 2, { { 130, 10, 20, 10 }, { 150, 10, 20, 10 } } },  // band limited by the height
        { 30, 100, 2, { { -5, 70, 20, 20 }, { 15, 70, 15, 20 } } },    // the last dot cut to the width
    };
    for (const auto& c : cases)
    {
        SlidingPanelComponent s (SlidingPanelComponent::dotsStyle);
        s.setBounds (0, 0, c.width, c.height);
        addPanels (s, c.panels);
        for (int i = 0; i < c.panels; ++i)
            EXPECT_EQ (s.getDotButton (i)->getBounds(), c.dots[(size_t) i]) << c.width << "x" << c.height << " dot " << i;
    }
}

TEST (SlidingPanelDots, TheShownPanelsDotIsFilledTheOthersOutlined)
{
    SlidingPanelComponent s (SlidingPanelComponent::dotsStyle);
    s.setBounds (0, 0, 300, 200);
    addPanels (s, 2);

    const auto shown = s.getDotButton (0)->createComponentSnapshot ({ 0, 0, 20, 20 });
    const auto other = s.getDotButton (1)->createComponentSnapshot ({ 0, 0, 20, 20 });

    // The centre tells the two states apart: a filled dot is white there, an outlined one lets the
    // background through.
    EXPECT_EQ (shown.getPixelAt (10, 10), juce::Colours::white);
    EXPECT_EQ (other.getPixelAt (10, 10).getAlpha(), 0);
    // Pixel (5, 10) lies on the outline. Smoothing may leave it partly transparent, so the test
    // asks only for a clear amount of alpha and then compares the colour with the alpha taken out.
    EXPECT_GT (other.getPixelAt (5, 10).getAlpha(), 100);
    EXPECT_EQ (other.getPixelAt (5, 10).withAlpha (1.0f), juce::Colours::white);
    for (auto* image : { &shown, &other })
    {
        EXPECT_EQ (image->getPixelAt (2, 2).getAlpha(), 0) << "outside the inset dot";
        EXPECT_EQ (image->getPixelAt (17, 10).getAlpha(), 0);
    }
}

TEST (SlidingPanelLayout, EachStylePlacesItsPartsAndPanels)
{
    struct Case
    {
        int style;
        PanelRect viewport, previous, next;
    };
    // An empty rectangle means that the style does not use the button at all. The side buttons
    // take 30 at each end and leave 300 - 60 = 240 for the panels, while the two bar styles take
    // 30 off the top and leave 170.
    const Case cases[] = {
        { SlidingPanelComponent::plainStyle, { 0, 0, 300, 200 }, {}, {} },
        { SlidingPanelComponent::dotsStyle, { 0, 0, 300, 200 }, {}, {} },
        { SlidingPanelComponent::sideButtonsStyle, { 30, 0, 240, 200 }, { 0, 0, 30, 200 }, { 270, 0, 30, 200 } },
        { SlidingPanelComponent::titleBarStyle, { 0, 30, 300, 170 }, { 0, 0, 30, 30 }, {} },
        { SlidingPanelComponent::backBarStyle, { 0, 30, 300, 170 }, { 0, 0, 60, 30 }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        SlidingPanelComponent s (c.style);
        s.setAnimationDuration (0);
        s.setBounds (0, 0, 300, 200);
        addPanels (s, 3);
        s.showPanel (1);

        EXPECT_EQ (viewportOf (s).getBounds(), c.viewport);
        EXPECT_EQ (viewportOf (s).getParentComponent(), &s);
        const auto w = c.viewport.getWidth(), h = c.viewport.getHeight();
        EXPECT_EQ (s.getPanelWidth(), w);
        EXPECT_EQ (s.getPanelHeight(), h);
        // Panel 1 is shown, so the strip is moved left by one panel width. With side buttons that
        // gives x = -240 and a total width of 720.
        EXPECT_EQ (stripOf (s).getBounds(), PanelRect (-w, 0, 3 * w, h));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (s.getPanelComponent (i)->getBounds(), PanelRect (i * w, 0, w, h));

        // The getters return a button in every style, so being in use is judged by whether the
        // sliding panel is the parent. Bounds are compared only in that case.
        const auto previousIsChild = s.getPreviousButton().getParentComponent() == &s;
        EXPECT_EQ (previousIsChild, ! c.previous.isEmpty());
        if (previousIsChild)
        {
            EXPECT_EQ (s.getPreviousButton().getBounds(), c.previous);
        }
        const auto nextIsChild = s.getNextButton().getParentComponent() == &s;
        EXPECT_EQ (nextIsChild, ! c.next.isEmpty());
        if (nextIsChild)
        {
            EXPECT_EQ (s.getNextButton().getBounds(), c.next);
        }
        EXPECT_EQ (s.getTitleLabel().getParentComponent() == &s, c.style == SlidingPanelComponent::titleBarStyle);
    }
}

TEST (SlidingPanelLayout, TheTitleRowShowsOnlyWhileItHasSomethingToOffer)
{
    struct Case
    {
        int panels, shown;
        bool hide, alwaysShown, corner;
        int bar;
    };
    // The last column is the expected row height. With two panels and the first shown, the
    // disabled back button is enough to keep the row; in hide mode that button disappears and the
    // row goes with it, until panel 1 is shown. A corner component or the always-shown setting
    // keeps the row regardless.
    const Case cases[] = {
        { 0, -1, false, false, false, 0 }, { 1, 0, false, false, false, 0 }, { 2, 0, false, false, false, 30 },
        { 2, 0, true, false, false, 0 },   { 2, 1, true, false, false, 30 }, { 1, 0, false, true, false, 30 },
        { 0, -1, false, true, false, 30 }, { 1, 0, false, false, true, 30 }, { 1, 0, true, true, false, 30 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.panels) + " panels, shown " + juce::String (c.shown) + (c.hide ? ", hide" : "")
                      + (c.alwaysShown ? ", always" : "") + (c.corner ? ", corner" : ""));
        SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
        s.setAnimationDuration (0);
        s.setBounds (0, 0, 300, 200);
        s.setHideUnavailableButtons (c.hide);
        s.setAlwaysShowTitleRow (c.alwaysShown);
        if (c.corner)
            s.setAccessoryComponent (new juce::Component());
        addPanels (s, c.panels);
        s.showPanel (c.shown);

        // A corner component takes the first 30 pixels and pushes the rest along. The button then
        // starts at 30, and the label starts at 60 with 240 left.
        const auto d = c.corner ? 30 : 0;
        EXPECT_EQ (s.getTitleLabel().getBounds(), PanelRect (d + 30, 0, 270 - d, c.bar));
        EXPECT_EQ (s.getPreviousButton().getBounds(), PanelRect (d, 0, 30, c.bar));
        // A hidden row is laid out with height 0 while keeping its horizontal places, and the
        // panels receive the height it gives up.
        EXPECT_EQ (s.getPanelHeight(), 200 - c.bar);
        if (c.corner)
        {
            EXPECT_EQ (s.getCornerComponent()->getBounds(), PanelRect (0, 0, 30, 30));
        }
    }
}

TEST (SlidingPanelLayout, TheBackBarShowsWhileThereIsAPanelToReturnFrom)
{
    struct Case
    {
        int panels, shown;
        bool hide;
        int bar;
    };
    // With two panels and the first shown, the bar stays for its disabled button. In hide mode the
    // button is not available there, so the bar closes until a later panel is shown.
    const Case cases[] = { { 1, 0, false, 0 }, { 2, 0, false, 30 }, { 2, 0, true, 0 }, { 3, 2, true, 30 } };
    for (const auto& c : cases)
    {
        SlidingPanelComponent s (SlidingPanelComponent::backBarStyle);
        s.setAnimationDuration (0);
        s.setBounds (0, 0, 300, 200);
        s.setHideInsteadOfDisable (c.hide);
        addPanels (s, c.panels);
        s.showPanel (c.shown);
        EXPECT_EQ (s.getPreviousButton().getBounds(), PanelRect (0, 0, 60, c.bar)) << c.panels << " " << c.shown;
        EXPECT_EQ (viewportOf (s).getBounds(), PanelRect (0, c.bar, 300, 200 - c.bar)) << c.panels << " " << c.shown;
    }
}

TEST (SlidingPanelLayout, ACornerComponentIsReplacedAndTheOldOneDeleted)
{
    SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
    s.setBounds (0, 0, 300, 200);
    bool firstGone = false;
    auto* first = new kit_testing::DeletionWatch (firstGone);
    s.setCornerComponent (first);
    EXPECT_EQ (first->getParentComponent(), &s);
    // There are no panels yet, so it is the corner component alone that opens the row to its
    // height of 30.
    EXPECT_EQ (first->getBounds(), PanelRect (0, 0, 30, 30));

    auto* second = new juce::Component();
    s.setAccessoryComponent (second);
    EXPECT_TRUE (firstGone);
    EXPECT_EQ (s.getCornerComponent(), second);
    EXPECT_EQ (second->getParentComponent(), &s);

    s.setCornerComponent (nullptr);
    EXPECT_EQ (s.getCornerComponent(), nullptr);
    // Null removes the corner, unlike the back button, where null is ignored. With no panels left
    // to justify the row, it closes to height 0 and the label moves back to 30.
    EXPECT_EQ (s.getTitleLabel().getBounds(), PanelRect (30, 0, 270, 0));
}

TEST (SlidingPanelLayout, TheTitleTakesItsFontAndJustification)
{
    SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
    EXPECT_EQ (s.getTitleLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (s.getTitleLabel().getName(), "");

    const juce::Font font (21.0f, juce::Font::bold);
    s.setTitleFont (font);
    s.setTitleJustification (juce::Justification::centredLeft);
    // Both settings are applied to the label directly, so they can be read back from it without a
    // layout.
    EXPECT_EQ (s.getTitleLabel().getFont(), font);
    EXPECT_EQ (s.getTitleLabel().getJustificationType(), juce::Justification::centredLeft);
}

TEST (SlidingPanelAnimation, ASlideEndsWithTheNewPanelInTheViewport)
{
    SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
    s.setBounds (0, 0, 300, 200);
    // This is the default duration. The short one set below only keeps the test quick while still
    // leaving a real slide to observe.
    EXPECT_EQ (s.getAnimationDuration(), 300);
    s.setAnimationDuration (40);
    addPanels (s, 3);
    auto& strip = stripOf (s);
    EXPECT_EQ (strip.getX(), 0) << "the first panel comes at once";

    s.showPanel (2);
    // The index is already the new one although the strip has not arrived, so code that reads it
    // during a slide sees the destination.
    EXPECT_EQ (s.getCurrentIndex(), 2);
    EXPECT_TRUE (slideAnimator().isAnimating (&strip));
    // While the strip is moving, its own bounds are those of some moment on the way, and only the
    // animator knows where it will end.
    EXPECT_EQ (slideAnimator().getComponentDestination (&strip), PanelRect (-600, 0, 900, 170));

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&strip] { return ! slideAnimator().isAnimating (&strip); }));
    EXPECT_EQ (strip.getBounds(), PanelRect (-600, 0, 900, 170));
    EXPECT_EQ (strip.getAlpha(), 1.0f);
}

TEST (SlidingPanelAnimation, LayingOutDuringASlideKeepsItOrRetargetsIt)
{
    SlidingPanelComponent s (SlidingPanelComponent::plainStyle);
    s.setBounds (0, 0, 300, 200);
    addPanels (s, 2);
    auto& strip = stripOf (s);

    s.showPanel (1);
    // A layout in the middle of a slide is ordinary, for example when a parent is laid out. As the
    // destination is unchanged, it must not make the strip jump to the end.
    s.resized();
    EXPECT_TRUE (slideAnimator().isAnimating (&strip)) << "a layout to the same place leaves the slide going";

    s.setAnimationDuration (40);
    // Panel 1 now starts at 400, so the destination moves from -300 to -400. The strip takes its
    // new size of 800 x 100 at once, as do the panels, and the animation covers the rest of the
    // way.
    s.setBounds (0, 0, 400, 100);
    EXPECT_TRUE (slideAnimator().isAnimating (&strip));
    EXPECT_EQ (slideAnimator().getComponentDestination (&strip), PanelRect (-400, 0, 800, 100));
    EXPECT_EQ (strip.getHeight(), 100) << "only the position slides";
    EXPECT_EQ (s.getPanelComponent (1)->getBounds(), PanelRect (400, 0, 400, 100));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&strip] { return ! slideAnimator().isAnimating (&strip); }));
    EXPECT_EQ (strip.getBounds(), PanelRect (-400, 0, 800, 100));

    s.showPanel (0);
    // The slide back to panel 0 is already running with the earlier duration. The change takes
    // effect at the following layout, which ends the slide and puts the strip at 0.
    s.setAnimationDuration (0);
    s.resized();
    EXPECT_FALSE (slideAnimator().isAnimating (&strip)) << "no duration ends the slide";
    EXPECT_EQ (strip.getBounds(), PanelRect (0, 0, 800, 100));
}

TEST (SlidingPanelAnimation, WithoutWidthOrDurationTheStripMovesAtOnce)
{
    SlidingPanelComponent s (SlidingPanelComponent::plainStyle);
    addPanels (s, 2);
    // Without bounds every panel has width 0, so both positions are the same and there is nothing
    // to animate, even though the default duration applies.
    s.showPanel (1);
    EXPECT_FALSE (slideAnimator().isAnimating (&stripOf (s))) << "no width yet";

    s.setBounds (0, 0, 300, 200);
    s.setAnimationDuration (0);
    s.showPanel (0);
    EXPECT_FALSE (slideAnimator().isAnimating (&stripOf (s)));
    EXPECT_EQ (stripOf (s).getX(), 0);
}

TEST (SlidingPanelAnimation, DeletingDuringASlideStopsIt)
{
    auto s = std::make_unique<SlidingPanelComponent> (SlidingPanelComponent::plainStyle);
    s->setBounds (0, 0, 300, 200);
    addPanels (*s, 2);
    auto* strip = &stripOf (*s);
    s->showPanel (1);
    ASSERT_TRUE (slideAnimator().isAnimating (strip));
    s.reset();
    // The strip is deleted by now. The pointer serves only as a key for the animator to compare
    // and must not be dereferenced.
    EXPECT_FALSE (slideAnimator().isAnimating (strip));
    // Gives the shared animator's timer time to fire after the deletion. A slide left running
    // would show itself here by reaching for a component that is gone.
    quelbrane_testing::pumpFor (50);
}

TEST (SlidingPanelDrawing, TheViewportShowsOnlyTheShownPanel)
{
    struct Filled : juce::Component
    {
        explicit Filled (juce::Colour c) : colour (c) {}
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    };
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue };

    SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
    s.setAnimationDuration (0);
    s.setBounds (0, 0, 300, 200);
    for (int i = 0; i < 3; ++i)
        s.addPanel ("p" + juce::String (i), new Filled (colours[i]), true);

    // This order covers a step forward, a step to the last panel and a jump back to the first.
    for (int shown : { 1, 2, 0 })
    {
        s.showPanel (shown);
        const auto image = s.createComponentSnapshot (s.getLocalBounds());
        // The title row ends at y = 30, so the first point lies just inside the viewport's top
        // left corner and the last near its bottom right. Together with the centre they show that
        // no neighbour looks in at the edges.
        for (auto at : { juce::Point<int> (1, 31), juce::Point<int> (150, 100), juce::Point<int> (298, 198) })
            EXPECT_EQ (image.getPixelAt (at.x, at.y), colours[shown]) << shown << " at " << at.toString();
        EXPECT_NE (image.getPixelAt (150, 10), colours[shown]) << "the title row is not covered";
    }
}

TEST_F (SlidingPanel, NextAndPreviousStopAtTheEnds)
{
    addPanels (sliding, 2);
    // There is no wrapping round: previous on the first panel and next on the last leave the index
    // as it is.
    sliding.showPreviousPanel();
    EXPECT_EQ (sliding.getCurrentIndex(), 0);
    sliding.showNextPanel();
    EXPECT_EQ (sliding.getCurrentIndex(), 1);
    sliding.showNextPanel();
    EXPECT_EQ (sliding.getCurrentIndex(), 1);
    sliding.showPreviousPanel();
    EXPECT_EQ (sliding.getCurrentIndex(), 0);
}

TEST (SlidingPanelAnimation, APanelHiddenWhenNotShownStaysInViewUntilItHasSlidOut)
{
    SlidingPanelComponent s (SlidingPanelComponent::titleBarStyle);
    s.setBounds (0, 0, 300, 200);
    s.setAnimationDuration (40);
    s.setHideUnavailableButtons (true);
    const auto panels = addPanels (s, 3);

    s.showPanel (1);
    // In hide mode the title row is closed while panel 0 is shown and opens for panel 1. This
    // changes the layout and the strip height to 170 during the very call that starts the slide.
    EXPECT_TRUE (slideAnimator().isAnimating (&stripOf (s))) << "the title row coming in does not stop the slide";
    EXPECT_EQ (stripOf (s).getHeight(), 170);
    EXPECT_TRUE (panels[0]->isVisible());
    EXPECT_FALSE (panels[0]->isEnabled()) << "in view while it slides out, but not usable";
    EXPECT_TRUE (panels[1]->isVisible());
    EXPECT_TRUE (panels[1]->isEnabled());
    // Hiding waits for the end of the slide, since the old panel would otherwise vanish at the
    // start and leave a gap moving through the viewport.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&panels] { return ! panels[0]->isVisible(); }));
    EXPECT_FALSE (slideAnimator().isAnimating (&stripOf (s)));
    EXPECT_EQ (stripOf (s).getX(), -300);

    // Turning back before a slide ends leaves the panel returned to usable.
    s.showPanel (2);
    // Panel 1 was on its way out when it is called back. The hiding planned for it has to be given
    // up, and panel 2 becomes the one to hide when the strip settles.
    s.showPanel (1);
    EXPECT_TRUE (panels[1]->isVisible());
    EXPECT_TRUE (panels[1]->isEnabled());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&panels] { return ! panels[2]->isVisible(); }));
    EXPECT_TRUE (panels[1]->isVisible());
    EXPECT_TRUE (panels[1]->isEnabled());
    EXPECT_FALSE (panels[0]->isVisible());
    // Once hidden, a panel is enabled again. In this mode it is disabled only while it slides out,
    // and afterwards its invisibility alone keeps it from being used.
    EXPECT_TRUE (panels[2]->isEnabled());
    EXPECT_EQ (stripOf (s).getX(), -300);
}
