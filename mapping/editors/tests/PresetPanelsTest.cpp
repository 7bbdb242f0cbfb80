/*
 * Checks the two panels of the preset window as components: the selector, a captioned list tied to
 * the list model, and the options panel, which shows a preset's editors side by side in a
 * viewport. The selector tests follow a selection in both directions, from model to list and from
 * list to model, and make sure it does not echo. The options tests change the shown preset and
 * compare bounds, parents and notifications. Option changes are reported asynchronously, so those
 * tests run the message loop before they look at the record.
 */
#include "mapping/editors/PresetOptionsViewport.h"
#include "mapping/editors/PresetSelector.h"
#include "mapping/editors/tests/LearnWindowTestSupport.h"
#include "testing/MessagePump.h"

namespace preset_panels_tests
{
using namespace learn_window_testing;
using mapping::MappingPreset;

// The selector refers to the model and the model's adaptor points at the presets, so the members
// are declared in that order and destroyed in reverse.
class PresetSelectorTest : public ::testing::Test
{
protected:
    // The members already exist when this body runs, so the selector is there when the presets are
    // offered. The listener is added afterwards and does not hear of the first selection, which
    // lets a test expect just its own changes.
    PresetSelectorTest()
    {
        model.setPresetIds (idsOf ({ &trigger, &toggler, &holder }));
        model.addListener (&heard);
        selector.setSize (300, 200);
    }
    ~PresetSelectorTest() override { model.removeListener (&heard); }

    InverterPreset trigger { "Trigger", 1, 0 }, toggler { "Toggler", 2, 1 }, holder { "Holder", 3, 2 };
    mapping::PresetListModel model { std::make_unique<TableAdaptor> (std::vector<MappingPreset*> { &trigger, &toggler, &holder }) };
    mapping::PresetSelector selector { model };
    PresetNotifications heard;
};

TEST_F (PresetSelectorTest, TheCaptionStandsAboveTheListWhichNeverTakesTheFocus)
{
    EXPECT_EQ (selector.getCaption().getText(), "Available Presets");
    EXPECT_EQ (selector.getCaption().getBounds(), juce::Rectangle<int> (0, 0, 300, 20));
    // The caption takes 20 pixels and a gap of 5 follows, which leaves 200 - 25 = 175 for the
    // list.
    EXPECT_EQ (selector.getListBox().getBounds(), juce::Rectangle<int> (0, 25, 300, 175));
    EXPECT_FALSE (selector.getListBox().getWantsKeyboardFocus());
    EXPECT_EQ (selector.getListBox().getSelectedRow(), 0) << "the model's first preset was selected before the selector came";
}

TEST_F (PresetSelectorTest, TheListFollowsTheModelWithoutTellingItAgain)
{
    // The list's own selection change is passed back to the model. The single notification shows
    // that this round trip ends there.
    model.setSelectedPreset (&holder);
    EXPECT_EQ (selector.getListBox().getSelectedRow(), 2);
    EXPECT_EQ (heard.selected, (std::vector<MappingPreset*> { &holder })) << "one notification, the model's own";

    model.setSelectedPreset (nullptr);
    EXPECT_EQ (selector.getListBox().getNumSelectedRows(), 0);
    EXPECT_EQ (model.getSelectedPreset(), nullptr) << "clearing the list's rows did not select anything in the model";

    // Nothing was selected, so the model picks the first preset offered, and the list must show
    // that in its new row 0.
    model.setPresetIds (idsOf ({ &holder, &toggler }));
    EXPECT_EQ (selector.getListBox().getSelectedRow(), 0);
    EXPECT_EQ (model.getSelectedPreset(), &holder);
}

TEST_F (PresetSelectorTest, ARowTheUserPicksBecomesTheModelsSelection)
{
    heard.selected.clear();
    // Selecting in the list box stands in for a click; the model is not touched directly.
    selector.getListBox().selectRow (1);
    EXPECT_EQ (model.getSelectedPreset(), &toggler);
    EXPECT_EQ (heard.selected, (std::vector<MappingPreset*> { &toggler }));
}

class PresetOptionsTest : public ::testing::Test
{
protected:
    PresetOptionsTest()
    {
        panel.setSize (450, 220);
        panel.addListener (&heard);
    }
    // The editors belong to their presets, so the panel lets go of them while both sides still
    // exist. The listener is removed first, so it hears nothing of this.
    ~PresetOptionsTest() override
    {
        panel.removeListener (&heard);
        panel.getOptionsEditor().setPreset (nullptr);
    }

    std::vector<juce::Rectangle<int>> editorBounds()
    {
        std::vector<juce::Rectangle<int>> bounds;
        for (auto* editor : panel.getOptionsEditor().getEditors())
            bounds.push_back (editor->getBounds());
        return bounds;
    }

    // The last number is how many option editors the preset has; zero covers a preset with nothing
    // to show.
    InverterPreset four { "Four", 4, 4 }, two { "Two", 2, 2 }, none { "None", 9, 0 };
    mapping::PresetOptionsViewport panel;
    PresetNotifications heard;
};

// The content is 150 pixels wide per editor, with a margin of 5 around it: editor i starts at 150
// * i + 5 and is 140 wide. Four need 600, more than the 450 available, so the horizontal scroll
// bar takes its thickness off the height of 195. Two need 300 and keep the full height, giving
// editors of 195 - 10 = 185.
TEST_F (PresetOptionsTest, EditorsStand150PixelsApartAndTheScrollBarTakesItsPlaceBeyondThree)
{
    EXPECT_EQ (panel.getViewport().getBounds(), juce::Rectangle<int> (0, 25, 450, 195));
    auto& content = panel.getOptionsEditor();

    content.setPreset (&four);
    const int thickness = panel.getViewport().getScrollBarThickness();
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 600, 195 - thickness));
    const int editorHeight = 195 - thickness - 10;
    EXPECT_EQ (editorBounds(), (std::vector<juce::Rectangle<int>> { { 5, 5, 140, editorHeight },
                                                                     { 155, 5, 140, editorHeight },
                                                                     { 305, 5, 140, editorHeight },
                                                                     { 455, 5, 140, editorHeight } }));
    EXPECT_EQ (four.getOptionEditorSlotCount(), 4) << "the panel created the editors";

    content.setPreset (&two);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 300, 195));
    EXPECT_EQ (editorBounds(), (std::vector<juce::Rectangle<int>> { { 5, 5, 140, 185 }, { 155, 5, 140, 185 } }));
    EXPECT_EQ (four.getOptionEditor (0)->getParentComponent(), nullptr) << "the first preset's editors left the panel";
    EXPECT_NE (four.getOptionEditor (0), nullptr) << "and still belong to their preset";
}

TEST_F (PresetOptionsTest, NoPresetRemovesTheEditorsAndKeepsTheSize)
{
    auto& content = panel.getOptionsEditor();
    content.setPreset (&two);
    content.setPreset (nullptr);
    EXPECT_TRUE (content.getEditors().empty());
    EXPECT_EQ (content.getNumChildComponents(), 0);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 300, 195));
    EXPECT_EQ (content.getPreset(), nullptr);

    // No preset keeps the last size, but a preset without options is laid out like any other and
    // gets width 0.
    content.setPreset (&none);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 0, 195)) << "a preset without options";
}

TEST_F (PresetOptionsTest, ShowingTheSamePresetAgainDoesNothing)
{
    auto& content = panel.getOptionsEditor();
    content.setPreset (&two);
    // A size that no layout would produce serves as a marker: if the same preset were laid out
    // again, it would return to 300 by 195.
    content.setBounds (0, 0, 77, 66);
    content.setPreset (&two);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 77, 66));
    EXPECT_EQ (content.getEditors().size(), 2u);
}

TEST_F (PresetOptionsTest, SeveralOptionChangesArriveAsOneNotification)
{
    panel.getOptionsEditor().setPreset (&two);
    // The button tells its listeners within the call, so any delay seen below comes from the
    // panel.
    two.getInverter (0)->getToggle().getButton().setToggleState (true, juce::sendNotificationSync);
    two.getInverter (1)->getToggle().getButton().setToggleState (true, juce::sendNotificationSync);
    two.getInverter (0)->getToggle().getButton().setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (heard.optionsChanged.empty()) << "reported asynchronously";

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! heard.optionsChanged.empty(); }));
    // Catches late extra notifications: three changes must arrive as one, although the first
    // toggle ends where it began.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (heard.optionsChanged, (std::vector<MappingPreset*> { &two }));

    panel.getOptionsEditor().setPreset (&four);
    // The preset and its editors still exist after the switch, so the toggle really changes; the
    // panel must no longer listen to it.
    two.getInverter (1)->getToggle().getButton().setToggleState (false, juce::sendNotificationSync);
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (heard.optionsChanged.size(), 1u) << "editors no longer shown report nothing";
}

TEST_F (PresetOptionsTest, TheCaptionAndTheViewportBackground)
{
    EXPECT_EQ (panel.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 450, 20));
    EXPECT_EQ (dynamic_cast<juce::Label*> (panel.getChildComponent (0))->getText(), "Preset Options");
    EXPECT_FALSE (panel.getViewport().isVerticalScrollBarShown());

    panel.setColour (juce::ListBox::backgroundColourId, juce::Colour (10, 20, 30));
    juce::Image image (juce::Image::ARGB, 450, 220, true);
    juce::Graphics g (image);
    // Calling paint directly draws the panel without its children, so the colour at y 100 comes
    // from the panel itself. The image starts transparent, and y 10 lies in the caption's strip,
    // which must stay that way.
    panel.paint (g);
    EXPECT_EQ (image.getPixelAt (200, 100), juce::Colour (10, 20, 30));
    EXPECT_EQ (image.getPixelAt (200, 10).getAlpha(), 0) << "the caption's strip is not filled";
}
} // namespace preset_panels_tests
