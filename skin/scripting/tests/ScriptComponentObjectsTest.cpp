/*
 * Drives the script-side component objects through a loaded page and checks what scripts read from
 * it and what their assignments do to the components and to a recording widget. A test hands
 * script text to the script manager, the script runs on the script thread and reports through
 * record(), and the test waits until enough texts have come in. The recorded texts are shared
 * state, emptied in SetUp, so the counts passed to run() add up over a test. A recorded text shows
 * how far the script got, not that its changes have reached the components, so many tests then
 * wait for the changed value itself.
 */
#include "control/addresses/ControlAddress.h"
#include "control/values/ControlValue.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/scripting/ScriptComponentObjects.h"
#include "skin/scripting/ScriptFunctions.h"
#include "skin/scripting/tests/ScriptedPageTestSupport.h"

#include <v8.h>

#include <mutex>

namespace script_component_objects_test
{
using sorvane::GuiActionManager;
using sorvane::LayoutComponent;
using sorvane::LayoutManager;
using sorvane::LayoutPosition;

/** A code-provided widget with the skin behaviour that keeps what it is handed. */
class RecordingWidget : public juce::Component, public sorvane::ComponentAdditionalBehaviour
{
public:
    juce::String getTypeName() const override { return "recording"; }
    // Ignores the address and keeps just the latest value, so an on/off value replaces a number
    // written before it, and the reverse.
    bool setControlState (const control::ControlAddress&, const control::ControlValue& newValue) override
    {
        value = newValue;
        return true;
    }
    // Answers the same stored value for every address, which lets a script read back through the
    // component object what it has just assigned.
    control::ControlValue getControlValue (const control::ControlAddress&) const override { return value; }
    // Appends rather than overwrites, so a test can check how many times a colour was handed over
    // as well as its text.
    void setBackgroundColor (const juce::String& colourText) override { backgroundTexts.add (colourText); }
    // Joins both texts with one space: method "load" with argument "now" is kept as "load now".
    // The list keeps the order of the calls.
    void setParameter (const juce::String& method, const juce::String& argument) override { methods.add (method + " " + argument); }

    control::ControlValue value;
    juce::StringArray backgroundTexts;
    juce::StringArray methods;
};

// Guards recorded, which the script thread appends to while the test's thread reads and clears it.
std::mutex recordLock;
// Lives outside the fixture because record() is a plain function with no fixture to reach. It
// therefore outlasts a test, and SetUp must empty it.
juce::StringArray recorded;

void record (sorvane::ScriptCall& call)
{
    const std::lock_guard<std::mutex> guard (recordLock);
    recorded.add (call.getText (0));
}

juce::StringArray recordedTexts()
{
    // The return value is copied while the lock is held, so callers can index and join their copy
    // while scripts go on recording.
    const std::lock_guard<std::mutex> guard (recordLock);
    return recorded;
}

/** A page of blocks with declared styles, a scrolling list, two components under one id and
    a code-provided widget; scripts run as handlers do, on the script thread, and hand their
    results back through record(text). */
class ComponentObjects : public scripted_page_testing::ScriptedPageFixture
{
protected:
    void SetUp() override
    {
        ScriptedPageFixture::SetUp();
        {
            // The inner scope releases the lock before the page is loaded; a script that records
            // during loading would otherwise have to wait for it.
            const std::lock_guard<std::mutex> guard (recordLock);
            recorded.clear();
        }
        auto& scripts = GuiActionManager::getInstance();
        // Console output from the scripts is dropped; the tests take their results from record()
        // instead.
        scripts.setConsoleWriter ([] (const juce::String&, int) {});
        // Puts the script functions on the global template first and then adds record beside them,
        // so one script can call both getComponent and record.
        scripts.setGlobalFunctionInstaller ([] (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global) {
            sorvane::installScriptFunctionsOn (isolate, global);
            global->Set (sorvane::script_text::toScriptString (isolate, "record"),
                         sorvane::makeScriptFunctionTemplate (isolate, &record, "record"));
        });
        // The registration has to come before the load, so that the block with id "rec" finds the
        // widget when the page is built. The two blocks called "twin" share their id on purpose,
        // for the component array test.
        LayoutManager::getInstance().registerNamedComponent (&widget, "rec");
        ASSERT_EQ (load (R"x(<page><head><style>
            <plain x="10" y="20" width="100" height="30" background-color="ff112233" background-image="pic.svg"/>
            <parent x="0" y="100" width="300" height="100"/>
            <child x="5" y="5" width="40" height="20"/>
            <list x="0" y="200" width="100" height="50" overflow="true"/>
            <row width="400" height="200" margin-top="3" padding-right="4"/>
            <twin x="0" y="0" width="10" height="10"/>
            <small x="200" y="0" width="20" height="20"/>
            <lit background-color="#ff0000"/>
            <blue background-color="#0000ff"/>
        </style></head><body width="400" height="300">
            <block id="plain" class="plain"/>
            <block id="parent" class="parent"><block id="child" class="child"/></block>
            <block id="list" class="list"><block id="row1" class="row"/></block>
            <block id="twin" class="twin"/>
            <block id="twin" class="twin"/>
            <block id="rec" class="small"/>
            <block id="drop" class="small" isInterestedInDrop="wants" dropHighlightClass="lit"/>
        </body></page>)x"),
                   0);
    }

    void TearDown() override
    {
        // Unregisters while the widget still exists: it is a member of the fixture and is
        // destroyed after TearDown has returned.
        LayoutManager::getInstance().unregisterNamedComponent (&widget);
        ScriptedPageFixture::TearDown();
    }

    /** Runs the script on the script thread and waits until it has recorded `count` texts. */
    juce::StringArray run (const juce::String& code, int count)
    {
        // Receives an output of executeScript that no test reads.
        juce::String unused;
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can't be used in a
        // function that returns a value.
        EXPECT_EQ (GuiActionManager::getInstance().executeScript (code, unused), 1) << code;
        // The count is the total since SetUp, not the number of texts this script adds: a second
        // call that records one text after a first that recorded one passes 2. A count that is too
        // low is met at once by older texts, and the test would go on too early.
        EXPECT_TRUE (until ([count] { return recordedTexts().size() >= count; })) << code;
        return recordedTexts();
    }

    // One generous limit for every wait. It matters just when a condition never comes true, as the
    // wait ends once it does.
    static bool until (std::function<bool()> condition) { return quelbrane_testing::pumpUntil (condition, 30000); }

    RecordingWidget widget;
};

TEST_F (ComponentObjects, OnlyAnIdThatNamesAComponentGivesAnObject)
{
    // An unknown id gives undefined from getComponent, but getComponents still gives an object,
    // whose ids property reads back the id that was asked for.
    const auto texts = run ("record (typeof getComponent ('nothing')); record (typeof getComponent ('plain'));"
                            "record (getComponents ('nothing').ids); record (typeof getComponents ('twin').visible);",
                            4);
    EXPECT_EQ (texts.joinIntoString ("|"), "undefined|object|nothing|boolean");
}

TEST_F (ComponentObjects, PropertiesReadTheComponentAsTheLastPassLaidItOut)
{
    struct Case
    {
        const char* property;
        // The text a script gets by joining the value to a string, so the type shows too:
        // isOnDesktop is the number 0, while active is the boolean false.
        const char* expected;
    };
    const Case cases[] = {
        { "text", "Hello" },
        { "tooltip", "Tip" },
        { "visible", "true" },
        { "animateVisible", "true" },
        { "enabled", "true" },
        { "x", "10" },
        { "animatedX", "10" },
        { "y", "20" },
        { "width", "100" },
        { "height", "30" },
        { "minWidth", "0" },
        { "backgroundColor", "ff112233" },
        { "backgroundImage", "pic.svg" },
        { "dropHighlightClass", "" },
        { "viewportX", "0" },
        { "isOnDesktop", "0" },
        { "active", "false" },
        { "value", "0" },
    };
    // The text and tooltip are set on the component directly, so reading them must reach the live
    // component and not just its declared style.
    find ("plain")->setText ("Hello");
    find ("plain")->setTooltip ("Tip");
    juce::String script = "var c = getComponent ('plain');\n";
    for (const auto& c : cases)
        script << "record ('" << c.property << "=' + c." << c.property << ");\n";
    // A single script records all cases in table order, so texts[i] belongs to cases[i].
    const auto texts = run (script, (int) std::size (cases));
    for (int i = 0; i < (int) std::size (cases); ++i)
        EXPECT_EQ (texts[i], juce::String (cases[i].property) + "=" + cases[i].expected);

    // The 18 cases fill indexes 0 to 17, so this text lands at index 18 and the wait is for 19.
    // The row style declares margin-top 3 and padding-right 4; the two undeclared sides read 0.
    const auto spacing = run ("var s = getComponent ('row1');"
                              "record ([s.marginTop, s.marginLeft, s.paddingTop, s.paddingRight].join (','));",
                              (int) std::size (cases) + 1);
    EXPECT_EQ (spacing[(int) std::size (cases)], "3,0,0,4");
}

TEST_F (ComponentObjects, EveryPropertyIsDefinedOnTheObject)
{
    const auto names = sorvane::component_objects::getComponentPropertyNames();
    // Pins the number of properties: adding or removing one means changing this number too.
    EXPECT_EQ (names.size(), 47);
    juce::String script = "var c = getComponent ('plain'); var missing = [];\n";
    for (const auto& name : names)
        script << "if (! ('" << name << "' in c)) missing.push ('" << name << "');\n";
    // Missing names are joined into the recorded text, so a failure shows which ones they are. The
    // "in" test checks that a property exists without reading its value.
    script << "record ('missing:' + missing.join (','));";
    EXPECT_EQ (run (script, 1)[0], "missing:");
}

TEST_F (ComponentObjects, PositionAssignmentsFollowTheValueKinds)
{
    // Covers a percentage text, a number, a number given as text, and undefined both on a limit
    // that was set just before and on a declared y of 5.
    run ("var c = getComponent ('child'); c.x = '50%'; c.minWidth = 20; c.minWidth = undefined; c.y = undefined;"
         "c.marginLeft = '7'; c.height = 12; record ('done');",
         1);
    auto* child = find ("child");
    // "done" may be recorded before the styles have changed, so the test waits for the height,
    // which the script assigns last, before it looks at the others.
    ASSERT_TRUE (until ([child] { return child->describedStyle.height.getValue() == 12; })) << "the last change";
    EXPECT_EQ (child->describedStyle.x.getKind(), LayoutPosition::percent);
    EXPECT_EQ (child->describedStyle.x.getValue(), 50);
    EXPECT_TRUE (child->describedStyle.x.isSet);
    EXPECT_FALSE (child->describedStyle.minWidth.isSet) << "undefined leaves the limit not set";
    EXPECT_FALSE (child->describedStyle.y.isSet) << "undefined leaves y not set";
    EXPECT_TRUE (child->describedStyle.marginLeft.isSet);
    EXPECT_EQ (child->describedStyle.height.getValue(), 12);
    EXPECT_EQ (child->getHeight(), 12) << "an immediate size is taken at once, also while a pass animates";

    // For x, undefined means a set position of 0 pixels, unlike y, which becomes not set. The
    // fraction of 12.9 is cut off, giving 12, not 13.
    run ("var c = getComponent ('child'); c.x = undefined; c.width = 12.9; record ('again');", 2);
    ASSERT_TRUE (until ([child] { return child->describedStyle.width.getValue() == 12; }));
    EXPECT_EQ (child->describedStyle.x.getKind(), LayoutPosition::pixels);
    EXPECT_EQ (child->describedStyle.x.getValue(), 0) << "undefined gives 0 for x";
    EXPECT_TRUE (child->describedStyle.x.isSet);
}

TEST_F (ComponentObjects, WidthReadsThePixelsOfTheLastPassNeverThePercentage)
{
    // The child starts at its declared 40 pixels. Assigning '50%' leaves that reading alone until
    // updateWholeLayout() has run, when it becomes 150. All three reads are in one script, so the
    // pass must be finished before the call returns.
    const auto texts = run ("var c = getComponent ('child'); record ('before=' + c.width); c.width = '50%';"
                            "record ('after=' + c.width); updateWholeLayout(); record ('laid out=' + c.width);",
                            3);
    EXPECT_EQ (texts[0], "before=40");
    EXPECT_EQ (texts[1], "after=40") << "a relative size waits for the next pass";
    EXPECT_EQ (texts[2], "laid out=150") << "half of the 300-pixel parent";
}

TEST_F (ComponentObjects, ColoursReachTheWidgetAndReadBackAsHexadecimalText)
{
    // The six-digit colour comes back with a full alpha byte in front, ffff0000, and the widget is
    // handed that same eight-digit text, exactly once.
    const auto texts = run ("var c = getComponent ('rec'); c.backgroundColor = '#ff0000';"
                            "record (c.backgroundColor);",
                            1);
    EXPECT_EQ (texts[0], "ffff0000");
    ASSERT_EQ (widget.backgroundTexts.size(), 1);
    EXPECT_EQ (widget.backgroundTexts[0], "ffff0000");
}

TEST_F (ComponentObjects, ValueAndActiveGoToTheWidgetAsControlValues)
{
    // 3.9 reaches the widget as 3. A number reads as not active, and once active has stored an
    // on/off value, reading value gives 0 rather than the earlier 3.
    const auto texts = run ("var c = getComponent ('rec'); c.value = 3.9; record ('value=' + c.value);"
                            "record ('active=' + c.active); c.active = true; record ('active=' + c.active);"
                            "record ('value=' + c.value);",
                            4);
    EXPECT_EQ (texts.joinIntoString ("|"), "value=3|active=false|active=true|value=0");
    // Needs no further wait: the script has already read active=true back from the widget before
    // its last text was recorded.
    EXPECT_TRUE (widget.value.isLogic() && widget.value.getLogic());
}

TEST_F (ComponentObjects, TextsAndEnablementAreAssignedAsGiven)
{
    // The doubled backslash leaves an escape for the script to turn into a line break. The number
    // 42 becomes the tooltip "42", and 0 counts as false for enabled.
    run ("var c = getComponent ('plain'); c.text = \"it's\\n'done'\"; c.tooltip = 42; c.enabled = 0;"
         "record ('enabled=' + c.enabled); record (c.text);",
         2);
    auto* plain = find ("plain");
    EXPECT_EQ (recordedTexts()[0], "enabled=false");
    EXPECT_EQ (recordedTexts()[1], "it's\n'done'");
    EXPECT_EQ (plain->getText(), "it's\n'done'");
    EXPECT_EQ (plain->getTooltip(), "42");
    EXPECT_FALSE (plain->isEnabled());
}

TEST_F (ComponentObjects, ATextGivenAsAScreenPositionIsIgnored)
{
    run ("getComponent ('child').xRelativeToScreen = '10'; record ('done');", 1);
    // No change is expected, so there is nothing to wait for; the pause gives a wrongly accepted
    // assignment time to show before x is checked to be still 5.
    quelbrane_testing::pumpFor (50);
    EXPECT_FALSE (find ("child")->describedStyle.x.getValue() == 10);
    EXPECT_EQ (find ("child")->describedStyle.x.getValue(), 5);
}

TEST_F (ComponentObjects, AnObjectWhoseComponentIsGoneReadsUndefinedAndChangesNothing)
{
    // The script variable outlives this run: the later scripts use the same stale object after its
    // component has been removed.
    run ("var stale = getComponent ('child'); record ('got');", 1);
    run ("removeChild ('child', 0); record ('removed');", 2);
    // The removal has to be complete before the object is used again, otherwise the reads could
    // still find the component.
    ASSERT_TRUE (until ([] { return find ("child") == nullptr; }));
    // The second typeof is recorded after both assignments, so its arrival also shows that
    // assigning to the stale object did not throw and end the script.
    const auto texts = run ("record (typeof stale.width); stale.width = 80; stale.text = 'x'; record (typeof stale.text);",
                            4);
    EXPECT_EQ (texts[2], "undefined");
    EXPECT_EQ (texts[3], "undefined");
}

TEST_F (ComponentObjects, VisibleOfAComponentArrayHidesEveryComponentOfTheId)
{
    auto twins = LayoutManager::getInstance().getComponentsById ("twin");
    ASSERT_EQ (twins.size(), 2);
    // An id that names nothing is passed over without an error. Once ids is deleted the array
    // object no longer names a component, so the last visible = true must leave both twins hidden.
    const auto texts = run ("var all = getComponents ('twin'); record ('shown=' + all.visible); all.visible = false;"
                            "record ('shown=' + all.visible); getComponents ('nothing').visible = false;"
                            "delete all.ids; all.visible = true; record ('done');",
                            3);
    EXPECT_EQ (texts[0], "shown=true");
    EXPECT_EQ (texts[1], "shown=false");
    for (auto* twin : twins)
        EXPECT_FALSE (dynamic_cast<LayoutComponent*> (twin)->describedStyle.visible.getValue());
}

TEST_F (ComponentObjects, ViewportAssignmentsJumpOrScroll)
{
    auto* list = find ("list");
    ASSERT_NE (list->getViewport(), nullptr);
    // The list's content reaches below it (what a page's rows do once its proxy sizes itself).
    list->getViewport()->getViewedComponent()->setSize (100, 400);
    // The viewport is 50 pixels high and its content 400, so positions up to 350 can be reached
    // and neither 60 nor 100 is cut short.
    run ("getComponent ('list').viewportY = 60; record ('jumped');", 1);
    ASSERT_TRUE (until ([list] { return list->getViewport()->getViewPositionY() == 60; }));

    run ("getComponent ('list').animateViewportY = 100; record ('scrolling');", 2);
    // Catches the first movement away from 60. A jump would already stand at 100 here and fail the
    // next check.
    ASSERT_TRUE (until ([list] { return list->getViewport()->getViewPositionY() != 60; }));
    EXPECT_LT (list->getViewport()->getViewPositionY(), 100) << "an animated scroll passes between";
    ASSERT_TRUE (until ([list] { return list->getViewport()->getViewPositionY() == 100; }));
}

TEST_F (ComponentObjects, ScrollComponentToRunsItsEndScriptOnceTheScrollHasArrived)
{
    auto* list = find ("list");
    list->getViewport()->getViewedComponent()->setSize (100, 400);
    // The unknown id comes first, so the scroll to 40 also shows that it did not stop the script.
    run ("scrollComponentTo ('nothing', 10, 10); scrollComponentTo ('list', 0, 40); record ('at 40');", 1);
    ASSERT_TRUE (until ([list] { return list->getViewport()->getViewPositionY() == 40; }));
    // Records nothing itself: the second text can come just from the end script, so run() returns
    // once that script has run. The viewportY it reads must be the target, 90, and not a position
    // on the way.
    run ("scrollComponentTo ('list', 0, 90, 100, \"record ('arrived at ' + getComponent ('list').viewportY)\");", 2);
    EXPECT_EQ (recordedTexts()[1], "arrived at 90");
}
} // namespace script_component_objects_test

namespace script_component_objects_test
{
/** Template arguments come from packs and files: in a handler text each arrives as the
    text a literal holds, whatever it contains, and never runs as code. */
TEST_F (ComponentObjects, TemplateArgumentsInHandlerTextsArriveAsTheirExactTexts)
{
    // Replaces the fixture's page with one whose handler holds the placeholder inside a
    // single-quoted script literal, where a quote, backslash or line break in the argument would
    // matter.
    ASSERT_EQ (load (R"x(<page><head><style/></head><body>
        <block id="pick" onLeftMouseUp="record ('{{name}}')"/>
    </body></page>)x"),
               0);
    // Pasted in unchanged, the value with 'injected' would turn the handler into record
    // ('');record('injected');('') and leave two texts instead of one.
    const juce::String hostile[] = { "it's", "back\\slash", "two\nlines", "</script>", "');record('injected');('",
                                     "\"double\"", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\xa8 sep") };
    int expected = 0;
    for (const auto& value : hostile)
    {
        auto* pick = find ("pick");
        pick->setTemplateArgument ("name", value);
        // Calls the manager's listener directly, so the handler runs without a real mouse event.
        GuiActionManager::getInstance().getLayoutComponentListener().layoutComponentLMouseUp (*pick);
        ++expected;
        ASSERT_TRUE (until ([expected] { return recordedTexts().size() >= expected; })) << value;
        // The wait above ends at the first new text; this pause lets a second one show up, so the
        // exact count that follows means something.
        quelbrane_testing::pumpFor (20);
        ASSERT_EQ (recordedTexts().size(), expected) << "nothing else ran for " << value;
        EXPECT_EQ (recordedTexts()[expected - 1], value);
    }
}
} // namespace script_component_objects_test

namespace script_component_objects_test
{
TEST_F (ComponentObjects, ActivityOfSeveralIdsReachesTheWidgetsAsOnOffValues)
{
    // Accepts a list of ids as well as a single one, and the id that names nothing does not keep
    // the others from being set.
    run ("setComponentsActive (['rec', 'nothing'], 1); record ('sent');", 1);
    ASSERT_TRUE (until ([this] { return widget.value.isLogic(); }));
    EXPECT_TRUE (widget.value.getLogic());
    run ("setComponentsActive ('rec', 0); record ('sent again');", 2);
    ASSERT_TRUE (until ([this] { return ! widget.value.getLogic(); }));
}

TEST_F (ComponentObjects, LayoutPassesFromScriptsPlaceWhatTheStylesNowSay)
{
    auto* child = find ("child");
    auto* plain = find ("plain");
    // Writing to the described style moves nothing by itself; the component keeps its width until
    // a layout pass covers it. Each step below uses a width not seen before, so a wait can't be
    // met by an earlier pass.
    child->describedStyle.width.setValue (70);
    plain->describedStyle.width.setValue (90);
    run ("updateLayout (false, 'parent'); record ('parent laid out');", 1);
    ASSERT_TRUE (until ([child] { return child->getWidth() == 70; })) << "the pass places the parent's children";
    EXPECT_EQ (plain->getWidth(), 100) << "a pass from the parent leaves the rest of the page";

    run ("updateLayout (false); record ('root laid out');", 2);
    ASSERT_TRUE (until ([plain] { return plain->getWidth() == 90; })) << "no id: from the root";

    plain->describedStyle.width.setValue (80);
    // The pass must start at the root here, since plain lies outside the parent block and would
    // otherwise stay 90 wide.
    run ("updateLayout (false, 'no such id'); record ('unknown id');", 3);
    ASSERT_TRUE (until ([plain] { return plain->getWidth() == 80; })) << "an id that names nothing lays out from the root";

    plain->describedStyle.width.setValue (60);
    run ("updateWholeLayout(); record ('whole');", 4);
    ASSERT_TRUE (until ([plain] { return plain->getWidth() == 60; }));
}

TEST_F (ComponentObjects, AWidgetMethodCalledWhileThePageLoadsRunsAfterItWithoutAWait)
{
    // A registered widget is placed once per registration: the new page places it again.
    LayoutManager::getInstance().unregisterNamedComponent (&widget);
    LayoutManager::getInstance().registerNamedComponent (&widget, "rec");
    ASSERT_EQ (load (R"x(<page><head><style><small width="20" height="20"/></style></head>
        <body onLoad="invokeMethodSync ('rec', 'load', 'now'); record ('went on');">
        <block id="rec" class="small"/></body></page>)x"),
               0);
    // The handler goes on to its next statement although the page is still loading, so the
    // synchronous call has not held it up.
    ASSERT_TRUE (until ([] { return recordedTexts().contains ("went on"); }));
    ASSERT_TRUE (until ([this] { return widget.methods.contains ("load now"); })) << "the call still runs, later";

    // "went on" is the first recorded text, which makes "posted" the second.
    run ("invokeMethodSync ('rec', 'sync', '1'); invokeMethod ('rec', 'async', '2'); record ('posted');", 2);
    // Waits for all three calls, the delayed one from onLoad included, and then compares them in
    // the order they were made.
    ASSERT_TRUE (until ([this] { return widget.methods.size() == 3; }));
    EXPECT_EQ (widget.methods.joinIntoString ("|"), "load now|sync 1|async 2");
}
TEST_F (ComponentObjects, DropHighlightClassReadsTheComponentsClassAndAnAssignmentRestylesTheHighlight)
{
    // A component without a highlight class reads as an empty text; the added bar makes that
    // visible, so the joined result is "lit,|".
    const auto texts = run ("var d = getComponent ('drop'); record (d.dropHighlightClass); d.dropHighlightClass = 'blue';"
                            "record (getComponent ('plain').dropHighlightClass + '|');",
                            2);
    EXPECT_EQ (texts.joinIntoString (","), "lit,|");

    auto* drop = find ("drop");
    ASSERT_TRUE (until ([drop] { return drop->dropHighlightClass == "blue"; }));
    // Puts the component in its drag-over state by hand, so a snapshot shows the highlight without
    // a real drag. Pixel (10, 10) is inside the 20 by 20 block and must be the blue of the newly
    // assigned class.
    drop->dragOver = true;
    EXPECT_EQ (drop->createComponentSnapshot (drop->getLocalBounds(), false).getPixelAt (10, 10), juce::Colour (0xff0000ff));
    drop->dragOver = false;
}

TEST_F (ComponentObjects, TheLayoutManagerSetsPropertiesByNameAsScriptsAssignThem)
{
    auto& layout = LayoutManager::getInstance();
    auto* child = find ("child");
    struct Case
    {
        const char* property;
        const char* value;
        // Checked straight after the call with no wait, so setComponentProperty must have changed
        // the component by the time it returns.
        std::function<bool (LayoutComponent&)> took;
    };
    // Every value is given as text and read according to its property: "50%" becomes a percentage,
    // "-3" keeps its sign, and "12" is a pixel height in one case and plain text in another. The
    // cases share one component, and "false" comes before "1" so that the second visible case has
    // something to change.
    const Case cases[] = {
        { "marginTop", "7", [] (LayoutComponent& c) { return c.describedStyle.marginTop.isSet && c.describedStyle.marginTop.getValue() == 7; } },
        { "x", "50%", [] (LayoutComponent& c) { return c.describedStyle.x.getKind() == LayoutPosition::percent && c.describedStyle.x.getValue() == 50; } },
        { "height", "12", [] (LayoutComponent& c) { return c.describedStyle.height.getKind() == LayoutPosition::pixels && c.getHeight() == 12; } },
        { "minWidth", "-3", [] (LayoutComponent& c) { return c.describedStyle.minWidth.isSet && c.describedStyle.minWidth.getValue() == -3; } },
        { "backgroundColor", "ffff0000", [] (LayoutComponent& c) { return c.describedStyle.backgroundColor.toString() == "ffff0000"; } },
        { "text", "12", [] (LayoutComponent& c) { return c.text == "12"; } },
        { "visible", "false", [] (LayoutComponent& c) { return ! c.describedStyle.visible.getValue(); } },
        { "visible", "1", [] (LayoutComponent& c) { return c.describedStyle.visible.getValue(); } },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (layout.setComponentProperty (child, c.property, c.value));
        EXPECT_TRUE (c.took (*child)) << c.property << " = " << c.value;
    }

    const auto before = child->describedStyle.marginTop.getValue();
    // An unknown name also answers true, so the result can't be used to find out whether a
    // property exists. marginTop still holds the 7 from the first case.
    EXPECT_TRUE (layout.setComponentProperty (child, "noSuchProperty", "5"));
    EXPECT_EQ (child->describedStyle.marginTop.getValue(), before);
}
} // namespace script_component_objects_test
