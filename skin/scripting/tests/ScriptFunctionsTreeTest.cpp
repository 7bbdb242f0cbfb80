/*
 * Runs script functions against a small live page and checks what they do to the component tree:
 * style classes, children, visibility, switch cases and template arguments. SetUp loads the page,
 * run hands a script to the action manager, and until delivers messages while it waits for a
 * change. Since run returns before the effects show, a test first waits for a late effect of its
 * script and then checks the rest.
 */
#include "skin/scripting/tests/ScriptedPageTestSupport.h"

namespace script_functions_tree_test
{
using sorvane::GuiActionManager;
using sorvane::LayoutComponent;
using sorvane::LayoutManager;

/** A scripted page of blocks; scripts run as handlers do (asynchronously) and the test waits,
    delivering messages, for what they change on the message thread. */
class ScriptTree : public scripted_page_testing::ScriptedPageFixture
{
protected:
    void SetUp() override
    {
        ScriptedPageFixture::SetUp();
        GuiActionManager::getInstance().setConsoleWriter ([] (const juce::String&, int) {});
        // Block a starts as small, width 10, and big gives 40, so a class change can be read from
        // the width. The ids a and A differ in case alone and are separate blocks.
        ASSERT_EQ (load (R"x(<page><head><style><big width="40"/><small width="10"/></style></head><body>
            <block id="a" class="small"/><block id="b"/><block id="holder"><block id="first"/></block>
            <block id="A" switchId="mode" switchCaseId="a"/><block id="B" switchId="mode" switchCaseId="b"/>
        </body></page>)x"),
                   0);
    }

    void run (const juce::String& code)
    {
        juce::String unused;
        ASSERT_EQ (GuiActionManager::getInstance().executeScript (code, unused), 1);
    }

    static bool until (std::function<bool()> condition) { return quelbrane_testing::pumpUntil (condition, 30000); }

};

TEST_F (ScriptTree, ClassesChangeFromScripts)
{
    run ("addClass ('a', 'big'); removeClass ('a', 'small')");
    ASSERT_TRUE (until ([] { return ! find ("a")->describedStyle.classes.containsText ("small"); }));
    EXPECT_TRUE (find ("a")->describedStyle.classes.containsText ("big"));
    EXPECT_EQ (find ("a")->describedStyle.width.getValue(), 40);

    // The second argument is the class taken away, the third the one added: big goes, small comes
    // back.
    run ("modifyClasses ('a', 'big', 'small')");
    ASSERT_TRUE (until ([] { return find ("a")->describedStyle.classes.containsText ("small"); }));
    EXPECT_FALSE (find ("a")->describedStyle.classes.containsText ("big"));
}

TEST_F (ScriptTree, ContentIsAppendedInTheOrderOfItsText)
{
    // The holder starts with one child, so two appended blocks make three.
    run ("appendChild ('holder', '<block id=\"n1\"/><block id=\"n2\"/>'); appendChild ('holder', '<block')");
    ASSERT_TRUE (until ([] { return find ("n2") != nullptr; }));
    auto* holder = find ("holder");
    ASSERT_EQ (holder->getNumChildLayoutComponents(), 3) << "text that is not XML adds nothing";
    EXPECT_EQ (holder->getChildLayoutComponent (1), find ("n1"));
    EXPECT_EQ (holder->getChildLayoutComponent (2), find ("n2"));

    run ("removeChild ('n1', 0)");
    ASSERT_TRUE (until ([] { return find ("n1") == nullptr; }));
    EXPECT_EQ (holder->getNumChildLayoutComponents(), 2);
}

TEST_F (ScriptTree, VisibilityOfSeveralIdsAndSwitchCases)
{
    // The unknown id stands between the two real ones: b being hidden shows that it does not end
    // the list.
    run ("setComponentsVisibility (['a', 'nothing', 'b'], false)");
    ASSERT_TRUE (until ([] { return ! find ("a")->isVisible() && ! find ("b")->isVisible(); }));

    run ("switchCase ('mode', 'b')");
    ASSERT_TRUE (until ([] { return LayoutManager::getInstance().getSwitchStates().at ("mode") == "b"; }));
    EXPECT_TRUE (find ("B")->describedStyle.visible.getValue());
    EXPECT_FALSE (find ("A")->describedStyle.visible.getValue());
}

TEST_F (ScriptTree, AnIdListOfAnyLengthEndsAtABound)
{
    // A billion holes would be a billion ids: the list ends at its bound, the script goes on.
    run ("var many = []; many.length = 1000000000; many[0] = 'a'; setComponentsVisibility (many, false);"
         "setComponentsVisibility (['b'], false);");
    // b is hidden by the second call, so waiting for it shows that the first call came to an end.
    // The id a is at index 0, inside the bound.
    ASSERT_TRUE (until ([] { return ! find ("b")->isVisible(); }));
    EXPECT_FALSE (find ("a")->isVisible());
}

TEST_F (ScriptTree, TemplateArgumentsReachEveryIdGiven)
{
    run ("setTemplateArgument (['a', 'b'], 'colour', 'red')");
    // b is the later id in the list, so a has its value by then.
    ASSERT_TRUE (until ([] { return find ("b")->getTemplateArguments()["colour"] == "red"; }));
    EXPECT_EQ (find ("a")->getTemplateArguments()["colour"], "red");
}
} // namespace script_functions_tree_test
