/*
 * Runs the layout manager's script operations on one small page and compares the component tree,
 * the indexes and the layout afterwards. In that page box holds a, b and c, 40 wide and side by
 * side, with a1 inside a, and other holds o1; the expected positions and counts follow from this.
 * Called on the message thread, an operation has taken effect when it returns. From a worker
 * thread, changes to the page are posted and need the message loop to run, a synchronous widget
 * call waits for its answer up to a bound, and native handlers run where they are asked.
 */
#include "skin/core/InternalSettings.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/tests/LayoutScriptOpsTestSupport.h"
#include "testing/MessagePump.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace sorvane_page_test
{
//==============================================================================
TEST_F (LayoutScriptOps, CallWidgetMethodCallsTheWidgetsMethodWithItsArgument)
{
    ASSERT_NE (probe(), nullptr);
    EXPECT_TRUE (layout().callWidgetMethod ("p", "play", "fast", false));
    // The last argument asks for a call that is not waited for, which matters on another thread;
    // here both forms have run by the time they return.
    EXPECT_TRUE (layout().callWidgetMethod ("p", "stop", "", true));
    EXPECT_EQ (probe()->calls, juce::StringArray ({ "play(fast)", "stop()" }));
    EXPECT_FALSE (layout().callWidgetMethod ("missing", "play", "fast", false));
}

TEST_F (LayoutScriptOps, AddAndRemoveClassesRestyleTheWidgetAndLayItOutAgain)
{
    auto* a = find ("a");
    ASSERT_EQ (a->getWidth(), 40);

    // The third argument asks for a layout pass. With it a grows from 40 to 120, and b, which
    // starts where a ends, moves from 40 to 120.
    layout().addClasses ("a", "wide", true, false);
    EXPECT_TRUE (layout().hasClass ("a", "wide"));
    EXPECT_EQ (a->describedStyle.width.getValue(), 120);
    EXPECT_EQ (a->getWidth(), 120);
    EXPECT_EQ (find ("b")->getX(), 120) << "the siblings flow after the new width";

    layout().removeClasses ("a", "wide", true, false);
    EXPECT_FALSE (layout().hasClass ("a", "wide"));
    EXPECT_EQ (a->getWidth(), 40);
    EXPECT_EQ (find ("b")->getX(), 40);

    const int styledBefore = probe()->timesStyled;
    // Without a pass the new style reaches the widget, but its bounds stay as they were.
    layout().addClasses ("p", "wide", false, false);
    EXPECT_GT (probe()->timesStyled, styledBefore) << "the widget shows the new style";
    EXPECT_EQ (find ("p")->getWidth(), 40) << "no layout pass was asked for";
}

TEST_F (LayoutScriptOps, AddClassesKeepsEachNameOnce)
{
    // Runs of spaces and tabs part the names. The text holds three: wide twice, and narrow, which
    // a has already, so the list ends with two.
    layout().addClasses ("a", "wide  wide\tnarrow", false, false);
    EXPECT_EQ (find ("a")->describedStyle.classes.joinTexts(), "narrow, wide");
}

TEST_F (LayoutScriptOps, AClassThatHidesTheComponentHidesItWithoutALayoutPass)
{
    layout().addClasses ("b", "gone", false, false);
    EXPECT_FALSE (find ("b")->isVisible());
    layout().removeClasses ("b", "gone", true, false);
    EXPECT_TRUE (find ("b")->isVisible());
}

TEST_F (LayoutScriptOps, ReplaceClassesRemovesThenAdds)
{
    layout().addClasses ("a", "gone", false, false);
    // Just before this a has narrow and gone and is hidden. Both go and wide comes, so it has to
    // be visible again and 120 wide.
    layout().replaceClasses ("a", "gone narrow", "wide", true, false);
    EXPECT_EQ (find ("a")->describedStyle.classes.joinTexts(), "wide");
    EXPECT_TRUE (find ("a")->isVisible());
    EXPECT_EQ (find ("a")->getWidth(), 120);
}

TEST_F (LayoutScriptOps, HasClassNeedsTheComponentAndAWidgetWithTheSkinBehaviour)
{
    EXPECT_TRUE (layout().hasClass ("a", "narrow"));
    EXPECT_FALSE (layout().hasClass ("a", "narro"));
    EXPECT_FALSE (layout().hasClass ("missing", "narrow"));

    juce::Component plain;
    layout().registerNamedComponent (&plain, "plain");
    layout().appendContent ("box", R"x(<block id="plain" class="narrow"/>)x");
    ASSERT_NE (find ("plain"), nullptr);
    EXPECT_EQ (find ("plain")->getContent(), &plain);
    EXPECT_FALSE (layout().hasClass ("plain", "narrow"));
    // The page component points at plain, a local, so it has to go before the test body ends.
    layout().removeComponent ("plain", 0);
}

TEST_F (LayoutScriptOps, SetClassStyleChangesEveryComponentUsingTheClass)
{
    layout().setClassStyle ("narrow", "width", "60");
    for (auto* id : { "a", "b", "c", "o1" })
        EXPECT_EQ (find (id)->getWidth(), 60) << id;
    EXPECT_EQ (find ("c")->getX(), 120);

    const auto before = describePage();
    layout().setClassStyle ("nope", "width", "70");
    EXPECT_TRUE (reported ("Using unknown style class: nope", 3));
    EXPECT_EQ (describePage(), before);
}

//==============================================================================
TEST_F (LayoutScriptOps, AppendContentBuildsTheElementsLastInTheirOrder)
{
    const int live = LayoutComponent::getNumLive();
    layout().appendContent ("box", R"x(<block id="n1" class="narrow"/><block id="n2" class="narrow"><block id="n21"/></block><block id="n3" class="narrow"/>)x");
    EXPECT_EQ (childIds ("box"), "a,b,c,n1,n2,n3");
    EXPECT_EQ (LayoutComponent::getNumLive(), live + 4);
    ASSERT_NE (find ("n21"), nullptr) << "new components are indexed";
    // Five siblings of 40 come before it: a, b, c, n1 and n2.
    EXPECT_EQ (find ("n3")->getX(), 200) << "the parent's children were laid out again";
}

TEST_F (LayoutScriptOps, ContentThatIsNotXmlAddsNothing)
{
    const auto before = describePage();
    // The block is never closed, so the text does not parse: the page stays as it was and a
    // console message of severity 4 reports it.
    layout().appendContent ("box", "<block id=\"n1\">");
    EXPECT_EQ (describePage(), before);
    EXPECT_EQ (find ("n1"), nullptr);
    EXPECT_TRUE (std::any_of (console.begin(), console.end(), [] (auto& line)
                              { return line.text.startsWith ("Element text not read, ") && line.severity == 4; }));
}

TEST_F (LayoutScriptOps, InsertedContentKeepsTheOrderOfTheText)
{
    layout().insertContentBefore ("b", R"x(<block id="n1"/><block id="n2"/>)x");
    EXPECT_EQ (childIds ("box"), "a,n1,n2,b,c");
    // Placing each element right after b in turn would give n4, n3; the order of the text has to
    // hold on both sides.
    layout().insertContentAfter ("b", R"x(<block id="n3"/><block id="n4"/>)x");
    EXPECT_EQ (childIds ("box"), "a,n1,n2,b,n3,n4,c");
    layout().insertContentBefore ("a", R"x(<block id="n0"/>)x");
    EXPECT_EQ (childIds ("box"), "n0,a,n1,n2,b,n3,n4,c");
}

TEST_F (LayoutScriptOps, AnAppendedSwitchShowsItsFirstCase)
{
    // Both elements belong to the switch extra. The first case met becomes its state, so X shows
    // and Y is hidden without a request from a script.
    layout().appendContent ("other", R"x(<block id="X" switchId="extra" switchCaseId="x"/><block id="Y" switchId="extra" switchCaseId="y"/>)x");
    EXPECT_EQ (layout().getSwitchStates().at ("extra"), "x");
    EXPECT_TRUE (find ("X")->describedStyle.visible.getValue());
    EXPECT_FALSE (find ("Y")->describedStyle.visible.getValue());
}

//==============================================================================
TEST_F (LayoutScriptOps, ElementAttributesBindTheComponentAndAreTakenAwayAgain)
{
    const juce::String element = R"x(<x controlAddressIn="@test/two" onClick="tapped()" class="wide"/>)x";
    // b keeps its own narrow and gains wide, which sets the width to 120. With a still at 40, c
    // then starts at 40 + 120 = 160.
    layout().applyElementAttributes ("b", element);
    auto* b = find ("b");
    EXPECT_EQ (layout().getComponentsForAddress ("@test/two"), juce::Array<juce::Component*> ({ b }))
        << "indexed under the new address";
    EXPECT_EQ (b->onClick.getText(), "tapped()");
    EXPECT_EQ (b->describedStyle.classes.joinTexts(), "narrow, wide");
    EXPECT_EQ (b->getWidth(), 120) << "laid out again";
    EXPECT_EQ (find ("c")->getX(), 160);

    // A script may apply the same text again; a second entry in the index would make b turn up
    // twice for its address.
    layout().applyElementAttributes ("b", element);
    EXPECT_EQ (layout().getComponentsForAddress ("@test/two").size(), 1) << "indexed once however often applied";

    layout().removeElementAttributes ("b", element);
    EXPECT_TRUE (layout().getComponentsForAddress ("@test/two").isEmpty());
    EXPECT_TRUE (b->bindings.inputAddresses.isEmpty());
    EXPECT_TRUE (b->onClick.getText().isEmpty());
    EXPECT_EQ (b->describedStyle.classes.joinTexts(), "narrow");
    EXPECT_EQ (b->getWidth(), 40);
    EXPECT_EQ (layout().getComponentsForAddress ("@test/one").size(), 1) << "other components keep theirs";
}

TEST_F (LayoutScriptOps, ElementAttributesThatAreNotXmlChangeNothing)
{
    const auto before = describePage();
    layout().applyElementAttributes ("b", "<x class=\"wide\"");
    EXPECT_EQ (describePage(), before);
    EXPECT_TRUE (std::any_of (console.begin(), console.end(), [] (auto& line)
                              { return line.text.startsWith ("Element text not read, ") && line.severity == 4; }));
}

TEST_F (LayoutScriptOps, InternalValuesAreKeptWithTheSkinSettings)
{
    EXPECT_TRUE (layout().getInternalValue ("lastTab").isEmpty());
    layout().setInternalValue ("lastTab", "mixer");
    EXPECT_EQ (layout().getInternalValue ("lastTab"), "mixer");
    EXPECT_EQ (layout().getInternalSettings().getValue ("lastTab"), "mixer");

    // The value is read right after the join, with no message loop run in between, so a posted
    // write would still be waiting.
    std::thread script ([] { LayoutManager::getInstance().setInternalValue ("lastTab", "pads"); });
    script.join();
    EXPECT_EQ (layout().getInternalValue ("lastTab"), "pads") << "set at once from any thread";
}

//==============================================================================
TEST_F (LayoutScriptOps, MoveComponentPlacesItAfterOrBeforeASibling)
{
    // The last two arguments name the sibling to come after and the sibling to come before; with
    // both empty the component goes last. Traced from a, b, c, the calls give c, a, b, then a, c,
    // b, then c, b, a and at last b, a, c.
    layout().moveComponent ("c", "box", "", "a");
    EXPECT_EQ (childIds ("box"), "c,a,b") << "before the first sibling puts it first";
    layout().moveComponent ("c", "box", "", "b");
    EXPECT_EQ (childIds ("box"), "a,c,b") << "just before the sibling named";
    layout().moveComponent ("a", "box", "b", "");
    EXPECT_EQ (childIds ("box"), "c,b,a");
    layout().moveComponent ("c", "box", "", "");
    EXPECT_EQ (childIds ("box"), "b,a,c");
    EXPECT_EQ (find ("c")->getX(), 80) << "the new parent's children were laid out again";
}

TEST_F (LayoutScriptOps, MoveComponentIntoAnotherParentRelaysBoth)
{
    // Both parents need a layout pass: o1 is pushed from 0 to 40 in the new one, and b moves from
    // 40 to 0 in the old one.
    layout().moveComponent ("a", "other", "", "o1");
    EXPECT_EQ (childIds ("other"), "a,o1");
    EXPECT_EQ (childIds ("box"), "b,c");
    EXPECT_EQ (find ("o1")->getX(), 40);
    EXPECT_EQ (find ("b")->getX(), 0) << "the old parent closed the gap";
    EXPECT_EQ (find ("a")->getChildLayoutComponent (0), find ("a1")) << "the subtree moves along";
}

TEST_F (LayoutScriptOps, MoveComponentIntoItselfOrWithoutItsComponentsDoesNothing)
{
    const auto before = describePage();
    // Putting box under its own child a would make a loop in the tree, with no way down to it from
    // the page's root.
    layout().moveComponent ("box", "a", "", "");
    layout().moveComponent ("a", "a", "", "");
    layout().moveComponent ("missing", "box", "", "");
    layout().moveComponent ("a", "missing", "", "");
    EXPECT_EQ (describePage(), before);
}

//==============================================================================
TEST_F (LayoutScriptOps, RemoveComponentDeletesTheSubtreeAndTakesItOutOfEveryIndex)
{
    const int live = LayoutComponent::getNumLive();
    ASSERT_EQ (layout().getComponentsForAddress ("@test/one").size(), 1);

    layout().removeComponent ("a", 0);
    EXPECT_EQ (LayoutComponent::getNumLive(), live - 2);
    EXPECT_EQ (childIds ("box"), "b,c");
    // The child has to leave the indexes too: an entry left behind would hand a deleted component
    // to the next lookup.
    for (auto* id : { "a", "a1" })
    {
        EXPECT_TRUE (layout().getComponentsById (id).isEmpty()) << id;
        EXPECT_TRUE (layout().getComponentsByName (id).isEmpty()) << id;
    }
    EXPECT_TRUE (layout().getComponentsForAddress ("@test/one").isEmpty());
    EXPECT_EQ (find ("b")->getX(), 0) << "the siblings close the gap";
}

TEST_F (LayoutScriptOps, AFadedOutComponentIsGoneAtOnce)
{
    const int live = LayoutComponent::getNumLive();
    // The fade length of 200 delays neither the deletion nor the removal from the id index.
    layout().removeComponent ("b", 200);
    EXPECT_EQ (find ("b"), nullptr);
    EXPECT_EQ (LayoutComponent::getNumLive(), live - 1);
    // Ends what is still fading, so that it does not run on into the next test; false leaves out
    // the jump to the final positions.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
}

TEST_F (LayoutScriptOps, RemoveChildrenKeepsTheComponentAndItsWidget)
{
    const int live = LayoutComponent::getNumLive();
    layout().removeChildren ("box", 0);
    EXPECT_EQ (childIds ("box"), "");
    EXPECT_EQ (LayoutComponent::getNumLive(), live - 4);
    ASSERT_NE (find ("box"), nullptr);
    EXPECT_NE (find ("box")->getContent(), nullptr);
    EXPECT_TRUE (layout().getComponentsById ("c").isEmpty());
}

TEST_F (LayoutScriptOps, DeleteComponentLeavesTheBodyAlone)
{
    const int live = LayoutComponent::getNumLive();
    // The page needs its root, so a request to delete it is ignored, just as one with a null
    // pointer is.
    layout().deleteComponent (layout().getRootComponent(), 0);
    layout().deleteComponent (nullptr, 0);
    EXPECT_NE (layout().getRootComponent(), nullptr);
    EXPECT_EQ (LayoutComponent::getNumLive(), live);
}

//==============================================================================
TEST_F (LayoutScriptOps, SetVisibleHidesItAndItsSiblingsFlowAgain)
{
    layout().setVisible (find ("a"), false, false);
    EXPECT_FALSE (find ("a")->isVisible());
    EXPECT_EQ (find ("b")->getX(), 0);
    layout().setVisible (find ("a"), true, false);
    EXPECT_TRUE (find ("a")->isVisible());
    EXPECT_EQ (find ("b")->getX(), 40);
}

TEST_F (LayoutScriptOps, SetTemplateArgumentRefreshesTheTextsThatUseItAndKeepsTheOthers)
{
    // The row's class text uses the argument kind, so giving it the value wide adds that class and
    // sets the width to 120.
    layout().setTemplateArgument ("row", "kind", "wide");
    EXPECT_EQ (find ("row")->describedStyle.classes.joinTexts(), "narrow, wide");
    EXPECT_EQ (find ("row")->getWidth(), 120);

    // Setting one argument must not drop the others: the texts are worked out again, and without
    // kind the class wide would be lost.
    layout().setTemplateArgument ("row", "other", "1");
    EXPECT_EQ (find ("row")->getTemplateArguments()["kind"], "wide");
    EXPECT_EQ (find ("row")->describedStyle.classes.joinTexts(), "narrow, wide");
}

TEST_F (LayoutScriptOps, RequestSwitchCaseShowsTheCase)
{
    layout().requestSwitchCase ("mode", "b");
    EXPECT_EQ (layout().getSwitchStates().at ("mode"), "b");
    EXPECT_TRUE (find ("B")->describedStyle.visible.getValue());
    EXPECT_FALSE (find ("A")->describedStyle.visible.getValue());
}

TEST_F (LayoutScriptOps, PreventedLayoutUpdatesAndMotionWaitUntilAllowed)
{
    layout().setPreventLayoutUpdate (true);
    layout().addClasses ("a", "wide", true, false);
    EXPECT_EQ (find ("a")->getWidth(), 40);
    layout().setPreventLayoutUpdate (false);

    // Lifting the first hold does not make up for the pass that was asked for, or a would be 120
    // wide at the check below. This second hold lets a full pass run but keeps it from moving
    // components.
    layout().setPreventComponentMotion (true);
    layout().getLayoutComputation().updateWholeLayout (layout().getLayoutComputation().now(), false);
    EXPECT_EQ (find ("a")->getWidth(), 40);
    layout().setPreventComponentMotion (false);

    // The class wide has been on a since the start; this is the first full pass with neither hold,
    // so the width goes to 120.
    layout().getLayoutComputation().updateWholeLayout (layout().getLayoutComputation().now(), false);
    EXPECT_EQ (find ("a")->getWidth(), 120);
}

TEST_F (LayoutScriptOps, NativeHandlersAnswerRequestsByName)
{
    juce::StringArray asked;
    EXPECT_TRUE (layout().registerNativeHandler ("isPro", [&asked] (const juce::String& argument)
                                                 {
                                                     asked.add (argument);
                                                     return argument == "yes";
                                                 }));
    EXPECT_FALSE (layout().registerNativeHandler ("isPro", [] (const juce::String&) { return false; }))
        << "a second handler under a taken name is not stored";
    EXPECT_FALSE (layout().registerNativeHandler ("empty", nullptr));

    EXPECT_TRUE (layout().getAnswerFromRequest ("isPro", "yes"));
    // invokeNativeHandler and getAnswerFromRequest reach the same handler, so both arguments end
    // up in asked. The unknown name gives false without a call to it.
    EXPECT_FALSE (layout().invokeNativeHandler ("isPro", "no"));
    EXPECT_FALSE (layout().getAnswerFromRequest ("unknown", "yes"));
    EXPECT_EQ (asked, juce::StringArray ({ "yes", "no" }));

    layout().unregisterNativeHandler ("isPro");
    EXPECT_FALSE (layout().getAnswerFromRequest ("isPro", "yes"));
    EXPECT_EQ (asked.size(), 2);

    EXPECT_EQ (layout().getActiveTouchbar(), "");
    layout().setActiveTouchbar ("transport");
    EXPECT_EQ (layout().getActiveTouchbar(), "");
}

//==============================================================================
struct MissingIdCase
{
    // Ends up in the name of the test, where GoogleTest wants it to be unique and free of spaces
    // and punctuation.
    const char* name;
    std::function<void (LayoutManager&)> call;
};

class LayoutScriptOpsMissingId : public LayoutScriptOps, public ::testing::WithParamInterface<MissingIdCase>
{
};

TEST_P (LayoutScriptOpsMissingId, ChangesNothing)
{
    const auto before = describePage();
    const int live = LayoutComponent::getNumLive();
    GetParam().call (layout());
    EXPECT_EQ (describePage(), before);
    // The snapshot is of the page, so the live count is there to catch components that were made
    // but never attached to it.
    EXPECT_EQ (LayoutComponent::getNumLive(), live);
    EXPECT_TRUE (probe()->calls.isEmpty());
}

// SwitchCase and SetVisible go further than an unknown id: one asks the existing switch mode for a
// case it lacks, the other passes a null component.
INSTANTIATE_TEST_SUITE_P (
    Operations, LayoutScriptOpsMissingId,
    ::testing::Values (MissingIdCase { "CallWidgetMethod", [] (LayoutManager& m) { m.callWidgetMethod ("nobody", "play", "", false); } },
                       MissingIdCase { "AddClasses", [] (LayoutManager& m) { m.addClasses ("nobody", "wide", true, false); } },
                       MissingIdCase { "RemoveClasses", [] (LayoutManager& m) { m.removeClasses ("nobody", "narrow", true, false); } },
                       MissingIdCase { "ReplaceClasses", [] (LayoutManager& m) { m.replaceClasses ("nobody", "narrow", "wide", true, false); } },
                       MissingIdCase { "AppendContent", [] (LayoutManager& m) { m.appendContent ("nobody", "<block id=\"n\"/>"); } },
                       MissingIdCase { "InsertContentBefore", [] (LayoutManager& m) { m.insertContentBefore ("nobody", "<block/>"); } },
                       MissingIdCase { "InsertContentAfter", [] (LayoutManager& m) { m.insertContentAfter ("nobody", "<block/>"); } },
                       MissingIdCase { "RemoveComponent", [] (LayoutManager& m) { m.removeComponent ("nobody", 0); } },
                       MissingIdCase { "RemoveChildren", [] (LayoutManager& m) { m.removeChildren ("nobody", 0); } },
                       MissingIdCase { "MoveComponent", [] (LayoutManager& m) { m.moveComponent ("nobody", "box", "", ""); } },
                       MissingIdCase { "SetTemplateArgument", [] (LayoutManager& m) { m.setTemplateArgument ("nobody", "kind", "wide"); } },
                       MissingIdCase { "SwitchCase", [] (LayoutManager& m) { m.requestSwitchCase ("mode", "nocase"); } },
                       MissingIdCase { "SetVisible", [] (LayoutManager& m) { m.setVisible (nullptr, false, false); } },
                       MissingIdCase { "ApplyElementAttributes", [] (LayoutManager& m) { m.applyElementAttributes ("nobody", "<x class=\"wide\"/>"); } },
                       MissingIdCase { "RemoveElementAttributes", [] (LayoutManager& m) { m.removeElementAttributes ("nobody", "<x class=\"narrow\"/>"); } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// From another thread

/** Runs the calls on a thread of their own; the message thread waits for it without
    running its loop, so nothing the calls post can run meanwhile. */
void callFromWorker (const std::function<void()>& calls)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        calls();
        done = true;
    });
    // waitUntil gives up after a time, and the result is asserted only after the join: a
    // std::thread destroyed while joinable ends the program. A failed assertion leaves just this
    // function, so the calling test goes on.
    const bool finished = quelbrane_testing::waitUntil ([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE (finished);
}

TEST_F (LayoutScriptOps, CallsFromAnotherThreadRunOnTheMessageThreadInOrder)
{
    callFromWorker ([] {
        auto& manager = LayoutManager::getInstance();
        manager.addClasses ("a", "wide", true, false);
        manager.callWidgetMethod ("p", "play", "now", true);
        manager.moveComponent ("c", "box", "", "a");
        manager.appendContent ("other", "<block id=\"n1\"/>");
        manager.removeComponent ("b", 0);
    });

    EXPECT_FALSE (find ("a")->describedStyle.classes.containsText ("wide")) << "nothing ran on the worker";
    EXPECT_TRUE (probe()->calls.isEmpty());

    // Removing b was posted last, so once b is gone the four calls before it have run as well. For
    // box that gives a, b, c, then c, a, b, then c, a.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return find ("b") == nullptr; }));
    EXPECT_EQ (find ("a")->getWidth(), 120);
    EXPECT_EQ (probe()->calls, juce::StringArray ({ "play(now)" }));
    EXPECT_TRUE (probe()->ranOnMessageThread);
    EXPECT_EQ (childIds ("box"), "c,a");
    EXPECT_EQ (childIds ("other"), "o1,n1");
}

TEST_F (LayoutScriptOps, AComponentDeletedBeforeAPostedCallArrivesIsSkipped)
{
    const int live = LayoutComponent::getNumLive();
    // Taken on the message thread, as scripts hold components.
    const juce::Component::SafePointer<LayoutComponent> a (find ("a"));

    // The worker posts; the message thread deletes both components before it runs the posts.
    callFromWorker ([a] {
        auto& manager = LayoutManager::getInstance();
        manager.setVisible (a, false, false);
        manager.deleteComponent (a, 0);
        manager.callWidgetMethod ("p", "play", "", true);
    });
    layout().removeComponent ("a", 0);
    layout().removeComponent ("p", 0);
    EXPECT_EQ (LayoutComponent::getNumLive(), live - 3);

    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (LayoutComponent::getNumLive(), live - 3) << "nothing was deleted twice";
    // The probe itself has been deleted, so the count is read from a static member.
    EXPECT_EQ (ProbeWidget::parameterCallsEverywhere.load(), 0);
    EXPECT_EQ (childIds ("box"), "b,c");
}

TEST_F (LayoutScriptOps, SynchronousCallsFromAnotherThreadWaitForTheAnswer)
{
    std::atomic<bool> invoked { false }, hasWide { false }, hasNarrow { true }, done { false };
    std::thread worker ([&] {
        auto& manager = LayoutManager::getInstance();
        invoked = manager.callWidgetMethod ("p", "play", "sync", false);
        hasNarrow = manager.hasClass ("a", "narrow");
        hasWide = manager.hasClass ("a", "wide");
        done = true;
    });
    // The loop has to run here: the worker stands still in a synchronous call until the message
    // thread has answered it. Waiting as callFromWorker does would keep that answer from coming.
    const bool finished = quelbrane_testing::pumpUntil ([&] { return done.load(); }, 10000);
    worker.join();
    ASSERT_TRUE (finished);

    EXPECT_TRUE (invoked.load());
    EXPECT_TRUE (hasNarrow.load());
    EXPECT_FALSE (hasWide.load());
    EXPECT_EQ (probe()->calls, juce::StringArray ({ "play(sync)" }));
}

TEST_F (LayoutScriptOps, ASynchronousCallGivesUpWhenTheMessageThreadIsBusyAndStillRunsLater)
{
    std::atomic<bool> invoked { true };
    // The message thread is held in callFromWorker's wait, which runs no messages: the
    // worker's wait can only end at its bound.
    callFromWorker ([&invoked] { invoked = LayoutManager::getInstance().callWidgetMethod ("p", "play", "late", false); });
    // False means that no answer came in time, not that the call was dropped. A caller that tries
    // again on false would have the method run twice.
    EXPECT_FALSE (invoked.load());
    EXPECT_TRUE (probe()->calls.isEmpty());

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return probe()->calls.size() == 1; }));
    EXPECT_EQ (probe()->calls[0], "play(late)");
}

TEST_F (LayoutScriptOps, NativeHandlersAreAskedOnTheCallingThread)
{
    // Starts as true, so false shows that the handler ran, and ran elsewhere. A handler posted to
    // the message thread could not have answered during this wait.
    std::atomic<bool> askedOnMessageThread { true };
    layout().registerNativeHandler ("where", [&askedOnMessageThread] (const juce::String&)
                                    {
                                        askedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                                        return true;
                                    });
    std::atomic<bool> answer { false };
    callFromWorker ([&answer] { answer = LayoutManager::getInstance().getAnswerFromRequest ("where", ""); });
    EXPECT_TRUE (answer.load());
    EXPECT_FALSE (askedOnMessageThread.load());
}

/** Records what the property setter is handed, and where, until the test ends. */
class RecordedPropertySetter
{
public:
    // The setter is one static slot of LayoutManager and the function holds this object's address,
    // so the recorder has to live until its calls are done; the destructor empties the slot. A
    // second recorder would take the place of the first.
    RecordedPropertySetter()
    {
        LayoutManager::setComponentPropertySetter ([this] (LayoutComponent& c, const juce::String& name, const juce::String& value)
        {
            heard.add (c.id.getText() + "." + name + "=" + value
                       + (juce::MessageManager::existsAndIsCurrentThread() ? "" : " elsewhere"));
        });
    }
    ~RecordedPropertySetter() { LayoutManager::setComponentPropertySetter (nullptr); }

    juce::StringArray heard;
};

TEST_F (LayoutScriptOps, SetComponentPropertyChangesNothingWithoutAnInstalledSetter)
{
    const auto before = describePage();
    EXPECT_FALSE (layout().setComponentProperty (find ("a"), "marginTop", "7"));
    std::atomic<bool> answer { true };
    callFromWorker ([&answer, a = juce::Component::SafePointer<LayoutComponent> (find ("a"))]
                    { answer = LayoutManager::getInstance().setComponentProperty (a, "visible", "false"); });
    EXPECT_FALSE (answer.load());
    // The condition never holds, so this runs the loop for the full 50 and gives a posted change
    // the chance to show up.
    quelbrane_testing::pumpUntil ([] { return false; }, 50);
    EXPECT_EQ (describePage(), before);
}

TEST_F (LayoutScriptOps, SetComponentPropertyHandsTheNameAndTextToTheInstalledSetter)
{
    RecordedPropertySetter setter;
    EXPECT_TRUE (layout().setComponentProperty (find ("a"), "marginTop", "7"));
    // True means that a setter was given the request, not that the property exists. With a null
    // component the setter is not called.
    EXPECT_TRUE (layout().setComponentProperty (find ("b"), "noSuchProperty", "")) << "the setter judges the name";
    EXPECT_FALSE (layout().setComponentProperty (nullptr, "marginTop", "7"));
    EXPECT_EQ (setter.heard, juce::StringArray ({ "a.marginTop=7", "b.noSuchProperty=" }));
}

TEST_F (LayoutScriptOps, SetComponentPropertyFromAnotherThreadRunsLaterAndNotForAGoneComponent)
{
    RecordedPropertySetter setter;
    std::atomic<bool> answeredForC { false }, answeredForB { false };
    callFromWorker ([&, c = juce::Component::SafePointer<LayoutComponent> (find ("c")),
                     b = juce::Component::SafePointer<LayoutComponent> (find ("b"))]
                    {
                        // b is posted before c: when c's entry shows up, b's turn has passed, so
                        // its absence proves that it was dropped and is not just late.
                        answeredForB = LayoutManager::getInstance().setComponentProperty (b, "x", "10");
                        answeredForC = LayoutManager::getInstance().setComponentProperty (c, "x", "50%");
                    });
    // True from a worker means that the request was taken on, not carried out: b gets true as well
    // and is never set.
    EXPECT_TRUE (answeredForB.load());
    EXPECT_TRUE (answeredForC.load());
    EXPECT_TRUE (setter.heard.isEmpty()) << "nothing ran on the worker";

    layout().removeComponent ("b", 0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&setter] { return ! setter.heard.isEmpty(); }));
    EXPECT_EQ (setter.heard, juce::StringArray ({ "c.x=50%" })) << "the request for the deleted component was dropped";
}
} // namespace sorvane_page_test
