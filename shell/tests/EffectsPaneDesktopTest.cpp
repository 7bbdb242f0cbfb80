// The built-in page's effects pane (the side area's FX tab) on a real window of 1280×800:
// each control shows inside the side panel, bound to the focused effect's control, and what
// the mouse does to it reaches the slot the focus names; the focus follows the focused pad.

#include "shell/tests/EditorTestSupport.h"

#include "engine/pads/Pad.h"
#include "engine/session/FocusedFx.h"
#include "engine/session/Fx.h"
#include "engine/session/Session.h"
#include "skin/core/DataSourceBase.h"
#include "skin/core/LayoutComponent.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/WidgetPlugins.h"
#include "ui_kit/windows/Window.h"

#include <cmath>

namespace effects_pane_testing
{
namespace
{
using editor_testing::EditorRig;
using editor_testing::parsed;
using editor_testing::sameAddresses;

// Builds the text of one control address, with the number in hexadecimal in the last bracket:
// focusedFx (0xe) gives "@ctl[0x20][0x1][][0xe]". No slot number is written in; the same text
// reaches whichever slot has the focus, so the tests set the focus before they use it.
juce::String focusedFx (int number) { return "@ctl[0x20][0x1][][0x" + juce::String::toHexString (number) + "]"; }

// Compares one binding by wrapping each text in a list of one. An empty text stands for "not
// bound" and is matched by emptiness alone, before anything is parsed.
bool sameAddress (const juce::String& text, const juce::String& expected)
{
    return text.isEmpty() ? expected.isEmpty() : sameAddresses (juce::StringArray (text), juce::StringArray (expected));
}

/** How an element is bound: what it shows, where its value, click or held button goes. */
struct BoundControl
{
    juce::String id;
    // The addresses the element listens to. The first one is also the address looked up for
    // controlName.
    juce::StringArray in;
    juce::StringArray valueChanged;
    juce::String click;
    /** Both edges of the left button (a holder: down on, up off). */
    juce::String held;
    /** The session's name for the first address: the binding names a real control. */
    juce::String controlName;
};

// The position is the effect's kind: entry k is the text of "fx-preset-k", the kind a click on it
// selects, and entry k of the engine's own list. "Big Bright Hall" is 12, for example, so
// reordering this table breaks the preset tests.
const char* const presetNames[] = { "Low-Pass",     "Hi-Pass",   "Delay", "Infinite Delay", "Low Phaser",
                                    "Flangus",      "Jet-Up",    "Metalizer", "Basic Slicer", "Fast Gate",
                                    "Crush",        "Bliss",     "Big Bright Hall", "Freezer", "Reactor" };
// Entry i belongs to "fx-roll-i" and the address 0x8 + i, so the six names cover 0x8 to 0xd, just
// below the focus control at 0xe.
const char* const rollNames[] = { "ToggleRollOnesixteenth", "ToggleRollOneeighth", "ToggleRollOnequarter",
                                  "ToggleRollOnehalf",      "ToggleRollOne",       "ToggleRollTwo" };

// The expected binding of each element, in the field order of BoundControl. The title has no
// address and no control name, so it is checked for its place and for having no bindings, and the
// name look-up is skipped. The XY pad has both kinds of binding: dragging sends X and Y (0x4,
// 0x5), while holding the button drives the same on/off control (0x2) as "fx-hold".
std::vector<BoundControl> effectControls()
{
    const auto f = focusedFx;
    std::vector<BoundControl> rows {
        { "fx-title", {}, {}, {}, {}, {} },
        { "fx-xy", { f (0x4), f (0x5) }, { f (0x4), f (0x5) }, {}, f (0x2), "ParamX" },
        { "fx-x", { f (0x4) }, { f (0x4) }, {}, {}, "ParamX" },
        { "fx-y", { f (0x5) }, { f (0x5) }, {}, {}, "ParamY" },
        { "fx-xText", { f (0x4) }, {}, {}, {}, "ParamX" },
        { "fx-yText", { f (0x5) }, {}, {}, {}, "ParamY" },
        { "fx-hold", { f (0x2) }, {}, {}, f (0x2), "OnOffControl" },
        { "fx-lock", { f (0x3) }, {}, f (0x3), {}, "LockControl" },
        { "fx-rollOn", { f (0x6) }, {}, f (0x6), {}, "RollOnOff" },
        { "fx-rollLength", { f (0x7) }, { f (0x7) }, {}, {}, "RollLength" },
        { "fx-rollLengthText", { f (0x7) }, {}, {}, {}, "RollLength" },
    };
    // The eleven slot buttons, 0 to 10, share one address, so this table cannot tell them apart.
    // That each one sends its own number is shown by the test that clicks them. The preset buttons
    // below share 0x1 in the same way.
    for (int k = 0; k <= 10; ++k)
        rows.push_back ({ "fx-slot-" + juce::String (k), { f (0xe) }, {}, f (0xe), {}, "Focus" });
    for (int k = 0; k < (int) std::size (presetNames); ++k)
        rows.push_back ({ "fx-preset-" + juce::String (k), { f (0x1) }, {}, f (0x1), {}, "SelectFxControl" });
    for (int i = 0; i < 6; ++i)
        rows.push_back ({ "fx-roll-" + juce::String (i), { f (0x8 + i) }, {}, {}, f (0x8 + i), rollNames[i] });
    return rows;
}

enum class Button
{
    down,
    up
};

/** The left button pressed or released at the middle of `target`, through its window's
    peer as the display sends it. */
void mouse (juce::Component& target, Button edge)
{
    auto* peer = target.getPeer();
    // A fatal assertion leaves just this function; the calling test goes on and then fails at its
    // next wait.
    ASSERT_NE (peer, nullptr);
    // The peer takes positions relative to its own component, so the middle of the target is
    // converted from the target's coordinates first.
    const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    // The event carries the state of the buttons after the edge: left held means a press, no
    // button means a release.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                            edge == Button::down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

// Sends both edges without running the message loop between them. What the click sets off may
// arrive later, so callers wait for the result with pumpUntil. A test that must see the held state
// calls mouse for each edge instead.
void click (juce::Component& target)
{
    mouse (target, Button::down);
    mouse (target, Button::up);
}

// Gives each test its own editor and page in a window. The tests act through the page (find, get,
// click) or the control centre (dispatch, focusSlot), and compare with the engine's state read
// directly from the session (slot, focused).
class EffectsPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here also skips the test body, but TearDown still runs, with no editor made and
        // the window never put on the desktop. Its two checks cover that case.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        editor_testing::openScriptedPage (rig, window, content);
        // The assertions inside openScriptedPage end that function alone, so a failure there has
        // to be asked for before the session is used.
        if (HasFatalFailure())
            return;
        session = quelbrane_engine::Session::getInstance();
        ASSERT_NE (session, nullptr);
        focused = session->getFocusedEffectSlot();
        ASSERT_NE (focused, nullptr);
    }

    // Takes things down in dependency order: the editor is told to close, then destroyed, and
    // after that the scripting its page ran on is removed and the window leaves the desktop.
    void TearDown() override
    {
        if (rig.editor != nullptr)
            rig.editor->prepareToClose();
        // The editor was given a pointer to the window. The window is declared after the rig and
        // so is destroyed before it; leaving the editor to the rig's destructor would let it
        // outlive its window.
        rig.editor.reset();
        sorvane::uninstallScripting();
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    /** The FX tab clicked, as the performer does. */
    void showEffects() { editor_testing::showSidePaneByTab ("sideTab-fx", "fx"); }

    sorvane::LayoutComponent* find (const juce::String& id) const { return editor_testing::findElement (id); }
    sorvane::LayoutComponent& get (const juce::String& id) const { return editor_testing::getElement (id); }

    // Converts to the page's coordinates, so that elements with different parents can be compared
    // with each other and cut out of a picture of the page.
    juce::Rectangle<int> boundsOnPage (juce::Component& c) const { return content->getLocalArea (&c, c.getLocalBounds()); }

    // Sends a command straight to the control centre, bypassing the page. This sets up a state
    // without depending on the buttons under test.
    void dispatch (const juce::String& address, control::ControlAction::Kind type, const control::ControlValue& value)
    {
        ASSERT_TRUE (rig.centre.performAction (control::ControlCommand (parsed (address), control::ControlAction (type, value)),
                                               rig.centre.getModifiers()));
    }

    // Slot 0 is the master and 1 to 10 are the columns. Callers wait for the focus, or for
    // something that follows from it, before they rely on it.
    void focusSlot (int slot) { dispatch (focusedFx (0xe), control::ControlAction::SetInteger, control::ControlValue::integer (slot)); }

    // The slider is the content held by the layout component, not the component itself, hence the
    // cast of getContent().
    static juce::Slider& sliderOf (sorvane::LayoutComponent& c)
    {
        auto* slider = dynamic_cast<juce::Slider*> (c.getContent());
        EXPECT_NE (slider, nullptr) << c.getComponentID();
        return *slider;
    }

    // Reads the slot by its fixed number, whatever the focus is, so a test can also show that a
    // slot out of focus was left alone.
    quelbrane_engine::Fx& slot (int index) const
    {
        auto* fx = session->getEffectSlot (index);
        EXPECT_NE (fx, nullptr) << index;
        return *fx;
    }

    EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
    juce::Component* content = nullptr;
    quelbrane_engine::Session* session = nullptr;
    quelbrane_engine::FocusedFx* focused = nullptr;
};

TEST_F (EffectsPane, ThePadEditorShowsFirstAndTheFxTabSwitchesToTheEffects)
{
    auto* padEdit = find ("padEdit-gain");
    // The pane's element is found even while its tab is hidden, so isShowing, not a null pointer,
    // tells which tab is up.
    auto* pane = find ("fx");
    ASSERT_NE (padEdit, nullptr);
    ASSERT_NE (pane, nullptr);
    EXPECT_TRUE (padEdit->isShowing());
    EXPECT_FALSE (pane->isShowing());

    showEffects();
    EXPECT_FALSE (padEdit->isShowing());
    EXPECT_TRUE (pane->isShowing());

    click (get ("sideTab-pad"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return padEdit->isShowing() && ! pane->isShowing(); }));
}

TEST_F (EffectsPane, EveryControlShowsInsideTheSidePanelBoundToTheFocusedEffect)
{
    showEffects();
    const auto panel = boundsOnPage (get ("sidePanel"));
    for (const auto& row : effectControls())
    {
        SCOPED_TRACE (row.id.toStdString());
        auto* c = find (row.id);
        ASSERT_NE (c, nullptr);
        EXPECT_TRUE (c->isShowing());
        const auto bounds = boundsOnPage (*c);
        // A collapsed element would still count as inside the panel, so a minimum size is asked
        // for as well.
        EXPECT_GE (bounds.getWidth(), 8);
        EXPECT_GE (bounds.getHeight(), 8);
        EXPECT_TRUE (panel.contains (bounds)) << bounds.toString() << " outside " << panel.toString();

        const auto& b = c->getControlBindings();
        EXPECT_TRUE (sameAddresses (b.inputAddresses, row.in)) << b.inputAddresses.joinIntoString (";");
        EXPECT_TRUE (sameAddresses (c->valueChangedAddresses, row.valueChanged)) << c->valueChangedAddresses.joinIntoString (";");
        EXPECT_TRUE (sameAddress (b.clickAddress, row.click)) << b.clickAddress;
        EXPECT_TRUE (sameAddress (b.leftButtonDownAddress, row.held)) << b.leftButtonDownAddress;
        EXPECT_TRUE (sameAddress (b.leftButtonUpAddress, row.held)) << b.leftButtonUpAddress;

        // Takes the first input address, or else the click address, or else the held one. For
        // "fx-roll-3" that is 0xb, which the session must name "ToggleRollOnehalf".
        const auto first = ! row.in.isEmpty() ? row.in[0] : row.click.isNotEmpty() ? row.click : row.held;
        if (row.controlName.isNotEmpty())
        {
            control::ControlDescription description;
            // Asks the session for the name behind the address. Comparing addresses alone would
            // pass if the page and this table shared the same wrong number.
            ASSERT_TRUE (session->getDeviceMapper().findControlDescription (parsed (first), description));
            EXPECT_EQ (description.name, row.controlName);
        }
    }
}

TEST_F (EffectsPane, ThePresetButtonsNameTheEffectsOfTheFocusedEffectsList)
{
    auto* registry = sorvane::DataSourceRegistry::getInstanceWithoutCreating();
    ASSERT_NE (registry, nullptr);
    auto* names = focused->getNamesSource();
    ASSERT_NE (names, nullptr);
    // The engine's list may be longer than the row of buttons; it must not be shorter.
    ASSERT_GE (names->getNumEntries(), (int) std::size (presetNames));
    for (int k = 0; k < (int) std::size (presetNames); ++k)
    {
        SCOPED_TRACE (k);
        const auto text = get ("fx-preset-" + juce::String (k)).getText();
        // The button's text must match the table exactly, while the engine's list may differ in
        // upper and lower case.
        EXPECT_EQ (text, presetNames[k]);
        EXPECT_TRUE (text.equalsIgnoreCase (names->getValue (k, "default")))
            << "the list says " << names->getValue (k, "default");
    }
}

TEST_F (EffectsPane, ASlotButtonFocusesItsSlotAndTheTitleNamesIt)
{
    showEffects();
    struct Case
    {
        int slot;
        const char* title;
    };
    // Neighbouring cases name different slots, so from the second case on a click has to move the
    // focus to pass.
    for (const auto& c : { Case { 3, "Column 3" }, Case { 0, "Master" }, Case { 10, "Column 10" }, Case { 1, "Column 1" } })
    {
        SCOPED_TRACE (c.slot);
        auto& button = get ("fx-slot-" + juce::String (c.slot));
        click (button);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return focused->getFocus() == c.slot; })) << focused->getFocus();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return get ("fx-title").getText() == c.title; })) << get ("fx-title").getText();
        auto* face = dynamic_cast<juce::Button*> (button.getContent());
        ASSERT_NE (face, nullptr);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return face->getToggleState(); })) << "the focused slot's button is lit";
        // The wait above ends once the new button is lit. By then the other ten must already be
        // dark, so they are checked without waiting.
        for (int other = 0; other <= 10; ++other)
        {
            if (other == c.slot)
                continue;
            EXPECT_FALSE (dynamic_cast<juce::Button*> (get ("fx-slot-" + juce::String (other)).getContent())->getToggleState()) << other;
        }
    }
}

TEST_F (EffectsPane, TheFocusFollowsTheColumnOfTheFocusedPad)
{
    showEffects();
    struct Case
    {
        int column, row;
    };
    for (const auto& c : { Case { 4, 1 }, Case { 7, 3 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (c.column);
        session->focusPadNow (c.column, c.row);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return focused->getFocus() == c.column; })) << focused->getFocus();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return get ("fx-title").getText() == "Column " + juce::String (c.column); }));
    }

    // The master, chosen by its button, keeps the focus until a pad is focused again, even a
    // pad of the column that had it.
    click (get ("fx-slot-0"));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return focused->getFocus() == 0; }));
    // Lets any focus change still queued arrive first; otherwise the check below could pass before
    // a late message moved the focus off the master.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (focused->getFocus(), 0);
    // Column 2 was also the last one focused in the loop, so this shows that focusing a pad counts
    // even when its column is unchanged.
    session->focusPadNow (2, 5);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return focused->getFocus() == 2; })) << focused->getFocus();
}

TEST_F (EffectsPane, APresetButtonSetsTheFocusedSlotsEffectAndLightsFromIt)
{
    showEffects();
    focusSlot (4);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return focused->getFocus() == 4; }));
    // Kind 0 comes last, so it is reached from kind 9 and the click has to cause a real change. It
    // is also the kind slot 4 is expected to keep at the end.
    for (const int k : { 1, 12, 9, 0 })
    {
        SCOPED_TRACE (k);
        auto& button = get ("fx-preset-" + juce::String (k));
        click (button);
        // The kind and the pending flag are checked together, so the loop does not move on while a
        // change is still under way.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return slot (4).getEffectKind() == k && ! slot (4).isKindChangePending(); }))
            << slot (4).getEffectKind();
        auto* face = dynamic_cast<juce::Button*> (button.getContent());
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return face->getToggleState(); }));
    }

    // Another slot in focus: its own kind lights, the column's is kept.
    slot (6).selectEffect (5);
    focusSlot (6);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
        return dynamic_cast<juce::Button*> (get ("fx-preset-5").getContent())->getToggleState()
               && ! dynamic_cast<juce::Button*> (get ("fx-preset-0").getContent())->getToggleState();
    }));
    EXPECT_EQ (slot (4).getEffectKind(), 0);
}

TEST_F (EffectsPane, LockKeepsTheFocusedSlotOnAndASecondClickReleasesIt)
{
    showEffects();
    focusSlot (5);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return focused->getFocus() == 5; }));
    auto& lock = get ("fx-lock");
    auto* face = dynamic_cast<juce::Button*> (lock.getContent());
    ASSERT_NE (face, nullptr);
    // The button toggles, so the two clicks below mean lock and then release only if the slot
    // starts unlocked.
    ASSERT_FALSE (slot (5).isLocked());

    click (lock);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return slot (5).isLocked() && slot (5).isOn(); }));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return face->getToggleState(); }));
    EXPECT_FALSE (slot (4).isLocked()) << "only the focused slot";

    click (lock);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! slot (5).isLocked() && ! slot (5).isOn(); }));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! face->getToggleState(); }));
}

// An element to hold down and the engine state that must be true for just that long. The tests
// without captures convert to plain function pointers.
struct Held
{
    const char* id;
    bool (*isOn) (const quelbrane_engine::Fx&);
};

TEST_F (EffectsPane, HoldAndTheRollTogglesActWhileTheButtonIsDown)
{
    showEffects();
    focusSlot (3);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return focused->getFocus() == 3; }));
    // A roll button must switch on both the roll and its own toggle, so another button's toggle
    // would not pass. Buttons 0 and 5 are the two ends of the row.
    const Held cases[] = {
        { "fx-hold", [] (const quelbrane_engine::Fx& fx) { return fx.isOn(); } },
        { "fx-roll-0", [] (const quelbrane_engine::Fx& fx) { return fx.isRollOn() && fx.isRollToggleOn (0); } },
        { "fx-roll-5", [] (const quelbrane_engine::Fx& fx) { return fx.isRollOn() && fx.isRollToggleOn (5); } },
        { "fx-xy", [] (const quelbrane_engine::Fx& fx) { return fx.isOn(); } },
    };
    for (const auto& held : cases)
    {
        SCOPED_TRACE (held.id);
        auto& c = get (held.id);
        // Confirms that the release in the previous case took effect; "fx-hold" and "fx-xy" drive
        // the same on/off state.
        ASSERT_FALSE (held.isOn (slot (3)));
        mouse (c, Button::down);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return held.isOn (slot (3)); }));
        mouse (c, Button::up);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! held.isOn (slot (3)); }));
    }
}

TEST_F (EffectsPane, TheKnobsSetTheFocusedSlotsXAndYAndFollowItsStates)
{
    showEffects();
    focusSlot (2);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return focused->getFocus() == 2; }));
    // Member function pointers let X and Y go through the same steps with their own getter and
    // setter.
    struct Knob
    {
        const char* id;
        double (quelbrane_engine::Fx::*get) () const;
        void (quelbrane_engine::Fx::*set) (double);
    };
    const Knob knobs[] = { { "fx-x", &quelbrane_engine::Fx::getX, &quelbrane_engine::Fx::setX },
                           { "fx-y", &quelbrane_engine::Fx::getY, &quelbrane_engine::Fx::setY } };
    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.id);
        auto& c = get (knob.id);
        auto& text = get (juce::String (knob.id) + "Text");
        // The notification makes the slider tell its listeners, as a user's drag would. Without it
        // the knob would move and the slot would not hear of it.
        sliderOf (c).setValue (0.8, juce::sendNotificationSync);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs ((slot (2).*knob.get)() - 0.8) < 1.0e-6; }))
            << (slot (2).*knob.get)();
        EXPECT_EQ ((slot (3).*knob.get)(), 0.0) << "only the focused slot";

        // Set on the slot itself (its strip's XY pad, a controller): the knob and its value follow.
        (slot (2).*knob.set) (0.3);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (sliderOf (c).getValue() - 0.3) < 1.0e-6 && text.getText() == "0.30"; }))
            << sliderOf (c).getValue() << " " << text.getText();
    }

    // A focus change shows the new slot's values.
    slot (9).setX (0.65);
    // Slot 2 was left at 0.3 and slot 9 holds 0.65, so the knob can reach 0.65 only by reading the
    // newly focused slot.
    focusSlot (9);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (sliderOf (get ("fx-x")).getValue() - 0.65) < 1.0e-6; }))
        << sliderOf (get ("fx-x")).getValue();
}

TEST_F (EffectsPane, TheRollLengthKnobSetsBeatsAndTheRollButtonSwitchesTheRoll)
{
    showEffects();
    focusSlot (1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return focused->getFocus() == 1; }));
    click (get ("fx-rollOn"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return slot (1).isRollOn(); }));
    // The knob's 0..1 spans the roll's 0..2 beats.
    sliderOf (get ("fx-rollLength")).setValue (0.25, juce::sendNotificationSync);
    // A quarter of the knob's travel gives 0.25 × 2 = 0.5 beats.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (slot (1).getRollLength() - 0.5) < 1.0e-6; })) << slot (1).getRollLength();
    click (get ("fx-rollOn"));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! slot (1).isRollOn(); }));
}

TEST_F (EffectsPane, TheFocusedSlotsButtonIsDrawnLitInTheAccentColour)
{
    showEffects();
    focusSlot (7);
    auto& button = get ("fx-slot-7");
    // Draws the page again on each call and reads one pixel, 3 in from the button's left edge at
    // half height, so the waits below see repaints as they happen. The match with the accent
    // colour is exact, so the point must lie on plain fill, clear of text and blended edges.
    const auto face = [&] {
        const auto picture = content->createComponentSnapshot (boundsOnPage (button));
        return picture.getPixelAt (3, picture.getHeight() / 2);
    };
    const juce::Colour accent (0xfff2a93b);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return face() == accent; })) << face().toDisplayString (true);
    focusSlot (8);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return face() != accent; })) << face().toDisplayString (true);
}
} // namespace
} // namespace effects_pane_testing
