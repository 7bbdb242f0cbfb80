// Opening the "Mappings" pane on a keyboard controller that maps 2,000 keys (goal: at most
// 200 ms), and a search typed into it. The catalogue is what a performer's set-up offers:
// the pads, eight columns with their effects, the mixer, sixteen sampler slots, the
// transport, the browser with its commands and the program's commands; every control has
// a key and some, spread over all of them, a second. Headless: the pane has no window, so
// the tree view's asynchronous layout is delivered by running the message queue until it
// is empty. "mappings" is what the set holds, "tree_items" the groups and rows built.

#include "control/centre/ControlCenter.h"
#include "control/aliases/AliasTranslator.h"
#include "mapping/circuits/KeyboardEventMappingSet.h"
#include "mapping/editors/EventMappingEditor.h"
#include "testing/MessagePump.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace
{
using namespace control;
using Clock = std::chrono::steady_clock;

constexpr int mappingCount = 2000;
constexpr double openGoalMs = 200.0;

struct Category
{
    const char* name;
    int family;
    int instances;
    int controls;
};

// Families and sizes of a full set-up; the instances of a column or a slot are its number.
constexpr Category categories[] = {
    { "Pads", 10, 1, 512 },     { "Column", 11, 8, 48 },  { "Effect", 12, 8, 32 }, { "Mixer", 13, 1, 160 },
    { "Sampler", 14, 16, 24 }, { "Transport", 15, 1, 64 }, { "Browser", 16, 1, 48 },
};
constexpr int browserCommands = 16;
constexpr int applicationCommands = 120;

/** The program's controls as one controllable: every category above, with a hidden and
    an output-only control in each, and the commands. */
class SetUpControls : public Controllable
{
public:
    SetUpControls()
    {
        for (const auto& category : categories)
            for (int instance = 1; instance <= category.instances; ++instance)
                for (int number = 1; number <= category.controls; ++number)
                {
                    const ControlAddress address (ControlFamily ((uint8_t) category.family), ControlInstance ((uint8_t) instance),
                                                  ControlNumber ((uint16_t) number));
                    auto& d = add (address, category.name, "Control " + juce::String (number),
                                   juce::String (category.name) + " control " + juce::String (number));
                    d.hidden = number == category.controls;
                    d.direction = number == category.controls - 1 ? Out : In;
                }
        for (int i = 0; i < browserCommands; ++i)
            add (ControlAddress (ApplicationCommandId ((uint32_t) (0x4000 + i))), "Browser", "Browse " + juce::String (i),
                 "Browser command " + juce::String (i));
        for (int i = 0; i < applicationCommands; ++i)
            add (ControlAddress (ApplicationCommandId ((uint32_t) (0x3000 + i))), "Application", "Command " + juce::String (i),
                 "Program command " + juce::String (i));
    }

    /** The controls a key may drive, in catalogue order (1,872 of them). */
    std::vector<ControlAddress> mappable() const
    {
        std::vector<ControlAddress> addresses;
        for (const auto& d : descriptions)
            if (! d.hidden && d.isInput())
                addresses.push_back (d.address);
        return addresses;
    }

    int getNumControls() override { return (int) descriptions.size(); }
    bool getControlDescription (int index, ControlDescription& description) override
    {
        if (index < 0 || index >= (int) descriptions.size())
            return false;
        description = descriptions[(size_t) index];
        return true;
    }
    bool performAction (const ControlCommand&, const Modifiers&) override { return true; }
    bool handleAction (const ControlCommand&, const Modifiers&) override { return true; }
    Controllable* getNextControllable() override { return nullptr; }
    bool findControlDescription (const ControlAddress& address, ControlDescription& description) override
    {
        const auto found = byAddress.find (address);
        if (found == byAddress.end())
            return false;
        description = descriptions[found->second];
        return true;
    }
    bool getControlValue (const ControlAddress&, ControlValue&) override { return false; }

private:
    ControlDescription& add (const ControlAddress& address, const juce::String& category, const juce::String& name,
                             const juce::String& text)
    {
        ControlDescription d;
        d.address = address;
        d.category = category;
        d.name = name;
        d.description = text;
        d.valueType = ControlValue::Trigger;
        byAddress[address] = descriptions.size();
        descriptions.push_back (d);
        return descriptions.back();
    }

    std::vector<ControlDescription> descriptions;
    std::map<ControlAddress, size_t> byAddress;
};

struct Translator : AliasTranslator
{
    bool textToAddress (const juce::String& text, ControlAddress& address) override { return address.fromString (text); }
    juce::String addressToText (const ControlAddress& address) override { return address.toString(); }
};

class UserController : public Controller
{
public:
    ControllerDocument& getDocument() override { return document; }
    bool isBuiltin() const override { return false; }
    void drawIcon (juce::Graphics&, juce::Rectangle<int>) override {}

private:
    XmlControllerDocument document { -1 };
};

class KeyboardMapping : public ControllerMapping
{
public:
    KeyboardMapping (core::Ref<EventMappingSet> set, AliasTranslator& translator) : ControllerMapping (std::move (set), nullptr, translator) {}
    void learn (const ControlAddress&, int, juce::Component*) override {}
    int getKind() const override { return keyboard; }
};

/** The i-th of 2,072 distinct key combinations: a key without letter case (letters are
    filed upper-case, so a and A are one key) of a Latin or a Japanese layout under one of
    the eight combinations of shift, ctrl and alt. */
KeyboardEvent keyNumber (int i)
{
    static const std::vector<int> codes = [] {
        std::vector<int> c;
        for (const auto& [first, last] : { std::pair { 33, 96 }, { 123, 126 }, { 161, 191 }, { 0x4E00, 0x4E9F } })
            for (int code = first; code <= last; ++code)
                c.push_back (code);
        return c;
    }();
    const int modifierBits[] = { 0,
                                 juce::ModifierKeys::shiftModifier,
                                 juce::ModifierKeys::ctrlModifier,
                                 juce::ModifierKeys::altModifier,
                                 juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier,
                                 juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier,
                                 juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier,
                                 juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier };
    const int code = codes[(size_t) i % codes.size()];
    return KeyboardEvent (juce::KeyPress (code, juce::ModifierKeys (modifierBits[(size_t) i / codes.size()]), (juce::juce_wchar) code));
}

/** Delivers what the message queue holds, and what that posts in turn. */
void drainMessages()
{
    for (int round = 0; round < 2; ++round)
    {
        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        while (! *reached)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
}

/** A centre over the set-up's controls and a user keyboard controller mapping 2,000
    keys over them; the pane is 800 × 600. */
struct MappedSetUp
{
    MappedSetUp()
    {
        centre->setRootControllable (&controls);
        centre->registerControllable (&controls);
        centre->finishRegistration();
        quelbrane_testing::pumpUntil ([this] { return ! centre->isRegistrationThreadRunning(); }, 30000);

        keyboardSet = new KeyboardEventMappingSet (*centre);
        set = keyboardSet;
        const auto addresses = controls.mappable();
        // A key for every control, then second keys spread evenly until 2,000 are mapped.
        int key = 0;
        for (size_t i = 0; i < addresses.size() && key < mappingCount; ++i)
            set->addMappingFor (addresses[i], keyNumber (key++), {}, -1);
        const int seconds = mappingCount - key;
        for (int i = 0; seconds > 0 && i < seconds; ++i)
            set->addMappingFor (addresses[(size_t) i * addresses.size() / (size_t) seconds], keyNumber (key++), {}, -1);
        mapped = keyboardSet->getNumMappings();
        mapping = new KeyboardMapping (set, translator);
        mapping->setController (new UserController());
        editor.setSize (800, 600);
    }

    ~MappedSetUp()
    {
        editor.setControllerMapping ({});
        mapping = nullptr;
        set = nullptr;
        centre.reset();
    }

    /** Shows the mapping with every group open, as a performer who left them open finds it. */
    void open()
    {
        editor.setControllerMapping (mapping);
        for (int i = 0; i < editor.getNumSubItems(); ++i)
            editor.getSubItem (i)->setOpen (true);
        drainMessages();
    }

    int countItems() const
    {
        int items = 0;
        for (int i = 0; i < editor.getNumSubItems(); ++i)
            items += 1 + editor.getSubItem (i)->getNumSubItems();
        return items;
    }

    SetUpControls controls;
    Translator translator;
    std::unique_ptr<ControlCenter> centre = std::make_unique<ControlCenter>();
    KeyboardEventMappingSet* keyboardSet = nullptr; // owned by `set`
    core::Ref<EventMappingSet> set;
    core::Ref<KeyboardMapping> mapping;
    EventMappingEditor editor;
    int mapped = 0;
};

void BM_OpenMappingTreeOf2000Mappings (benchmark::State& state)
{
    MappedSetUp setUp;
    double totalMs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        setUp.editor.setControllerMapping ({});
        drainMessages();
        state.ResumeTiming();

        const auto start = Clock::now();
        setUp.open();
        totalMs += std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }
    quelbrane_benchmarks::reportAgainstGoal (state, "open_ms", totalMs, openGoalMs, "opens in at most 200 ms");
    state.counters["mappings"] = setUp.mapped;
    state.counters["tree_items"] = setUp.countItems();
}

/** A word typed into the open tree's search field (every group open), then cleared. */
void BM_SearchMappingTreeOf2000Mappings (benchmark::State& state)
{
    MappedSetUp setUp;
    setUp.open();
    double totalMs = 0;
    int shown = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        setUp.editor.getSearchField().setText ("column 1", false);
        setUp.editor.textEditorTextChanged (setUp.editor.getSearchField());
        drainMessages();
        totalMs += std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        shown = setUp.countItems();

        state.PauseTiming();
        setUp.editor.getSearchField().setText ({}, false);
        setUp.editor.textEditorTextChanged (setUp.editor.getSearchField());
        drainMessages();
        state.ResumeTiming();
    }
    quelbrane_benchmarks::reportAgainstGoal (state, "search_ms", totalMs, openGoalMs, "a search rebuilds in at most 200 ms");
    state.counters["items_shown"] = shown;
}

BENCHMARK (BM_OpenMappingTreeOf2000Mappings)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_SearchMappingTreeOf2000Mappings)->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace
