/*
 * Drives a modal learn window over a real engine, preset list and mapping set, and checks what
 * reaches each of them. The fixture registers two controls and two presets; `open` then builds the
 * engine, builds the window on it, starts the engine and makes the window modal. Tests feed key
 * events straight to the engine, act on the window through its buttons, editor or list, and read
 * the outcome from the set. The modal result and several updates travel as posted messages, so
 * they must be flushed or pumped before they are checked.
 */
#include "control/learn/tests/LearnTestSupport.h"
#include "mapping/editors/KeyboardSingleEventMappingWindow.h"
#include "mapping/editors/tests/LearnWindowTestSupport.h"

#include <functional>
#include <thread>

namespace single_event_window_tests
{
using namespace control;
using namespace control::centre_testing;
using namespace control::learn_testing;
using namespace learn_window_testing;
using mapping::MappingPreset;
using Keys = std::vector<std::string>;

// The two addresses differ only in the last number. The channel test relies on the middle one: (3,
// 1, 1) becomes (3, 3, 1) there.
const ControlAddress volume = ctl (3, 1, 1);
const ControlAddress pan = ctl (3, 1, 2);

bool hasDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

/** A learn window over a real engine, list and set; the window is made modal
    without a loop of its own, and its result comes back through the callback. */
class SingleEventMappingWindowTest : public CentreTest
{
protected:
    void SetUp() override
    {
        // A skip in SetUp leaves out the test body but TearDown still runs, so TearDown must cope
        // with a window and an engine that were never made.
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
        engineControls.addControl (describe (volume, "Channel", "Volume"));
        engineControls.addControl (describe (pan, "Channel", "Pan"));
        registerAll ({ &engineControls });
        centre->setRootControllable (&engineControls);
        // The ids are given in the same order as the presets in `list`: row 0 is `trigger` and row
        // 1 is `holder`, which the tests that call `selectRow (1)` depend on.
        list.setPresetIds (idsOf ({ &trigger, &holder }));
    }

    void TearDown() override
    {
        // The modal callback writes into the fixture: let it come before the fixture goes.
        if (window != nullptr && window->isCurrentlyModal())
            window->exitModalState (-1);
        quelbrane_testing::flushPostedMessages();
        // The window was built on a reference to the engine, and the engine on the set and the
        // adapter, so they go in that order.
        window.reset();
        learning.reset();
        // The presets are fixture members and outlive this body; their editors are deleted here,
        // once the window that showed them is gone.
        trigger.deleteOptionEditors();
        holder.deleteOptionEditors();
        // Drops the fixture's reference to the set before the base class tears down, because the
        // set was made on `centre`.
        set = nullptr;
        CentreTest::TearDown();
    }

    // Position 0 edits the target's first assignment, while the default -1 is for learning a new
    // one. A window from an earlier call must be reset first: assigning `learning` destroys the
    // engine that the old window still refers to.
    void open (const ControlAddress& target, int32_t position = -1, const InstanceChoiceList& channels = {})
    {
        learning = std::make_unique<SingleEventLiveMappingEngine> (adapter, *set, set->getMappingFor (target), position);
        learning->setDialogs (dialogs);
        window = std::make_unique<KeyboardSingleEventMappingWindow> (*learning, "Learn", "Please press a key combination...", channels);
        learning->start();
        // The window is not deleted on dismissal, so it stays with the unique_ptr and tests can
        // still query it after it has closed.
        window->enterModalState (false, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }));
    }

    // Calls the button's handler directly, so its work is done on return, then flushes so that the
    // modal callback has written `result`. A failed ASSERT_NE leaves only this helper, not the
    // calling test.
    void click (int buttonResult)
    {
        auto* button = window->getButtonFor (buttonResult);
        ASSERT_NE (button, nullptr);
        button->onClick();
        quelbrane_testing::flushPostedMessages();
    }

    FakeControllable engineControls;
    InverterPreset trigger { "Trigger", 1, 1 }, holder { "Holder", 2, 2 };
    mapping::PresetListModel list { std::make_unique<TableAdaptor> (std::vector<MappingPreset*> { &trigger, &holder }) };
    ListAdapter adapter { list };
    core::Ref<LearnMappingSet> set { new LearnMappingSet (*centre, false) };
    ScriptedDialogs dialogs;
    std::unique_ptr<SingleEventLiveMappingEngine> learning;
    // Declared after the engine it refers to, so it is also destroyed before it.
    std::unique_ptr<SingleEventMappingWindow> window;
    // Stays -1 until the modal callback comes; OK gives 0 and cancel gives 1, so -1 shows that the
    // window has not closed with an answer.
    int result = -1;
};

TEST_F (SingleEventMappingWindowTest, TheWindowHoldsTheListTheOptionsAndTheName)
{
    set->put (volume, { 5 }, instanceOf (holder), "five");
    open (volume, 0);

    EXPECT_EQ (window->getName(), "Learn");
    ASSERT_EQ (window->getNumCustomComponents(), 1);
    auto* content = window->getCustomComponent (0);
    EXPECT_EQ (content->getWidth(), 450);
    EXPECT_EQ (content->getHeight(), 450);

    const struct
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    } children[] = {
        { &window->getPresetSelector(), { 0, 0, 450, 150 } },
        { &window->getOptionsPanel(), { 0, 160, 450, 220 } },
    };
    // The order of the children matters below, where the labels are found by index.
    EXPECT_EQ (content->getNumChildComponents(), 6);
    EXPECT_EQ (content->getChildComponent (0), &window->getPresetSelector());
    EXPECT_EQ (content->getChildComponent (1), &window->getOptionsPanel());
    EXPECT_EQ (content->getChildComponent (2)->getName(), "DeviceChannelLabel");
    EXPECT_EQ (content->getChildComponent (3), &window->getChannelChooser());
    EXPECT_EQ (content->getChildComponent (4)->getName(), "NameLabel");
    EXPECT_EQ (dynamic_cast<juce::Label*> (content->getChildComponent (4))->getText(), "Optional name");
    EXPECT_EQ (content->getChildComponent (5), &window->getNameEditor());
    for (const auto& c : children)
    {
        EXPECT_EQ (c.child->getBounds(), c.bounds);
        EXPECT_TRUE (c.child->isVisible());
        EXPECT_FALSE (c.child->getWantsKeyboardFocus());
    }
    // The rows stack with gaps of 10: the selector ends at 150, the options run from 160 to 380,
    // the label from 390 to 410 and the editor from there to 430, inside a height of 450.
    EXPECT_EQ (content->getChildComponent (4)->getBounds(), juce::Rectangle<int> (0, 390, 450, 20));
    EXPECT_EQ (window->getNameEditor().getBounds(), juce::Rectangle<int> (0, 410, 450, 20));
    EXPECT_TRUE (window->getNameEditor().getWantsKeyboardFocus());
    // `open` was given no channels, so the chooser and its label exist as children but stay
    // hidden.
    EXPECT_FALSE (content->getChildComponent (2)->isVisible());
    EXPECT_FALSE (window->getChannelChooser().isVisible());

    EXPECT_EQ (window->getNameEditor().getText(), "five") << "the name of the edited assignment";
    EXPECT_EQ (list.getSelectedPreset(), &holder) << "its preset";
    EXPECT_EQ (window->getOptionsPanel().getOptionsEditor().getPreset(), &holder) << "with its options shown";
    EXPECT_EQ (window->getNumButtons(), 2);
    EXPECT_EQ (window->getButtonFor (SingleEventMappingWindow::okResult)->getButtonText(), "OK");
    EXPECT_EQ (window->getButtonFor (SingleEventMappingWindow::cancelResult)->getButtonText(), "Cancel");
}

TEST_F (SingleEventMappingWindowTest, CancelPutsEverythingBackAndClosesWithOne)
{
    set->put (pan, { 5 }, instanceOf (holder), "five");
    // Taken before the window opens, so that whatever the engine changes from its start on has to
    // be undone for the final comparison to hold.
    const auto before = set->describe();
    open (volume);
    learning->onEventReceived (LearnEvent (5));
    window->getNameEditor().setText ("typed", false);
    // Shows that the learned key is in the set while the window is still open; without this the
    // comparison after the cancel could pass with nothing to undo.
    ASSERT_EQ (set->keysAt (volume), (Keys { "5" }));

    click (SingleEventMappingWindow::cancelResult);
    EXPECT_EQ (result, 1);
    EXPECT_FALSE (window->isCurrentlyModal());
    EXPECT_EQ (set->describe(), before);
}

TEST_F (SingleEventMappingWindowTest, ClosingTheWindowOrEscapeIsACancelThatKeepsNothingLearned)
{
    set->put (pan, { 5 }, instanceOf (holder), "five");
    const auto before = set->describe();

    const struct
    {
        const char* how;
        // The escape entry takes a `juce::Component&`, so `keyPressed` is looked up in the base
        // class and dispatched virtually to the window.
        std::function<void (SingleEventMappingWindow&)> leave;
    } ways[] = {
        { "the window system's close request", [] (SingleEventMappingWindow& w) { w.getPeer()->handleUserClosingWindow(); } },
        { "escape", [] (juce::Component& w) { EXPECT_TRUE (w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
    };
    for (const auto& way : ways)
    {
        // Each round starts from -1 again, or the cancel result of the first way would satisfy the
        // check of the second.
        result = -1;
        open (volume);
        ASSERT_NE (window->getPeer(), nullptr);
        learning->onEventReceived (LearnEvent (5));
        window->getNameEditor().setText ("typed", false);
        ASSERT_EQ (set->keysAt (volume), (Keys { "5" })) << way.how;

        way.leave (*window);
        quelbrane_testing::flushPostedMessages();
        EXPECT_EQ (result, SingleEventMappingWindow::cancelResult) << way.how;
        EXPECT_FALSE (window->isCurrentlyModal()) << way.how;
        EXPECT_EQ (set->describe(), before) << way.how << ": the learned key left again";
        window.reset();
        learning.reset();
    }
}

TEST_F (SingleEventMappingWindowTest, OkGivesTheTypedNameToTheEngineBeforeItConfirms)
{
    set->put (pan, { 5 }, instanceOf (holder));
    open (volume);
    learning->onEventReceived (LearnEvent (5));
    // `false` sends no change message, so the engine has not been told of the text when OK is
    // clicked; only the OK itself can hand it over.
    window->getNameEditor().setText ("typed, not confirmed", false);

    juce::String nameWhenAsked;
    // Runs while the question is being asked, which catches the engine's name before the answer is
    // known.
    dialogs.whileAsking = [&] { nameWhenAsked = learning->getName(); };
    dialogs.assignAnswer = true;
    click (SingleEventMappingWindow::okResult);
    EXPECT_EQ (nameWhenAsked, "typed, not confirmed");
    EXPECT_EQ (result, 0);
    EXPECT_EQ (set->at (volume).at (0).name, "typed, not confirmed");
    // Key 5 belonged to `pan` before; accepting the question leaves it with `volume` alone.
    EXPECT_EQ (set->keysAt (pan), Keys {});
}

TEST_F (SingleEventMappingWindowTest, AnOkTheUserDeclinesLeavesTheWindowOpenWithTheNameSet)
{
    set->put (pan, { 5 }, instanceOf (holder));
    open (volume);
    learning->onEventReceived (LearnEvent (5));
    window->getNameEditor().setText ("kept", false);

    dialogs.assignAnswer = false;
    click (SingleEventMappingWindow::okResult);
    EXPECT_EQ (dialogs.asked.size(), 1u);
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (result, -1);
    // Declining takes nothing back: the name stays in the engine and the learned key stays under
    // `volume`, ready for another try.
    EXPECT_EQ (learning->getName(), "kept");
    EXPECT_EQ (set->keysAt (volume), (Keys { "5" }));
}

TEST_F (SingleEventMappingWindowTest, EscapeInTheNameShowsTheEnginesNameAndReturnGivesItToTheEngine)
{
    open (volume);
    learning->onEventReceived (LearnEvent (5));
    auto& editor = window->getNameEditor();
    // The editor tells its listeners through posted messages.
    auto press = [&editor] (int key) {
        editor.keyPressed (juce::KeyPress (key));
        quelbrane_testing::flushPostedMessages();
    };

    editor.setText ("draft", false);
    press (juce::KeyPress::escapeKey);
    // No name has been given to the engine yet, so escape falls back to the empty one; after
    // "final" is entered below, the same key brings back "final".
    EXPECT_EQ (editor.getText(), "");
    EXPECT_EQ (learning->getName(), "");

    editor.setText ("final", false);
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (learning->getName(), "final");
    EXPECT_EQ (set->at (volume).at (0).name, "final");

    editor.setText ("draft", false);
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (editor.getText(), "final");
    EXPECT_EQ (learning->getName(), "final");
}

TEST_F (SingleEventMappingWindowTest, ThePresetTheUserPicksAndItsOptionsReachTheAssignment)
{
    open (volume);
    learning->onEventReceived (LearnEvent (5));
    ASSERT_EQ (set->at (volume).at (0).preset.getPresetName(), "Trigger");

    // One selection must reach two places: the options panel switches to `holder`, and the
    // assignment already learned changes its preset.
    window->getPresetSelector().getListBox().selectRow (1);
    EXPECT_EQ (window->getOptionsPanel().getOptionsEditor().getPreset(), &holder);
    EXPECT_EQ (set->at (volume).at (0).preset.getPresetName(), "Holder");
    EXPECT_EQ (set->at (volume).at (0).preset.getParameters().getObjectParameters ("o1").at ("on"), "off");

    holder.getInverter (1)->getToggle().getButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (set->at (volume).at (0).preset.getParameters().getObjectParameters ("o1").at ("on"), "off") << "not before the panel's update";
    // The panel passes option changes on in its own time, so the test pumps messages until the new
    // value shows.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] {
        return set->at (volume).at (0).preset.getParameters().getObjectParameters ("o1").at ("on") == "on";
    }));
}

TEST_F (SingleEventMappingWindowTest, APresetSelectedOnAnotherThreadReachesTheWindowOnlyThroughTheMessageThread)
{
    open (volume);
    learning->onEventReceived (LearnEvent (5));
    ASSERT_EQ (window->getOptionsPanel().getOptionsEditor().getPreset(), &trigger);

    // As a live engine selects a preset for an event captured on its own thread.
    std::thread capturing ([this] { list.selectRow (1, false); });
    // The join ends the other thread before anything is read, and no messages are dispatched
    // meanwhile, so the checks that follow see the state before the posted selection arrives.
    capturing.join();
    EXPECT_EQ (list.getSelectedPreset(), &trigger) << "nothing changes off the message thread";
    EXPECT_EQ (window->getOptionsPanel().getOptionsEditor().getPreset(), &trigger);
    EXPECT_EQ (set->at (volume).at (0).preset.getPresetName(), "Trigger");

    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (list.getSelectedPreset(), &holder);
    EXPECT_EQ (window->getOptionsPanel().getOptionsEditor().getPreset(), &holder);
    EXPECT_EQ (window->getPresetSelector().getListBox().getSelectedRow(), 1);
    EXPECT_EQ (set->at (volume).at (0).preset.getPresetName(), "Holder");
}

TEST_F (SingleEventMappingWindowTest, TheDefaultChannelSetsTheEnginesTargetOnce)
{
    InstanceChoiceList channels;
    channels.addItem (1, "Channel A");
    channels.addItem (2, "Channel B");
    channels.addItem (3, "Channel C");
    channels.selectId (3);
    // Channel 3 needs a control of its own to point at: `volume` with its middle number replaced
    // by 3.
    engineControls.addControl (describe (ctl (3, 3, 1), "Channel", "Volume"));

    open (volume, -1, channels);
    auto& chooser = window->getChannelChooser();
    EXPECT_EQ (chooser.getNumItems(), 3);
    // Items are indexed from 0 while their ids start at 1, so index 2 holds id 3.
    EXPECT_EQ (chooser.getItemText (2), "Channel C");
    EXPECT_EQ (chooser.getItemId (2), 3);
    EXPECT_EQ (chooser.getSelectedId(), 3);
    EXPECT_EQ (chooser.getSelectedValue(), 3);
    EXPECT_EQ (learning->getMapping().getFirstCommand().getAddress(), volume) << "the selection arrives asynchronously";

    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (learning->getMapping().getFirstCommand().getAddress(), ctl (3, 3, 1));
}
} // namespace single_event_window_tests
