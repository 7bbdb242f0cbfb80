// Row values reach a component's handler scripts only as the text of string literals,
// whichever handlers carry arguments, and a component whose handlers carry none still
// takes its values everywhere else.
#include "skin/core/LayoutComponent.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using sorvane::LayoutComponent;
using layout_component_test::RecordingHost;
using layout_component_test::RecordingWidget;
using layout_component_test::WidgetLog;

// One row of the table: the text given to each of the three handlers and the text it should hold
// once the arguments are in. The label becomes the end of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct HandlerCase
{
    const char* label;
    const char* onClick;
    const char* onLMouseUp;
    const char* onRMouseUp;
    const char* clickAfter;
    const char* leftUpAfter;
    const char* rightUpAfter;
};

class LayoutComponentHandlerArguments : public ::testing::TestWithParam<HandlerCase>
{
};

TEST_P (LayoutComponentHandlerArguments, ValuesAreEscapedInHandlersAndRawElsewhere)
{
    const auto& c = GetParam();
    RecordingHost host;
    const sorvane::LayoutComponentStyle style;
    LayoutComponent component (new RecordingWidget (std::make_shared<WidgetLog>()), &style, nullptr, true);
    component.setName ("row");
    component.describedStyle.classes.addTokens ("row-{{kind}}", false);
    component.onClick.setText (c.onClick);
    component.onLMouseUp.setText (c.onLMouseUp);
    component.onRMouseUp.setText (c.onRMouseUp);
    component.dragDescription.setText ("tracks|{{name}}");

    juce::StringPairArray arguments;
    arguments.set ("name", "It's \\ odd");
    arguments.set ("kind", "loop");
    // True is expected for the "none" row too, because the class token and the drag description
    // still hold placeholders.
    EXPECT_TRUE (component.applyTemplateArguments (arguments));

    EXPECT_EQ (component.onClick.getText(), c.clickAfter);
    EXPECT_EQ (component.onLMouseUp.getText(), c.leftUpAfter);
    EXPECT_EQ (component.onRMouseUp.getText(), c.rightUpAfter);
    EXPECT_EQ (component.dragDescription.getText(), "tracks|It's \\ odd");
    EXPECT_EQ (component.describedStyle.classes.joinTexts(), "row-loop");
}

// No row has placeholders in more than one handler, so a handler that is skipped or left unescaped
// shows up under its own label.
INSTANTIATE_TEST_SUITE_P (
    Handlers, LayoutComponentHandlerArguments,
    ::testing::Values (
        HandlerCase { "none", "play()", "", "stop()", "play()", "", "stop()" },
        HandlerCase { "click", "play('{{name}}')", "", "stop()", "play('It\\'s \\\\ odd')", "", "stop()" },
        HandlerCase { "leftUp", "play()", "up('{{name}}')", "", "play()", "up('It\\'s \\\\ odd')", "" },
        HandlerCase { "rightUp", "", "", "menu('{{name}}', '{{kind}}')", "", "", "menu('It\\'s \\\\ odd', 'loop')" }),
    [] (const ::testing::TestParamInfo<HandlerCase>& info) { return std::string (info.param.label); });
} // namespace
