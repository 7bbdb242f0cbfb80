#include "shell/tests/ControlLearningTestSupport.h"

#include "midi/devices/MidiPresetRegistry.h"
#include "midi/devices/tests/MidiGraphPresets.h"
#include "skin/core/ComponentAdditionalBehaviour.h"

namespace control_learning_testing
{
namespace
{
using quelbrane_engine::ControlLearningLayer;

const juce::Colour solidColour (0xFF30C050);
const juce::Colour windowColour (0xFF202020);

/** A widget that fills itself with one colour: what the skin shows inside an outline. */
class SolidWidget : public juce::Component, public sorvane::ComponentAdditionalBehaviour
{
public:
    juce::String getTypeName() const override { return "solid"; }
    void initialiseFromElement (const sorvane::LayoutComponentStyle&, const juce::String&, sorvane::SkinSource*, sorvane::ScriptHost*,
                                const juce::XmlElement*) override
    {
    }
    // A button of the skin's: it takes the clicks.
    bool interceptsMouseClicks() const override { return true; }
    void paint (juce::Graphics& g) override { g.fillAll (solidColour); }
};

bool near (juce::Colour a, juce::Colour b)
{
    const auto close = [] (int x, int y) { return std::abs (x - y) <= 3; };
    return close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue());
}

/** The rig's page in a real window: "pad" (a click address with the hint "Test Button"),
    "hold" (a mouse-down address) and "locked" (not learnable) are solid widgets; the fake
    device "Deck IN" is plugged, its built-in controller listed, and the live learn is the
    program's, with a button preset for the pads' logic controls. */
class ControlLearningWindow : public ::testing::Test, protected LearningRig
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        // Both for notes (the learn lists only the presets that fit the moved control); the
        // first listed would be taken but for the component's hint.
        midi::MidiPresetRegistry::getInstance().registerPreset (midi_mapping_testing::buttonPreset ("Other Button", 2, 1));
        midi::MidiPresetRegistry::getInstance().registerPreset (midi_mapping_testing::buttonPreset ("Test Button", 3, 1));
        sorvane::LayoutComponentFactory::setPluginInstaller ([] (sorvane::LayoutComponentFactory& factory) {
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<SolidWidget>>());
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<sorvane_page_test::FakeBlock>>());
        });
        plug ("Deck IN");

        // Away from where X keeps the real pointer (the screen's centre), whose own motion
        // events would move the mouse source the test moves.
        window.setBounds (40, 40, 420, 200);
        window.addToDesktop();
        sorvane::LayoutManager::getInstance().setUp (&window, nullptr, 0, 0, false, false);
        skin.files["application.xml"] = (R"(<page><head><style>
              <cell y="30" width="60" height="40"/>
              <at1 x="30"/><at2 x="130"/><at3 x="230"/>
            </style></head><body>
              <solid id="pad" class="cell at1" onClickControlAddressOut=")" + hitText() + R"(" mappingHint="Test Button"/>
              <solid id="hold" class="cell at2" onMouseDownControlAddressOut=")" + holdText() + R"("/>
              <solid id="locked" class="cell at3" learnable="false" onClickControlAddressOut=")" + lockedText() + R"("/>
            </body></page>)").toStdString();
        ASSERT_EQ (sorvane::LayoutManager::getInstance().loadPage (&skin.source(), 0, true, true, true, nullptr), 0);
        window.setVisible (true);
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return window.getPeer() != nullptr && window.isShowing(); }));
        ASSERT_NE (find ("pad"), nullptr);
        ASSERT_EQ (find ("pad")->getBounds(), juce::Rectangle<int> (30, 30, 60, 40)) << "the page as styled";
    }

    void TearDown() override
    {
        if (learning != nullptr)
            learning->setShowLayer (false);
        window.setVisible (false);
        deletePage();
        midi::MidiPresetRegistry::deleteInstance();
    }

    ControlLearningLayer& layer() { return learning->getLayer(); }

    /** A real mouse move over the component's centre, through the window's peer. */
    void moveMouseOnto (juce::Component& target)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    /** The layer's timer for that many 500 ms ticks, with nothing of the message loop run. */
    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            clock.advance (ControlLearningLayer::hoverIntervalMs);
    }

    /** The window's pixels, at points given on the page (its root). */
    struct Snapshot
    {
        juce::Image image;
        juce::Point<int> origin;
        juce::Colour at (juce::Point<int> onPage) const { return image.getPixelAt (onPage.x + origin.x, onPage.y + origin.y); }
    };
    Snapshot snapshot()
    {
        auto* root = sorvane::LayoutManager::getInstance().getRootComponent();
        return { window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), window.getLocalPoint (root, juce::Point<int>()) };
    }

    bool isLearning() { return juce::Component::getCurrentlyModalComponent() == &layer(); }

    juce::ResizableWindow window { "Control learning", windowColour, false };
};
} // namespace

TEST_F (ControlLearningWindow, SwitchingOnCoversThePageAndOutlinesTheBoundComponents)
{
    const auto before = snapshot();
    EXPECT_TRUE (near (before.at ({ 10, 10 }), windowColour));

    learning->setShowLayer (true);
    ASSERT_TRUE (layer().isShowing());
    EXPECT_TRUE (learning->isLayerShown());
    const auto shown = snapshot();

    const auto overlay = windowColour.overlaidWith (ControlLearningLayer::overlayColour());
    struct Case
    {
        const char* name;
        juce::Point<int> at;
        juce::Colour expected;
    };
    const auto fine = ControlLearningLayer::lineColour().withAlpha (0.5f);
    const Case cases[] = {
        { "the page between components", { 10, 10 }, overlay },
        { "a fine grid line", { 21, 10 }, overlay.overlaidWith (fine) },
        { "a coarse grid line", { 105, 10 }, overlay.overlaidWith (fine).overlaidWith (ControlLearningLayer::lineColour()) },
        { "inside the pad", { 60, 50 }, solidColour },
        { "inside the not learnable one", { 260, 50 }, solidColour },
        { "the pad's outline", { 30, 50 }, solidColour.overlaidWith (ControlLearningLayer::overlayColour()).overlaidWith (ControlLearningLayer::lineColour()) },
        { "below the components", { 10, 100 }, overlay },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (near (shown.at (c.at), c.expected))
            << c.name << ": " << shown.at (c.at).toDisplayString (true) << " against " << c.expected.toDisplayString (true);

    // Clicks still reach the skin: what is under the pad's centre is the pad, not the layer.
    auto* pad = find ("pad");
    auto* under = window.getComponentAt (window.getLocalPoint (pad, pad->getLocalBounds().getCentre()));
    EXPECT_TRUE (under == pad || under == pad->getContent());
}

TEST_F (ControlLearningWindow, TheMouseRestingOnAComponentLearnsItAndTheLearnedControlWorksAtOnce)
{
    learning->setShowLayer (true);
    auto* pad = find ("pad");
    moveMouseOnto (*pad->getContent());
    ticks (3);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_FALSE (isLearning()) << "a second and a half is not more than a second after the first tick";

    bool wasLearning = false, endedByTheNote = false;
    juce::Array<juce::Rectangle<int>> highlighted;
    int hitsWhileLearning = 0;
    Snapshot whileLearning;
    ticks (1);
    // Runs inside the learn's modal loop, which the tick's posted learn starts.
    juce::MessageManager::callAsync ([&] {
        wasLearning = isLearning();
        highlighted = layer().getCurrentRectangles();
        whileLearning = snapshot();
        EXPECT_TRUE (devices.play ("Deck IN", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
        quelbrane_testing::pumpUntil ([&] { return pads.hits.load() > 0; });
        hitsWhileLearning = pads.hits.load();
        // The taken note ends the learn by itself; the mouse has not moved, so none follows.
        endedByTheNote = quelbrane_testing::pumpUntil ([&] { return ! isLearning(); });
        learning->setShowLayer (false);
    });
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (4));

    EXPECT_TRUE (wasLearning);
    EXPECT_EQ (highlighted, juce::Array<juce::Rectangle<int>> ({ pad->getBounds() }));

    // The page around the learned component goes dark; the control's name (16 px, white) and
    // description (12 px, faint) stand to its right, the pad being on the page's left half.
    const auto dark = windowColour.overlaidWith (ControlLearningLayer::overlayColour()).overlaidWith (juce::Colours::black.withAlpha (0.5f));
    EXPECT_TRUE (near (whileLearning.at ({ 10, 100 }), dark)) << whileLearning.at ({ 10, 100 }).toDisplayString (true);
    EXPECT_TRUE (near (whileLearning.at ({ 60, 50 }), solidColour));
    const auto brightest = [&] (juce::Rectangle<int> area) {
        float found = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                found = std::max (found, whileLearning.at ({ x, y }).getPerceivedBrightness());
        return found;
    };
    const auto right = pad->getRight() + 10;
    EXPECT_GT (brightest ({ right, pad->getY(), 60, 16 }), 0.8f) << "the name";
    const float description = brightest ({ right, pad->getY() + 26, 100, 12 });
    EXPECT_GT (description, dark.getPerceivedBrightness() + 0.1f) << "the description";
    EXPECT_LT (description, 0.8f) << "the description is faint";
    EXPECT_LT (brightest ({ 10, pad->getY(), 15, 40 }), 0.5f) << "nothing on the pad's left";
    EXPECT_EQ (learning->getTarget(), ctl (3, 1, 1));
    EXPECT_EQ (hitsWhileLearning, 1) << "the learned note reached the pad through the control centre";
    EXPECT_TRUE (endedByTheNote);
    EXPECT_FALSE (isLearning());

    auto device = learning->getDevice();
    ASSERT_NE (device, nullptr);
    auto& set = device->getMidiInputMappings();
    ASSERT_EQ (set.getNumEventsFor (ctl (3, 1, 1)), 1);
    mapping::PresetInstance preset;
    ASSERT_TRUE (set.getPreset (set.getMappingFor (ctl (3, 1, 1)), 0, preset));
    EXPECT_EQ (preset.getPresetId(), trelm::Id (3)) << "the component's hint named the preset";
    ASSERT_NE (device->getController(), nullptr);
    EXPECT_FALSE (device->getController()->isBuiltin()) << "learned into a user copy";

    // Learning is off: the note still hits the pad.
    EXPECT_TRUE (devices.play ("Deck IN", juce::MidiMessage::noteOff (1, 60)));
    EXPECT_TRUE (devices.play ("Deck IN", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return pads.hits.load() > 1; }));
}

TEST_F (ControlLearningWindow, MovingOnDuringALearnLearnsTheNextAndANotLearnableComponentStopsIt)
{
    learning->setShowLayer (true);
    moveMouseOnto (*find ("pad")->getContent());
    ticks (4);

    juce::StringArray seen;
    const auto note = [&] (const char* step) {
        seen.add (juce::String (step) + (isLearning() ? " learning " + learning->getTarget().toString() : " idle"));
    };
    // The learn's modal loop may take more posted messages before the next learn begins:
    // the step runs once the condition holds, at the latest after five seconds. It looks
    // again from a timer, not a posted message: JUCE's queue delivers what is posted while it
    // delivers in the same pass, and a modal loop only sees that it ended between passes.
    std::function<void (std::function<bool()>, std::function<void()>, juce::uint32)> whenThen;
    whenThen = [&] (std::function<bool()> condition, std::function<void()> step, juce::uint32 deadline) {
        juce::Timer::callAfterDelay (1, [&, condition, step, deadline] {
            if (condition() || juce::Time::getMillisecondCounter() > deadline)
                step();
            else
                whenThen (condition, step, deadline);
        });
    };
    const auto once = [&] (std::function<bool()> condition, std::function<void()> step) {
        whenThen (std::move (condition), std::move (step), juce::Time::getMillisecondCounter() + 5000);
    };
    const auto learningTarget = [&] (const control::ControlAddress& address) {
        return [&, address] { return isLearning() && learning->getTarget() == address; };
    };

    once (learningTarget (ctl (3, 1, 1)), [&] {
        note ("pad");
        moveMouseOnto (*find ("hold")->getContent());
        ticks (4);
        once (learningTarget (ctl (3, 1, 2)), [&] {
            note ("hold");
            moveMouseOnto (*find ("locked")->getContent());
            ticks (4);
            once ([&] { return ! isLearning(); }, [&] { note ("locked"); });
        });
    });
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return seen.size() == 3 && ! isLearning(); }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    note ("after");

    juce::StringArray expected;
    expected.add ("pad learning " + hitText());
    expected.add ("hold learning " + holdText());
    expected.add ("locked idle");
    expected.add ("after idle");
    EXPECT_EQ (seen, expected) << seen.joinIntoString (" / ");
    EXPECT_TRUE (layer().isShowing()) << "learning stays on";
    EXPECT_TRUE (layer().getCurrentAddresses().isEmpty()) << "nothing is highlighted once the learn stopped";
}
} // namespace control_learning_testing
