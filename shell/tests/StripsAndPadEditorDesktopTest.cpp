// The built-in page's column strips, master strip and focused pad's editor on a real
// window of 1280×800: each control shows inside its area, is bound to the session's
// control, and what the mouse does to it reaches that control.

#include "shell/tests/EditorTestSupport.h"

#include "engine/pads/Pad.h"
#include "engine/pads/PadTimeline.h"
#include "engine/session/Fx.h"
#include "engine/session/Session.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/StyleSheets.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/WidgetPlugins.h"
#include "ui_kit/windows/Window.h"

#include <cmath>

namespace
{
using editor_testing::EditorRig;
using editor_testing::parsed;
using editor_testing::sameAddresses;

// Column and control number are written in hexadecimal, so column 10, number 0x1 gives
// "@ctl[0x2][0xa][][0x1]".
juce::String columnAddress (int column, int number)
{
    return "@ctl[0x2][0x" + juce::String::toHexString (column) + "][][0x" + juce::String::toHexString (number) + "]";
}

// The effect addresses are shifted by one: column 1 is [0x2] and column 10 is [0xb].
// Session::getEffectSlot, used in the XY pad's test, takes the column number without the shift.
juce::String effectAddress (int column, int number)
{
    return "@ctl[0x1f][0x" + juce::String::toHexString (column + 1) + "][][0x" + juce::String::toHexString (number) + "]";
}

// Names whichever pad has the focus, so a test has to focus a pad before values read here mean
// that pad.
juce::String focusedPadAddress (int number) { return "@ctl[0x5][0x1][][0x" + juce::String::toHexString (number) + "]"; }

/** How an element is bound: what it shows, and where its value or click goes. */
enum class Output
{
    none,
    valueChanged,
    click
};

struct BoundControl
{
    // One expected row for the binding test. An empty address list means the element must have no
    // such binding, not that the check is left out. Only an empty controlName skips a check, that
    // of the session's name.
    juce::String id;
    juce::String area;
    juce::StringArray in;
    Output output;
    juce::StringArray out;
    /** The session's name for the first address (in, else out): the binding names a real control. */
    juce::String controlName;
};

// Twelve rows for each of ten columns: six knobs and faders, the meter, the stop button, the XY
// pad and three kill buttons, 120 in all.
std::vector<BoundControl> stripControls()
{
    std::vector<BoundControl> rows;
    for (int c = 1; c <= 10; ++c)
    {
        const auto strip = "strip-" + juce::String (c) + "-";
        // A fader or knob listens to the same address it sends to, which is how it follows a
        // change made elsewhere.
        const auto knob = [&] (const char* name, int number, const char* control) {
            rows.push_back ({ strip + name, "strips", { columnAddress (c, number) }, Output::valueChanged, { columnAddress (c, number) }, control });
        };
        knob ("volume", 0x1, "ColumnVolume");
        knob ("gain", 0x2, "ColumnGain");
        knob ("eqLow", 0x3, "ColumnEqBass");
        knob ("eqMid", 0x4, "ColumnEqMid");
        knob ("eqHigh", 0x5, "ColumnEqTreb");
        knob ("filter", 0x9, "BiFilter");
        rows.push_back ({ strip + "meter", "strips", { columnAddress (c, 0x8) }, Output::none, {}, "ColumnVuMeter" });
        rows.push_back ({ strip + "stop", "strips", {}, Output::click, { columnAddress (c, 0xa) }, "StopPads" });
        // The pad has two addresses, one per axis, and the binding test looks up the name of the
        // first alone, hence "ParamX".
        const juce::StringArray xy { effectAddress (c, 0x4), effectAddress (c, 0x5) };
        rows.push_back ({ strip + "xy", "strips", xy, Output::valueChanged, xy, "ParamX" });
        // The kill buttons have no address of their own: their test below shows them moving the
        // band's control and lighting up without one, and these rows require the bindings to stay
        // empty.
        for (const auto* kill : { "killHigh", "killMid", "killLow" })
            rows.push_back ({ strip + kill, "strips", {}, Output::none, {}, {} });
    }
    return rows;
}

std::vector<BoundControl> sideControls()
{
    // Shortens the table. In it, what an element shows and what a click changes may be different
    // controls: the repeat text reads 0x46 while its button clicks 0x45, but the pitch text and
    // its button share 0x47.
    const auto f = focusedPadAddress;
    return {
        { "master-volume", "masterStrip", { "@ctl[0x1][0x1][][0xd]" }, Output::valueChanged, { "@ctl[0x1][0x1][][0xd]" }, "MasterVolume" },
        { "master-meter-left", "masterStrip", { "@ctl[0x1][0x1][][0x14]" }, Output::none, {}, {} },
        { "master-meter-right", "masterStrip", { "@ctl[0x1][0x1][][0x15]" }, Output::none, {}, {} },
        { "master-volumeDb", "masterStrip", {}, Output::none, {}, {} },
        { "padEdit-playMode", "padEditor", { f (0x28) }, Output::click, { f (0x28) }, "PlayModeId" },
        // The quantisation's choices send and show the pad's beats by script (a combo sends integers only).
        { "padEdit-quantize", "padEditor", {}, Output::none, {}, {} },
        { "padEdit-gain", "padEditor", { f (0x40) }, Output::valueChanged, { f (0x40) }, "Gain" },
        { "padEdit-pan", "padEditor", { f (0x43) }, Output::valueChanged, { f (0x43) }, "Panning" },
        { "padEdit-pitch", "padEditor", { f (0x47) }, Output::none, {}, "Transpose" },
        { "padEdit-pitchUp", "padEditor", {}, Output::click, { f (0x47) }, "Transpose" },
        { "padEdit-repeat", "padEditor", { f (0x46) }, Output::none, {}, {} },
        { "padEdit-repeatUp", "padEditor", {}, Output::click, { f (0x45) }, "RepeatFrequency" },
        { "padEdit-bpm", "padEditor", { f (0x7) }, Output::valueChanged, { f (0x7) }, "MediaBpm" },
        { "padEdit-halve", "padEditor", {}, Output::click, { f (0x5d) }, "HalveBpm" },
        { "padEdit-double", "padEditor", {}, Output::click, { f (0x5b) }, "DoubleBpm" },
        { "padEdit-tempoFollow", "padEditor", { f (0x32) }, Output::click, { f (0x32) }, "TempoFollow" },
        { "padEdit-attack", "padEditor", { f (0x3b) }, Output::valueChanged, { f (0x3b) }, "AttackControl" },
        { "padEdit-decay", "padEditor", { f (0x3c) }, Output::valueChanged, { f (0x3c) }, "DecayControl" },
        { "padEdit-sustain", "padEditor", { f (0x3d) }, Output::valueChanged, { f (0x3d) }, "SustainControl" },
        { "padEdit-release", "padEditor", { f (0x3e) }, Output::valueChanged, { f (0x3e) }, "ReleaseControl" },
        { "padEdit-attackText", "padEditor", { f (0x3b) }, Output::none, {}, "AttackControl" },
        { "padEdit-decayText", "padEditor", { f (0x3c) }, Output::none, {}, "DecayControl" },
        { "padEdit-sustainText", "padEditor", { f (0x3d) }, Output::none, {}, "SustainControl" },
        { "padEdit-releaseText", "padEditor", { f (0x3e) }, Output::none, {}, "ReleaseControl" },
        { "padEdit-resetEnvelope", "padEditor", {}, Output::click, { f (0x3f) }, "ResetADSR" },
        { "padEdit-timeline", "padEditor", {}, Output::none, {}, {} },
    };
}

/** A second of a 440 Hz tone, mono 16-bit at 44.1 kHz. */
void writeTone (const juce::File& file, double seconds)
{
    // One second gives 44100 frames. The tone peaks at half of full scale, so it does not clip in
    // 16 bits.
    const int frames = (int) (44100.0 * seconds);
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0));
    juce::WavAudioFormat wav;
    // The writer takes over the stream and finishes the file when it is destroyed at the end of
    // this function, so a pad can load the file as soon as the call returns. JUCE's file stream
    // appends to an existing file, so the path has to be a new one.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

class PerformancePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests need a real window. Without a display they are skipped here, which also skips
        // the test body but not TearDown.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        editor_testing::openScriptedPage (rig, window, content);
    }

    // Also runs after a skipped SetUp, when there is no editor and the window was not shown, hence
    // the two checks. The order matters: the editor is told to close and destroyed first, then
    // scripting is uninstalled, so the page's components are gone before the scripting they use.
    void TearDown() override
    {
        if (rig.editor != nullptr)
            rig.editor->prepareToClose();
        rig.editor.reset();
        sorvane::uninstallScripting();
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    sorvane::LayoutComponent* find (const juce::String& id) const
    {
        // Gives null both for an id the page lacks and for a component that is no LayoutComponent,
        // so callers assert on the result before using it.
        return dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent (id, false));
    }

    // Elements sit in different parents, so their own bounds cannot be compared. Converting to the
    // page's coordinates makes "inside" and "above" meaningful between any two of them.
    juce::Rectangle<int> boundsOnPage (juce::Component& c) const { return content->getLocalArea (&c, c.getLocalBounds()); }

    // An address without a value is recorded as a test failure and a default value is returned, so
    // the caller carries on.
    control::ControlValue valueOf (const juce::String& address)
    {
        control::ControlValue value;
        EXPECT_TRUE (rig.centre.getControlValue (parsed (address), value)) << address;
        return value;
    }

    bool normalReaches (const juce::String& address, double expected)
    {
        // Reads the control directly and not through valueOf, which would record a failure on a
        // poll where the value is not there yet. A value of another type counts as not reached, so
        // a gain in decibels cannot match a 0..1 position by chance.
        return quelbrane_testing::pumpUntil ([&] {
            control::ControlValue value;
            return rig.centre.getControlValue (parsed (address), value) && value.getType() == control::ControlValue::Normal
                   && std::abs (value.getNormal() - expected) < 1.0e-6;
        });
    }

    /** Pad (1, 1) with a tone on it, focused: a pad without media keeps no settings. */
    void focusPadWithMedia()
    {
        const auto file = rig.temp.folder.getChildFile ("focused.wav");
        writeTone (file, 1.0);
        auto* session = quelbrane_engine::Session::getInstance();
        // getPad counts from 0 and focusPadNow from 1, so (0, 0) here and (1, 1) below are the
        // same pad.
        auto* pad = session->getPad (0, 0);
        ASSERT_NE (pad, nullptr);
        ASSERT_TRUE (pad->setMediaPath (file.getFullPathName()));
        // The media loads in the background. Focusing comes after the load has finished, so
        // settings made by the test are not made on a pad that is still without media.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pad->hasMedia() && ! pad->isMediaLoading(); }, 20000));
        session->focusPadNow (1, 1);
        quelbrane_testing::flushPostedMessages();
    }

    static juce::Slider& sliderOf (sorvane::LayoutComponent& c)
    {
        auto* slider = dynamic_cast<juce::Slider*> (c.getContent());
        EXPECT_NE (slider, nullptr) << c.getComponentID();
        return *slider;
    }

    // Declared before the window, so the window is destroyed first.
    EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
    juce::Component* content = nullptr;
};

// Walks the table and compares the page with it in both directions: an expected binding must be
// there, and an element meant to have none must have none.
TEST_F (PerformancePage, EveryControlShowsInsideItsAreaBoundToTheSessionsControl)
{
    auto rows = stripControls();
    for (auto& row : sideControls())
        rows.push_back (row);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id.toStdString());
        auto* c = find (row.id);
        ASSERT_NE (c, nullptr);
        auto* area = find (row.area);
        ASSERT_NE (area, nullptr);
        EXPECT_TRUE (c->isShowing());
        const auto bounds = boundsOnPage (*c);
        EXPECT_GE (bounds.getWidth(), 8);
        EXPECT_GE (bounds.getHeight(), 8);
        EXPECT_TRUE (boundsOnPage (*area).contains (bounds)) << bounds.toString() << " outside " << boundsOnPage (*area).toString();
        EXPECT_TRUE (content->getLocalBounds().contains (bounds)) << bounds.toString();

        EXPECT_TRUE (sameAddresses (c->getControlBindings().inputAddresses, row.in))
            << c->getControlBindings().inputAddresses.joinIntoString (";");
        if (row.output == Output::valueChanged)
            EXPECT_TRUE (sameAddresses (c->valueChangedAddresses, row.out)) << c->valueChangedAddresses.joinIntoString (";");
        else
            EXPECT_TRUE (c->valueChangedAddresses.isEmpty());
        // An element has a single click address, wrapped in a one-element array so that the same
        // comparison serves clicks and value changes.
        if (row.output == Output::click)
            EXPECT_TRUE (sameAddresses (juce::StringArray (c->getControlBindings().clickAddress), row.out)) << c->getControlBindings().clickAddress;
        else
            EXPECT_TRUE (c->getControlBindings().clickAddress.isEmpty());

        if (row.controlName.isNotEmpty())
        {
            control::ControlDescription description;
            // Elements that only send, such as the stop buttons, have no input address, so their
            // click address is looked up instead. The rows with a name have at least one of the
            // two.
            const auto first = row.in.isEmpty() ? row.out[0] : row.in[0];
            ASSERT_TRUE (quelbrane_engine::Session::getInstance()->getDeviceMapper().findControlDescription (parsed (first), description));
            EXPECT_EQ (description.name, row.controlName);
        }
    }
}

// Integer division turns the fader's centre into the tenth it lies in. With an area 1000 wide
// starting at 0, a centre at 250 gives 250 * 10 / 1000 = 2, the place of strip 3.
TEST_F (PerformancePage, EachStripSitsUnderItsOwnTenthOfTheStripArea)
{
    auto* strips = find ("strips");
    ASSERT_NE (strips, nullptr);
    const auto area = boundsOnPage (*strips);
    for (int c = 1; c <= 10; ++c)
    {
        auto* fader = find ("strip-" + juce::String (c) + "-volume");
        ASSERT_NE (fader, nullptr);
        const auto centre = boundsOnPage (*fader).getCentreX();
        EXPECT_EQ ((centre - area.getX()) * 10 / area.getWidth(), c - 1) << "strip " << c;
    }
}

struct MovedControl
{
    // The element to move, the control expected to follow it, and the position to move it to.
    const char* id;
    juce::String address;
    double position;
};

TEST_F (PerformancePage, AMovedFaderOrKnobSetsItsControl)
{
    const MovedControl cases[] = {
        { "strip-3-volume", columnAddress (3, 0x1), 0.25 },
        { "strip-10-volume", columnAddress (10, 0x1), 0.5 },
        { "strip-5-eqLow", columnAddress (5, 0x3), 0.3 },
        { "strip-1-eqHigh", columnAddress (1, 0x5), 0.8 },
        { "strip-7-filter", columnAddress (7, 0x9), 0.65 },
        { "master-volume", "@ctl[0x1][0x1][][0xd]", 0.4 },
    };
    for (const auto& moved : cases)
    {
        SCOPED_TRACE (moved.id);
        auto* c = find (moved.id);
        ASSERT_NE (c, nullptr);
        auto& slider = sliderOf (*c);
        // If the control already had the target value, the wait below would succeed without the
        // slider doing anything.
        ASSERT_NE (valueOf (moved.address).getNormal(), moved.position);
        // The synchronous notification runs the slider's listeners before this returns, as a drag
        // would. The control's value is still awaited and not read at once.
        slider.setValue (moved.position, juce::sendNotificationSync);
        EXPECT_TRUE (normalReaches (moved.address, moved.position)) << valueOf (moved.address).getNormal();
    }
}

TEST_F (PerformancePage, TheGainKnobSetsTheColumnsGainInDecibels)
{
    auto* knob = find ("strip-4-gain");
    ASSERT_NE (knob, nullptr);
    // A position of 0.75 gives -12 + 0.75 * 24 = 6 dB.
    sliderOf (*knob).setValue (0.75, juce::sendNotificationSync);
    // The knob's 0..1 spans the gain's -12..+12 dB.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
        // The gain is held as a Real in decibels and not as a 0..1 Normal, so normalReaches cannot
        // be used here.
        const auto value = valueOf (columnAddress (4, 0x2));
        return value.getType() == control::ControlValue::Real && std::abs (value.getReal() - 6.0) < 1.0e-6;
    }));

    // Set elsewhere (a controller, the companion app), the gain in dB turns the knob to its share of the range.
    ASSERT_TRUE (rig.centre.performAction (control::ControlCommand (parsed (columnAddress (4, 0x2)),
                                                                    control::ControlAction (control::ControlAction::SetReal, control::ControlValue::real (-9.0))),
                                           rig.centre.getModifiers()));
    // The way back: -9 dB lies 3 dB above the bottom of a 24 dB range, and 3 / 24 = 0.125.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (sliderOf (*knob).getValue() - 0.125) < 1.0e-9; }))
        << sliderOf (*knob).getValue();
    auto* text = find ("strip-4-gainText");
    ASSERT_NE (text, nullptr);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return text->getText() == "-9"; })) << "beside it, in dB: " << text->getText();
}

// Checks the text twice: at start on the ten strips, with nothing moved, and then on strip 6 after
// its fader moves. The first part fails if the label is filled in only when a change arrives.
TEST_F (PerformancePage, TheFadersLevelShowsInDecibelsBesideIt)
{
    auto* fader = find ("strip-6-volume");
    auto* label = find ("strip-6-db");
    ASSERT_NE (fader, nullptr);
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (boundsOnPage (*label).getBottom() <= boundsOnPage (*fader).getY() + 2) << "right above the fader";
    // One decimal: 0.5 gives "-6.0 dB", 0.1 gives "-20.0 dB" and 1.0 gives "0.0 dB".
    const auto levelText = [] (double v) { return juce::String (20.0 * std::log10 (v), 1) + " dB"; };
    for (int c = 1; c <= 10; ++c)
    {
        const auto volume = valueOf (columnAddress (c, 0x1)).getNormal();
        // The logarithm of zero is not finite, so the expected text can be worked out only for a
        // volume above it.
        ASSERT_GT (volume, 0.0);
        auto* shown = find ("strip-" + juce::String (c) + "-db");
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return shown->getText() == levelText (volume); }))
            << "strip " << c << " at start: " << shown->getText();
    }
    for (const double v : { 0.5, 0.1, 1.0 })
    {
        sliderOf (*fader).setValue (v, juce::sendNotificationSync);
        const auto expected = levelText (v);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return label->getText() == expected; }))
            << v << ": " << label->getText() << " / " << expected;
    }
}

TEST_F (PerformancePage, AKillSendsTheBandToZeroAndTheSecondPressRestoresTheKnob)
{
    const auto address = columnAddress (2, 0x5);
    auto* knob = find ("strip-2-eqHigh");
    auto* kill = find ("strip-2-killHigh");
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (kill, nullptr);
    // A position picked by the test, so that the second press must bring back what the knob had
    // and not some fixed position.
    sliderOf (*knob).setValue (0.7, juce::sendNotificationSync);
    ASSERT_TRUE (normalReaches (address, 0.7));

    auto* button = dynamic_cast<juce::Button*> (kill->getContent());
    ASSERT_NE (button, nullptr);
    // Takes one pixel, 4 in from the left edge and halfway down, out of a fresh picture of the
    // page. It compares what is drawn, not a state flag of the button.
    const auto face = [&] {
        const auto picture = content->createComponentSnapshot (boundsOnPage (*kill));
        return picture.getPixelAt (4, picture.getHeight() / 2);
    };
    const juce::Colour killedRed (0xffff4d5e);
    EXPECT_NE (face(), killedRed);
    // JUCE posts this click as a message, so nothing has happened when the call returns and each
    // result is waited for.
    button->triggerClick();
    EXPECT_TRUE (normalReaches (address, 0.0));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return face() == killedRed; })) << "a killed band's button is lit red";
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return sliderOf (*knob).getValue() == 0.0; })) << "the knob follows its band";

    // The same button undoes the kill. The band's control is at 0 by now, so 0.7 has to come from
    // a value remembered at the first press.
    button->triggerClick();
    EXPECT_TRUE (normalReaches (address, 0.7));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return face() != killedRed; }));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (sliderOf (*knob).getValue() - 0.7) < 1.0e-6; }));

    // The other bands of the column and the same band of the next column are untouched.
    EXPECT_DOUBLE_EQ (valueOf (columnAddress (2, 0x3)).getNormal(), valueOf (columnAddress (3, 0x5)).getNormal());
}

/** The left button pressed (or released) at the middle of `target`, through its window's
    peer as the display sends it. */
void pressLeftButton (juce::Component& target, bool down)
{
    // The event enters at the window, not at the component, so JUCE finds the target by position.
    // An element covering the middle of the target would receive the press instead.
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer expects coordinates of its own top component, so the target's centre is converted
    // to them first.
    const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                            down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

TEST_F (PerformancePage, AStripsXYPadSoundsItsColumnsEffectWhilePressed)
{
    auto* session = quelbrane_engine::Session::getInstance();
    // The first, a middle and the last column, so a shift by one in the column number shows at
    // either end.
    for (const int c : { 1, 6, 10 })
    {
        SCOPED_TRACE (c);
        auto* pad = find ("strip-" + juce::String (c) + "-xy");
        ASSERT_NE (pad, nullptr);
        auto* fx = session->getEffectSlot (c);
        ASSERT_NE (fx, nullptr);
        // Starting from off makes the wait after the press mean something.
        ASSERT_FALSE (fx->isOn());
        // An effect is heard only while on: the press switches the column's on, the release off.
        pressLeftButton (*pad, true);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return fx->isOn(); }));
        // Looks at one neighbour that exists: column 2 for column 1, otherwise the column before,
        // so 5 for 6 and 9 for 10.
        EXPECT_FALSE (session->getEffectSlot (c == 1 ? 2 : c - 1)->isOn()) << "only its own column";
        pressLeftButton (*pad, false);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! fx->isOn(); }));
    }
}

TEST_F (PerformancePage, TheFocusedPadsTimelineIsTheSessionsEditorInsideThePadEditor)
{
    auto& layout = sorvane::LayoutManager::getInstance();
    auto* shown = layout.getComponent ("focusedloopPadTimeline", false);
    ASSERT_NE (shown, nullptr) << "the page names the focused pad's editor";
    // The name may belong to the timeline itself or to a layout element that holds it as its
    // content. Both are accepted, and the test goes on with the timeline.
    auto* timeline = dynamic_cast<quelbrane_engine::PadTimeline*> (shown);
    if (timeline == nullptr)
        if (auto* holder = dynamic_cast<sorvane::LayoutComponent*> (shown))
            timeline = dynamic_cast<quelbrane_engine::PadTimeline*> (holder->getContent());
    ASSERT_NE (timeline, nullptr) << "the editor made by the session's parts, not a plain timeline";
    EXPECT_TRUE (timeline->isShowing());
    auto* box = find ("padEdit-timeline");
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (boundsOnPage (*box).contains (boundsOnPage (*timeline)));
    EXPECT_GE (timeline->getHeight(), 80);

    // What the editor shows is the focused pad's: a file on pad (3, 2), then that pad focused.
    const auto file = rig.temp.folder.getChildFile ("tone.wav");
    writeTone (file, 1.0);
    auto* session = quelbrane_engine::Session::getInstance();
    // Counted from 0, so this is the pad focused below as (3, 2).
    auto* pad = session->getPad (2, 1);
    ASSERT_NE (pad, nullptr);
    ASSERT_TRUE (pad->setMediaPath (file.getFullPathName()));
    // The name must be there before the comparison below: two empty names would match and prove
    // nothing.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pad->getMediaName().isNotEmpty(); }, 20000));
    session->focusPadNow (3, 2);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return timeline->getSourceName() == pad->getMediaName(); }, 20000))
        << timeline->getSourceName() << " / " << pad->getMediaName();
    // The name can show before the sound does. Waiting for a reader shows that the editor has
    // audio to draw and not just a title.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return timeline->getDisplayedReader() != nullptr; }, 30000));
}
/** The focused pad's quantisation choices: the option, the beats it stands for. */
struct QuantizeChoice
{
    // The combo's id for the choice, counted from 1, so it is the table index plus one: index 8 is
    // option 9, which is 4.0 beats, "Q: 1 bar".
    int option;
    // Two values are not lengths: -1 takes the pack's own setting and 0 means none. The rest are
    // beats, with four to the bar.
    double beats;
    const char* shown;
};

// Every value the pad's quantisation takes: the pack's own, none, and the grid lengths.
const QuantizeChoice quantizeChoices[] = {
    { 1, -1.0, "Q: pack" },   { 2, 0.0, "Q: none" },    { 3, 0.0625, "Q: 1/16" }, { 4, 0.125, "Q: 1/8" },
    { 5, 0.25, "Q: 1/4" },    { 6, 0.5, "Q: 1/2" },     { 7, 1.0, "Q: 1 beat" },  { 8, 2.0, "Q: 2 beats" },
    { 9, 4.0, "Q: 1 bar" },   { 10, 8.0, "Q: 2 bars" }, { 11, 16.0, "Q: 4 bars" }, { 12, 32.0, "Q: 8 bars" },
    { 13, 64.0, "Q: 16 bars" },
};

TEST_F (PerformancePage, TheQuantisationChoiceSetsAndShowsTheFocusedPadsBeats)
{
    auto* element = find ("padEdit-quantize");
    ASSERT_NE (element, nullptr);
    auto* combo = dynamic_cast<sorvane::StylableImageButtonComponent*> (element->getContent());
    ASSERT_NE (combo, nullptr);
    // Catches an option added to the page but not to the table, which the loops below would pass
    // over.
    ASSERT_EQ (combo->getNumOptions(), (int) std::size (quantizeChoices));
    focusPadWithMedia();

    // The beats are held as a Real and not as a 0..1 Normal, so normalReaches does not fit. An
    // absent value counts as not there yet.
    const auto padBeatsAre = [&] (double beats) {
        return quelbrane_testing::pumpUntil ([&] {
            control::ControlValue value;
            return rig.centre.getControlValue (parsed (focusedPadAddress (0x36)), value) && value.isReal()
                   && std::abs (value.getReal() - beats) < 1.0e-9;
        });
    };
    // Chosen on the page, each choice reaches the pad; the order skips neighbours so each
    // choice changes what the combo shows.
    for (const int i : { 8, 0, 12, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11 })
    {
        const auto& choice = quantizeChoices[i];
        SCOPED_TRACE (choice.shown);
        // Selecting must run the page's script, because the element has no value binding in the
        // table above. Index 8 comes first here: option 9 must bring the pad to 4.0 beats and the
        // combo's text to "Q: 1 bar".
        combo->setSelectedId (choice.option, false);
        EXPECT_TRUE (padBeatsAre (choice.beats)) << valueOf (focusedPadAddress (0x36)).getReal();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return combo->getText() == choice.shown; })) << combo->getText();
    }
    // Set elsewhere (a key, a controller), the pad's value selects its choice.
    for (const int i : { 3, 9, 0, 12, 1 })
    {
        // The opposite direction: nothing on the page is touched, the pad's control is set, and
        // the combo has to find the option that stands for those beats. Index 12, for example,
        // sends 64.0 and expects option 13.
        const auto& choice = quantizeChoices[i];
        SCOPED_TRACE (choice.shown);
        ASSERT_TRUE (rig.centre.performAction (control::ControlCommand (parsed (focusedPadAddress (0x36)),
                                                                        control::ControlAction (control::ControlAction::SetReal,
                                                                                                control::ControlValue::real (choice.beats))),
                                               rig.centre.getModifiers()));
        // Checks the id as well as the text, since either could be updated without the other.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return combo->getFirstSelectedId() == choice.option && combo->getText() == choice.shown; }))
            << combo->getFirstSelectedId() << " " << combo->getText();
    }
}

struct EnvelopeKnob
{
    // Adding "Text" to this id gives the id of the label that shows the value.
    const char* id;
    int number;
    // The engine's name for the value behind the address number, so the pad's envelope and the
    // control can be compared for the same knob.
    quelbrane_engine::ClampedSampleEnvelope::Value value;
};

const EnvelopeKnob envelopeKnobs[] = {
    { "padEdit-attack", 0x3b, quelbrane_engine::ClampedSampleEnvelope::attackValue },
    { "padEdit-decay", 0x3c, quelbrane_engine::ClampedSampleEnvelope::decayValue },
    { "padEdit-sustain", 0x3d, quelbrane_engine::ClampedSampleEnvelope::sustainValue },
    { "padEdit-release", 0x3e, quelbrane_engine::ClampedSampleEnvelope::releaseValue },
};

/** The envelope the timeline's handles leave after a drag of each (in order: the decay
    ends at 0.6, before the release begins at 0.7, so no value is ordered away). */
quelbrane_engine::ClampedSampleEnvelope draggedEnvelope (const quelbrane_engine::ClampedSampleEnvelope& start)
{
    // Works on a copy; the pad changes only when the caller sets the result. Decay ends at 0.2 +
    // 0.4 = 0.6 and release begins at 1 - 0.3 = 0.7, so the two stay in order. Larger values could
    // make the setters move one another.
    auto edited = start;
    edited.setAttack (0.2);
    edited.setDecay (0.4);
    edited.setSustain (0.4);
    edited.setRelease (0.3);
    return edited;
}

TEST_F (PerformancePage, TheEnvelopeKnobsFollowTheFocusedPadAndShowTheirValue)
{
    focusPadWithMedia();
    auto* pad = quelbrane_engine::Session::getInstance()->getPad (0, 0);
    // Copied before the drag, because the checks below need the old values.
    const auto start = pad->getEnvelope();
    // Dragged on the timeline: its handles set the pad's envelope, the knobs turn with it.
    pad->setEnvelope (draggedEnvelope (start));
    for (const auto& knob : envelopeKnobs)
    {
        SCOPED_TRACE (knob.id);
        auto* c = find (knob.id);
        auto* text = find (juce::String (knob.id) + "Text");
        ASSERT_NE (c, nullptr);
        ASSERT_NE (text, nullptr);
        const auto address = focusedPadAddress (knob.number);
        // A value that the drag left where it was would make the wait below unable to tell whether
        // the knob had followed.
        ASSERT_NE (start.get (knob.value), pad->getEnvelope().get (knob.value));
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
            // Waits for three things together: the control has left its old value, the knob stands
            // where the control is, and the label shows the value with two decimals, so 0.2 reads
            // "0.20".
            const auto shown = valueOf (address).getNormal();
            return shown != start.get (knob.value) && std::abs (sliderOf (*c).getValue() - shown) < 1.0e-6
                   && text->getText() == juce::String (shown, 2);
        })) << sliderOf (*c).getValue() << " / " << valueOf (address).getNormal() << " / " << text->getText();
    }

    // Turned on the page (or by a key, a controller), each knob moves its value the pad's
    // envelope step towards where it was turned, and shows where the pad put it.
    for (const auto& knob : envelopeKnobs)
    {
        SCOPED_TRACE (knob.id);
        auto* c = find (knob.id);
        auto* text = find (juce::String (knob.id) + "Text");
        const auto address = focusedPadAddress (knob.number);
        const auto before = valueOf (address).getNormal();
        // Turns towards the farther end, so there is room to move: from 0.2 it goes towards 1.0,
        // from 0.6 towards 0.0.
        const double towards = before < 0.5 ? 1.0 : 0.0;
        sliderOf (*c).setValue (towards, juce::sendNotificationSync);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
            const auto now = valueOf (address).getNormal();
            // The pad moves by its own step, so only the direction is tested, not arrival at the
            // end. The knob must then return from the end it was turned to and stand at the pad's
            // value.
            return (towards > before ? now > before : now < before) && std::abs (sliderOf (*c).getValue() - now) < 1.0e-6
                   && text->getText() == juce::String (now, 2);
        })) << before << " -> " << valueOf (address).getNormal() << ", knob " << sliderOf (*c).getValue();
    }
}

TEST_F (PerformancePage, TheEnvelopeResetPutsTheKnobsBackWhereTheyStarted)
{
    focusPadWithMedia();
    auto* pad = quelbrane_engine::Session::getInstance()->getPad (0, 0);
    // Filled in the order of envelopeKnobs, so start[i] belongs to envelopeKnobs[i] in the loops
    // below.
    std::vector<double> start;
    for (const auto& knob : envelopeKnobs)
        start.push_back (valueOf (focusedPadAddress (knob.number)).getNormal());
    // The values must leave their start before the reset is pressed, which the loop below waits
    // for. Otherwise the final checks could pass on values that had not changed yet.
    pad->setEnvelope (draggedEnvelope (pad->getEnvelope()));
    for (std::size_t i = 0; i < std::size (envelopeKnobs); ++i)
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return valueOf (focusedPadAddress (envelopeKnobs[i].number)).getNormal() != start[i]; }))
            << envelopeKnobs[i].id;

    auto* reset = find ("padEdit-resetEnvelope");
    ASSERT_NE (reset, nullptr);
    auto* button = dynamic_cast<juce::Button*> (reset->getContent());
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    for (std::size_t i = 0; i < std::size (envelopeKnobs); ++i)
    {
        SCOPED_TRACE (envelopeKnobs[i].id);
        // The control has to be back first. The knob is then checked by itself, because it follows
        // the control through the page.
        EXPECT_TRUE (normalReaches (focusedPadAddress (envelopeKnobs[i].number), start[i]));
        auto* c = find (envelopeKnobs[i].id);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (sliderOf (*c).getValue() - start[i]) < 1.0e-6; }))
            << sliderOf (*c).getValue();
    }
}

TEST_F (PerformancePage, TheMasterLevelShowsInDecibelsAboveItsFader)
{
    auto* fader = find ("master-volume");
    auto* label = find ("master-volumeDb");
    ASSERT_NE (fader, nullptr);
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (boundsOnPage (*label).getBottom() <= boundsOnPage (*fader).getY() + 2) << "right above the fader";
    const auto levelText = [] (double v) { return juce::String (20.0 * std::log10 (v), 1) + " dB"; };
    // Read from the session, so the test does not depend on a particular starting level.
    const auto start = valueOf ("@ctl[0x1][0x1][][0xd]").getNormal();
    ASSERT_GT (start, 0.0);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return label->getText() == levelText (start); })) << "at start: " << label->getText();

    // Moved on the page or by the session's control (a key, the top bar's fader) alike.
    for (const double v : { 0.5, 0.1 })
    {
        sliderOf (*fader).setValue (v, juce::sendNotificationSync);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return label->getText() == levelText (v); })) << v << ": " << label->getText();
    }
    for (const double v : { 0.25, 1.0 })
    {
        // Goes round the page and sets the session's control, so the label and the fader must both
        // follow it. After 0.1 above, 0.25 and 1.0 are real changes.
        ASSERT_TRUE (rig.centre.performAction (control::ControlCommand (parsed ("@ctl[0x1][0x1][][0xd]"),
                                                                        control::ControlAction (control::ControlAction::SetNormal,
                                                                                                control::ControlValue::normal (v))),
                                               rig.centre.getModifiers()));
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return label->getText() == levelText (v); })) << v << ": " << label->getText();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (sliderOf (*fader).getValue() - v) < 1.0e-6; }));
    }
    ASSERT_TRUE (rig.centre.performAction (control::ControlCommand (parsed ("@ctl[0x1][0x1][][0xd]"),
                                                                    control::ControlAction (control::ControlAction::SetNormal,
                                                                                            control::ControlValue::normal (0.0))),
                                           rig.centre.getModifiers()));
    // Zero has no finite level in decibels, so the expected text is written out here and not
    // computed by levelText.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return label->getText() == "-inf dB"; })) << label->getText();
}

//==============================================================================
/** Column colours: the page draws a column's header and pads in the colour class its
    ColorId names, read from the page's own style sheet. */
class ColumnColours : public PerformancePage
{
protected:
    static juce::Colour paletteColour (int colorId)
    {
        // The expected colour comes from the style class that the id names, "columnColour7" for id
        // 7. Changing the palette in the page's style sheet therefore needs no change here.
        const auto* style = sorvane::LayoutManager::getInstance().getStyleSheets().getClassStyle ("columnColour" + juce::String (colorId));
        EXPECT_NE (style, nullptr) << colorId;
        return style != nullptr ? style->backgroundColor.getValue() : juce::Colour();
    }

    juce::Colour headerColour (int column)
    {
        auto* header = find ("strip-" + juce::String (column) + "-header");
        EXPECT_NE (header, nullptr);
        if (header == nullptr)
            return {};
        // A picture is made on each call, so polling sees repaints. For a header 96 wide the pixel
        // is taken at x = 12.
        const auto picture = content->createComponentSnapshot (boundsOnPage (*header));
        // Beside the number, clear of the rounded corners.
        return picture.getPixelAt (picture.getWidth() / 8, picture.getHeight() / 2);
    }

    /** The face of the column's pad in row 1, drawn as a loaded pad. */
    juce::Colour loadedPadColour (int column)
    {
        // The pads of a column form their own address group, 5 above the column number: column 1
        // is [0x6] and column 10 is [0xf].
        const auto address = "@ctl[0x" + juce::String::toHexString (5 + column) + "][0x1][][0x1d]";
        control::ControlAddress target;
        EXPECT_TRUE (target.fromString (address));
        // Hands the loaded state straight to the components bound to this address and leaves the
        // session alone, so the pad is drawn as loaded with no file on it. The value is sent again
        // at each poll, in case the page has drawn the pad otherwise in between.
        for (auto* bound : sorvane::LayoutManager::getInstance().getComponentsForAddress (address))
            if (auto* layout = dynamic_cast<sorvane::LayoutComponent*> (bound))
                layout->dispatchControlValue (target, control::ControlValue::integer (quelbrane_engine::Pad::loadedPadState));
        auto* pad = find ("pad-" + juce::String (column) + "-1");
        EXPECT_NE (pad, nullptr);
        if (pad == nullptr)
            return {};
        const auto picture = content->createComponentSnapshot (boundsOnPage (*pad));
        return picture.getPixelAt (picture.getWidth() / 2, picture.getHeight() / 4);
    }

    bool columnShows (int column, juce::Colour colour)
    {
        // The pad is drawn and read only once the header has the right colour; both have to match
        // in the same poll.
        return quelbrane_testing::pumpUntil ([&] { return headerColour (column) == colour && loadedPadColour (column) == colour; });
    }

    /** What the column's channel posts when its colour changes (a pack's column row holds
        it; this session has none to write to). */
    void postColorId (int column, int colorId)
    {
        // Posts a state, as a report that the value has changed, and does not perform an action
        // asking the session to change it. The page hears it the way it would hear the column's
        // channel.
        rig.centre.postControlState (control::ControlState (parsed (columnAddress (column, 0xb)), control::ControlValue::integer (colorId)));
    }
};

TEST_F (ColumnColours, EachColumnsHeaderAndPadsShowTheColourItsColorIdNames)
{
    for (int c = 1; c <= 10; ++c)
    {
        // The id is read from the session, so the test holds for whatever colours the columns
        // start with.
        const auto colour = paletteColour (valueOf (columnAddress (c, 0xb)).getInteger());
        EXPECT_TRUE (columnShows (c, colour)) << "column " << c << " at start: header " << headerColour (c).toDisplayString (true)
                                              << ", pad " << loadedPadColour (c).toDisplayString (true) << ", not "
                                              << colour.toDisplayString (true);
    }

    // Column 3 takes column 7's colour id, then column 9's: header and pads repaint each time.
    const auto fourth = headerColour (4);
    for (const int other : { 7, 9 })
    {
        SCOPED_TRACE (other);
        const int colorId = valueOf (columnAddress (other, 0xb)).getInteger();
        postColorId (3, colorId);
        EXPECT_TRUE (columnShows (3, paletteColour (colorId))) << headerColour (3).toDisplayString (true);
        // Compares the two drawn headers directly, so the match does not rest on the style sheet
        // lookup alone.
        EXPECT_EQ (headerColour (3), headerColour (other));
        EXPECT_EQ (headerColour (4), fourth) << "the next column keeps its own";
    }
}

// Showing the right class's colour is not enough, since two classes could share one. The palette
// is therefore collected while column 5 goes through the ids, and the 16 * 15 / 2 = 120 pairs are
// compared afterwards.
TEST_F (ColumnColours, EachOfTheSixteenColourIdsHasAColourOfItsOwn)
{
    std::vector<juce::Colour> palette;
    for (int id = 0; id < 16; ++id)
    {
        SCOPED_TRACE (id);
        palette.push_back (paletteColour (id));
        postColorId (5, id);
        EXPECT_TRUE (columnShows (5, palette.back())) << headerColour (5).toDisplayString (true);
    }
    for (std::size_t a = 0; a < palette.size(); ++a)
        for (std::size_t b = a + 1; b < palette.size(); ++b)
            EXPECT_NE (palette[a], palette[b]) << "ids " << a << " and " << b;

    // An id outside the palette shows the neutral colour of id 0.
    postColorId (5, 3);
    // Moves the column to a colour known to differ from id 0's. Without this step, the neutral
    // colour after id 40 could not be told from one that was already there.
    ASSERT_TRUE (columnShows (5, palette[3]));
    postColorId (5, 40);
    EXPECT_TRUE (columnShows (5, palette[0])) << headerColour (5).toDisplayString (true);
}
} // namespace
