/*
 * Checks how switching cases moves code-registered widgets between page components that share an
 * id. The fixture registers two widgets, loads a page with several namesakes and renders who holds
 * what as text, which the tests compare before and after switchTo. Two tests exercise
 * takeContentFrom directly, for ownership and for refused transfers. The last one requests the
 * switch from another thread and pumps messages until the handover has happened.
 */
#include "skin/core/tests/LayoutScriptOpsTestSupport.h"
#include "testing/MessagePump.h"

#include <algorithm>
#include <thread>

using namespace sorvane_page_test;

namespace
{
/** A page whose switch cases name a code-registered widget alike: the factory shows it in
    the first case only, the later namesakes are built without a widget. */
class LayoutSwitch : public LayoutPage
{
protected:
    void SetUp() override
    {
        LayoutPage::SetUp();
        meter.setName ("meter widget");
        // Registration precedes the load because the widgets are placed while the page's
        // components are built.
        layout().registerNamedComponent (&meter, "meter");
        layout().registerNamedComponent (&knob, "knob");
        ASSERT_EQ (load (page), 0);
    }

    /** The components of the case with that id (depth first), with the widget each holds. */
    juce::String widgetsIn (const juce::String& caseId) const
    {
        // A component is listed before its children and siblings keep their page order, so case B
        // lists the meter inside "inner" before its own. An unknown id gives an empty string.
        juce::StringArray held;
        // A std::function, because the lambda has to call itself by name.
        std::function<void (LayoutComponent&)> walk = [&] (LayoutComponent& component)
        {
            // Widgets are told apart by address, so content other than the fixture's two reads as
            // "none".
            if (component.id.getText() == "meter" || component.id.getText() == "knob")
                held.add (component.id.getText() + "="
                          + (component.getContent() == &meter ? "meter" : component.getContent() == &knob ? "knob" : "none"));
            for (int i = 0; i < component.getNumChildLayoutComponents(); ++i)
                walk (*component.getChildLayoutComponent (i));
        };
        if (auto* start = find (caseId))
            walk (*start);
        return held.joinIntoString (",");
    }

    ProbeWidget meter, knob;

    // The layout of ids matters: A has the first meter and so starts with the widget, B has a
    // nested namesake ahead of its own, and C names the knob that is held outside every case.
    static constexpr const char* page = R"x(<page><head><style>
            <sized width="400" height="300"/>
            <narrow width="40" height="20" xPositionning="left"/>
        </style></head><body class="sized">
            <block id="holder" class="sized">
                <block id="knob" class="narrow"/>
                <block id="A" switchId="mode" switchCaseId="a" class="sized">
                    <block id="meter" class="narrow"/>
                </block>
                <block id="B" switchId="mode" switchCaseId="b" class="sized">
                    <block id="inner" switchId="nested" switchCaseId="x" class="sized"><block id="meter"/></block>
                    <block id="meter" class="narrow"/>
                </block>
                <block id="C" switchId="mode" switchCaseId="c" class="sized"><block id="knob" class="narrow"/></block>
            </block>
        </body></page>)x";
};
} // namespace

TEST_F (LayoutSwitch, TheNewCaseTakesTheWidgetItsShownNamesakeHeld)
{
    ASSERT_EQ (widgetsIn ("A"), "meter=meter");
    ASSERT_EQ (widgetsIn ("B"), "meter=none,meter=none") << "the factory shows a registered widget once";

    EXPECT_EQ (layout().switchTo ("mode", "b"), find ("B"));
    EXPECT_EQ (layout().getSwitchStates().at ("mode"), "b");
    EXPECT_EQ (widgetsIn ("A"), "meter=none") << "the shown case keeps its component, without the widget";
    EXPECT_EQ (widgetsIn ("B"), "meter=none,meter=meter") << "a nested switch's case is not a placeholder";

    // The widget's parent is the component now holding it, which must lie inside B and not merely
    // be recorded as its holder.
    auto* receiver = dynamic_cast<LayoutComponent*> (meter.getParentComponent());
    ASSERT_NE (receiver, nullptr);
    EXPECT_TRUE (find ("B")->isParentOf (receiver));
    EXPECT_EQ (meter.getBounds(), receiver->getLocalBounds());
    // 40 is the width of the "narrow" style, which B's own meter has and the one in "inner" lacks.
    EXPECT_EQ (receiver->getWidth(), 40);
    EXPECT_TRUE (receiver->isVisible() && find ("B")->isVisible() && meter.isVisible());
    EXPECT_FALSE (find ("A")->isVisible());

    layout().switchTo ("mode", "a");
    EXPECT_EQ (widgetsIn ("A"), "meter=meter") << "the widget comes back with its case";
    EXPECT_EQ (widgetsIn ("B"), "meter=none,meter=none");
    auto* byType = layout().getComponentIndexes().byType.find ("probe");
    ASSERT_NE (byType, nullptr);
    // Two handovers have happened by now, so a handover that added an index entry without removing
    // the old one would count more than 1. The cast gives std::count the pointer type that the
    // index stores.
    EXPECT_EQ (std::count (byType->begin(), byType->end(), static_cast<sorvane::ComponentAdditionalBehaviour*> (&meter)), 1)
        << "the widget stays indexed once by its type";
}

TEST_F (LayoutSwitch, ANameTheShownCaseLacksIsTakenFromElsewhereOnThePage)
{
    auto* outside = find ("knob");
    ASSERT_NE (outside, nullptr);
    // Several components have the id "knob"; this confirms that the one found is the holder,
    // before C takes the widget from it.
    ASSERT_EQ (outside->getContent(), &knob);

    layout().switchTo ("mode", "c");
    EXPECT_EQ (widgetsIn ("C"), "knob=knob");
    EXPECT_EQ (outside->getContent(), nullptr);
    EXPECT_EQ (widgetsIn ("A"), "meter=meter") << "widgets the new case does not name stay";
}

TEST_F (LayoutSwitch, ASwitchWithoutBothCasesChangesNothing)
{
    // Covers all cases at once: "knob=knob,meter=meter,meter=none,meter=none,knob=none".
    const auto before = widgetsIn ("holder");
    // An unknown case and an unknown switch answer null, while asking for the shown case answers
    // its component; none of the three moves a widget.
    EXPECT_EQ (layout().switchTo ("mode", "z"), nullptr);
    EXPECT_EQ (layout().switchTo ("none", "a"), nullptr);
    EXPECT_EQ (layout().switchTo ("mode", "a"), find ("A")) << "the case shown already";
    EXPECT_EQ (widgetsIn ("holder"), before);
    EXPECT_EQ (layout().getSwitchStates().at ("mode"), "a");

    // The shown case was removed: the new one is answered, but nothing is handed or recorded.
    layout().removeComponent ("A", 0);
    // With A gone there is no shown component to switch from, so B is returned but stays hidden
    // and the recorded state remains "a".
    EXPECT_EQ (layout().switchTo ("mode", "b"), find ("B"));
    EXPECT_EQ (layout().getSwitchStates().at ("mode"), "a");
    EXPECT_FALSE (find ("B")->describedStyle.visible.getValue());
}

TEST_F (LayoutSwitch, AWidgetHandedOnIsDeletedOnceWithItsNewOwner)
{
    auto* owned = new ProbeWidget();
    // A SafePointer turns null when its component is deleted, which makes the moment of deletion
    // visible below.
    juce::Component::SafePointer<juce::Component> watch (owned);
    // The last argument decides ownership: the giver starts as owner of the widget, the receiver
    // starts empty and owning nothing.
    auto giver = std::make_unique<LayoutComponent> (owned, nullptr, nullptr, true);
    auto receiver = std::make_unique<LayoutComponent> (nullptr, nullptr, nullptr, false);

    receiver->takeContentFrom (*giver);
    EXPECT_EQ (receiver->getContent(), owned);
    EXPECT_EQ (giver->getContent(), nullptr);
    EXPECT_EQ (owned->getParentComponent(), receiver.get());

    giver->takeContentFrom (*receiver);
    EXPECT_EQ (giver->getContent(), owned) << "handed back the same way";
    // The widget ends up with the receiver after three transfers, so ownership has to have
    // followed it each time.
    receiver->takeContentFrom (*giver);

    // The order of the resets matters: had ownership stayed with the giver, the widget would be
    // deleted here, leaving the receiver with a dangling pointer.
    giver.reset();
    EXPECT_NE (watch.getComponent(), nullptr) << "the old holder no longer owns it";
    receiver.reset();
    EXPECT_EQ (watch.getComponent(), nullptr) << "the new holder deletes it";
}

TEST_F (LayoutSwitch, AComponentWithAWidgetTakesNoOther)
{
    auto* first = new ProbeWidget();
    // Lives on the stack, so its holder is built with false and must not delete it; declared
    // before that holder, it also outlives it.
    ProbeWidget second;
    LayoutComponent holder (first, nullptr, nullptr, true);
    LayoutComponent other (&second, nullptr, nullptr, false);
    // The receiver is already occupied, so the call changes neither side and "first" keeps its
    // owner.
    holder.takeContentFrom (other);
    EXPECT_EQ (holder.getContent(), first);
    EXPECT_EQ (other.getContent(), &second);
    // Taking from itself must also leave the content in place.
    holder.takeContentFrom (holder);
    EXPECT_EQ (holder.getContent(), first);
}

TEST_F (LayoutSwitch, SwitchRequestsFromTheScriptThreadHandTheWidgetOnTheMessageThread)
{
    std::thread script ([] { LayoutManager::getInstance().requestSwitchCase ("mode", "b"); });
    // Joining first means the request has been made in full, yet this thread has dispatched no
    // messages since, so the next check sees the old state reliably.
    script.join();
    EXPECT_EQ (widgetsIn ("A"), "meter=meter") << "posted, not run on the calling thread";
    // Pumping lets the posted switch run here; the condition is the same end state that a direct
    // switchTo gives.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return widgetsIn ("B") == "meter=none,meter=meter"; }));
    EXPECT_EQ (widgetsIn ("A"), "meter=none");
}
