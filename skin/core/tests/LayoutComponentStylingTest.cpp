/*
 * Runs the style sheets against real layout components instead of bare styles. Each test reads the
 * same small sheet, builds components whose declared styles name its classes, and lets the sheets
 * fill those styles in. Results are read back from the declared styles, from the calls logged by
 * the recording widgets, and from the recording host when a new layout is expected.
 */
#include "LayoutComponentTestSupport.h"
#include "StyleSheetsTestSupport.h"

namespace sorvane_layout_component_styling_test
{
using namespace style_sheets_test_support;
using layout_component_test::RecordingHost;
using layout_component_test::RecordingWidget;
using layout_component_test::WidgetLog;

// Class a sets two properties and class b only a colour, so a width turning up on a b component
// would have leaked from its parent.
const char* const rules = R"(<head><style>
    <a color="#ff0000" width="10"/>
    <b color="#00ff00"/>
</style></head>)";

/** A page of layout components over recording widgets, each with its class list. */
class LayoutComponentStyling : public StyleSheetsFixture, public testing::Test
{
protected:
    // The log is shared with the widget, so the test can read the calls without reaching into the
    // component.
    std::unique_ptr<LayoutComponent> make (const char* classes, std::shared_ptr<WidgetLog> log)
    {
        auto component = std::make_unique<LayoutComponent> (new RecordingWidget (std::move (log)), nullptr, nullptr, true);
        component->getDeclaredStyle().classes.addTokens (classes, false);
        return component;
    }

    std::shared_ptr<WidgetLog> rootLog = std::make_shared<WidgetLog>();
    std::shared_ptr<WidgetLog> childLog = std::make_shared<WidgetLog>();
};

TEST_F (LayoutComponentStyling, TheSheetsRestyleAPageOfLayoutComponentsParentsFirst)
{
    readHead (rules);
    auto root = make ("a", rootLog);
    // Released because the parent deletes its child components; the raw pointer is good for as
    // long as root lives.
    auto* child = make ("b", childLog).release();
    root->addAndMakeVisible (child);
    ASSERT_EQ (root->getNumStyledChildren(), 1);

    sheets.reapplyStyles (*root, true);

    EXPECT_EQ (setProperties (root->getDeclaredStyle()), (std::vector<std::string> { "width=0:10", "color=ffff0000" }));
    EXPECT_EQ (setProperties (child->getDeclaredStyle()), (std::vector<std::string> { "color=ff00ff00" }));
    EXPECT_TRUE (rootLog->calls.contains ("applyStyle now"));
    EXPECT_TRUE (childLog->calls.contains ("applyStyle now"));
}

TEST_F (LayoutComponentStyling, ACodeProvidedWidgetKeepsItsOwnLook)
{
    readHead (rules);
    LayoutComponent plain (new juce::Component(), nullptr, nullptr, true);
    plain.getDeclaredStyle().classes.addTokens ("a", false);
    EXPECT_FALSE (plain.takesStyles());

    sheets.reapplyStyles (plain, false);

    EXPECT_TRUE (setProperties (plain.getDeclaredStyle()).empty());
}

TEST_F (LayoutComponentStyling, AClassChangedByAScriptRestylesItsComponentsAndLaysThemOutAgain)
{
    readHead (rules);
    // Declared before root, so it is still there when root's destructor reports to the host.
    RecordingHost host;
    auto root = make ("a", rootLog);
    auto* child = make ("b", childLog).release();
    child->setComponentID ("child");
    root->addAndMakeVisible (child);
    sheets.reapplyStyles (*root, true);
    // Forgets the calls made during set-up, so a layout found below was caused by setClassStyle().
    host.calls.clear();

    ASSERT_TRUE (sheets.setClassStyle ("b", "color", "#0000ff", root.get()));

    EXPECT_EQ (setProperties (child->getDeclaredStyle()), (std::vector<std::string> { "color=ff0000ff" }));
    EXPECT_EQ (setProperties (root->getDeclaredStyle()), (std::vector<std::string> { "width=0:10", "color=ffff0000" }));
    bool laidOut = false;
    for (const auto& call : host.calls)
        laidOut = laidOut || call.startsWith ("layout ");
    EXPECT_TRUE (laidOut) << host.calls.joinIntoString ("; ").toStdString();
}
} // namespace sorvane_layout_component_styling_test
