// The built-in page's column strips, master strip and focused pad's editor on a real
// window of 1280×800: each control shows inside its area, is bound to the session's
// control, and what the mouse does to it reaches that control.

#include "shell/tests/EditorTestSupport.h"

#include "engine/pads/Pad.h"
#include "engine/pads/PadTimeline.h"
#include "engine/session/Session.h"
#include "skin/core/LayoutComponent.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/WidgetPlugins.h"
#include "ui_kit/windows/Window.h"

#include <cmath>

namespace
{
using editor_testing::EditorRig;

juce::String columnAddress (int column, int number)
{
    return "@ctl[0x2][0x" + juce::String::toHexString (column) + "][][0x" + juce::String::toHexString (number) + "]";
}

juce::String effectAddress (int column, int number)
{
    return "@ctl[0x1f][0x" + juce::String::toHexString (column + 1) + "][][0x" + juce::String::toHexString (number) + "]";
}

juce::String focusedPadAddress (int number) { return "@ctl[0x5][0x1][][0x" + juce::String::toHexString (number) + "]"; }

control::ControlAddress parsed (const juce::String& text)
{
    control::ControlAddress address;
    EXPECT_TRUE (address.fromString (text)) << text;
    return address;
}

bool sameAddresses (const juce::StringArray& texts, const juce::StringArray& expected)
{
    if (texts.size() != expected.size())
        return false;
    for (int i = 0; i < texts.size(); ++i)
    {
        control::ControlAddress a, b;
        if (! a.fromString (texts[i]) || ! b.fromString (expected[i]) || a != b)
            return false;
    }
    return true;
}

/** How an element is bound: what it shows, and where its value or click goes. */
enum class Output
{
    none,
    valueChanged,
    click
};

struct BoundControl
{
    juce::String id;
    juce::String area;
    juce::StringArray in;
    Output output;
    juce::StringArray out;
    /** The session's name for the first address (in, else out): the binding names a real control. */
    juce::String controlName;
};

std::vector<BoundControl> stripControls()
{
    std::vector<BoundControl> rows;
    for (int c = 1; c <= 10; ++c)
    {
        const auto strip = "strip-" + juce::String (c) + "-";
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
        const juce::StringArray xy { effectAddress (c, 0x4), effectAddress (c, 0x5) };
        rows.push_back ({ strip + "xy", "strips", xy, Output::valueChanged, xy, "ParamX" });
        for (const auto* kill : { "killHigh", "killMid", "killLow" })
            rows.push_back ({ strip + kill, "strips", {}, Output::none, {}, {} });
    }
    return rows;
}

std::vector<BoundControl> sideControls()
{
    const auto f = focusedPadAddress;
    return {
        { "master-volume", "masterStrip", { "@ctl[0x1][0x1][][0xd]" }, Output::valueChanged, { "@ctl[0x1][0x1][][0xd]" }, "MasterVolume" },
        { "master-meter-left", "masterStrip", { "@ctl[0x1][0x1][][0x14]" }, Output::none, {}, {} },
        { "master-meter-right", "masterStrip", { "@ctl[0x1][0x1][][0x15]" }, Output::none, {}, {} },
        { "padEdit-playMode", "padEditor", { f (0x28) }, Output::click, { f (0x28) }, "PlayModeId" },
        { "padEdit-quantize", "padEditor", { f (0x37) }, Output::none, {}, {} },
        { "padEdit-quantize-bar", "padEditor", { f (0x36) }, Output::click, { f (0x36) }, "QuantizeValue" },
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
        { "padEdit-adsrReset", "padEditor", {}, Output::click, { f (0x3f) }, "ResetADSR" },
        { "padEdit-timeline", "padEditor", {}, Output::none, {}, {} },
    };
}

/** A second of a 440 Hz tone, mono 16-bit at 44.1 kHz. */
void writeTone (const juce::File& file, double seconds)
{
    const int frames = (int) (44100.0 * seconds);
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

class PerformancePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        sorvane::LayoutManager::deleteInstance();
        sorvane::installWidgetPlugins();
        // The program's scripting, so that moved widgets send to their controls and the
        // page's scripts run.
        sorvane::installScripting();
        editor_testing::showOnDesktop (window, { 0, 0, 1280, 800 });
        auto& editor = rig.make (&window);
        // As the program's start does once its window exists: the session's controls
        // become addressable.
        rig.centre.finishRegistration();
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig.centre.isRegistrationThreadRunning(); }));
        sorvane::LayoutManager::getInstance().setAliasResolver (rig.program.getAliasTranslator());
        content = editor.getContentComponent();
        ASSERT_NE (content, nullptr);
        content->setSize (1280, 800);
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return content->isShowing() && content->getWidth() == 1280; }));
        quelbrane_testing::flushPostedMessages();
    }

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
        return dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent (id, false));
    }

    juce::Rectangle<int> boundsOnPage (juce::Component& c) const { return content->getLocalArea (&c, c.getLocalBounds()); }

    control::ControlValue valueOf (const juce::String& address)
    {
        control::ControlValue value;
        EXPECT_TRUE (rig.centre.getControlValue (parsed (address), value)) << address;
        return value;
    }

    bool normalReaches (const juce::String& address, double expected)
    {
        return quelbrane_testing::pumpUntil ([&] {
            control::ControlValue value;
            return rig.centre.getControlValue (parsed (address), value) && value.getType() == control::ControlValue::Normal
                   && std::abs (value.getNormal() - expected) < 1.0e-6;
        });
    }

    static juce::Slider& sliderOf (sorvane::LayoutComponent& c)
    {
        auto* slider = dynamic_cast<juce::Slider*> (c.getContent());
        EXPECT_NE (slider, nullptr) << c.getComponentID();
        return *slider;
    }

    EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
    juce::Component* content = nullptr;
};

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
        if (row.output == Output::click)
            EXPECT_TRUE (sameAddresses (juce::StringArray (c->getControlBindings().clickAddress), row.out)) << c->getControlBindings().clickAddress;
        else
            EXPECT_TRUE (c->getControlBindings().clickAddress.isEmpty());

        if (row.controlName.isNotEmpty())
        {
            control::ControlDescription description;
            const auto first = row.in.isEmpty() ? row.out[0] : row.in[0];
            ASSERT_TRUE (quelbrane_engine::Session::getInstance()->getDeviceMapper().findControlDescription (parsed (first), description));
            EXPECT_EQ (description.name, row.controlName);
        }
    }
}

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
        ASSERT_NE (valueOf (moved.address).getNormal(), moved.position);
        slider.setValue (moved.position, juce::sendNotificationSync);
        EXPECT_TRUE (normalReaches (moved.address, moved.position)) << valueOf (moved.address).getNormal();
    }
}

TEST_F (PerformancePage, TheGainKnobSetsTheColumnsGainInDecibels)
{
    auto* knob = find ("strip-4-gain");
    ASSERT_NE (knob, nullptr);
    sliderOf (*knob).setValue (0.75, juce::sendNotificationSync);
    // The knob's 0..1 spans the gain's -12..+12 dB.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
        const auto value = valueOf (columnAddress (4, 0x2));
        return value.getType() == control::ControlValue::Real && std::abs (value.getReal() - 6.0) < 1.0e-6;
    }));

    // Set elsewhere (a controller, the companion app), the gain in dB turns the knob to its share of the range.
    ASSERT_TRUE (rig.centre.performAction (control::ControlCommand (parsed (columnAddress (4, 0x2)),
                                                                    control::ControlAction (control::ControlAction::SetReal, control::ControlValue::real (-9.0))),
                                           rig.centre.getModifiers()));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (sliderOf (*knob).getValue() - 0.125) < 1.0e-9; }))
        << sliderOf (*knob).getValue();
    auto* text = find ("strip-4-gainText");
    ASSERT_NE (text, nullptr);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return text->getText() == "-9"; })) << "beside it, in dB: " << text->getText();
}

TEST_F (PerformancePage, TheFadersLevelShowsInDecibelsBesideIt)
{
    auto* fader = find ("strip-6-volume");
    auto* label = find ("strip-6-db");
    ASSERT_NE (fader, nullptr);
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (boundsOnPage (*label).getBottom() <= boundsOnPage (*fader).getY() + 2) << "right above the fader";
    const auto levelText = [] (double v) { return juce::String (20.0 * std::log10 (v), 1) + " dB"; };
    for (int c = 1; c <= 10; ++c)
    {
        const auto volume = valueOf (columnAddress (c, 0x1)).getNormal();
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
    sliderOf (*knob).setValue (0.7, juce::sendNotificationSync);
    ASSERT_TRUE (normalReaches (address, 0.7));

    auto* button = dynamic_cast<juce::Button*> (kill->getContent());
    ASSERT_NE (button, nullptr);
    const auto face = [&] {
        const auto picture = content->createComponentSnapshot (boundsOnPage (*kill));
        return picture.getPixelAt (4, picture.getHeight() / 2);
    };
    const juce::Colour killedRed (0xffff4d5e);
    EXPECT_NE (face(), killedRed);
    button->triggerClick();
    EXPECT_TRUE (normalReaches (address, 0.0));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return face() == killedRed; })) << "a killed band's button is lit red";
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return sliderOf (*knob).getValue() == 0.0; })) << "the knob follows its band";

    button->triggerClick();
    EXPECT_TRUE (normalReaches (address, 0.7));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return face() != killedRed; }));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return std::abs (sliderOf (*knob).getValue() - 0.7) < 1.0e-6; }));

    // The other bands of the column and the same band of the next column are untouched.
    EXPECT_DOUBLE_EQ (valueOf (columnAddress (2, 0x3)).getNormal(), valueOf (columnAddress (3, 0x5)).getNormal());
}

TEST_F (PerformancePage, TheFocusedPadsTimelineIsTheSessionsEditorInsideThePadEditor)
{
    auto& layout = sorvane::LayoutManager::getInstance();
    auto* shown = layout.getComponent ("focusedloopPadTimeline", false);
    ASSERT_NE (shown, nullptr) << "the page names the focused pad's editor";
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
    auto* pad = session->getPad (2, 1);
    ASSERT_NE (pad, nullptr);
    ASSERT_TRUE (pad->setMediaPath (file.getFullPathName()));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pad->getMediaName().isNotEmpty(); }, 20000));
    session->focusPadNow (3, 2);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return timeline->getSourceName() == pad->getMediaName(); }, 20000))
        << timeline->getSourceName() << " / " << pad->getMediaName();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return timeline->getDisplayedReader() != nullptr; }, 30000));
}
} // namespace
