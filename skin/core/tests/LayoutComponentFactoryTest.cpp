/*
 * Asks a LayoutComponentFactory for elements by tag and id and checks what the returned wrapper
 * holds: a registered component, a widget from a plug-in, nothing, or no wrapper at all. Fake
 * plug-ins make fake widgets that count themselves in a shared WidgetLog, so a test can tell a
 * widget that was not made from one made and thrown away. The plug-in installer is static state
 * shared by all factories, so tests clear it around their work. The last tests cover
 * ComponentPluginImplementation, which turns a widget class into a plug-in.
 */
#include "skin/core/LayoutComponentFactory.h"

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/LayoutComponentThatIsDragAndDropContainer.h"
#include "skin/core/SkinSourceBinaryData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace layout_component_factory_test
{
using sorvane::ComponentAdditionalBehaviour;
using sorvane::ComponentPlugin;
using sorvane::ComponentPluginImplementation;
using sorvane::LayoutComponent;
using sorvane::LayoutComponentFactory;
using sorvane::LayoutComponentStyle;
using sorvane::LayoutComponentThatIsDragAndDropContainer;

/** What the fake widgets of one test went through; shared so that it outlives them. */
struct WidgetLog
{
    // Atomic because one test makes widgets on two threads at once.
    std::atomic<int> made { 0 };
    std::atomic<int> deleted { 0 };
};

/** One call of `initialiseFromElement`, with what the widget was given. */
struct Initialisation
{
    // Copied during the call, so it shows whether the widget had been named before it was
    // initialised.
    juce::String nameAtThatTime;
    juce::String text;
    // The pointers are kept to compare addresses with what the test passed in.
    const LayoutComponentStyle* style = nullptr;
    sorvane::SkinSource* skin = nullptr;
    const juce::XmlElement* element = nullptr;
};

/** A skin widget of any type name that records its initialisation and counts its life. */
class FakeWidget : public juce::Component, public ComponentAdditionalBehaviour
{
public:
    FakeWidget (juce::String typeName, bool takesClicks, std::shared_ptr<WidgetLog> sharedLog)
        : type (std::move (typeName)), clicks (takesClicks), log (std::move (sharedLog))
    {
        ++log->made;
    }
    ~FakeWidget() override { ++log->deleted; }

    juce::String getTypeName() const override { return type; }
    bool interceptsMouseClicks() const override { return clicks; }
    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                sorvane::SkinSource* skin, sorvane::ScriptHost*,
                                const juce::XmlElement* element) override
    {
        // Appends instead of overwriting, so a second initialisation would show in the size.
        initialisations.push_back ({ getName(), elementText, &style, skin, element });
    }

    const juce::String type;
    const bool clicks;
    std::vector<Initialisation> initialisations;

private:
    std::shared_ptr<WidgetLog> log;
};

/** Counts the times a plug-in was asked while another thread was asking one too. */
struct Overlaps
{
    // The number of threads currently inside getTypeName(); above one means an overlap.
    std::atomic<int> inside { 0 };
    std::atomic<int> seen { 0 };
};

/** Answers one element name with a fake widget. */
class FakePlugin : public ComponentPlugin
{
public:
    FakePlugin (juce::String typeName, std::shared_ptr<WidgetLog> sharedLog, bool widgetsTakeClicks = true,
                Overlaps* overlapsToCount = nullptr)
        : type (std::move (typeName)), log (std::move (sharedLog)), clicks (widgetsTakeClicks), overlaps (overlapsToCount)
    {
    }

    // The caller owns the returned widget.
    juce::Component* create() override { return new FakeWidget (type, clicks, log); }
    juce::String getTypeName() override
    {
        if (overlaps == nullptr)
            return type;
        // fetch_add returns the value before the addition: the first thread gets 0, and a second
        // one entering before the decrement gets 1 and is counted as an overlap.
        if (overlaps->inside.fetch_add (1) != 0)
            ++overlaps->seen;
        // The copy is made while the thread still counts as inside, so the whole read of the name
        // is covered.
        auto name = type;
        --overlaps->inside;
        return name;
    }

private:
    const juce::String type;
    const std::shared_ptr<WidgetLog> log;
    const bool clicks;
    Overlaps* const overlaps;
};

/** A component made by program code, without the skin behaviour, counting its deletion. */
class CodeComponent : public juce::Component
{
public:
    // A null counter means that the deletion is not counted.
    explicit CodeComponent (std::atomic<int>* deletionCounter = nullptr) : deletions (deletionCounter) {}
    ~CodeComponent() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }

private:
    std::atomic<int>* deletions;
};

// Null both for a wrapper without content and for one that holds a registered CodeComponent.
FakeWidget* fakeWidgetOf (const LayoutComponent& wrapper) { return dynamic_cast<FakeWidget*> (wrapper.getContent()); }

bool isRoot (const LayoutComponent& wrapper)
{
    return dynamic_cast<const LayoutComponentThatIsDragAndDropContainer*> (&wrapper) != nullptr
        && dynamic_cast<const juce::DragAndDropContainer*> (&wrapper) != nullptr;
}

/** A factory with no installer and the fake plug-ins named like the skin's widgets, in the
    order the skin's element table gives them. */
class FactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the factory is made, since an installer left set would add its plug-ins
        // to this factory and upset the counts.
        LayoutComponentFactory::setPluginInstaller ({});
        factory = std::make_unique<LayoutComponentFactory>();
        // There is no plug-in for "body": a body element is expected to hold the "block" widget.
        for (const auto* type : { "empty", "debug-block", "block", "button", "progress" })
            factory->addPlugin (std::make_unique<FakePlugin> (type, log));
        // The sixth plug-in, and the only one here whose widgets decline clicks.
        factory->addPlugin (std::make_unique<FakePlugin> ("quiet", log, false));
    }

    void TearDown() override { LayoutComponentFactory::setPluginInstaller ({}); }

    // Passes neither a skin nor a script host; a test that needs a skin calls createComponent
    // itself. The unique_ptr takes over the raw pointer the factory returns.
    std::unique_ptr<LayoutComponent> make (const juce::String& tag, const juce::String& id,
                                           const juce::String& text = {})
    {
        return std::unique_ptr<LayoutComponent> (
            factory->createComponent (tag, id, text, style, nullptr, nullptr, &element, false));
    }

    std::shared_ptr<WidgetLog> log = std::make_shared<WidgetLog>();
    LayoutComponentStyle style;
    juce::XmlElement element { "element" };
    std::unique_ptr<LayoutComponentFactory> factory;
};

//==============================================================================
enum class Yields
{
    // No wrapper comes back, which differs from a wrapper without content.
    nothing,
    widget,
    registeredComponent
};

struct ElementCase
{
    const char* name;
    const char* tag;
    bool debug;
    bool registered;
    Yields yields;
    // Read only for cases that yield a widget; the others leave it empty.
    const char* widgetType;
    bool root;
};

// Lets gtest print the case's name instead of the raw bytes of the struct.
std::ostream& operator<< (std::ostream& out, const ElementCase& c) { return out << c.name; }

class FactoryElements : public FactoryTest, public ::testing::WithParamInterface<ElementCase>
{
};

TEST_P (FactoryElements, YieldTheWidgetTheNameDebugFlagAndRegistrationSelect)
{
    const auto& param = GetParam();
    // Declared before the wrapper, so the wrapper goes first and lets go of a component that still
    // exists.
    CodeComponent registeredComponent;
    if (param.registered)
        factory->registerComponent (&registeredComponent, "element-id");
    // With debug on, "block" yields "debug-block", "progress" yields nothing because no plug-in
    // answers a debug name for it, and "body" still holds a plain "block".
    style.debug.setValue (param.debug);

    const auto wrapper = make (param.tag, "element-id");

    if (param.yields == Yields::nothing)
    {
        EXPECT_EQ (wrapper, nullptr);
        // A null result alone would not reveal a widget that was made and then dropped.
        EXPECT_EQ (log->made.load(), 0);
        return;
    }

    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (isRoot (*wrapper), param.root);
    ASSERT_NE (wrapper->getContent(), nullptr);
    // The content takes the element's id as its name, and that includes a registered component.
    EXPECT_EQ (wrapper->getContent()->getName(), "element-id");

    if (param.yields == Yields::registeredComponent)
    {
        EXPECT_EQ (wrapper->getContent(), &registeredComponent);
        // The registration is settled before any plug-in makes a widget, even when the tag has
        // one.
        EXPECT_EQ (log->made.load(), 0);
    }
    else
    {
        const auto* widget = fakeWidgetOf (*wrapper);
        ASSERT_NE (widget, nullptr);
        EXPECT_EQ (widget->type, param.widgetType);
        // Exactly one, so a debug block is not made in addition to an ordinary one.
        EXPECT_EQ (log->made.load(), 1);
    }
}

// The rows show the precedence: a registered id beats the tag, the debug flag and the root role of
// a body; only without one do the tag and the flag choose. For example, "progress" with debug on
// yields nothing, but with a registered id it yields that component.
INSTANTIATE_TEST_SUITE_P (
    NameDebugAndRegistration, FactoryElements,
    ::testing::Values (
        ElementCase { "Block", "block", false, false, Yields::widget, "block", false },
        ElementCase { "DebugBlockIsItsDebugVariant", "block", true, false, Yields::widget, "debug-block", false },
        ElementCase { "Progress", "progress", false, false, Yields::widget, "progress", false },
        ElementCase { "DebugProgressHasNoVariant", "progress", true, false, Yields::nothing, "", false },
        ElementCase { "BodyIsARootBlock", "body", false, false, Yields::widget, "block", true },
        ElementCase { "DebugBodyIsAnOrdinaryRootBlock", "body", true, false, Yields::widget, "block", true },
        ElementCase { "LowerCaseButton", "button", false, false, Yields::widget, "button", false },
        ElementCase { "NamesAreCaseSensitive", "Button", false, false, Yields::nothing, "", false },
        ElementCase { "EmptyName", "", false, false, Yields::nothing, "", false },
        ElementCase { "RegisteredIdOverAWidgetName", "progress", false, true, Yields::registeredComponent, "", false },
        ElementCase { "RegisteredIdOverAnUnknownName", "Button", false, true, Yields::registeredComponent, "", false },
        ElementCase { "RegisteredIdOverDebug", "progress", true, true, Yields::registeredComponent, "", false },
        ElementCase { "RegisteredIdInABodyIsNoRoot", "body", false, true, Yields::registeredComponent, "", false },
        ElementCase { "RegisteredIdWithoutName", "", false, true, Yields::registeredComponent, "", false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (FactoryTest, RegisteredComponentIsPlacedOnceThenEmptyWrappersUntilReset)
{
    CodeComponent registeredComponent;
    factory->registerComponent (&registeredComponent, "menu");

    auto first = make ("block", "menu");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getContent(), &registeredComponent);

    // The id is still registered but its component is taken, so the result is an empty wrapper,
    // not the "block" widget.
    const auto second = make ("block", "menu");
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getContent(), nullptr);
    EXPECT_EQ (log->made.load(), 0);

    // Deleting the wrapper does not free the id again; only the reset below does.
    first.reset();
    const auto stillPlaced = make ("block", "menu");
    ASSERT_NE (stillPlaced, nullptr);
    EXPECT_EQ (stillPlaced->getContent(), nullptr);

    // Clears the mark that the component was placed but keeps the registration, so the next
    // element with this id gets it again.
    factory->resetRegisteredComponents();
    const auto afterReset = make ("block", "menu");
    ASSERT_NE (afterReset, nullptr);
    EXPECT_EQ (afterReset->getContent(), &registeredComponent);
}

TEST_F (FactoryTest, FirstRegistrationOfAnIdWins)
{
    CodeComponent firstComponent, secondComponent;
    factory->registerComponent (&firstComponent, "menu");
    // A second registration of a live id is ignored and does not replace the first.
    factory->registerComponent (&secondComponent, "menu");

    EXPECT_EQ (factory->getRegisteredComponent ("menu"), &firstComponent);
    const auto wrapper = make ("block", "menu");
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getContent(), &firstComponent);
}

TEST_F (FactoryTest, RegisteredComponentDeletedByItsOwnerIsNeverPlaced)
{
    auto* registeredComponent = new CodeComponent();
    factory->registerComponent (registeredComponent, "pad");
    // The factory does not own registered components and has to notice that this one is gone.
    delete registeredComponent;

    EXPECT_EQ (factory->getRegisteredComponent ("pad"), nullptr);
    // No plug-in answers "Button", so null shows that the dead registration no longer yields a
    // wrapper, not even an empty one.
    EXPECT_EQ (make ("Button", "pad"), nullptr);

    // With a known tag the element falls back to the plug-in's widget.
    const auto wrapper = make ("block", "pad");
    ASSERT_NE (wrapper, nullptr);
    ASSERT_NE (fakeWidgetOf (*wrapper), nullptr);
    EXPECT_EQ (fakeWidgetOf (*wrapper)->type, "block");

    CodeComponent replacement;
    // A dead entry does not hold on to its id, unlike a live one, where the first registration
    // wins.
    factory->registerComponent (&replacement, "pad");
    EXPECT_EQ (factory->getRegisteredComponent ("pad"), &replacement);
}

TEST_F (FactoryTest, UnregisteringForgetsEveryIdOfThatComponentOnly)
{
    CodeComponent withdrawn, kept;
    factory->registerComponent (&withdrawn, "pad");
    factory->registerComponent (&withdrawn, "pad-copy");
    factory->registerComponent (&kept, "menu");

    // Goes by component, not by id, so one call removes both "pad" and "pad-copy".
    factory->unregisterComponent (&withdrawn);

    EXPECT_EQ (factory->getRegisteredComponent ("pad"), nullptr);
    EXPECT_EQ (factory->getRegisteredComponent ("pad-copy"), nullptr);
    EXPECT_EQ (factory->getRegisteredComponent ("menu"), &kept);
    EXPECT_EQ (make ("Button", "pad"), nullptr);
}

TEST_F (FactoryTest, WrapperDeletesTheWidgetsTheFactoryMadeButNeverARegisteredComponent)
{
    // The temporary wrapper is deleted on the spot, and its widget must go with it.
    make ("block", "made").reset();
    make ("body", "root").reset();
    EXPECT_EQ (log->made.load(), 2);
    EXPECT_EQ (log->deleted.load(), 2);

    // Declared before the component that counts into it, so it is still there when that
    // component's destructor runs.
    std::atomic<int> registeredDeletions { 0 };
    CodeComponent registeredComponent (&registeredDeletions);
    factory->registerComponent (&registeredComponent, "menu");
    auto wrapper = make ("block", "menu");
    // While it is placed, the registered component is a child of the wrapper, though not owned by
    // it.
    ASSERT_EQ (registeredComponent.getParentComponent(), wrapper.get());

    wrapper.reset();
    EXPECT_EQ (registeredDeletions.load(), 0);
    // The wrapper must also detach the component, or its owner would be left with a pointer to a
    // deleted parent.
    EXPECT_EQ (registeredComponent.getParentComponent(), nullptr);
}

TEST_F (FactoryTest, WidgetIsNamedThenInitialisedOnceWithTheElementAndItsText)
{
    // Finds no resources; the test needs only the address of a skin to see it passed on.
    sorvane::SkinSourceBinaryData skin ("", [] (const juce::String&, int&) -> const void* { return nullptr; });

    const std::unique_ptr<LayoutComponent> wrapper (
        factory->createComponent ("block", "tempo", "120 bpm", style, &skin, nullptr, &element, false));

    ASSERT_NE (wrapper, nullptr);
    const auto* widget = fakeWidgetOf (*wrapper);
    ASSERT_NE (widget, nullptr);
    ASSERT_EQ (widget->initialisations.size(), 1u);
    // Refers into the widget's own vector, so it is valid only as long as the wrapper lives.
    const auto& call = widget->initialisations.front();
    EXPECT_EQ (call.nameAtThatTime, "tempo");
    EXPECT_EQ (call.text, "120 bpm");
    EXPECT_EQ (call.style, &style);
    EXPECT_EQ (call.skin, &skin);
    EXPECT_EQ (call.element, &element);
    // The wrapper keeps the text as well as handing it to the widget.
    EXPECT_EQ (wrapper->text, "120 bpm");
}

TEST_F (FactoryTest, ElementWithoutWidgetMakesNoWidgetAtAll)
{
    EXPECT_EQ (make ("Button", ""), nullptr);
    EXPECT_EQ (make ("unknown", "some-id"), nullptr);
    EXPECT_EQ (log->made.load(), 0);
}

//==============================================================================
enum class Source
{
    clickingWidget,
    quietWidget,
    // Has no ComponentAdditionalBehaviour to ask about clicks, and counts as taking them.
    plainRegisteredComponent
};

struct ClickCase
{
    const char* name;
    Source source;
    // Without a value the style property stays unset and the widget decides; false is a real
    // setting that turns clicks off.
    std::optional<bool> forceHandleMouseEvents;
    bool expectedClicks;
};

std::ostream& operator<< (std::ostream& out, const ClickCase& c) { return out << c.name; }

class FactoryClicks : public FactoryTest, public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P (FactoryClicks, WrapperAndWidgetTakeClicksAsTheWidgetOrTheStyleSays)
{
    const auto& param = GetParam();
    CodeComponent registeredComponent;
    if (param.source == Source::plainRegisteredComponent)
        factory->registerComponent (&registeredComponent, "element-id");
    if (param.forceHandleMouseEvents.has_value())
        style.forceHandleMouseEvents.setValue (*param.forceHandleMouseEvents);

    // For a registered component the "block" tag does not matter, since the id takes precedence.
    const auto wrapper = make (param.source == Source::quietWidget ? "quiet" : "block", "element-id");
    ASSERT_NE (wrapper, nullptr);
    ASSERT_NE (wrapper->getContent(), nullptr);

    for (const auto* component : { static_cast<juce::Component*> (wrapper.get()), wrapper->getContent() })
    {
        // Both flags start at the opposite of what is expected, so a call that left them untouched
        // would fail the checks.
        bool self = ! param.expectedClicks, children = false;
        component->getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, param.expectedClicks);
        // Clicks for child components stay on even where the component itself takes none.
        EXPECT_TRUE (children);
    }
}

INSTANTIATE_TEST_SUITE_P (
    ForceHandleMouseEvents, FactoryClicks,
    ::testing::Values (ClickCase { "WidgetThatTakesClicks", Source::clickingWidget, std::nullopt, true },
                       ClickCase { "WidgetThatTakesNone", Source::quietWidget, std::nullopt, false },
                       ClickCase { "StyleForcesClicksOn", Source::quietWidget, true, true },
                       ClickCase { "StyleForcesClicksOff", Source::clickingWidget, false, false },
                       ClickCase { "PlainRegisteredComponent", Source::plainRegisteredComponent, std::nullopt, true },
                       ClickCase { "PlainRegisteredComponentForcedOff", Source::plainRegisteredComponent, false,
                                   false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (FactoryTest, FirstPluginAnsweringANameMakesTheWidget)
{
    auto laterLog = std::make_shared<WidgetLog>();
    // Appended behind the fixture's own "block" plug-in, which must keep answering; its separate
    // log shows which of the two made the widget. Six plug-ins from SetUp and this one make seven.
    factory->addPlugin (std::make_unique<FakePlugin> ("block", laterLog));
    EXPECT_EQ (factory->getNumPlugins(), 7);

    const std::unique_ptr<juce::Component> widget (factory->createWidget ("block"));

    ASSERT_NE (widget, nullptr);
    EXPECT_EQ (log->made.load(), 1);
    EXPECT_EQ (laterLog->made.load(), 0);
    EXPECT_EQ (factory->createWidget ("absent"), nullptr);
}

TEST_F (FactoryTest, WidgetsAreMadeFromTwoThreadsWhilePluginsAreAppended)
{
    constexpr int rounds = 1000;
    constexpr int appended = 200;
    // The plug-in list is walked by one thread at a time: plug-ins answer their names from
    // widgets that are not made for several threads.
    Overlaps overlaps;
    // Its name is not asked for by either maker; it is there to be passed by the searches and to
    // notice two of them at once.
    factory->addPlugin (std::make_unique<FakePlugin> ("counted", log, true, &overlaps));
    // Three arrivals, two makers and one appender, release all threads together, so that their
    // work really overlaps.
    std::latch start (3);
    std::atomic<int> wrongAnswers { 0 };
    // One list for each maker, so the lists need no lock.
    std::vector<juce::Component*> made[2];

    // Off the message thread: the widgets only get made there and go back to the message
    // thread, which deletes them after the threads have ended.
    const auto maker = [&] (std::vector<juce::Component*>& out) {
        start.arrive_and_wait();
        for (int round = 0; round < rounds; ++round)
        {
            auto* widget = factory->createWidget ("block");
            auto* fake = dynamic_cast<FakeWidget*> (widget);
            // A wrong type or a null widget counts as an error; gathering errors in an atomic
            // leaves the checks to the main thread.
            if (fake == nullptr || fake->type != "block")
                ++wrongAnswers;
            if (widget != nullptr)
                out.push_back (widget);
            // A name without a plug-in makes the search go through the whole list, past the
            // counting plug-in and those being appended.
            if (factory->createWidget ("absent") != nullptr)
                ++wrongAnswers;
        }
    };
    const auto appender = [&] {
        start.arrive_and_wait();
        // Adds "late-0" to "late-199" while the makers search.
        for (int i = 0; i < appended; ++i)
            factory->addPlugin (std::make_unique<FakePlugin> ("late-" + juce::String (i), log));
    };

    // std::thread copies its arguments, so std::ref is needed for the maker to fill the vector
    // declared here.
    std::thread first (maker, std::ref (made[0]));
    std::thread second (maker, std::ref (made[1]));
    std::thread third (appender);
    // All three must have ended before the lists, the counters and the plug-in count are read.
    first.join();
    second.join();
    third.join();

    EXPECT_EQ (wrongAnswers.load(), 0);
    EXPECT_EQ (overlaps.seen.load(), 0);
    // Six from SetUp, the counting one and 200 appended: 207, so no append was lost.
    EXPECT_EQ (factory->getNumPlugins(), 7 + appended);
    // The last name appended, "late-199", must be found too.
    const std::unique_ptr<juce::Component> late (factory->createWidget ("late-" + juce::String (appended - 1)));
    EXPECT_NE (late, nullptr);

    for (auto& widgets : made)
    {
        // One widget for each round, 1000 for each maker; they are deleted below because
        // createWidget gave up ownership.
        EXPECT_EQ ((int) widgets.size(), rounds);
        for (auto* widget : widgets)
            delete widget;
    }
}

//==============================================================================
TEST (LayoutComponentFactoryInstaller, RunsInEveryFactoryMadeAfterItIsSet)
{
    auto log = std::make_shared<WidgetLog>();
    LayoutComponentFactory::setPluginInstaller ({});
    // Made before the installer is set; setting it later must not reach back into this factory.
    const LayoutComponentFactory before;

    LayoutComponentFactory::setPluginInstaller (
        [log] (LayoutComponentFactory& factory) { factory.addPlugin (std::make_unique<FakePlugin> ("block", log)); });
    LayoutComponentFactory after;
    // Cleared before the checks, so that a failure cannot leave it set for other tests.
    LayoutComponentFactory::setPluginInstaller ({});
    const LayoutComponentFactory withoutInstaller;

    EXPECT_EQ (before.getNumPlugins(), 0);
    EXPECT_EQ (after.getNumPlugins(), 1);
    EXPECT_EQ (withoutInstaller.getNumPlugins(), 0);
    // The plug-in installed at construction stays although the installer has been cleared since.
    const std::unique_ptr<juce::Component> widget (after.createWidget ("block"));
    EXPECT_NE (widget, nullptr);
}

TEST (LayoutComponentFactoryInstaller, WithoutPluginsOnlyRegisteredComponentsAreWrapped)
{
    LayoutComponentFactory::setPluginInstaller ({});
    LayoutComponentFactory factory;
    LayoutComponentStyle style;
    CodeComponent registeredComponent;
    factory.registerComponent (&registeredComponent, "menu");

    EXPECT_EQ (factory.createComponent ("block", "", {}, style, nullptr, nullptr, nullptr, false), nullptr);
    // Even a body gives null, since its "block" widget has no plug-in here.
    EXPECT_EQ (factory.createComponent ("body", "", {}, style, nullptr, nullptr, nullptr, false), nullptr);
    const std::unique_ptr<LayoutComponent> wrapper (
        factory.createComponent ("block", "menu", {}, style, nullptr, nullptr, nullptr, false));
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getContent(), &registeredComponent);
}

//==============================================================================
/** A skin widget with a default constructor, as the plug-in of a widget class needs. */
class PrototypedWidget : public juce::Component, public ComponentAdditionalBehaviour
{
public:
    PrototypedWidget() { ++constructed; }
    juce::String getTypeName() const override { return "prototyped"; }

    // Shared by all instances and not set back, so a test compares it with its value at the start.
    static inline std::atomic<int> constructed { 0 };
};

/** A juce component without the skin behaviour, named by its constructor. */
class NamedPlainComponent : public juce::Component
{
public:
    NamedPlainComponent() : juce::Component ("plain-name") {}
};

TEST (ComponentPluginImplementation, AnswersTheWidgetsTypeNameAndMakesAFreshWidgetEachTime)
{
    const int before = PrototypedWidget::constructed.load();
    ComponentPluginImplementation<PrototypedWidget> plugin;
    // The plug-in makes one widget of its own on construction.
    EXPECT_EQ (PrototypedWidget::constructed.load(), before + 1);
    EXPECT_EQ (plugin.getTypeName(), "prototyped");

    const std::unique_ptr<juce::Component> first (plugin.create());
    const std::unique_ptr<juce::Component> second (plugin.create());

    // One from the plug-in and two from create(); asking for the type name made none.
    EXPECT_EQ (PrototypedWidget::constructed.load(), before + 3);
    EXPECT_NE (dynamic_cast<PrototypedWidget*> (first.get()), nullptr);
    EXPECT_NE (first.get(), second.get());
}

TEST (ComponentPluginImplementation, ComponentWithoutSkinBehaviourAnswersItsJuceName)
{
    ComponentPluginImplementation<NamedPlainComponent> plugin;
    // Without getTypeName() to call, the plug-in takes the component's name, which the default
    // constructor must therefore have set.
    EXPECT_EQ (plugin.getTypeName(), "plain-name");
}
} // namespace layout_component_factory_test
