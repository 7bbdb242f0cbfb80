/*
 * Checks that a mapper's learning window gets its colours from one look-and-feel, that a routing
 * object puts the mapper between an event source and the mapping set for as long as its scope
 * lasts, and how conflict texts are joined into a sentence. PassThroughMapper records an event
 * that enters its input pin and pushes it on through its output pin. RoutingTest connects the
 * source to the set first, so its tests start from the plain path and compare what the mapper saw
 * with the keys the set processed.
 */
#include "control/learn/LiveMapper.h"
#include "control/learn/LiveMapperRouting.h"
#include "control/learn/tests/LearnTestSupport.h"

#include <thread>

namespace control
{
namespace live_mapper_tests
{
using namespace centre_testing;
using namespace learn_testing;

/** A mapper with pins and a window of its own, as a controller kind would build one. */
class PassThroughMapper : public LiveMapper, public mapping::Chip
{
public:
    explicit PassThroughMapper (ControlCenter& centre) : LiveMapper (centre)
    {
        input = new LearnEventPin (this);
        output = new LearnEventPin (this);
        addInputPin ("input", input, {});
        addOutputPin ("output", output);
    }

    // Runs before the LiveMapper part is destroyed, so the window goes while the mapper's
    // look-and-feel still exists.
    ~PassThroughMapper() override { closeWindow(); }

    // The push happens whether or not the output pin is connected, so the wiring alone decides if
    // the set hears the event as well.
    void inputChanged (mapping::ChipPin*) override
    {
        seen.push_back (input->getEvent().getKey());
        output->pushEvent (input->getEvent());
    }

    using mapping::Chip::getInputPin;
    using mapping::Chip::getOutputPin;
    // The using-declarations above keep Chip's own overloads callable, which these two overrides
    // would otherwise hide.
    mapping::ChipPin* getInputPin() override { return input; }
    mapping::ChipPin* getOutputPin() override { return output; }

    // Returns null because the tests look at the window member directly; a second call replaces
    // the component from the first.
    LiveMapperWindow* createWindow (juce::Component* parent) override
    {
        window = std::make_unique<juce::Component>();
        applyLookAndFeel (*window, parent);
        return nullptr;
    }

    void closeWindow() override { window.reset(); }

    LearnEventPin* input;
    LearnEventPin* output;
    std::unique_ptr<juce::Component> window;
    std::vector<int32_t> seen;
};

// Makes a LookAndFeel_V2, where a mapper without a parent gets a V4, so the type alone tells which
// way the look-and-feel was made.
struct FactoryParent : juce::Component, LookAndFeelFactory
{
    std::unique_ptr<juce::LookAndFeel> createLookAndFeel() override
    {
        ++made;
        return std::make_unique<juce::LookAndFeel_V2>();
    }
    int made = 0;
};

class LiveMapperTest : public CentreTest
{
protected:
    // The mapper and the set were both built on the centre, so they are released before the base
    // class tears down.
    void TearDown() override
    {
        mapper = nullptr;
        set = nullptr;
        CentreTest::TearDown();
    }

    // These initialisers run in the fixture's constructor, before SetUp, so centre has to exist by
    // the time CentreTest is constructed.
    core::Ref<LearnMappingSet> set { new LearnMappingSet (*centre, false) };
    core::Ref<PassThroughMapper> mapper { new PassThroughMapper (*centre) };
};

TEST_F (LiveMapperTest, TheLearnWindowIsColouredForLearning)
{
    mapper->createWindow (nullptr);
    auto* lookAndFeel = mapper->getLookAndFeel();
    ASSERT_NE (lookAndFeel, nullptr);
    EXPECT_EQ (&mapper->window->getLookAndFeel(), lookAndFeel);
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (lookAndFeel), nullptr) << "JUCE's kind without a parent";

    const struct
    {
        int id;
        uint8_t r, g, b;
    } colours[] = {
        { juce::PopupMenu::backgroundColourId, 198, 206, 217 },
        { juce::PopupMenu::textColourId, 21, 21, 21 },
        { juce::PopupMenu::highlightedTextColourId, 240, 135, 48 },
        { juce::PopupMenu::highlightedBackgroundColourId, 68, 68, 68 },
        { juce::PopupMenu::headerTextColourId, 21, 21, 21 },
        { juce::ComboBox::buttonColourId, 240, 135, 48 },
        { juce::ComboBox::outlineColourId, 21, 21, 21 },
        { juce::ComboBox::backgroundColourId, 198, 206, 217 },
        { juce::ComboBox::textColourId, 21, 21, 21 },
        { juce::TextButton::buttonColourId, 198, 206, 217 },
        { juce::TextButton::buttonOnColourId, 240, 135, 48 },
        { juce::Label::textColourId, 21, 21, 21 },
        { juce::ListBox::backgroundColourId, 85, 85, 85 },
        { juce::AlertWindow::textColourId, 68, 68, 68 },
        { juce::AlertWindow::outlineColourId, 21, 21, 21 },
        { juce::AlertWindow::backgroundColourId, 237, 237, 237 },
        { juce::TextEditor::outlineColourId, 21, 21, 21 },
        { juce::TextEditor::backgroundColourId, 198, 206, 217 },
        { juce::TextEditor::textColourId, 21, 21, 21 },
    };
    // Looks the colours up through the window, which also proves that they reach a component and
    // are not merely stored.
    for (const auto& c : colours)
        EXPECT_EQ (mapper->window->findColour (c.id), juce::Colour (c.r, c.g, c.b)) << std::hex << c.id;
}

TEST_F (LiveMapperTest, TheParentMakesTheLookAndFeelOnceForEveryWindowOfTheMapper)
{
    FactoryParent parent;
    mapper->createWindow (&parent);
    auto* first = mapper->getLookAndFeel();
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V2*> (first), nullptr);
    // The learning colours are laid over a look-and-feel from the parent too, not just over the
    // default one.
    EXPECT_EQ (mapper->window->findColour (juce::ComboBox::buttonColourId), juce::Colour (240, 135, 48));

    // The look-and-feel belongs to the mapper and outlives the window: after closing and
    // reopening, the count is still 1 and the address is the same.
    mapper->closeWindow();
    mapper->createWindow (&parent);
    EXPECT_EQ (parent.made, 1);
    EXPECT_EQ (mapper->getLookAndFeel(), first);
    EXPECT_EQ (&mapper->window->getLookAndFeel(), first);
}

/** The event source feeds the mapping set; while learning it feeds the mapper. */
class RoutingTest : public LiveMapperTest
{
protected:
    void SetUp() override
    {
        source.setOutput();
        ASSERT_TRUE (source.connect (set->getInputPin()));
    }

    void push (int32_t key) { source.pushEvent (LearnEvent (key)); }

    LearnEventPin source { nullptr };
};

TEST_F (RoutingTest, ALearnedTargetThatKeepsReactingStillReceivesTheEvents)
{
    // Key 1 is pushed while the routing exists and reaches the set only if keepsReacting is true;
    // key 2 comes after its scope and goes to the set alone.
    for (bool keepsReacting : { false, true })
    {
        set->processedKeys.clear();
        mapper->seen.clear();
        {
            LiveMapperRouting routing (source, *set->getInputPin(), *mapper, keepsReacting, set->getCircuitLock());
            EXPECT_EQ (routing.passesEventsOn(), keepsReacting);
            push (1);
            EXPECT_EQ (mapper->seen, (std::vector<int32_t> { 1 }));
            EXPECT_EQ (set->processedKeys, (keepsReacting ? std::vector<int32_t> { 1 } : std::vector<int32_t> {}));
        }
        push (2);
        EXPECT_EQ (mapper->seen, (std::vector<int32_t> { 1 })) << "the mapper is out of the way again";
        // Looks at the last key only, because key 1 is still in the list in the round with
        // keepsReacting.
        EXPECT_EQ (set->processedKeys.back(), 2);
        EXPECT_EQ (source.getConnections().size(), 1u);
        EXPECT_FALSE (mapper->output->isConnectedTo (set->getInputPin()));
    }
}

TEST_F (RoutingTest, ASourceThatDidNotFeedTheSetIsNotConnectedToItAfterwards)
{
    // Undoes the connection from SetUp, so the routing finds a source that did not feed the set
    // and must restore exactly that.
    source.disconnect (set->getInputPin());
    {
        LiveMapperRouting routing (source, *set->getInputPin(), *mapper, true, set->getCircuitLock());
        push (1);
    }
    EXPECT_TRUE (source.getConnections().empty());
}

TEST_F (RoutingTest, PinsAreRewiredUnderTheSetsCircuitLock)
{
    std::vector<bool> heldElsewhere;
    // Tries the lock from a second thread because a juce::CriticalSection is re-entrant: the
    // thread holding it could enter again and would learn nothing. The join makes the result ready
    // before it is read.
    auto checkLock = [&] {
        bool acquired = false;
        std::thread other ([&] {
            acquired = set->getCircuitLock().tryEnter();
            if (acquired)
                set->getCircuitLock().exit();
        });
        other.join();
        heldElsewhere.push_back (! acquired);
    };
    // Set after SetUp has connected the source, so that first connection is not counted.
    source.onConnect = checkLock;
    mapper->output->onConnect = checkLock;
    {
        LiveMapperRouting routing (source, *set->getInputPin(), *mapper, true, set->getCircuitLock());
        EXPECT_EQ (heldElsewhere.size(), 2u) << "the source to the mapper, the mapper to the set";
    }
    EXPECT_EQ (heldElsewhere.size(), 3u) << "the source back to the set";
    // The callbacks capture locals by reference while the pins outlive the test body, so they are
    // cleared here.
    source.onConnect = nullptr;
    mapper->output->onConnect = nullptr;
    for (bool held : heldElsewhere)
        EXPECT_TRUE (held);
}

// An empty list gives an empty text without a full stop, and equal texts are not merged: two "A"
// entries are both quoted.
TEST (ConflictList, QuotesEveryTextAndJoinsTheLastTwoWithAnAmpersand)
{
    const struct
    {
        juce::StringArray texts;
        const char* list;
    } cases[] = {
        { {}, "" },
        { { "A" }, "\"A\"." },
        { { "A", "B" }, "\"A\" & \"B\"." },
        { { "A", "B", "C" }, "\"A\", \"B\" & \"C\"." },
        { { "A", "B", "C", "D" }, "\"A\", \"B\", \"C\" & \"D\"." },
        { { "A", "A" }, "\"A\" & \"A\"." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatConflictList (c.texts), c.list);
}
} // namespace live_mapper_tests
} // namespace control
