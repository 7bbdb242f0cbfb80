/*
 * Supplies the fixture and fakes for testing the road that carries widget events to scripts and
 * control commands. The fixture registers one fake control per value type with a real control
 * centre, then gives the road callbacks that record script runs and console lines. Scripts and
 * commands also go into one shared journal, which lets a test check their order across both kinds.
 * Further helpers build commands, wrap widgets in layout components and decode JavaScript string
 * literals. Registration has to finish before the centre gets its root, and the root is cleared
 * before the centre goes.
 */
#pragma once

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponent.h"
#include "skin/scripting/WidgetEventRoad.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace control
{
// GoogleTest finds this by argument-dependent lookup, so it must stay in the command's own
// namespace; elsewhere a failed comparison would not print the readable text.
inline void PrintTo (const ControlCommand& command, std::ostream* stream)
{
    *stream << command.toString();
}
} // namespace control

namespace event_road_testing
{
using control::ControlAction;
using control::ControlAddress;
using control::ControlCommand;
using control::ControlValue;

// Family and instance are fixed, so two addresses made here differ just by number. The number is
// cut to 16 bits.
inline ControlAddress ctl (int number)
{
    return ControlAddress (control::ControlFamily (3), control::ControlInstance (1), control::ControlNumber ((uint16_t) number));
}

inline ControlAddress appCommand()
{
    return ControlAddress (control::ApplicationCommandId (0x2001));
}

/** The fixture's control of the value type: numbers 10 + type. */
inline ControlAddress addressOf (int32_t valueType)
{
    return ctl (10 + valueType);
}

/** What happened, in order: scripts handed to the runner and commands the controls took. */
struct Journal
{
    std::vector<juce::String> entries;
};

/** Controls of every value type that record the commands they are given. */
class FakeControls : public control::Controllable
{
public:
    explicit FakeControls (Journal& sharedJournal) : journal (sharedJournal) {}

    // The name comes from the count before the push, so the first control is "control0" and names
    // follow the index. Duplicate addresses are not refused; findControlDescription then answers
    // the earliest.
    void addControl (const ControlAddress& address, int32_t valueType, const juce::String& category = "Pads")
    {
        control::ControlDescription d;
        d.address = address;
        d.category = category;
        d.name = "control" + juce::String (descriptions.size());
        d.direction = control::InOut;
        d.valueType = valueType;
        descriptions.push_back (d);
    }

    int getNumControls() override { return (int) descriptions.size(); }

    bool getControlDescription (int index, control::ControlDescription& description) override
    {
        if (index < 0 || index >= (int) descriptions.size())
            return false;
        description = descriptions[(size_t) index];
        return true;
    }

    // Forwards to handleAction, so a command is recorded once whichever of the two entry points it
    // arrives through.
    bool performAction (const ControlCommand& command, const control::Modifiers& modifiers) override
    {
        return handleAction (command, modifiers);
    }

    bool handleAction (const ControlCommand& command, const control::Modifiers&) override
    {
        handled.push_back (command);
        // The same command goes to `handled` for comparing values and to the journal for comparing
        // its place among script runs.
        journal.entries.push_back ("command " + command.toString());
        return true;
    }

    control::Controllable* getNextControllable() override { return nullptr; }

    // On a miss `description` is left as the caller passed it.
    bool findControlDescription (const ControlAddress& address, control::ControlDescription& description) override
    {
        for (const auto& d : descriptions)
            if (d.address == address)
            {
                description = d;
                return true;
            }
        return false;
    }

    bool getControlValue (const ControlAddress&, ControlValue&) override { return false; }

    // A reference, so the journal must outlive the controls; the fixture declares it first for
    // that reason.
    Journal& journal;
    std::vector<control::ControlDescription> descriptions;
    std::vector<ControlCommand> handled;
};

/** A control centre whose root is the controls, once their registration has ended. */
inline std::unique_ptr<control::ControlCenter> startCentreWith (control::Controllable& controls)
{
    // Registration runs on a thread of its own and may post messages. Both are drained before the
    // root is set, so no test starts with registration half done. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    auto centre = std::make_unique<control::ControlCenter>();
    centre->registerControllable (&controls);
    centre->finishRegistration();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&centre] { return ! centre->isRegistrationThreadRunning(); }));
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    centre->setRootControllable (&controls);
    return centre;
}

/** Alias texts of a skin, as the program's alias registry would answer them. */
class MapTranslator : public control::AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, ControlAddress& address) override
    {
        const auto found = aliases.find (text);
        if (found == aliases.end())
        {
            // A miss also clears the address, so a caller that ignores the return value does not
            // go on with a stale one.
            address = ControlAddress();
            return false;
        }
        address = found->second;
        return true;
    }

    juce::String addressToText (const ControlAddress& address) override
    {
        // A linear search by value in the map's key order: if two texts alias one address, the
        // text that sorts first is answered. An unknown address gives an empty text.
        for (const auto& [text, aliased] : aliases)
            if (aliased == address)
                return text;
        return {};
    }

    std::map<juce::String, ControlAddress> aliases;
};

/** A skin widget stand-in: a juce widget with the skin behaviour, a type name and a
    control value of its own. */
template <typename JuceWidget>
class SkinWidget : public JuceWidget, public sorvane::ComponentAdditionalBehaviour
{
public:
    explicit SkinWidget (juce::String typeNameToUse) : typeName (std::move (typeNameToUse)) {}

    juce::String getTypeName() const override { return typeName; }
    // Answers `value` whatever address is asked for; a test sets the member directly.
    ControlValue getControlValue (const ControlAddress&) const override { return value; }

    juce::String typeName;
    ControlValue value;
};

/** A layout component that owns its widget, with a typed pointer to the widget. */
template <typename Widget>
struct Wrapped
{
    template <typename... Args>
    explicit Wrapped (Args&&... args) : widget (new Widget (std::forward<Args> (args)...)),
                                        layout (std::make_unique<sorvane::LayoutComponent> (widget, nullptr, nullptr, true))
    {
        layout->setBounds (0, 0, 200, 100);
    }

    // Must stay declared before `layout`: members are initialised in declaration order and the
    // layout is built from this pointer. The layout owns the widget, so the pointer dangles once
    // `layout` is reset.
    Widget* widget;
    std::unique_ptr<sorvane::LayoutComponent> layout;
};

struct ConsoleLine
{
    juce::String text;
    int level;
};

/** A control centre whose root holds one control of each value type, the road under
    test with a recording script runner and console, and an alias translator. */
class EventRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controls.addControl (appCommand(), ControlValue::Trigger, "Application");
        // Relies on the value types being consecutive numbers from Trigger to String. Type t ends
        // up at ctl (10 + t).
        for (int type = ControlValue::Trigger; type <= ControlValue::String; ++type)
            controls.addControl (addressOf (type), type);
        controls.addControl (secondNormal, ControlValue::Normal);
        controls.addControl (thirdNormal, ControlValue::Normal);

        centre = startCentreWith (controls);
    }

    void TearDown() override
    {
        // The centre is told to let go of the controls before it is destroyed. The null check
        // covers a set-up that stopped before making a centre.
        if (centre != nullptr)
            centre->setRootControllable (nullptr);
        centre.reset();
    }

    std::vector<ControlCommand> commands() const { return controls.handled; }

    juce::StringArray scriptCodes() const
    {
        juce::StringArray codes;
        for (const auto& run : runs)
            codes.add (run.first);
        return codes;
    }

    // Opt-in: the fixture sets no translator on the road by itself, so a test can also cover the
    // time before one exists.
    void useTranslator() { road.setAliasTranslator (&translator); }

    const ControlAddress secondNormal = ctl (30);
    const ControlAddress thirdNormal = ctl (31);

    Journal journal;
    FakeControls controls { journal };
    std::unique_ptr<control::ControlCenter> centre;
    MapTranslator translator;
    std::vector<std::pair<juce::String, juce::String>> runs;
    std::vector<ConsoleLine> console;
    // Declared last, so it is destroyed first, while the lists its callbacks write to through
    // `this` are still alive.
    sorvane::WidgetEventRoad road {
        [this] (const juce::String& code, const juce::String& eventName)
        {
            runs.emplace_back (code, eventName);
            journal.entries.push_back ("script " + code);
        },
        [this] (const juce::String& text, int level) { console.push_back ({ text, level }); }
    };
};

inline ControlCommand command (const ControlAddress& address, int32_t kind, const ControlValue& argument = {})
{
    // An argument without a type means none was given, and the action is then built from its kind
    // alone.
    return argument.hasType() ? ControlCommand (address, ControlAction (kind, argument)) : ControlCommand (address, ControlAction (kind));
}

/** Reads the body of a single-quoted JavaScript string literal the way a script engine
    does; nothing when the body would end the literal early (a bare quote or line end)
    or holds an escape that does not read back. */
inline std::optional<juce::String> readSingleQuotedLiteral (const juce::String& body)
{
    juce::String decoded;
    for (auto p = body.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // U+2028 and U+2029 count as line ends here, so like a quote or newline they must arrive
        // escaped.
        if (c == '\'' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029)
            return std::nullopt;
        if (c != '\\')
        {
            decoded += juce::String::charToString (c);
            continue;
        }
        // A backslash at the very end would escape the closing quote of the literal.
        if (p.isEmpty())
            return std::nullopt;
        const auto e = p.getAndAdvance();
        switch (e)
        {
            case 'n': decoded += "\n"; break;
            case 'r': decoded += "\r"; break;
            case 't': decoded += "\t"; break;
            case 'b': decoded += "\b"; break;
            case 'f': decoded += "\f"; break;
            case 'v': decoded += "\v"; break;
            case 'u':
            case 'x':
            {
                const int digits = e == 'u' ? 4 : 2;
                juce::String hex;
                for (int i = 0; i < digits; ++i)
                {
                    if (p.isEmpty() || juce::CharacterFunctions::getHexDigitValue (*p) < 0)
                        return std::nullopt;
                    hex += juce::String::charToString (p.getAndAdvance());
                }
                decoded += juce::String::charToString ((juce::juce_wchar) hex.getHexValue32());
                break;
            }
            // Line continuations and \0 are refused too, so text escaped that way counts as not
            // reading back.
            case '\n':
            case '\r':
            case '0':
                return std::nullopt;
            default: decoded += juce::String::charToString (e); break;
        }
    }
    return decoded;
}
} // namespace event_road_testing
