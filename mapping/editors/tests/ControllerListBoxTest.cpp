/*
 * Checks how the list box model turns a controller list and a search text into rows, and how the
 * list box draws, selects and reports those rows. A row number and a list index are different
 * things once a search is active, and several tests rest on that difference. The model is built
 * over the list and the list box over both. After a filter change the tests call updateContent
 * before they select a row, and a click is followed by pumping the messages that carry the
 * selection on.
 */
#include "mapping/editors/tests/ControllerEditorTestSupport.h"

using namespace controller_editor_testing;
using control::ControllerListBox;
using control::ControllerListBoxModel;

namespace
{
class ControllerListBoxTest : public ControllerListFixture
{
protected:
    // Lists the models in row order. The cast is needed because JUCE declares getNumRows as a
    // non-const method.
    juce::StringArray shownModels (const ControllerListBoxModel& model) const
    {
        juce::StringArray models;
        for (int row = 0; row < const_cast<ControllerListBoxModel&> (model).getNumRows(); ++row)
            models.add (modelOf (model.getControllerAt (row)));
        return models;
    }
};

struct SearchCase
{
    const char* search;
    const char* expected; // the models shown, joined by "|"
};
} // namespace

TEST_F (ControllerListBoxTest, WithoutSearchEveryVisibleControllerIsARowInListOrderAndHiddenOnesNever)
{
    addUser ("Deck A");
    addUser ("Hidden", "Maker", true);
    addUser ("Deck B");
    ControllerListBoxModel model (list);

    EXPECT_EQ (model.getNumRows(), 2);
    EXPECT_EQ (shownModels (model).joinIntoString ("|"), "Deck A|Deck B");
    // One past the last row: the model answers with null or -1 instead of failing, and the same
    // goes for a negative row.
    EXPECT_EQ (model.getControllerAt (2), nullptr);
    EXPECT_EQ (model.getListIndex (2), -1);
    EXPECT_EQ (model.getListIndex (-1), -1);
    // The hidden controller sits at list index 2, after the visible ones.
    ASSERT_EQ (modelOf (list.getController (2)), "Hidden");
    // List index 2 exists but belongs to the hidden controller, so it maps to no row.
    EXPECT_EQ (model.getRowOfListIndex (2), -1);
    EXPECT_EQ (model.getRowOfListIndex (1), 1);

    model.setFilter ("hidden");
    EXPECT_EQ (model.getNumRows(), 0) << "a hidden controller never becomes a row, even when it matches";
}

TEST_F (ControllerListBoxTest, OneTextOfAControllerMustHoldEverySearchWord)
{
    addUser ("Kontrol X1", "Native");
    addUser ("Launch Pad", "Novation");
    addUser ("MixTrack", "Numark");
    ControllerListBoxModel model (list);

    // White space separates the words, in whatever order, and quotes keep a phrase together. All
    // words must occur in the same text: "pad launch" fits the model "Launch Pad", but "launch
    // novation" is spread over model and manufacturer and finds nothing. A single "n" finds
    // MixTrack through its manufacturer Numark.
    for (const auto& c : { SearchCase { "", "Kontrol X1|Launch Pad|MixTrack" },
                           SearchCase { "KONTROL", "Kontrol X1" },
                           SearchCase { "aunch", "Launch Pad" },
                           SearchCase { "pad launch", "Launch Pad" },
                           SearchCase { "launch novation", "" },
                           SearchCase { "x1\tnative", "" },
                           SearchCase { "\"launch pad\"", "Launch Pad" },
                           SearchCase { "\"pad launch\"", "" },
                           SearchCase { "n", "Kontrol X1|Launch Pad|MixTrack" },
                           SearchCase { "someone  1.0", "" },
                           SearchCase { "someone", "Kontrol X1|Launch Pad|MixTrack" } })
    {
        model.setFilter (c.search);
        EXPECT_EQ (shownModels (model).joinIntoString ("|"), c.expected) << "search \"" << c.search << "\"";
    }
}

TEST_F (ControllerListBoxTest, ASelectedRowIsOrangeAndTurnsTransparentWhenTheSelectionMoves)
{
    addUser ("Deck A");
    addUser ("Deck B");
    ControllerListBoxModel model (list);
    ControllerListBox listBox (list, model);
    listBox.setBounds (0, 0, 280, 300);
    listBox.updateContent();

    // Gives the background colour of a row as painted. Without a row component it records a
    // failure and returns a transparent colour, so the test goes on without a crash.
    const auto cornerOf = [&] (int row) {
        auto* component = dynamic_cast<control::Row*> (listBox.getComponentForRowNumber (row));
        EXPECT_NE (component, nullptr);
        if (component == nullptr)
            return juce::Colour();
        // The top right corner is free of the icon, the texts and the badge.
        auto image = component->createComponentSnapshot (component->getLocalBounds(), false);
        // The snapshot starts out transparent, so an alpha of 0 means that the row painted no
        // background here.
        return image.getPixelAt (component->getWidth() - 2, 2);
    };

    listBox.selectController (list.getController (0));
    EXPECT_EQ (cornerOf (0), control::Row::selectedColour());
    EXPECT_EQ (cornerOf (1).getAlpha(), 0);

    listBox.selectController (list.getController (1));
    EXPECT_EQ (cornerOf (0).getAlpha(), 0);
    EXPECT_EQ (cornerOf (1), control::Row::selectedColour());
}

TEST_F (ControllerListBoxTest, RowTextsSitInThreeLinesBesideTheIcon)
{
    auto controller = addUser ("Deck A", "Maker");
    control::Row row;
    row.setController (controller);
    row.setSize (300, ControllerListBox::rowHeight);

    EXPECT_EQ (row.getModelLabel().getText(), "Deck A");
    EXPECT_EQ (row.getManufacturerLabel().getText(), "Maker");
    EXPECT_EQ (row.getVersionLabel().getText(), "1.0");
    // The labels take the width left of 300 after 76 for the icon side and 4 at the right: 220.
    // The lines start 19 apart, which leaves 4 between labels 15 high.
    EXPECT_EQ (row.getModelLabel().getBounds(), juce::Rectangle<int> (76, 8, 220, 15));
    EXPECT_EQ (row.getManufacturerLabel().getBounds(), juce::Rectangle<int> (76, 27, 220, 15));
    EXPECT_EQ (row.getVersionLabel().getBounds(), juce::Rectangle<int> (76, 46, 220, 15));
    // Both flags start as true, so a false can only come from the call. The row and its label let
    // clicks through to the list box's own row component, which handles the selection.
    bool clicks = true, childClicks = true;
    row.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    row.getVersionLabel().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
}

TEST_F (ControllerListBoxTest, DoubleClickOpensTheInfoOfUserControllersOnly)
{
    addBuiltin ("PC QWERTY", 11);
    addUser ("Deck A");
    ControllerListBoxModel model (list);
    ControllerListBox listBox (list, model);
    listBox.setBounds (0, 0, 280, 300);
    listBox.updateContent();

    juce::StringArray edited;
    // Returning false stands for Cancel; the test only needs to know for which controller the
    // editor was opened.
    control::ControllerList::setInfoEditor ([&] (control::ControllerInfo& info, juce::Component*) {
        edited.add (info.getProperty (control::ControllerInfo::model));
        return false;
    });
    doubleClickRow (listBox, 0);
    EXPECT_TRUE (edited.isEmpty()) << "a built-in controller's info is not the user's";
    doubleClickRow (listBox, 1);
    EXPECT_EQ (edited.joinIntoString ("|"), "Deck A");
    // The editor is set for the class, not for one list, and it refers to the local array, so it
    // must be taken out before the test ends.
    control::ControllerList::setInfoEditor (nullptr);
}

TEST_F (ControllerListBoxTest, WithASearchOnlyAShownControllerCanBeSelectedOnItsOwnRow)
{
    addUser ("Alpha");
    auto beta = addUser ("Beta");
    auto gamma = addUser ("Gamma");
    ControllerListBoxModel model (list);
    ControllerListBox listBox (list, model);
    listBox.setBounds (0, 0, 280, 300);

    // All three models hold an "a", so Gamma is first shown at row 2. The second search leaves it
    // alone at row 0 while its list index is still 2, and the selection must use the row.
    model.setFilter ("a");
    listBox.updateContent();
    model.setFilter ("gamma");
    listBox.updateContent();
    listBox.selectController (gamma);
    EXPECT_EQ (listBox.getSelectedRow(), 0);
    EXPECT_EQ (listBox.getSelectedController(), gamma);

    listBox.selectController (beta);
    EXPECT_EQ (listBox.getSelectedRow(), -1) << "Beta is hidden by the search";
    EXPECT_EQ (listBox.getSelectedController(), nullptr);
}

TEST_F (ControllerListBoxTest, TheListBoxTellsItsListenersAfterTheSelectionChanged)
{
    addUser ("Alpha");
    addUser ("Beta");
    ControllerListBoxModel model (list);
    ControllerListBox listBox (list, model);
    listBox.setBounds (0, 0, 280, 300);
    listBox.updateContent();

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } counter;
    // The counter is declared after the list box and so is destroyed before it, which is why the
    // test removes it again at the end.
    listBox.addChangeListener (&counter);

    EXPECT_FALSE (model.wasRowClicked());
    clickRow (listBox, 1);
    EXPECT_TRUE (model.wasRowClicked());
    // The selection change travels by posted messages, so the counter is read only after they have
    // been delivered.
    deliverSelectionMessages();
    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (modelOf (listBox.getSelectedController()), "Beta");
    listBox.removeChangeListener (&counter);
}
