/*
 * Drives the MIDI learn windows on a real desktop, from a simulated device event to the mapping
 * left in the set. A live mapper is connected to the mapping set and creates the window; events
 * enter its input pin on a second thread, and the tests pump the message loop until the window
 * shows them. Clicks, combo box choices and typed names then put a trial mapping into the set,
 * which OK keeps and Cancel takes back. A window that is still modal has to be dismissed first,
 * then the mapper closed and released, before the base fixture is torn down.
 */
#include "midi/devices/MidiLiveMappers.h"
#include "midi/presets/tests/MidiLearnTestSupport.h"
#include "midi/devices/tests/StringArrayPrinting.h"
#include "testing/DesktopWindows.h"

#include <thread>

namespace midi_learn_testing
{
namespace
{
using midi::MidiEventSequenceLiveMapper;
using midi::MidiEventSequenceMappingWindow;
using midi::MidiSingleEventLiveMapper;

class MidiLearnWindowsTest : public MidiLearnTest
{
protected:
    void SetUp() override
    {
        // The check comes before the base SetUp, so a machine without a display builds nothing.
        // GoogleTest still calls TearDown after a skip, which is why the derived TearDown has to
        // cope with a null mapper and window.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        MidiLearnTest::SetUp();
    }

    // Builds a mapper and joins it to the set, so that what it sends reaches the mappings under
    // test. The tests pass position -1 to learn a new mapping and 0 to edit the one already stored
    // for the target.
    template <typename Mapper>
    std::unique_ptr<Mapper> wired (const control::EventMapping& mapping, int position)
    {
        auto mapper = std::make_unique<Mapper> (*set, mapping, position);
        mapper->getOutputPin()->connect (set->getInputPin());
        return mapper;
    }

    /** As the device's MIDI input thread plays it: under the circuit lock, on a thread of its own. */
    template <typename Mapper>
    void playFromDevice (Mapper& mapper, std::initializer_list<midi::MidiEvent> events)
    {
        // The thread's lambda captures by reference; this vector and the mapper stay valid because
        // the join comes before the return.
        std::vector<midi::MidiEvent> played (events);
        std::thread device ([&] {
            for (const auto& event : played)
            {
                // The lock is taken anew for each event, so other holders of the circuit lock can
                // get in between two events.
                const mapping::CircuitLock::ScopedLockType lock (set->getCircuitLock());
                static_cast<midi::MidiEventPin*> (mapper.getInputPin())->setEvent (event);
            }
        });
        // After the join every event has been set on the pin, but the window may not show it yet:
        // callers pump messages before they look at rows or texts.
        device.join();
    }

    // Collects the preset names in row order, so a comparison checks the order as well as the
    // content.
    static juce::StringArray listed (mapping::PresetListModel& list)
    {
        juce::StringArray names;
        for (int i = 0; i < list.getNumRows(); ++i)
            names.add (list.getPresetAt (i)->getName());
        return names;
    }

    // The qualified name is needed: an unqualified call would find this member and recurse.
    static bool clickAt (juce::Component& target, juce::Point<int> local) { return quelbrane_testing::clickAt (target, local); }

    // Visibility alone is not enough for clicks, so this pumps messages until the window reports
    // that it is showing. Callers assert the result.
    static bool show (juce::Component& window)
    {
        window.setVisible (true);
        window.toFront (false);
        return quelbrane_testing::pumpUntil ([&window] { return window.isShowing(); });
    }
};

//==============================================================================
TEST_F (MidiLearnWindowsTest, TheSingleEventWindowShowsTheMovedFadersEventAndOkOrCancelDecidesTheTrial)
{
    // The button index is also the expected modal result: 0 for OK, which keeps the trial mapping,
    // and 1 for Cancel, which leaves the fader with none.
    const struct
    {
        const char* name;
        int button;
        juce::StringArray kept;
    } cases[] = {
        { "OK", 0, { fader.toString() + ": CC7 CH1 -> Direct Fader/Knob" } },
        { "Cancel", 1, {} },
    };
    for (const auto& c : cases)
    {
        auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (fader), -1);
        auto* window = dynamic_cast<midi::MidiSingleEventMappingWindow*> (mapper->createWindow (nullptr));
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (show (*window));
        EXPECT_TRUE (window->getName().startsWith ("MIDI control mapping for \"")) << window->getName();
        EXPECT_TRUE (window->getDescription().endsWith ("Please move a MIDI control...")) << window->getDescription();

        playFromDevice (*mapper, { controller (1, 7, 40) });
        // The event was set on another thread, so the description is polled while messages are
        // pumped rather than read once.
        ASSERT_TRUE (quelbrane_testing::pumpUntil (
            [&] { return window->getDescription().endsWith ("MIDI event: Channel 1 - Controller 0x7"); }))
            << window->getDescription();
        EXPECT_EQ (listed (mapper->getPresetList()), juce::StringArray ("Direct Fader/Knob", "Inc.-Dec. Normal Fader/Knob"));
        // The list box must use the mapper's own list object, not a copy, or the rows on screen
        // could differ from the names checked above.
        EXPECT_EQ (window->getPresetSelector().getListBox().getModel(), &mapper->getPresetList());
        // The mapping is in the set before any button is pressed; OK merely leaves it there.
        EXPECT_EQ (mappingsOf ({ fader }), juce::StringArray (fader.toString() + ": CC7 CH1 -> Direct Fader/Knob")) << "on trial";

        // -1 lies outside the button results 0 and 1, so a value of 0 or more shows that the modal
        // callback has run.
        int result = -1;
        // JUCE is not asked to delete the window on dismissal, so closeWindow() below still has a
        // window to deal with.
        window->enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
        auto* button = window->getButtonFor (c.button);
        ASSERT_NE (button, nullptr);
        ASSERT_TRUE (quelbrane_testing::clickCentre (*button));
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return result >= 0; })) << c.name;
        EXPECT_EQ (result, c.button) << c.name;
        EXPECT_EQ (mappingsOf ({ fader }), c.kept) << c.name;
        mapper->closeWindow();
        mapper = nullptr;
        // Without this, the mapping kept in the OK round would still be there when the Cancel
        // round expects an empty list.
        set->clear();
    }
}

TEST_F (MidiLearnWindowsTest, TheSingleEventWindowOpensOnAnExistingMappingWithItsEventPresetAndOptions)
{
    mapping::PresetInstance stored;
    stored.setPreset (presetNamed ("Direct Fader/Knob"));
    // The option is set to "on" here so that the check at the end can tell a loaded editor from
    // one that holds no such entry.
    stored.getParameters().setValue ("dispatch", "useCenteredCCandPW", "on");
    set->addMapping (mappingOf (fader, { controller (2, 9, 0) }), stored, -1);

    // The mapping passed in names the fader but no event. Position 0 makes the mapper take event,
    // preset and options from the mapping stored in the set.
    auto mapper = wired<MidiSingleEventLiveMapper> (mappingOf (fader), 0);
    auto* window = mapper->createWindow (nullptr);
    ASSERT_TRUE (show (*window));
    // Nothing was played, so this text can come only from the stored mapping: controller 9 on
    // channel 2.
    EXPECT_TRUE (window->getDescription().endsWith ("MIDI event: Channel 2 - Controller 0x9")) << window->getDescription();
    auto* selected = mapper->getPresetList().getSelectedPreset();
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->getName(), "Direct Fader/Knob");
    // Slot 1 of this preset holds the editor that writes the useCenteredCCandPW key.
    auto* centre = selected->getOptionEditor (1);
    ASSERT_NE (centre, nullptr);
    mapping::PresetParameters::ObjectParameters shown;
    // Reads the editor's state back as parameters, which checks the loaded value without depending
    // on the kind of component. A missing key would give an empty string below and fail.
    centre->storeParameters (shown);
    EXPECT_EQ (shown["useCenteredCCandPW"], "on") << "the mapping's option is loaded";
    mapper->closeWindow();
}

//==============================================================================
/** The jog window over a jog control, with the events of a touch and several turns. */
class JogLearnWindowTest : public MidiLearnWindowsTest
{
protected:
    // Opens the window and enters the modal state with a callback that writes into the fixture's
    // result. That field must be negative beforehand, or the waits for the callback would end at
    // once.
    void open (int position)
    {
        mapper = wired<MidiEventSequenceLiveMapper> (mappingOf (jog), position);
        window = dynamic_cast<MidiEventSequenceMappingWindow*> (mapper->createWindow (nullptr));
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (show (*window));
        window->enterModalState (false, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }));
        // Lets messages posted while opening arrive, so the tests start from a settled window.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    /** Clicks the button and waits for the window to close; its result. */
    int click (int button)
    {
        // Buttons are looked up by their result value, so the argument is both the button to press
        // and the result the caller expects back.
        EXPECT_TRUE (quelbrane_testing::clickCentre (*window->getButtonFor (button)));
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return result >= 0; }));
        return result;
    }

    void TearDown() override
    {
        // A window deleted while modal would call its callback later, into a fixture gone by then.
        if (window != nullptr && window->isCurrentlyModal())
        {
            // -2 differs from the results the tests wait for. The flush that follows makes the
            // callback run now, while the fixture's result field still exists.
            window->exitModalState (-2);
            quelbrane_testing::flushPostedMessages();
        }
        // The mapper was built on the set and is connected to its input pin, so it closes its
        // window and goes before the base class tears down.
        if (mapper != nullptr)
            mapper->closeWindow();
        mapper = nullptr;
        MidiLearnWindowsTest::TearDown();
    }

    // These three accessors dereference the window, so they may be called only between a
    // successful open() and closeWindow().
    juce::ListBox& presets() { return window->getPresetSelector().getListBox(); }
    juce::TableListBox& table() { return window->getEventSequence().getTableListBox(); }
    juce::Button& ok() { return *window->getButtonFor (MidiEventSequenceMappingWindow::okResult); }

    /** The Control combo box of a row, as the table shows it now. */
    juce::ComboBox* controlBox (int row) { return dynamic_cast<juce::ComboBox*> (table().getCellComponent (3, row)); }

    /** Picks the role in a row's Control box as the user does. */
    void assign (int row, const juce::String& role)
    {
        // The box sits in the column with id 3. The pointer is null when the table has no combo
        // box for that row at the moment.
        auto* box = controlBox (row);
        ASSERT_NE (box, nullptr) << "row " << row;
        // A role that the box does not offer selects nothing; the caller's next check on OK or on
        // the set then shows it. The synchronous notification runs the box's handlers before the
        // call returns.
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i) == role)
                box->setSelectedItemIndex (i, juce::sendNotificationSync);
        // Changes that follow by posted message have to arrive before the caller looks at the OK
        // button, the other rows or the set.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    // Selects a preset with a real click and confirms the selection. The roles offered in the
    // table depend on the preset, so the tests call this before they assign any.
    void choosePreset (const juce::String& name)
    {
        const int row = mapper->getPresetList().indexOfId (presetNamed (name)->getId());
        ASSERT_GE (row, 0) << name;
        // A row outside the visible part of the list cannot be clicked, so it is scrolled into
        // view before its position is read.
        presets().scrollToEnsureRowIsOnscreen (row);
        ASSERT_TRUE (clickAt (presets(), presets().getRowPosition (row, true).getCentre()));
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        ASSERT_NE (mapper->getPresetList().getSelectedPreset(), nullptr);
        ASSERT_EQ (mapper->getPresetList().getSelectedPreset()->getName(), name);
    }

    // A row without a combo box gives an empty list, so a comparison fails with a message instead
    // of dereferencing null.
    juce::StringArray roles (int row)
    {
        juce::StringArray items;
        if (auto* box = controlBox (row))
            for (int i = 0; i < box->getNumItems(); ++i)
                items.add (box->getItemText (i));
        return items;
    }

    std::unique_ptr<MidiEventSequenceLiveMapper> mapper;
    // Not owned here: the mapper creates the window and closes it. A test that closes the mapper
    // itself must set this to null, or TearDown would ask a closed window whether it is modal.
    MidiEventSequenceMappingWindow* window = nullptr;
    // Negative until the modal callback stores the pressed button's result.
    int result = -1;
};

TEST_F (JogLearnWindowTest, TheWindowIsLaidOutAsItsTableSaysWithOkDisabledAndTheJogPresetsOffered)
{
    open (-1);
    EXPECT_EQ (window->getName(), "Complex midi control mapping for \"" + mappingOf (jog).getTargetText (*centre) + "\"");
    auto& content = window->getContent();
    EXPECT_EQ (content.getBounds().getWidth(), 620);
    EXPECT_EQ (content.getBounds().getHeight(), 500);
    // The bounds fill the 620 by 500 content. Across, the selector ends at 260 and the sequence
    // runs from 280 to 280 + 340 = 620. Down, the options end at 210 + 220 = 430, the label takes
    // 440 to 460 and the editor 470 to 490.
    const struct
    {
        const char* name;
        juce::Component* child;
        juce::Rectangle<int> bounds;
    } places[] = {
        { "preset selector", &window->getPresetSelector(), { 0, 0, 260, 200 } },
        { "event sequence", &window->getEventSequence(), { 280, 0, 340, 200 } },
        { "options", &window->getOptionsViewport(), { 0, 210, 620, 220 } },
        { "name label", &window->getNameLabel(), { 0, 440, 620, 20 } },
        { "name editor", &window->getNameEditor(), { 0, 470, 620, 20 } },
    };
    for (const auto& p : places)
    {
        EXPECT_EQ (p.child->getBounds(), p.bounds) << p.name;
        EXPECT_TRUE (p.child->isVisible()) << p.name;
    }
    // The target label and the channel chooser exist in this window too but stay hidden; the label
    // still carries its text.
    EXPECT_FALSE (window->getTargetLabel().isVisible());
    EXPECT_FALSE (window->getChannelChooser().isVisible());
    EXPECT_EQ (window->getNameLabel().getText(), "Optional name");
    EXPECT_EQ (window->getTargetLabel().getText(), "Target Device");

    auto& sequence = window->getEventSequence();
    EXPECT_EQ (table().getName(), "MidiEventsListBox");
    EXPECT_EQ (table().getRowHeight(), 20);
    EXPECT_EQ (table().getHeader().getHeight(), 20);
    EXPECT_EQ (sequence.getInfoLabel().getText(), "Please assign all midi events to a group control.");
    EXPECT_EQ (sequence.getInfoLabel().getBounds(), juce::Rectangle<int> (0, 0, 340, 20));
    // The reset button ends at 180 + 20 = 200, the bottom edge of the panel, which leaves 160
    // pixels between it and the info label.
    EXPECT_EQ (sequence.getResetButton().getBounds(), juce::Rectangle<int> (0, 180, 340, 20));
    const struct
    {
        // Ids start at 1. The fixture's controlBox() relies on id 3 being the Control column.
        int id;
        const char* header;
        int width;
    } columns[] = { { 1, "#", 20 }, { 2, "Event", 100 }, { 3, "Control", 100 } };
    for (const auto& column : columns)
    {
        EXPECT_EQ (table().getHeader().getColumnName (column.id), column.header);
        EXPECT_EQ (table().getHeader().getColumnWidth (column.id), column.width);
    }

    EXPECT_EQ (window->getButtonFor (0)->getButtonText(), "OK");
    EXPECT_EQ (window->getButtonFor (1)->getButtonText(), "Cancel");
    // No event has come in and no role is assigned, so there is nothing to accept yet.
    EXPECT_FALSE (ok().isEnabled());
    EXPECT_EQ (listed (mapper->getPresetList()), juce::StringArray ({ "Basic", "Bidirectional", "Position", "Touch",
                                                                      "Bidirectional Touch", "Touch Alt.", "Touch Position" }));
}

TEST_F (JogLearnWindowTest, TouchAndTurnsMakeTwoRowsWhoseAssignmentsEnableOkUntilARoleMoves)
{
    open (-1);
    choosePreset ("Touch");
    // Five events but two sources: note 40 goes on and off, and controller 16 turns three times
    // with different values. Rows go by source, so the note off adds none either.
    playFromDevice (*mapper, { note (1, 40, 127), controller (1, 16, 65), controller (1, 16, 66), controller (1, 16, 63),
                               eventOf (juce::MidiMessage::noteOff (1, 40)) });
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return table().getNumRows() == 2; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (mapper->getEventTable().getNumRows(), 2) << "repeated turns add no row";
    // Both rows offer both roles of the preset; the user decides which event is the touch and
    // which the movement.
    EXPECT_EQ (roles (0), juce::StringArray ("Touch", "Move"));
    EXPECT_EQ (roles (1), juce::StringArray ("Touch", "Move"));

    assign (0, "Touch");
    EXPECT_FALSE (ok().isEnabled());
    EXPECT_TRUE (mappingsOf ({ jog }).isEmpty()) << "no trial while a role is open";
    // With the last role filled, the trial enters the set and OK is enabled in the same step.
    // Numbers are printed in hexadecimal: note 40 is N28 and controller 16 is CC10.
    assign (1, "Move");
    EXPECT_TRUE (ok().isEnabled());
    EXPECT_EQ (mappingsOf ({ jog }), juce::StringArray (jog.toString() + ": N28 CH1, CC10 CH1 -> Touch"));

    // A role belongs to one row at a time. Giving Move to the first row takes it from the second
    // and leaves Touch open, so the trial is withdrawn again.
    assign (0, "Move");
    EXPECT_FALSE (ok().isEnabled());
    ASSERT_NE (controlBox (1), nullptr);
    EXPECT_EQ (controlBox (1)->getSelectedItemIndex(), -1) << "row 2 lost its role";
    EXPECT_TRUE (mappingsOf ({ jog }).isEmpty());

    assign (1, "Touch");
    ASSERT_TRUE (ok().isEnabled());
    // Now the controller has Touch and the note has Move, so the controller is listed first
    // although it is in the second row.
    EXPECT_EQ (mappingsOf ({ jog }), juce::StringArray (jog.toString() + ": CC10 CH1, N28 CH1 -> Touch"))
        << "the events follow the preset's roles";
    EXPECT_EQ (click (MidiEventSequenceMappingWindow::okResult), MidiEventSequenceMappingWindow::okResult);
    EXPECT_EQ (mappingsOf ({ jog }), juce::StringArray (jog.toString() + ": CC10 CH1, N28 CH1 -> Touch"));

    // The options the window showed go with the mapper.
    EXPECT_GT (presetNamed ("Touch")->getOptionEditorSlotCount(), 0);
    // The presets live in a shared registry and outlast the window, so their option editors have
    // to be released with the mapper. The loop covers the whole registry, not just the preset that
    // was chosen.
    mapper->closeWindow();
    mapper = nullptr;
    window = nullptr;
    auto& registry = midi::MidiPresetRegistry::getInstance();
    for (int i = 0; i < registry.getNumPresets(); ++i)
        EXPECT_EQ (registry.getPreset (i)->getOptionEditorSlotCount(), 0) << registry.getPreset (i)->getName();
}

TEST_F (JogLearnWindowTest, ResetTableEmptiesTheRowsAndTheAssignmentsAndDisablesOk)
{
    open (-1);
    choosePreset ("Touch");
    playFromDevice (*mapper, { note (1, 40, 127), controller (1, 16, 65) });
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return table().getNumRows() == 2; }));
    assign (0, "Touch");
    assign (1, "Move");
    // Checked before the reset, so that the disabled button afterwards is known to be the reset's
    // effect.
    ASSERT_TRUE (ok().isEnabled());

    ASSERT_TRUE (quelbrane_testing::clickCentre (window->getEventSequence().getResetButton()));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (table().getNumRows(), 0);
    EXPECT_TRUE (mapper->getEventTable().getAssignments().empty());
    EXPECT_FALSE (ok().isEnabled());
    // Resetting also takes the trial mapping out of the set, not just the rows out of the table.
    EXPECT_TRUE (mappingsOf ({ jog }).isEmpty());

    playFromDevice (*mapper, { controller (1, 17, 1) });
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return table().getNumRows() == 1; })) << "the next events fill it anew";
}

TEST_F (JogLearnWindowTest, EscapeAndTheCloseButtonCancelInsteadOfKeepingTheTrial)
{
    const struct
    {
        const char* name;
        // Each entry closes the window without its buttons, by the key handler or the title bar's
        // close request, and both must end with the cancel result.
        std::function<void (juce::Component&)> close;
    } cases[] = {
        { "escape", [] (juce::Component& w) { w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "close button", [] (juce::Component& w) { w.userTriedToCloseWindow(); } },
    };
    for (const auto& c : cases)
    {
        // The round before left the cancel result here, which would satisfy the wait below before
        // the window had closed.
        result = -1;
        open (-1);
        choosePreset ("Touch");
        playFromDevice (*mapper, { note (1, 40, 127), controller (1, 16, 65) });
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return table().getNumRows() == 2; }));
        assign (0, "Touch");
        assign (1, "Move");
        // Makes sure that a trial is in place, otherwise the empty list after closing would prove
        // nothing.
        ASSERT_FALSE (mappingsOf ({ jog }).isEmpty());
        c.close (*window);
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return result >= 0; })) << c.name;
        EXPECT_EQ (result, MidiEventSequenceMappingWindow::cancelResult) << c.name;
        EXPECT_TRUE (mappingsOf ({ jog }).isEmpty()) << c.name;
        // Closing and clearing by hand lets the next round open a new window, and leaves TearDown
        // nothing to do after the last one.
        mapper->closeWindow();
        mapper = nullptr;
        window = nullptr;
    }
}

TEST_F (JogLearnWindowTest, CancelAfterATrialPutsTheEditedMappingBackWithItsPresetAndName)
{
    mapping::PresetInstance stored;
    stored.setPreset (presetNamed ("Touch"));
    const auto edited = mappingOf (jog, { note (1, 40, 127), controller (1, 16, 65) });
    set->addMapping (edited, stored, -1);
    set->setEventName (edited, 0, "Platter");
    // The snapshot also covers the fader, so a cancel that disturbed another control's mapping
    // would show.
    const auto before = mappingsOf ({ jog, fader });
    ASSERT_EQ (before, juce::StringArray (jog.toString() + ": N28 CH1, CC10 CH1 -> Touch \"Platter\""));

    open (0);
    EXPECT_EQ (window->getNameEditor().getText(), "Platter");
    EXPECT_EQ (mapper->getPresetList().getSelectedPreset(), presetNamed ("Touch"));
    EXPECT_EQ (table().getNumRows(), 2);
    // The stored events fill the rows in their order and take the preset's roles in turn: row 0
    // gets Touch and row 1 gets Move.
    EXPECT_EQ (mapper->getEventTable().getAssignments(), (std::map<int, juce::String> { { 0, "Touch" }, { 1, "Move" } }));
    EXPECT_TRUE (ok().isEnabled());
    // Opening the window on a mapping must not alter it.
    EXPECT_EQ (mappingsOf ({ jog, fader }), before);

    // A trial of other events under another name.
    ASSERT_TRUE (quelbrane_testing::clickCentre (window->getEventSequence().getResetButton()));
    // Other numbers than the stored ones, so trial and original can be told apart: note 41 prints
    // as N29 and controller 17 as CC11.
    playFromDevice (*mapper, { note (1, 41, 127), controller (1, 17, 65) });
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return table().getNumRows() == 2; }));
    assign (0, "Touch");
    assign (1, "Move");
    // The text is set without a change notification, so it is the Return key that hands the name
    // to the engine.
    window->getNameEditor().setText ("Other", false);
    window->getNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (mapper->getEngine().getName(), "Other");
    EXPECT_EQ (mappingsOf ({ jog }), juce::StringArray (jog.toString() + ": N29 CH1, CC11 CH1 -> Touch \"Other\""));

    window->getNameEditor().setText ("Typed", false);
    window->getNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (window->getNameEditor().getText(), "Other") << "escape gives the engine's name back";

    window->getNameEditor().setText ("Left", false);
    // Calls the handler directly, so the check does not depend on the desktop really moving the
    // keyboard focus.
    window->getNameEditor().focusLost (juce::Component::focusChangedDirectly);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (mapper->getEngine().getName(), "Left") << "leaving the editor names the mapping";

    EXPECT_EQ (click (MidiEventSequenceMappingWindow::cancelResult), MidiEventSequenceMappingWindow::cancelResult);
    // Events, preset and name all return together, although each trial step had replaced some of
    // them.
    EXPECT_EQ (mappingsOf ({ jog, fader }), before);
}
} // namespace
} // namespace midi_learn_testing
