/*
 * Tests the learning mode in steps instead of real time: a fake live mapper notes learns, a
 * settable pointer replaces the mouse and a manual clock drives the layer's timer. For the hover
 * tests a device is plugged and a page loaded before learning is switched on; then pointAt() says
 * what the mouse rests on, and tick() moves the timer and delivers the posted learn, which ends up
 * in learned with its tick number. Other tests look at the choice of device and controller, the
 * layer's place on the page and the count of plugged controllers.
 */
#include "shell/tests/ControlLearningTestSupport.h"

#include "shell/ProgramSessionParts.h"

#include <thread>

namespace control_learning_testing
{
using quelbrane_engine::ControlLearning;
using quelbrane_engine::ControlLearningLayer;

/** A live mapper that learns nothing: it notes each learn over the overlay ("address|hint")
    and returns at once, as a learn ended by its controller would. */
class NotingLiveMapper final : public control::LiveMapper, public mapping::Chip
{
public:
    NotingLiveMapper (control::ControlCenter& centre, juce::String learnedAddress, std::function<void (juce::String)> noteLearn)
        : control::LiveMapper (centre), address (std::move (learnedAddress)), note (std::move (noteLearn))
    {
        addInputPin ("input", input, {});
        addOutputPin ("output", output);
    }

    void inputChanged (mapping::ChipPin*) override { output->setEvent (input->getEvent()); }
    using mapping::Chip::getInputPin;
    using mapping::Chip::getOutputPin;
    // Overloads declared here hide the chip's functions of the same name, which is why the using
    // lines above bring those back.
    mapping::ChipPin* getInputPin() override { return input; }
    mapping::ChipPin* getOutputPin() override { return output; }
    control::LiveMapperWindow* createWindow (juce::Component*) override { return nullptr; }
    void closeWindow() override {}
    void setPreferredPreset (const juce::String& name) override { text = name; }
    // This call is what counts as the learn. The text is whatever preset name was set before it,
    // so a caller that attached the overlay first would be noted with an empty or older hint. For
    // the pad the entry is its address, a bar and "Test Button".
    void attachOverlay (juce::Component*) override { note (address + "|" + text); }

private:
    const juce::String address;
    std::function<void (juce::String)> note;
    juce::String text;
    midi::MidiEventPin* const input = new midi::MidiEventPin (this);
    midi::MidiEventPin* const output = new midi::MidiEventPin (this);
};

class ControlLearningTest : public ::testing::Test, protected LearningRig
{
protected:
    // The factory is static, so it is replaced for the mappings a test creates later as well. The
    // mapper's address comes from the first command of the mapping being learned, and the entry is
    // stamped with the value of ticks at the moment of the note, not when the mapper is made.
    ControlLearningTest()
    {
        midi::MidiControllerMapping::setLiveMapperFactory (
            [this] (midi::MidiEventMappingSet&, const control::EventMapping& mapping, int, bool) -> std::unique_ptr<control::LiveMapper> {
                return std::make_unique<NotingLiveMapper> (centre, mapping.getFirstCommand().getAddress().toString(),
                                                           [this] (juce::String entry) { learned.push_back ({ entry, ticks }); });
            });
    }

    ControlLearningLayer& layer() { return learning->getLayer(); }

    /** The layer's hover search sees one mouse resting on the component (none: null). */
    void pointAt (juce::Component* component, juce::Point<float> position = { 5.0f, 5.0f })
    {
        pointer = { position, component };
    }

    // Needs a plugged device, otherwise learning stays off and the assertion fails; that leaves
    // this helper, not the test. The pointer source reads the member at each call, so a later
    // pointAt() takes effect without setting the source again.
    void switchOn()
    {
        learning->setShowLayer (true);
        ASSERT_TRUE (layer().isVisible());
        layer().setPointerSource ([this] { return std::vector<ControlLearningLayer::Pointer> { pointer }; });
    }

    /** One 500 ms tick of the layer's timer, and the learn it posted. */
    void tick()
    {
        // Counted before the clock moves, so that a learn noted during this tick carries its
        // number, the first being 1. The flush belongs to the tick: the learn is posted, and
        // without it the entry would get a later tick's number or not appear at all.
        ++ticks;
        clock.advance (ControlLearningLayer::hoverIntervalMs);
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    struct Learned
    {
        juce::String entry;
        int tick;
    };

    ControlLearningLayer::Pointer pointer;
    std::vector<Learned> learned;
    int ticks = 0;
};

//==============================================================================
TEST_F (ControlLearningTest, TheControllableIsFamily34WithItsTwoControls)
{
    control::ControlFamily family;
    control::ControlInstance instance;
    juce::String familyName;
    learning->getControlIdentity (family, instance, familyName);
    EXPECT_EQ (family, control::ControlFamily (34));
    EXPECT_EQ (instance, control::ControlInstance (1));
    EXPECT_EQ (familyName, "ControlLearning");
    EXPECT_EQ (mapper.getControlled (34, 1), learning.get());

    struct Case
    {
        int number;
        const char* name;
        const char* description;
        int32_t type;
        control::ControlDirection direction;
        bool hidden;
    };
    const Case cases[] = {
        { 1, "ShowControlLearningLayer", "Show Control Learning Layer", control::ControlValue::Logic, control::InOut, false },
        { 2, "PluggedControllerCount", "Plugged controller count", control::ControlValue::Integer, control::Out, true },
    };
    ASSERT_EQ (learning->getNumControls(), 2);
    for (const auto& c : cases)
    {
        control::ControlDescription description;
        ASSERT_TRUE (learning->findControlDescription (learningAddress (c.number), description)) << c.name;
        EXPECT_EQ (description.name, c.name);
        EXPECT_EQ (description.description, c.description) << c.name;
        EXPECT_EQ (description.valueType, c.type) << c.name;
        EXPECT_EQ (description.direction, c.direction) << c.name;
        EXPECT_EQ (description.hidden, c.hidden) << c.name;
    }
    EXPECT_EQ (learning->getInputPin ("changePin"), learning->getChangePin());
    EXPECT_TRUE (midi::MidiSetup::getInstance().getChangeTrigger()->isConnectedTo (learning->getChangePin()));
}

TEST_F (ControlLearningTest, TheProgramsPartsMakeItConnectedUnlessTheProgramShowsNoPage)
{
    struct SilentDialogs final : quelbrane_engine::CollectionDialogs
    {
        void ask (const Question&, Answer) override {}
        void tellProblem (const juce::String&, const juce::String&) override {}
    } collectionDialogs;
    for (const bool showsPage : { true, false })
    {
        std::atomic<int> view { 0 };
        quelbrane_engine::DeviceMapper ownMapper { view };
        quelbrane_program::ProgramSessionParts parts ({}, collectionDialogs, showsPage);
        auto made = parts.createControlLearning (ownMapper);
        // The cast gives null for a null result as well as for an object of another type, so the
        // check below covers either way of making no control learning.
        auto* controlLearning = dynamic_cast<ControlLearning*> (made.get());
        EXPECT_EQ (controlLearning != nullptr, showsPage);
        if (controlLearning == nullptr)
            continue;
        EXPECT_TRUE (midi::MidiSetup::getInstance().getChangeTrigger()->isConnectedTo (controlLearning->getChangePin()));
        EXPECT_EQ (ownMapper.getControlled (34, 1), controlLearning);
        // made goes out of scope at the end of this pass while centre lives on, so the object is
        // taken out of the centre while the pointer is still valid.
        ownMapper.close();
        centre.unregisterControllable (controlLearning);
    }
}

TEST_F (ControlLearningTest, TheDestructorDisconnectsTheChangePin)
{
    const auto connections = midi::MidiSetup::getInstance().getChangeTrigger()->getConnections().size();
    dropLearning();
    EXPECT_EQ (midi::MidiSetup::getInstance().getChangeTrigger()->getConnections().size(), connections - 1);
    // No expectation follows: the device change comes with the object gone, and a connection left
    // behind would lead to a destroyed pin.
    plug ("Deck IN");
}

TEST_F (ControlLearningTest, WithoutAPluggedDeviceTheInfoBoxShowsAndLearningStaysOff)
{
    struct Case
    {
        const char* name;
        std::function<void (LearningRig&)> devicesOf;
    };
    const Case cases[] = {
        { "none at all", [] (LearningRig&) {} },
        { "only the tablet", [] (LearningRig& rig) { rig.plug ("PLOV"); } },
        { "only an unplugged one", [] (LearningRig& rig) {
             rig.plug ("Deck IN");
             rig.unplug ("Deck IN");
         } },
    };
    for (const auto& c : cases)
    {
        // A rig per row, besides the one the fixture itself is, so the record of questions starts
        // empty and must hold exactly one entry after the switch-on.
        LearningRig rig;
        ASSERT_EQ (rig.loadPage(), 0);
        c.devicesOf (rig);
        rig.learning->setShowLayer (true);
        EXPECT_EQ (rig.asked.information, juce::StringArray ("No device detected | No device to learn from | OK")) << c.name;
        EXPECT_TRUE (rig.asked.menus.empty()) << c.name;
        EXPECT_FALSE (rig.learning->getLayer().isVisible()) << c.name;
        EXPECT_EQ (rig.learning->getDevice(), nullptr) << c.name;
        for (const auto& value : rig.statesAt (learningAddress (1)))
            EXPECT_FALSE (value.getLogic()) << c.name << ": no state posted";
    }
}

TEST_F (ControlLearningTest, WithSeveralDevicesTheMenuChoosesOrLeavesLearningOff)
{
    plug ("Deck IN");
    plug ("PLOV");
    plug ("Keys");
    ASSERT_EQ (loadPage(), 0);
    struct Case
    {
        int answer;
        const char* device;
    };
    // The answer is the 1-based place in the menu of "Deck IN" and "Keys", with 0 for a dismissed
    // menu. The dismissed row must end without a device although "Keys" was chosen just before it.
    const Case cases[] = { { 2, "Keys" }, { 0, nullptr }, { 1, "Deck IN" } };
    for (const auto& c : cases)
    {
        // The row before may have left learning on. On the first pass it is already off, which is
        // why a leading off may or may not be among the changes read after the loop.
        learning->setShowLayer (false);
        asked.menus.clear();
        asked.menuAnswer = c.answer;
        learning->setShowLayer (true);

        ASSERT_EQ (asked.menus.size(), 1u) << c.answer;
        EXPECT_EQ (asked.menus[0], juce::StringArray ("Deck IN", "Keys")) << "the tablet is never offered";
        EXPECT_TRUE (asked.information.isEmpty());
        if (c.device == nullptr)
        {
            EXPECT_EQ (learning->getDevice(), nullptr);
            EXPECT_FALSE (layer().isVisible()) << "dismissed: learning stays off";
            continue;
        }
        ASSERT_NE (learning->getDevice(), nullptr) << c.answer;
        EXPECT_EQ (learning->getDevice()->getDeviceNamePin()->getValue(), c.device);
        EXPECT_TRUE (layer().isVisible()) << c.answer;
    }
    const auto changes = changesAt (learningAddress (1));
    // Needed before the subtraction below, which is unsigned and would wrap with fewer than three
    // entries. The last three are compared: of four changes those at indexes 1 to 3, of three
    // those at 0 to 2. They are "Keys" on, off, "Deck IN" on.
    ASSERT_GE (changes.size(), 3u);
    EXPECT_LE (changes.size(), 4u) << "off, on, off, (off: a dismissed menu posts nothing), on";
    const std::vector<bool> expected { true, false, true };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (changes[changes.size() - 3 + i].getLogic(), expected[i]) << i;
}

TEST_F (ControlLearningTest, SwitchingOnGivesTheDeviceAControllerTheUserOwns)
{
    struct Case
    {
        const char* name;
        const char* device;
        // Puts the mapping into its starting state and returns the controller it then has, which
        // may be null.
        std::function<core::Ref<control::Controller> (midi::MidiControllerMapping&)> before;
        const char* model;
        bool sameController;
    };
    const Case cases[] = {
        { "a built-in controller is copied", "Deck IN", [] (midi::MidiControllerMapping& m) { return m.getController(); }, "Deck (1)", false },
        { "a device without one gets a new one", "Pads", [] (midi::MidiControllerMapping& m) { return m.getController(); }, "Pads", false },
        { "a user controller stays", "Deck IN",
          [] (midi::MidiControllerMapping& m) -> core::Ref<control::Controller> {
              control::ControllerInfo info;
              info.setProperty (control::ControllerInfo::model, "Mine");
              info.fillDefaults();
              auto own = control::ControllerFactory::getInstance().createController (m.getKind(), info, nullptr);
              midi::MidiControllerList::getInstanceWithoutCreating()->add (own, false, true, false);
              m.setController (own);
              return own;
          },
          "Mine", true },
    };
    for (const auto& c : cases)
    {
        LearningRig rig;
        rig.plug (c.device);
        auto mapping = midi::MidiSetup::getInstance().findControllerMapping (c.device);
        ASSERT_NE (mapping, nullptr) << c.name;
        // Has to run before the count is taken: the third row adds its own controller to the list
        // here, so listed includes it and must stay the same, while the other two rows raise the
        // count by one.
        const auto before = c.before (*mapping);
        auto* list = midi::MidiControllerList::getInstanceWithoutCreating();
        const int listed = list->getCount (true);

        rig.learning->setShowLayer (true);

        ASSERT_EQ (rig.learning->getDevice(), mapping) << c.name;
        const auto now = mapping->getController();
        ASSERT_NE (now, nullptr) << c.name;
        EXPECT_FALSE (now->isBuiltin()) << c.name;
        EXPECT_EQ (now->getDocument().getInfo().getProperty (control::ControllerInfo::model), c.model) << c.name;
        EXPECT_EQ (now == before, c.sameController) << c.name;
        EXPECT_EQ (list->getCount (true), listed + (c.sameController ? 0 : 1)) << c.name;
        EXPECT_GE (list->indexOf (now.get()), 0) << c.name;
        if (before != nullptr && before->isBuiltin())
        {
            EXPECT_TRUE (now->getDocument().getMappings().isEquivalentTo (&before->getDocument().getMappings(), false))
                << "the copy keeps the built-in mappings";
        }
    }
}

TEST_F (ControlLearningTest, ARequestFromAnotherThreadIsCarriedOutOnTheMessageThread)
{
    plug ("Deck IN");
    ASSERT_EQ (loadPage(), 0);
    std::thread midiThread ([this] { learning->setShowLayer (true); });
    // The join makes sure that the request has been made before the checks. Nothing has run the
    // message queue yet, so the layer must still be hidden here whatever the timing of the
    // threads.
    midiThread.join();
    EXPECT_FALSE (layer().isVisible()) << "posted, not done on the calling thread";
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (layer().isVisible());
    EXPECT_NE (learning->getDevice(), nullptr);
}

//==============================================================================
TEST_F (ControlLearningTest, TheLayerJoinsEachPageOnTopInvisibleAndLeavesBeforeASkinChange)
{
    ASSERT_EQ (layer().getParentComponent(), nullptr);
    ASSERT_EQ (loadPage(), 0);
    auto* root = sorvane::LayoutManager::getInstance().getRootComponent();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (layer().getParentComponent(), root);
    EXPECT_EQ (layer().getRoot(), root);
    EXPECT_EQ (root->getIndexOfChildComponent (&layer()), root->getNumChildComponents() - 1) << "at the top";
    EXPECT_TRUE (layer().isAlwaysOnTop());
    EXPECT_FALSE (layer().isVisible());
    // Both start as true, so the checks below fail unless the layer itself reports false.
    bool clicks = true, childClicks = true;
    layer().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks) << "every click goes through to the skin";
    EXPECT_EQ (layer().getComponentID(), "ControlLearningLayer");
    EXPECT_EQ (layer().getName(), "ControlLearningLayer");

    plug ("Deck IN");
    learning->setShowLayer (true);
    EXPECT_TRUE (layer().isVisible());
    EXPECT_EQ (layer().getBounds(), root->getLocalBounds()) << "the whole page";
    EXPECT_TRUE (layer().isHoverTimerRunning());
    EXPECT_EQ (layer().getHoverTimerInterval(), 500);

    // Taken with the old page in place; the same count after the reload shows that the old page's
    // components were freed when the new ones came.
    const int live = sorvane::LayoutComponent::getNumLive();
    EXPECT_FALSE (sorvane::LayoutManager::getInstance().reloadSkin (true, true, true));
    // Fetched again, as the reload builds a new page and root may point at a deleted component.
    auto* newRoot = sorvane::LayoutManager::getInstance().getRootComponent();
    EXPECT_EQ (layer().getParentComponent(), newRoot) << "moved onto the new page";
    EXPECT_TRUE (layer().isVisible()) << "learning stays on across the page load";
    EXPECT_EQ (sorvane::LayoutComponent::getNumLive(), live);

    sorvane::LayoutManager::getInstance().forgetSkinSource (&skin.source());
    EXPECT_EQ (layer().getParentComponent(), nullptr) << "a page deleted without a skin change leaves the layer alone";
    EXPECT_EQ (layer().getRoot(), nullptr);

    learning->setShowLayer (false);
    EXPECT_FALSE (layer().isVisible());
    EXPECT_FALSE (layer().isHoverTimerRunning());
}

TEST_F (ControlLearningTest, TheControlAddressIsTheFirstOutputAddressElseTheFirstValueAddress)
{
    struct Case
    {
        const char* name;
        std::function<void (sorvane::LayoutComponent&)> bind;
        const char* expected;
    };
    // Rows with several addresses show which one wins. The order of assignment plays no part: in
    // the drag row "g" is set first and "x" is still expected. In the second row the value address
    // "v" loses to the click, while "v1" wins in the last row, where no mouse address is set.
    const Case cases[] = {
        { "nothing", [] (sorvane::LayoutComponent&) {}, "" },
        { "click before all", [] (sorvane::LayoutComponent& c) {
             c.bindings.clickAddress = "a";
             c.bindings.leftButtonDownAddress = "b";
             c.valueChangedAddresses.add ("v");
         }, "a" },
        { "double click before mouse up", [] (sorvane::LayoutComponent& c) {
             c.bindings.doubleClickAddress = "d";
             c.bindings.leftButtonUpAddress = "u";
         }, "d" },
        { "right up before left down", [] (sorvane::LayoutComponent& c) {
             c.bindings.rightButtonUpAddress = "r";
             c.bindings.leftButtonDownAddress = "l";
         }, "r" },
        { "drag after enter and exit", [] (sorvane::LayoutComponent& c) {
             c.mouseDragAddress = "g";
             c.mouseExitAddress = "x";
         }, "x" },
        { "the first value address last", [] (sorvane::LayoutComponent& c) { c.valueChangedAddresses.addArray ({ "v1", "v2" }); }, "v1" },
    };
    for (const auto& c : cases)
    {
        sorvane::LayoutComponent component (nullptr, nullptr, nullptr, false);
        c.bind (component);
        EXPECT_EQ (ControlLearningLayer::controlAddressTextOf (component), c.expected) << c.name;
        EXPECT_EQ (layer().isCandidate (&component), juce::String (c.expected).isNotEmpty()) << c.name;
    }
    sorvane::LayoutComponent excluded (nullptr, nullptr, nullptr, false);
    // The name alone rules it out: with its click address it would otherwise be accepted like the
    // second row above.
    excluded.setName ("commandLearning");
    excluded.bindings.clickAddress = "a";
    EXPECT_FALSE (layer().isCandidate (&excluded)) << "the learning switch itself";
}

//==============================================================================
TEST_F (ControlLearningTest, TheLearnStartsAtTheFirstTickMoreThanASecondAfterTheHoverResultChanged)
{
    plug ("Deck IN");
    ASSERT_EQ (loadPage(), 0);
    struct Case
    {
        const char* name;
        /** What the mouse rests on at each tick (1-based), by id; empty for nothing. */
        std::vector<const char*> restsOn;
        std::vector<std::pair<juce::String, int>> expected;
    };
    const auto pad = hitText() + "|Test Button";
    // The page gives a button the hint of its kind when it names none.
    const auto hold = holdText() + "|" + find ("hold")->mappingHint;
    // Ticks are 500 ms apart, and the tick that first sees a component starts the wait. For the
    // pad, seen at tick 1, tick 3 is exactly 1000 ms later and not enough; tick 4, at 1500 ms, is.
    // Leaving at tick 4 therefore prevents the learn, and "hold", first seen at tick 3, is learned
    // at tick 6. In the first row the mouse keeps moving, which lifts the hold after the learn,
    // but a second one would fall due at tick 8, past the row's end.
    const Case cases[] = {
        { "rests on the pad", { "pad", "pad", "pad", "pad", "pad", "pad" }, { { pad, 4 } } },
        { "leaves after a second", { "pad", "pad", "pad", "", "", "" }, {} },
        { "a component without a hint", { "hold", "hold", "hold", "hold" }, { { hold, 4 } } },
        { "moves on to another component", { "pad", "pad", "hold", "hold", "hold", "hold" }, { { hold, 6 } } },
        { "a component without an address", { "plain", "plain", "plain", "plain", "plain" }, {} },
        { "not learnable", { "locked", "locked", "locked", "locked", "locked" }, {} },
    };
    for (const auto& c : cases)
    {
        learning->setShowLayer (false);
        pointAt (nullptr);
        learning->setShowLayer (true);
        layer().setPointerSource ([this] { return std::vector<ControlLearningLayer::Pointer> { pointer }; });
        // A clean start: whatever the last case left is forgotten over two quiet seconds.
        for (int i = 0; i < 5; ++i)
            tick();
        // Cleared after the quiet ticks, so that a late learn from the row before is not counted
        // and this row's first tick is number 1.
        learned.clear();
        ticks = 0;

        float x = 5.0f;
        for (const auto* id : c.restsOn)
        {
            // Moving within the component changes nothing.
            x += 1.0f;
            pointAt (juce::String (id).isEmpty() ? nullptr : find (id)->getContent(), { x, 5.0f });
            tick();
        }
        ASSERT_EQ (learned.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < learned.size(); ++i)
        {
            EXPECT_EQ (learned[i].entry, c.expected[i].first) << c.name;
            EXPECT_EQ (learned[i].tick, c.expected[i].second) << c.name;
        }
    }
}

TEST_F (ControlLearningTest, ANotLearnableComponentIsACandidateWithAnEmptyAddress)
{
    plug ("Deck IN");
    ASSERT_EQ (loadPage(), 0);
    switchOn();
    auto* locked = find ("locked");
    EXPECT_TRUE (layer().isCandidate (locked)) << "outlined";
    pointAt (locked->getContent());
    // Six ticks are two more than a learnable component needs, so the empty learned list is not
    // due to a short wait.
    for (int i = 0; i < 6; ++i)
        tick();
    // A list holding one empty text, not an empty list: the component is found under the mouse but
    // offers nothing to learn. The entry goes with the single rectangle checked next.
    EXPECT_EQ (layer().getCandidateAddresses(), juce::StringArray (juce::String()));
    EXPECT_EQ (layer().getCandidateRectangles().size(), 1);
    EXPECT_EQ (layer().getCandidateRectangles()[0], locked->getBounds());
    EXPECT_TRUE (layer().getCurrentAddresses().isEmpty());
    EXPECT_TRUE (learned.empty());
}

TEST_F (ControlLearningTest, AfterALearnTheSameComponentIsNotLearnedAgainUntilTheMouseMoves)
{
    plug ("Deck IN");
    ASSERT_EQ (loadPage(), 0);
    switchOn();
    pointAt (find ("pad")->getContent());
    // The learn comes at tick 4. If the unmoved mouse began a new wait at tick 5, tick 8 would
    // bring a second learn, so ten ticks are enough to show the hold.
    for (int i = 0; i < 10; ++i)
        tick();
    ASSERT_EQ (learned.size(), 1u);
    EXPECT_TRUE (layer().isHolding());
    EXPECT_TRUE (layer().getCurrentAddresses().isEmpty()) << "the hover result went with the hold";

    pointAt (find ("pad")->getContent(), { 9.0f, 9.0f });
    tick();
    EXPECT_FALSE (layer().isHolding());
    // The tick that saw the movement was the first of the new wait; three more make the fourth,
    // 1500 ms after it.
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_EQ (learned.size(), 2u) << "moved: learned again";
}

TEST_F (ControlLearningTest, AnEmptyAddressOrNoDeviceStartsNoLearn)
{
    plug ("Deck IN");
    ASSERT_EQ (loadPage(), 0);
    // learn() is called directly here, without the layer's timer, so a learn that starts is in
    // learned as soon as the call returns and no tick is needed.
    learning->learn (hitText(), "Test Button");
    EXPECT_TRUE (learned.empty()) << "no device chosen yet";
    learning->setShowLayer (true);
    learning->learn ({}, {});
    learning->learn ("not an address", {});
    EXPECT_TRUE (learned.empty());
    learning->learn (hitText(), "Test Button");
    ASSERT_EQ (learned.size(), 1u);
    EXPECT_EQ (learned[0].entry, hitText() + "|Test Button");
    EXPECT_EQ (learning->getTarget(), ctl (3, 1, 1));
}

//==============================================================================
TEST_F (ControlLearningTest, PluggingAndUnpluggingUpdatesTheCountOncePerChange)
{
    struct Step
    {
        const char* name;
        std::function<void (LearningRig&)> run;
        int count;
        bool posts;
    };
    // The steps build on each other within one rig, so the count runs 1, 1, 2, 2, 1, 2 and a row
    // cannot be moved without changing the numbers of others.
    const Step steps[] = {
        { "a controller plugged", [] (LearningRig& r) { r.plug ("Deck IN"); }, 1, true },
        { "the tablet plugged", [] (LearningRig& r) { r.plug ("PLOV"); }, 1, false },
        { "a second controller", [] (LearningRig& r) { r.plug ("Keys"); }, 2, true },
        { "an output only", [] (LearningRig& r) {
             r.devices.plugOutput ("Deck OUT");
             r.poll();
         }, 2, false },
        { "the first unplugged", [] (LearningRig& r) { r.unplug ("Deck IN"); }, 1, true },
        { "plugged again", [] (LearningRig& r) { r.plug ("Deck IN"); }, 2, true },
    };
    // Only the refreshes post 0, the count before anything was plugged.
    size_t changed = 1;
    for (const auto& step : steps)
    {
        step.run (*this);
        EXPECT_EQ (learning->getPluggedControllerCount(), step.count) << step.name;
        auto changes = changesAt (learningAddress (2));
        // The starting 0 may be absent from the recorded changes, so it is put in front to give
        // both cases the same length. After the first step {1} becomes {0, 1}, matching changed,
        // which went from 1 to 2. The tablet leaves both at 2, and after the last step both are 5.
        if (! changes.empty() && changes.front().getInteger() != 0)
            changes.insert (changes.begin(), control::ControlValue::integer (0));
        changed += step.posts ? 1 : 0;
        ASSERT_EQ (changes.size(), changed) << step.name;
        EXPECT_EQ (changes.back().getInteger(), step.count) << step.name;
    }
}
} // namespace control_learning_testing
