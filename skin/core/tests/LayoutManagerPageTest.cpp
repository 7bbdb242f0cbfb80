/*
 * Loads small pages written inside the tests and checks what the layout manager makes of them:
 * which elements become components, how style classes, conditions, switches and includes apply,
 * what the control and script attributes fill in, and what is reported or refused. Components are
 * looked up by id and messages are read from the console the fixture collects. A load answers 0
 * when the page was built and 3 when its text was refused. Several tests then change the skin's
 * files or the manager's set-up and act again, so what happens after a load, a reload or a clear
 * matters as much as the first result.
 */
#include "control/aliases/AliasTranslator.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/StyleSheets.h"
#include "skin/core/tests/LayoutPageTestSupport.h"

namespace sorvane_page_test
{
//==============================================================================
struct BadPage
{
    // Becomes the last part of the test's name, so it has to be unique among the cases and made of
    // letters and digits only.
    const char* name;
    std::string text;
    // Whether the refusal must also send the skin root message to the console at severity 4. Empty
    // text is refused without it.
    bool reportsRoot;
};

// Adds the parameter to the page fixture, so every bad text gets a fresh set-up of its own.
class LayoutPageBadText : public LayoutPage, public ::testing::WithParamInterface<BadPage>
{
};

TEST_P (LayoutPageBadText, IsRefusedWithNoTreeAndLayoutServedAgain)
{
    EXPECT_EQ (load (GetParam().text), 3);
    EXPECT_EQ (layout().getRootComponent(), nullptr);
    EXPECT_FALSE (layout().isLoading());
    // A refused load leaves early, and must still lift the suspension. If it stayed on, later
    // pages would be built but not laid out.
    EXPECT_FALSE (layout().getLayoutComputation().layoutSuspended);

    // Only the start of the line is compared, as the rest may differ with the kind of damage.
    const bool rootReported = std::any_of (console.begin(), console.end(), [] (auto& line)
                                           { return line.text.startsWith (LayoutManager::skinRootMessage) && line.severity == 4; });
    // Comparing with the expected flag tests both directions: the message must be there for the
    // damaged texts and absent for the empty one.
    EXPECT_EQ (rootReported, GetParam().reportsRoot);
}

INSTANTIATE_TEST_SUITE_P (Cases, LayoutPageBadText,
                          ::testing::Values (BadPage { "Empty", "", false },
                                             BadPage { "NotXml", "this is no page", true },
                                             BadPage { "CutShort", "<page><body><block id=\"a\"></body>", true },
                                             BadPage { "TenThousandNested",
                                                                              [] {
                                                                                  std::string s = "<page><body>";
                                                                                  // Every block is closed again, so the text is well
                                                                                  // formed. With page and body it nests 10,002
                                                                                  // elements deep, and that depth is the only thing
                                                                                  // left to refuse it for.
                                                                                  for (int i = 0; i < 10000; ++i)
                                                                                      s += "<block>";
                                                                                  for (int i = 0; i < 10000; ++i)
                                                                                      s += "</block>";
                                                                                  return s + "</body></page>";
                                                                              }(),
                                                       true }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (LayoutPage, BuildsOneComponentPerElementUnderTheBody)
{
    // Six elements stand directly under the body and three become components: a, b and on. A
    // disabled element is left out, and so is one whose name is not known. Names are matched by
    // case, so Button is not button.
    ASSERT_EQ (load (R"x(<page><body>
        <block id="a">  Play me  <block id="a1"/><option>kept for the widget</option></block>
        <button id="b"/>
        <block id="off" disabled="true"/>
        <block id="on" disabled="false"/>
        <Button id="capital"><block id="underCapital"/></Button>
        <unknown id="nothing"><block id="underNothing"/></unknown>
    </body></page>)x"),
               0);

    auto* root = layout().getRootComponent();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->id.getText(), "body");
    ASSERT_EQ (root->getNumChildLayoutComponents(), 3);
    EXPECT_EQ (root->getChildLayoutComponent (0), find ("a"));
    EXPECT_EQ (root->getChildLayoutComponent (1), find ("b"));
    EXPECT_EQ (root->getChildLayoutComponent (2), find ("on"));

    auto* a = find ("a");
    ASSERT_NE (a, nullptr);
    // The element a has two child elements, but only a1 counts as a component.
    EXPECT_EQ (a->getNumChildLayoutComponents(), 1) << "option children are the widget's, not components";
    // The spaces around the text are trimmed, and the result goes both to the widget and to the
    // component that holds it.
    EXPECT_EQ (dynamic_cast<FakeBlock*> (a->getContent())->initialText, "Play me");
    EXPECT_EQ (a->text, "Play me");
    // A search by type gives the widget itself, not the layout component around it, which is why
    // it is compared with getContent.
    EXPECT_EQ (layout().getComponentByType ("button"), find ("b")->getContent());

    // An element that is not built takes its children with it: underCapital and underNothing are
    // ordinary blocks, yet they are missing too.
    for (auto* absent : { "off", "capital", "underCapital", "nothing", "underNothing" })
        EXPECT_EQ (find (absent), nullptr) << absent;
    EXPECT_TRUE (layout().isPageLoaded());
}

TEST_F (LayoutPage, FeatureConditionsAndClassPrefixesDecide)
{
    // Set before the load, because the conditions are decided while the page is built. Sampler is
    // on and Video is off for the whole test.
    featuresOn = { "Sampler" };
    ASSERT_EQ (load (R"x(<page><head><style><big width="40"/><small width="10"/></style></head><body>
        <block id="withSampler" feature="Sampler"/>
        <block id="withVideo" feature="Video"/>
        <block id="notSampler" notFeature="Sampler"/>
        <block id="notVideo" notFeature="Video"/>
        <block id="both" feature="Sampler" notFeature="Video"/>
        <block id="windows" class="small windows:big"/>
        <block id="linux" class="small linux:big"/>
        <block id="noVideo" class="small !feature=Video:big"/>
        <block id="unknownClass" class="nothing small"/>
    </body></page>)x"),
               0);

    // A feature has to be on and a notFeature has to be off. The element with both attributes
    // needs both to hold, as they do here.
    for (auto* id : { "withSampler", "notVideo", "both" })
        EXPECT_NE (find (id), nullptr) << id;
    for (auto* id : { "withVideo", "notSampler" })
        EXPECT_EQ (find (id), nullptr) << id;

    // The class small gives 10 and big gives 40. Where the prefix holds, big applies as well and
    // its 40 wins; where it does not, as with linux, the 10 stays.
    EXPECT_EQ (find ("windows")->describedStyle.width.getValue(), 40);
    EXPECT_TRUE (find ("windows")->describedStyle.classes.containsText ("big")) << "a holding condition is replaced for good";
    EXPECT_EQ (find ("linux")->describedStyle.width.getValue(), 10);
    EXPECT_TRUE (find ("linux")->describedStyle.classes.containsText ("linux:big")) << "a failing condition stays as written";
    // The exclamation mark turns the condition round: Video is off, so big applies and the width
    // is 40.
    EXPECT_EQ (find ("noVideo")->describedStyle.width.getValue(), 40);
    // The unknown class is skipped with a warning and does not stop the next one in the list, so
    // small still sets the width to 10.
    EXPECT_EQ (find ("unknownClass")->describedStyle.width.getValue(), 10);
    EXPECT_TRUE (reported ("Using unknown style class: nothing", 3));
}

TEST_F (LayoutPage, TheFirstCaseOfASwitchShowsAndTheOthersAreBuiltHidden)
{
    // B is marked as the default case but comes second. The expected state is "a", so the order in
    // the page decides and not the mark.
    ASSERT_EQ (load (R"x(<page><body>
        <block id="A" switchId="mode" switchCaseId="a"><block id="insideA"/></block>
        <block id="B" switchId="mode" switchCaseId="b" defaultCase="true"><block id="insideB"/></block>
        <block id="C" switchId="mode" switchCaseId="c"/>
    </body></page>)x"),
               0);

    EXPECT_EQ (layout().getSwitchStates().at ("mode"), "a");
    EXPECT_TRUE (find ("A")->describedStyle.visible.getValue());
    for (auto* hidden : { "B", "C" })
    {
        // The value must have been set as well as be false: the other cases are hidden explicitly,
        // not just left without a visibility.
        EXPECT_TRUE (find (hidden)->describedStyle.visible.isSet);
        EXPECT_FALSE (find (hidden)->describedStyle.visible.getValue()) << hidden;
    }
    EXPECT_FALSE (find ("B")->isVisible());
    EXPECT_TRUE (find ("A")->isVisible());
    EXPECT_EQ (layout().findSwitchCase ("mode", "c", nullptr), find ("C"));

    // An unknown case or an unknown switch answers null and must leave the current state as it
    // was, or the page would end up showing no case at all.
    EXPECT_EQ (layout().switchTo ("mode", "z"), nullptr);
    EXPECT_EQ (layout().switchTo ("nothing", "a"), nullptr);
    EXPECT_EQ (layout().getSwitchStates().at ("mode"), "a");

    // One call has to do three things: record the new state, hide the case that was showing, and
    // show the new one. Both the style and the component are checked, since the first alone would
    // change nothing on screen.
    ASSERT_EQ (layout().switchTo ("mode", "c"), find ("C"));
    EXPECT_EQ (layout().getSwitchStates().at ("mode"), "c");
    EXPECT_FALSE (find ("A")->describedStyle.visible.getValue());
    EXPECT_TRUE (find ("C")->describedStyle.visible.getValue());
    EXPECT_FALSE (find ("A")->isVisible());
    EXPECT_TRUE (find ("C")->isVisible());
    // An empty case id matches no case; it does not stand for the current one or the first one.
    EXPECT_EQ (layout().findSwitchCase ("mode", "", nullptr), nullptr);
    EXPECT_EQ (layout().findSwitchCase ("mode", "z", nullptr), nullptr);
}

TEST_F (LayoutPage, IncludesBringTheirHeadAndBody)
{
    // The module's own style must be known before its body is built, since the block beside it
    // takes its width of 77 from there.
    skin.files["module.xml"] = R"x(<module><head><style><wide width="77"/></style></head>
        <body><block id="fromModule" class="wide"/><block id="second"/></body></module>)x";
    skin.files["bodyOnly.xml"] = R"x(<module><body><block id="fromBodyOnly"/></body></module>)x";
    skin.files["broken.xml"] = "<module><body>";
    // A module that includes itself. Only a limit on the nesting of includes can bring this load
    // to an end.
    skin.files["loop.xml"] = R"x(<module><body><block source="loop.xml"/></body></module>)x";

    ASSERT_EQ (load (R"x(<page><body>
        <block id="holder"><block id="first"/><block source="bodyOnly.xml"/><block id="last"/></block>
        <block source="module.xml"/>
        <block id="missing" source="nowhere.xml"/>
        <block id="brokenInclude" source="broken.xml"/>
        <block source="loop.xml"/>
    </body></page>)x"),
               0);

    auto* holder = find ("holder");
    // The include element leaves no component of its own. The module's content takes its place
    // between first and last, so the holder has three children in the order written.
    ASSERT_EQ (holder->getNumChildLayoutComponents(), 3);
    EXPECT_EQ (holder->getChildLayoutComponent (1), find ("fromBodyOnly"));
    EXPECT_EQ (find ("fromModule")->describedStyle.width.getValue(), 77);
    EXPECT_NE (find ("second"), nullptr);
    EXPECT_NE (find ("missing"), nullptr) << "an include that reads nothing is built as an ordinary element";
    EXPECT_NE (find ("brokenInclude"), nullptr);

    // The message opens with the file's name, which tells a fault in an include from one in the
    // page itself.
    const bool brokenReported = std::any_of (console.begin(), console.end(), [] (auto& line)
                                             { return line.text.startsWith ("broken.xml, ") && line.severity == 4; });
    EXPECT_TRUE (brokenReported);
    // Reaching the limit is reported but does not fail the page: the load above still answered 0.
    EXPECT_TRUE (reported ("Include nested too deeply, not read: loop.xml", 4));
    EXPECT_TRUE (layout().getIncludedFiles().contains ("module.xml"));
    EXPECT_EQ (layout().getIncludedFiles()[0], "");
}

TEST_F (LayoutPage, ElementsNestedPastTheLimitAcrossIncludesAreNotBuilt)
{
    // Each module nests 200 deep and includes the next: the page as a whole nests past
    // what is built, though no one file does.
    auto nested = [] (const std::string& inner)
    {
        // Each module is at most 203 elements deep: module, body, 200 blocks and the inner one.
        // Chained together, the three put 600 blocks above the deepest element, so a check made
        // file by file would not notice.
        std::string s = "<module><body>";
        for (int i = 0; i < 200; ++i)
            s += "<block>";
        s += inner;
        for (int i = 0; i < 200; ++i)
            s += "</block>";
        return s + "</body></module>";
    };
    skin.files["m1.xml"] = nested (R"x(<block source="m2.xml"/>)x");
    skin.files["m2.xml"] = nested (R"x(<block source="m3.xml"/>)x");
    skin.files["m3.xml"] = nested (R"x(<block id="deepest"/>)x");

    // The page loads all the same; only the elements beyond the limit are missing.
    ASSERT_EQ (load (R"x(<page><body><block source="m1.xml"/></body></page>)x"), 0);
    EXPECT_EQ (find ("deepest"), nullptr);
    const bool reportedDepth = std::any_of (console.begin(), console.end(), [] (auto& line)
                                            { return line.text.startsWith ("Elements nested too deeply") && line.severity == 4; });
    EXPECT_TRUE (reportedDepth);
}

//==============================================================================
class KnownAliases : public control::AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, control::ControlAddress& address) override
    {
        // Two aliases are known. Any other text is read as an address already written out, so an
        // alias such as fam(Nothing) finds no match here.
        if (text == "fam(Play)")
            return address.fromString ("@ctl[0x3][0x1][][0x12]");
        if (text == "app(Preferences)")
            return address.fromString ("@app[0x5]");
        return address.fromString (text);
    }
    juce::String addressToText (const control::ControlAddress&) override { return {}; }
};

TEST_F (LayoutPage, ControlAttributesFollowTheirTable)
{
    // Each block isolates one rule: a list of addresses, a mapping hint derived from the
    // attributes present, a hint given outright, no attributes at all, a holder that competes with
    // a mouse-up address, and a list for value changes.
    ASSERT_EQ (load (R"x(<page><body>
        <block id="two" controlAddress="fam(Play);fam(Stop)"/>
        <block id="holder" onMouseUpControlAddressOut="fam(Up)"/>
        <block id="hinted" onMouseUpControlAddressOut="fam(Up)" mappingHint="Fader"/>
        <block id="plain"/>
        <block id="leftHolder" onLeftHolderControlAddressOut="fam(L)" onLeftMouseUpControlAddressOut="fam(X)"/>
        <block id="values" onValueChangedControlAddressOut="fam(V1); fam(V2)" learnable="false"/>
    </body></page>)x"),
               0);

    auto* two = find ("two");
    // The input list is split at the semicolon, while the click address keeps the whole text as
    // written.
    EXPECT_EQ (two->bindings.inputAddresses, juce::StringArray ({ "fam(Play)", "fam(Stop)" }));
    EXPECT_EQ (two->bindings.clickAddress, "fam(Play);fam(Stop)");
    // With no hint given, an address for mouse up makes the component a holder. A hint in the page
    // wins over that, and a block with neither counts as a toggler.
    EXPECT_EQ (find ("holder")->mappingHint, "Holder Button");
    EXPECT_EQ (find ("holder")->bindings.rightButtonUpAddress, "fam(Up)");
    EXPECT_EQ (find ("hinted")->mappingHint, "Fader");
    EXPECT_EQ (find ("plain")->mappingHint, "Toggler Button");
    // The holder address fills both the press and the release, and fam(X), given on the same
    // element for the release alone, does not replace it.
    EXPECT_EQ (find ("leftHolder")->bindings.leftButtonUpAddress, "fam(L)");
    EXPECT_EQ (find ("leftHolder")->bindings.leftButtonDownAddress, "fam(L)");
    // The space after the semicolon is dropped, so the second address is clean enough to compare
    // and look up.
    EXPECT_EQ (find ("values")->valueChangedAddresses, juce::StringArray ({ "fam(V1)", "fam(V2)" }));
    EXPECT_FALSE (find ("values")->learnable);

    // Each part of the list is indexed separately, so the component is found by its second address
    // too.
    EXPECT_EQ (layout().getComponentIndexes().inputAddresses.alias.find ("fam(Stop)")->front(), two);

    // An attribute that is present but empty clears what was set before. For learnable, clearing
    // means going back to true, not to false.
    juce::XmlElement clearing ("block");
    clearing.setAttribute ("controlAddress", "");
    clearing.setAttribute ("learnable", "");
    layout().readControlAttributes (*find ("values"), clearing, true);
    EXPECT_TRUE (find ("values")->learnable);
    layout().readControlAttributes (*two, clearing, true);
    EXPECT_TRUE (two->bindings.inputAddresses.isEmpty());
    EXPECT_TRUE (two->bindings.clickAddress.isEmpty());
}

TEST_F (LayoutPage, InputAddressesThatNameNoControlAreReported)
{
    // The resolver has to be in place before the load, because the addresses are checked and
    // rebound while the components are read.
    KnownAliases aliases;
    layout().setAliasResolver (&aliases);
    ASSERT_EQ (load (R"x(<page><body>
        <block id="known" controlAddress="fam(Play)"/>
        <block id="unknown" controlAddressIn="fam(Nothing)"/>
        <block id="application" controlAddressIn="app(Preferences)"/>
    </body></page>)x"),
               0);

    EXPECT_TRUE (reported ("Using unregistered control: fam(Nothing)", 3));
    // This alias is in the table, with the address @app[0x5], and is still reported. Being a known
    // alias is therefore not enough to count as a control here.
    EXPECT_TRUE (reported ("Using unregistered control: app(Preferences)", 3));
    EXPECT_FALSE (reported ("Using unregistered control: fam(Play)", 3));

    // Known aliases are rebound to their canonical text; unknown ones stay aliases.
    EXPECT_EQ (find ("known")->bindings.inputAddresses[0], "@ctl[0x3][0x1][][0x12]");
    // The rebound text is also what the component is indexed under, so a lookup by the canonical
    // address finds it.
    EXPECT_EQ (layout().getComponentsForAddress ("@ctl[0x3][0x1][][0x12]").getFirst(), find ("known"));
    EXPECT_EQ (find ("unknown")->bindings.inputAddresses[0], "fam(Nothing)");
    // The resolver is a local of this test and the manager was given its address, so it is taken
    // back before it goes out of scope.
    layout().setAliasResolver (nullptr);
}

TEST_F (LayoutPage, ScriptHandlersFillTheirFields)
{
    // The handlers without a side in their name, onMouseUp and onMouseDown, belong to the left
    // button. An empty one leaves its field empty.
    ASSERT_EQ (load (R"x(<page><body>
        <block id="h" onClick="go({{n}})" onMouseUp="up()" onRightMouseUp="rup()" onMouseDown="" onDblClick="dbl()"/>
        <block id="drop" isInterestedInDrop="true"/>
    </body></page>)x"),
               0);

    auto* h = find ("h");
    // A name in double braces is a placeholder in the script: go({{n}}) has one argument, n.
    EXPECT_EQ (h->onClick.getArgumentNames(), juce::StringArray ({ "n" }));
    EXPECT_EQ (h->onLMouseUp.getText(), "up()");
    EXPECT_EQ (h->onRMouseUp.getText(), "rup()");
    EXPECT_TRUE (h->onLMouseDown.isEmpty());
    EXPECT_EQ (h->onDblClick, "dbl()");

    // Both start as false, so a true below can only have been written by the call. The block has
    // no handler, and it is the interest in drops that has to make it take the mouse.
    bool selfClicks = false, childClicks = false;
    find ("drop")->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_TRUE (selfClicks);
    EXPECT_TRUE (childClicks);
}

//==============================================================================
TEST_F (LayoutPage, TheBodyTakesTheWindowsSizeOrGivesItItsOwn)
{
    juce::ResizableWindow window ("page", false);
    // A window without a size has nothing to give the body, so the body must supply one.
    window.setSize (0, 0);
    layout().setUp (&window, nullptr, 0, 0, false, false);

    // The page fills the window's content area, inside its frame.
    auto contentArea = [&window] { return window.getContentComponentBorder().subtractedFrom (window.getLocalBounds()); };

    ASSERT_EQ (load ("<page><body/></page>"), 0);
    EXPECT_EQ (layout().getRootComponent()->getBounds(), contentArea());
    // Neither the window nor a style gives a size, so the page falls back to 1280 by 720 and the
    // window grows around it.
    EXPECT_EQ (contentArea().getWidth(), 1280);
    EXPECT_EQ (contentArea().getHeight(), 720);
    EXPECT_EQ (window.getContentComponent(), layout().getRootComponent());

    // The window now has a size from the first page, and the body's style still overrules it: the
    // content area shrinks to 300 by 200.
    ASSERT_EQ (load (R"x(<page><head><style><sized width="300" height="200"/></style></head><body class="sized"/></page>)x"), 0);
    EXPECT_EQ (layout().getRootComponent()->getBounds(), contentArea());
    EXPECT_EQ (contentArea().getWidth(), 300);
    EXPECT_EQ (contentArea().getHeight(), 200);

    // The body sits in a window that is local to this test, so it is taken out while the window
    // still exists.
    layout().clearPage (true, true, true, false);
}

TEST_F (LayoutPage, ReloadKeepsNoComponentOfTheOldPage)
{
    juce::ResizableWindow window ("page", false);
    window.setSize (400, 300);
    layout().setUp (&window, nullptr, 0, 0, false, false);
    ASSERT_EQ (load (R"x(<page><body><block id="a"><block/><block/></block><block id="b"/></body></page>)x"), 0);

    // Taken after the first load, so it covers exactly one copy of the page and whatever else the
    // fixture keeps alive.
    const int afterFirstLoad = LayoutComponent::getNumLive();
    // Three rounds make a leak plain: one component kept per reload would put the count three too
    // high.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (layout().reloadSkin (true, true, true, -1, true));
    EXPECT_EQ (LayoutComponent::getNumLive(), afterFirstLoad);
    EXPECT_EQ (layout().getComponentsById ("a").size(), 1) << "the indexes hold the new page only";
    EXPECT_EQ (window.getContentComponent(), layout().getRootComponent());
}

TEST_F (LayoutPage, AReloadAskedForDuringAReloadIsIgnored)
{
    struct Reloader : sorvane::LayoutManagerListener
    {
        Reloader() : sorvane::LayoutManagerListener (true) {}
        void skinChanged (LayoutManager& manager, sorvane::SkinSource*) override
        {
            // The first load also calls this, at a time when no reload is running, and must add no
            // answer. Without the guard the listener would start a reload of its own there.
            if (manager.isReloading())
                answers.push_back (manager.reloadSkin (true, true, true, -1, true));
        }
        std::vector<bool> answers;
    } reloader;

    ASSERT_EQ (load ("<page><body><block id=\"a\"/></body></page>"), 0);
    // The reload that works answers false as well, so the answers alone prove little. It is their
    // number that does: had a nested reload gone ahead, it would have called the listener again
    // and added more.
    EXPECT_FALSE (layout().reloadSkin (true, true, true, -1, true));
    EXPECT_EQ (reloader.answers, std::vector<bool> ({ false, false })) << "once from the reload, once from its load";
    EXPECT_NE (find ("a"), nullptr);
}

TEST_F (LayoutPage, ReloadingStylesRestylesTheTreeWithoutRebuildingIt)
{
    ASSERT_EQ (load (R"x(<page><head><style><c width="10"/></style></head><body><block id="a" class="c"/></body></page>)x"), 0);
    auto* before = find ("a");
    ASSERT_NE (before, nullptr);

    // Only the width differs from the loaded page, so a change in the component can have come from
    // nowhere but the style.
    skin.files["application.xml"] = R"x(<page><head><style><c width="55"/></style></head><body><block id="a" class="c"/></body></page>)x";
    // The first flag alone asks for the styles. The same pointer afterwards shows that the
    // component was kept, and its width of 55 that the new style reached it.
    EXPECT_FALSE (layout().reloadSkin (true, false, false, -1, true));
    EXPECT_EQ (find ("a"), before);
    EXPECT_EQ (before->describedStyle.width.getValue(), 55);
}

TEST_F (LayoutPage, LookAndFeelDocumentsOfTheHeadReachTheCatalogue)
{
    skin.files["colours.xml"] = R"x(<lookAndFeels><lookAndFeel id="1" name="dark">
        <colorDefinitions><ink value="ff102030"/></colorDefinitions></lookAndFeel></lookAndFeels>)x";
    // The element sits inside a group and not directly under the head, so the search for
    // look-and-feel documents has to go below the first level.
    ASSERT_EQ (load (R"x(<page><head><group><lookAndFeel source="colours.xml"/></group></head><body/></page>)x"), 0);

    auto* catalogue = sorvane::LookAndFeelCache::getInstanceWithoutCreating();
    ASSERT_NE (catalogue, nullptr);
    EXPECT_NE (catalogue->findByName ("dark"), nullptr);

    layout().clearPage (true, true, true, false);
    // Clearing the page empties the catalogue but does not delete it, so the pointer taken above
    // can still be used.
    EXPECT_EQ (catalogue->getNumEntries(), 0);
}

//==============================================================================
TEST_F (LayoutPage, TheLayoutCommandsAreListedAndPerformed)
{
    // The list is compared in order and in full, so a command added to the manager has to be added
    // here and to the table of names below.
    juce::Array<juce::CommandID> commands;
    layout().getAllCommands (commands);
    EXPECT_EQ (commands, juce::Array<juce::CommandID> ({ 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006 }));

    const std::vector<std::pair<int, juce::String>> names {
        { 0x2001, "Reload layout and style" }, { 0x2002, "Reload layout" }, { 0x2003, "Reload style" },
        { 0x2004, "Open layout" }, { 0x2005, "enableDebugTracking" }, { 0x2006, "disableDebugTracking" }
    };
    for (auto& [id, name] : names)
    {
        juce::ApplicationCommandInfo info (id);
        layout().getCommandInfo (id, info);
        EXPECT_EQ (info.shortName, name);
        EXPECT_EQ (info.description, name);
        // The commands from 0x2005 up switch the tracking and are listed apart from the four that
        // deal with the layout.
        EXPECT_EQ (info.categoryName, id >= 0x2005 ? "debug" : "Layout");
        EXPECT_TRUE (info.defaultKeypresses.isEmpty()) << "no keys without the debug window";
    }

    juce::ApplicationCommandTarget::InvocationInfo open (0x2004);
    // Opening a layout is listed as a command but answers that it was not performed here.
    EXPECT_FALSE (layout().perform (open));
    juce::ApplicationCommandTarget::InvocationInfo tracking (0x2005);
    EXPECT_TRUE (layout().perform (tracking)) << "performed even without a debug proxy";

    ASSERT_EQ (load ("<page><body><block id=\"a\"/></body></page>"), 0);
    // The skin's file changes after the load, so the new block can appear only if the command
    // reads the page again instead of reusing the parsed one.
    skin.files["application.xml"] = "<page><body><block id=\"a\"/><block id=\"new\"/></body></page>";
    juce::ApplicationCommandTarget::InvocationInfo reloadLayout (0x2002);
    EXPECT_TRUE (layout().perform (reloadLayout));
    EXPECT_NE (find ("new"), nullptr) << "the tree was built again from the page";
    EXPECT_NE (find ("a"), nullptr);
}

} // namespace sorvane_page_test

#include "skin/core/SkinManager.h"
#include "skin/core/tests/RecordingDebugTools.h"

namespace sorvane_page_test
{
TEST_F (LayoutPage, InDebugModeThePageShowsInsideTheBodyProxyAndTheTrackingCommandsReachIt)
{
    // Has to be in place before setUp, which makes the tools once debug mode is asked for.
    RecordingDebugTools::Installed tools;
    juce::ResizableWindow window ("page", false);
    window.setSize (640, 400);
    layout().setUp (&window, nullptr, 0, 0, true, false);
    ASSERT_NE (tools.latest, nullptr);
    auto* debug = tools.latest;
    EXPECT_EQ (layout().getDebugTools(), debug);
    ASSERT_EQ (load ("<page><body><block id=\"a\"/></body></page>"), 0);

    EXPECT_EQ (window.getContentComponent(), &debug->proxy);
    EXPECT_EQ (debug->body, layout().getRootComponent());
    EXPECT_EQ (debug->pageLoads, 1);
    const auto* root = layout().getRootComponent();
    // In debug mode the window is named after the body's size: a body of 300 by 200 would give
    // "300x200".
    EXPECT_EQ (window.getName(), juce::String (root->getWidth()) + "x" + juce::String (root->getHeight()));
    EXPECT_EQ (debug->proxy.getLocalBounds(), root->getLocalBounds()) << "the proxy takes the body's size";

    // The order matters: tracking is switched on first, so finding it off afterwards shows that
    // the second command did the work.
    for (auto [command, tracking] : { std::pair { 0x2005, true }, std::pair { 0x2006, false } })
    {
        juce::ApplicationCommandTarget::InvocationInfo info (command);
        EXPECT_TRUE (layout().perform (info));
        EXPECT_EQ (debug->tracking, tracking);
    }

    // A reload takes the old body out before deleting it and puts the new one in the same proxy.
    EXPECT_FALSE (layout().reloadSkin (true, true, true, -1, true));
    // The root is asked for again, because the reload has replaced it and the pointer taken
    // earlier is stale.
    EXPECT_EQ (debug->body, layout().getRootComponent());
    EXPECT_EQ (debug->pageLoads, 2);
    EXPECT_NE (find ("a"), nullptr);

    // A new debug set-up replaces the tools; leaving debug mode drops them.
    layout().setUp (&window, nullptr, 0, 0, true, false);
    // From here on the test goes through the latest tools, since the earlier pointer belongs to
    // the set that has been replaced.
    EXPECT_EQ (tools.made, 2);
    EXPECT_EQ (layout().getDebugTools(), tools.latest);
    EXPECT_EQ (window.getContentComponent(), &tools.latest->proxy);
    layout().setUp (&window, nullptr, 0, 0, false, false);
    EXPECT_EQ (layout().getDebugTools(), nullptr);
    EXPECT_EQ (window.getContentComponent(), layout().getRootComponent()) << "the page leaves the proxy with it";
}

TEST_F (LayoutPage, WithoutDebugToolsInstalledDebugModeShowsThePageAsUsual)
{
    juce::ResizableWindow window ("page", false);
    window.setSize (640, 400);
    // Debug mode is asked for with nothing installed that could make the tools, so the page must
    // become the window's content directly.
    layout().setUp (&window, nullptr, 0, 0, true, false);
    ASSERT_EQ (load ("<page><body><block id=\"a\"/></body></page>"), 0);
    EXPECT_EQ (layout().getDebugTools(), nullptr);
    EXPECT_EQ (window.getContentComponent(), layout().getRootComponent());
    juce::ApplicationCommandTarget::InvocationInfo info (0x2005);
    // The command counts as handled even when there are no tools to pass it to.
    EXPECT_TRUE (layout().perform (info));
    layout().setUp (&window, nullptr, 0, 0, false, false);
}

TEST_F (LayoutPage, ASecondaryManagerBuildsItsOwnPageAndLeavesTheProgramsPageAlone)
{
    auto& skins = sorvane::SkinManager::getInstance();
    // Static because the source hands out pointers into this text and the skin manager owns that
    // source, so the text must not end with the test.
    static const std::string programPage = "<page><body><block id=\"a\"/></body></page>";
    skins.setBuiltInSource (std::make_unique<sorvane::SkinSourceBinaryData> ("", [] (const juce::String& name, int& size) -> const void* {
        // Any name other than the page's own gives size 0 and a null pointer, which is how this
        // source says that it has no such file.
        size = name == "application.xml" ? (int) programPage.size() : 0;
        return size > 0 ? programPage.data() : nullptr;
    }));
    // Ownership has gone to the skin manager, so the source is fetched back for the load and for
    // the comparisons that follow.
    auto* programSkin = skins.getBuiltInSource();
    ASSERT_EQ (layout().loadPage (programSkin, 0, true, true, true, nullptr), 0);
    ASSERT_EQ (skins.getSkinSource(), programSkin);
    ASSERT_EQ (sorvane::LayoutComponentHost::getCurrent(), &layout());

    // Declared before the second manager, so the skin is still there for as long as that manager
    // can use it.
    MemorySkin own;
    own.files["application.xml"] = "<page><body><block id=\"b\"><block id=\"c\"/></block></body></page>";
    auto second = LayoutManager::createSecondary();
    EXPECT_TRUE (second->isSecondary());
    EXPECT_FALSE (layout().isSecondary());
    second->setUp (nullptr, nullptr, 0, 0, false, false);
    // The second page uses other ids than the program's, so a lookup in each manager shows whether
    // the two have been mixed up.
    ASSERT_EQ (second->loadPage (&own.source(), -1, true, false, true, nullptr), 0);

    EXPECT_EQ (sorvane::LayoutComponentHost::getCurrent(), &layout()) << "the program's page keeps its host";
    EXPECT_EQ (skins.getSkinSource(), programSkin) << "the skin manager keeps the program's skin";
    EXPECT_NE (second->getComponent ("c", false), nullptr) << "its page registers with it";
    // Checked in both directions: neither manager may find a component of the other's page.
    EXPECT_EQ (layout().getComponent ("c", false), nullptr);
    EXPECT_EQ (second->getComponent ("a", false), nullptr);

    // Deleting a secondary manager must not take down what the program shares: the skin manager,
    // the current host and the first page all have to survive it.
    second.reset();
    EXPECT_EQ (sorvane::SkinManager::getInstanceWithoutCreating(), &skins) << "deleting it leaves the skin manager";
    EXPECT_EQ (sorvane::LayoutComponentHost::getCurrent(), &layout());
    EXPECT_NE (find ("a"), nullptr);
}

TEST_F (LayoutPage, TheStyleSourcesListSwitchedOffSheetsAndTheirStateAcrossAReload)
{
    skin.files["a.xml"] = "<sheet><head><style><one x=\"1\"/></style></head></sheet>";
    skin.files["b.xml"] = "<sheet><head><style><two x=\"2\"/></style></head></sheet>";
    // The sheet b.xml is switched off by the page itself, and must be listed all the same.
    ASSERT_EQ (load ("<page><head><style source=\"a.xml\"/><style source=\"b.xml\" enable=\"0\"/></head>"
                     "<body><block id=\"x\"/></body></page>"),
               0);
    EXPECT_EQ (layout().getStyleSources(), juce::StringArray ({ "", "a.xml", "b.xml" }));
    // Starts as true so that the false expected below must have been written by the call.
    bool enabled = true;
    ASSERT_TRUE (layout().findStyleSourceEnabled ("b.xml", enabled));
    EXPECT_FALSE (enabled);
    // For a sheet the page does not name, the answer itself is false, which keeps "not listed"
    // apart from "listed but off".
    EXPECT_FALSE (layout().findStyleSourceEnabled ("never.xml", enabled));

    // Both states are turned round before the reload. The page still says that b.xml is off, so
    // finding it loaded afterwards shows that the choice made here outlasts what the page says.
    layout().setStyleSourceEnabled ("a.xml", false);
    layout().setStyleSourceEnabled ("b.xml", true);
    EXPECT_FALSE (layout().reloadSkin (true, false, false, -1, true));
    EXPECT_EQ (layout().getStyleSources(), juce::StringArray ({ "", "a.xml", "b.xml" }))
        << "a sheet switched off stays listed, so it can be switched on again";
    ASSERT_TRUE (layout().findStyleSourceEnabled ("a.xml", enabled));
    EXPECT_FALSE (enabled);
    // Being listed and being loaded are two things: both sheets stay in the list, but only the one
    // switched on is read in.
    EXPECT_TRUE (layout().getStyleSheets().getLoadedSheets().contains ("b.xml"));
    EXPECT_FALSE (layout().getStyleSheets().getLoadedSheets().contains ("a.xml"));
}
} // namespace sorvane_page_test

#include "foundation/core/GuardedXml.h"
#include "testing/XmlMutator.h"

namespace sorvane_page_test
{
// Damaged pages and modules, as a skin from outside may hold them: each loads (or is refused
// with 3) without a crash, and leaves no component behind once cleared.
TEST_F (LayoutPage, DamagedPagesAndModulesLoadOrAreRefusedWithoutHarm)
{
    // One page that touches many paths at once: styles, a look-and-feel file, an include with a
    // parameter, a switch, a control address list, a feature condition, a script and an option.
    // Damage at any point then has something to upset.
    const std::string page = R"x(<page><head><style><c width="10" height="auto" margin="2"/></style>
        <lookAndFeel source="lf.xml"/></head><body class="c">
        <block id="a" class="c windows:c" switchId="s" switchCaseId="1"><block source="m.xml?x=1"/></block>
        <block id="b" switchId="s" switchCaseId="2" defaultCase="true" controlAddress="fam(A);@ctl[0x1][0x1][][0x1]"/>
        <button id="c" feature="Sampler" onClick="go()"><option>o</option></button></body></page>)x";
    const std::string module = R"x(<module><head><style><d width="50%"/></style></head><body><block class="d"/></body></module>)x";

    quelbrane_testing::XmlMutator mutator (4141, core::GuardedXml::maxDepth);
    for (int round = 0; round < 150; ++round)
    {
        // Even rounds damage the module as well as the page. Odd rounds keep it whole, so a
        // damaged page is also tried with a good include.
        skin.files["m.xml"] = round % 2 == 0 ? mutator.mutate (module) : module;
        // Either answer will do, since some damage still leaves a page that can be read. What is
        // ruled out is any other result.
        const int result = load (mutator.mutate (page));
        EXPECT_TRUE (result == 0 || result == 3) << "round " << round;
        // Cleared after every round, refused or not, so that the next one does not start on the
        // remains of this one.
        layout().clearPage (true, true, true, false);
    }
    // The last round is number 149, an odd one, so the module is whole again and this load depends
    // on nothing damaged. A failure here would mean that an earlier round had left something
    // behind in the manager.
    EXPECT_EQ (load (page), 0) << "an intact page still loads after the damaged ones";
}
} // namespace sorvane_page_test
