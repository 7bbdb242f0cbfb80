/*
 * Loads a page whose elements carry a debug style and checks that they become plain controls that
 * still run the page's script handlers. The fixture loads the page once per test, looks controls
 * up by element id and reads script variables back through the action manager. Handlers may run
 * from posted messages, so the event test flushes these before it evaluates anything.
 */
#include "skin/scripting/tests/ScriptedPageTestSupport.h"
#include "skin/widgets/StylableDebugComponents.h"

namespace debug_widgets_page_test
{
using quelbrane_testing::flushPostedMessages;
using sorvane::GuiActionManager;

/** A page whose elements are styled "debug": plain controls whose events still reach the
    page's handlers. (The skin source escapes "+" in page texts, so the scripts do without.) */
class DebugWidgetsPage : public scripted_page_testing::ScriptedPageFixture
{
protected:
    void SetUp() override
    {
        ScriptedPageFixture::SetUp();
        // Swallows script output, so the tests do not depend on a console.
        GuiActionManager::getInstance().setConsoleWriter ([] (const juce::String&, int) {});
        // The click handler subtracts -1 to count up without a plus sign, and the typeof check
        // covers the first click, before the variable exists.
        ASSERT_EQ (load (R"x(<page><head><style><dbg debug="true" width="80" height="20"/></style>
            <script>function knobMoved (v, id) { lastKnob = [v, id].join (' '); }
                    function named (t) { lastName = t; }</script></head><body>
            <block id="box" class="dbg"/>
            <button id="play" class="dbg" onClick="clicks = (typeof clicks === 'undefined') ? 1 : clicks - (-1);">Play</button>
            <slider-rotary id="knob" class="dbg" onValueChanged="knobMoved"/>
            <edit id="name" class="dbg" onValueChanged="named">Bob</edit>
            <progress id="meter" class="dbg"/>
            </body></page>)x"),
                   0);
    }

    static juce::String evaluate (const juce::String& code)
    {
        juce::String result;
        // A script error fails the test and names the code, but the caller still gets the result
        // string.
        EXPECT_EQ (GuiActionManager::getInstance().executeScript (code, result, {}, 0, true), 0) << code;
        return result;
    }

    template <typename Widget>
    static Widget* widget (const juce::String& id)
    {
        auto* component = find (id);
        // Null stands both for a missing element and for content of another type, so a non-null
        // result proves the control's class.
        return component != nullptr ? dynamic_cast<Widget*> (component->getContent()) : nullptr;
    }
};

TEST_F (DebugWidgetsPage, ElementsStyledDebugArePlainControls)
{
    EXPECT_NE (widget<sorvane::StylableDebugComponent> ("box"), nullptr);
    ASSERT_NE (widget<sorvane::StylableDebugButtonComponent> ("play"), nullptr);
    EXPECT_EQ (widget<sorvane::StylableDebugButtonComponent> ("play")->getButtonText(), "Play");
    ASSERT_NE (widget<sorvane::StylableDebugSliderComponentRotary> ("knob"), nullptr);
    EXPECT_EQ (widget<sorvane::StylableDebugSliderComponentRotary> ("knob")->getSliderStyle(), juce::Slider::Rotary);
    ASSERT_NE (widget<sorvane::StylableDebugEditComponent> ("name"), nullptr);
    // The qualified name picks the base editor's own getText.
    EXPECT_EQ (widget<sorvane::StylableDebugEditComponent> ("name")->juce::TextEditor::getText(), "Bob");
    // A progress has no debug form: the element is left out.
    EXPECT_EQ (find ("meter"), nullptr);
}

TEST_F (DebugWidgetsPage, TheirEventsRunThePageHandlers)
{
    auto* button = widget<sorvane::StylableDebugButtonComponent> ("play");
    auto* knob = widget<sorvane::StylableDebugSliderComponentRotary> ("knob");
    auto* name = widget<sorvane::StylableDebugEditComponent> ("name");
    ASSERT_TRUE (button != nullptr && knob != nullptr && name != nullptr);

    // triggerClick only posts a message, so the handler has not run when this returns.
    button->triggerClick();
    knob->setValue (5.0, juce::sendNotificationSync);
    name->setText ("Ann", true);
    ASSERT_TRUE (flushPostedMessages());

    EXPECT_EQ (evaluate ("clicks"), "1");
    // The knob is set to 5.0 but its handler gets 0.5: the page sees a scaled value, followed by
    // the element's id.
    EXPECT_EQ (evaluate ("lastKnob"), "0.5 knob");
    EXPECT_EQ (evaluate ("lastName"), "Ann");
}
} // namespace debug_widgets_page_test
