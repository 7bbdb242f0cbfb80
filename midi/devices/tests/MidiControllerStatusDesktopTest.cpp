/*
 * Shows both controller rows in a real desktop window and checks them from the outside: the colour
 * and place of the drawn text, and the effect of real clicks. The fixture wires the rows to the
 * deck and opens the window; a test then plugs or unplugs the input, polls, and reads a snapshot
 * or the pins. Drawn text is compared, by the columns its hue covers, with a reference label
 * painted off screen, so no stored picture is needed.
 */
#include "midi/devices/tests/ControllerRowsTestSupport.h"
#include "testing/DesktopWindows.h"

namespace midi_mapping_testing
{
namespace controller_status_desktop_tests
{
/** A real click on a button of the rows. */
void click (juce::Component& target)
{
    // A failure here returns from this helper only; the calling test carries on to its next line.
    ASSERT_TRUE (quelbrane_testing::clickCentre (target));
}

enum class Hue
{
    green,
    red
};

/** Whether a pixel is clearly of the hue: the text's edges are blended with the white
    behind it, its strokes keep the hue. */
bool isOfHue (juce::Colour pixel, Hue hue)
{
    const int r = pixel.getRed(), g = pixel.getGreen(), b = pixel.getBlue();
    // The hue must lead both other channels by more than 60. The green (0, 128, 0) leads by 128
    // and white by 0; an edge blended half with white, about (128, 192, 128), leads by 64 and
    // still counts.
    return hue == Hue::green ? g - std::max (r, b) > 60 : r - std::max (g, b) > 60;
}

/** The columns, first to last, that hold pixels of the hue; empty for none. */
juce::Range<int> columnsOf (const juce::Image& image, Hue hue)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (isOfHue (image.getPixelAt (x, y), hue))
            {
                // Columns are visited from left to right, so the first hit fixes the start and
                // each later one moves the end; gaps between letters do not split the range.
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    // The end of a juce::Range is exclusive: hits in columns 3 to 9 give (3, 10).
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

/** Where a lone label like the shown one draws the text in that colour on white. */
juce::Range<int> columnsOfText (const juce::Label& shown, const juce::String& text, juce::Colour colour, Hue hue)
{
    juce::Label reference ("reference", text);
    // Font, justification, border and size each move or scale the glyphs, so all are copied before
    // the columns can be compared.
    reference.setFont (shown.getFont());
    reference.setJustificationType (shown.getJustificationType());
    reference.setBorderSize (shown.getBorderSize());
    reference.setColour (juce::Label::textColourId, colour);
    reference.setSize (shown.getWidth(), shown.getHeight());
    juce::Image image (juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);
    {
        // The graphics context ends with this block, so the drawing is complete before the pixels
        // are read.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        reference.paintEntireComponent (g, false);
    }
    return columnsOf (image, hue);
}

/** Both rows of the deck's editor on the desktop, one above the other. */
class ControllerRowsDesktopTest : public ControllerRowsTest
{
protected:
    void SetUp() override
    {
        // The skip returns before anything is built. GoogleTest still calls TearDown, which then
        // meets a null wiring.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        ControllerRowsTest::SetUp();
        wiring = std::make_unique<EditorWiring> (*deck);
        content.addAndMakeVisible (wiring->status->getComponent());
        content.addAndMakeVisible (wiring->triggers->getComponent());
        content.setSize (400, 70);
        wiring->status->getComponent().setBounds (0, 0, 400, 30);
        wiring->triggers->getComponent().setBounds (0, 30, 200, 40);
        ASSERT_TRUE (quelbrane_testing::showOnDesktop (window, content));
    }

    void TearDown() override
    {
        // The window lets go of the content before the wiring with its rows is destroyed, and the
        // wiring goes before the base fixture it was built on.
        window.setVisible (false);
        window.clearContentComponent();
        wiring = nullptr;
        ControllerRowsTest::TearDown();
    }

    /** What the window draws where the label is. */
    juce::Image drawnLabel()
    {
        const auto& label = wiring->status->getPlugStateLabel();
        return window.createComponentSnapshot (window.getLocalArea (&label, label.getLocalBounds()));
    }

    juce::Component content;
    std::unique_ptr<EditorWiring> wiring;
    juce::DocumentWindow window { "Deck", juce::Colours::white, 0 };
};

TEST_F (ControllerRowsDesktopTest, TheWindowDrawsOnlineInGreenOrOfflineInRedAsTheDeviceComesAndGoes)
{
    const auto& label = wiring->status->getPlugStateLabel();
    const juce::Colour green (0, 128, 0), red (255, 0, 0);
    const struct
    {
        bool plugged;
        const char* text;
        juce::Colour colour;
        Hue hue, other;
    } cases[] = { { true, "Online", green, Hue::green, Hue::red },
                  { false, "Offline", red, Hue::red, Hue::green },
                  { true, "Online", green, Hue::green, Hue::red } };
    for (const auto& c : cases)
    {
        // The deck is already plugged in the first case, so only the third one, after the
        // unplugging, plugs it again.
        if (c.plugged && ! deck->isPlugged())
            devices.plugInput ("Deck IN");
        else if (! c.plugged)
            devices.unplugInput ("Deck IN");
        poll();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        const auto drawn = drawnLabel();
        const auto columns = columnsOf (drawn, c.hue);
        EXPECT_FALSE (columns.isEmpty()) << c.text;
        EXPECT_EQ (columns, columnsOfText (label, c.text, c.colour, c.hue)) << c.text << ": the text as a label draws it";
        EXPECT_TRUE (columnsOf (drawn, c.other).isEmpty()) << c.text;
    }
}

TEST_F (ControllerRowsDesktopTest, ClickingTheRealButtonsSwitchesTheControllerAndADisabledOneDoesNothing)
{
    auto& status = *wiring->status;
    click (status.getMidiInButton());
    EXPECT_FALSE (status.getMidiInButton().getToggleState());
    EXPECT_FALSE (deck->getEnablingInputPin()->getValue());
    for (const bool hiRes : { true, false })
    {
        click (status.getHiResButton());
        EXPECT_EQ (deck->getHiResPin()->getValue(), hiRes);
    }

    deck->getMidiInputMappings().addMapping (mappingOf (faderA, { controller (1, 1, 0) }), instanceOf ("Direct Fader/Knob"), -1);
    click (wiring->triggers->getAllButton());
    // The first click of the test left MIDI IN off; it has to be on again or the fader event below
    // would be dropped.
    click (status.getMidiInButton());
    ASSERT_TRUE (deck->getEnablingInputPin()->getValue());
    ASSERT_TRUE (devices.play ("Deck IN", cc (1, 127)));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 127, control::ControlAction::SetNormalTakeOver)));

    devices.unplugInput ("Deck IN");
    poll();
    // Unplugging disabled the switch but left it on, so a click that got through would show as
    // off.
    click (status.getMidiInButton());
    EXPECT_TRUE (status.getMidiInButton().getToggleState()) << "disabled while Offline";
    EXPECT_TRUE (deck->getEnablingInputPin()->getValue());
}
} // namespace controller_status_desktop_tests
} // namespace midi_mapping_testing
