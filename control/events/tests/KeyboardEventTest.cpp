#include "control/events/KeyboardEvent.h"
#include "control/events/KeyboardState.h"
#include "control/events/tests/StandInKeyboard.h"

#include "mapping/core/Pins.h"

#include <gtest/gtest.h>

namespace control
{
namespace keyboard_event_tests
{
using control_testing::StandInKeyboard;
using juce::KeyPress;
using juce::ModifierKeys;

constexpr int shift = ModifierKeys::shiftModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int alt = ModifierKeys::altModifier;

// A text character of 0 matches any other in JUCE's equality, so events built without one compare
// by key code and modifiers alone.
KeyboardEvent eventFor (int keyCode, int modifiers = 0, juce::juce_wchar text = 0)
{
    return KeyboardEvent (KeyPress (keyCode, ModifierKeys (modifiers), text));
}

juce::String textOf (const KeyboardEvent& event, bool localised)
{
    juce::String text;
    event.getText (text, localised);
    return text;
}

/** Counts the propagations of a pin. */
struct PinCounter : mapping::ChipPinListener
{
    // Counts calls only, so a test can tell a silent store from a propagated one.
    void pinChanged (mapping::ChipPin*) override { ++changes; }
    int changes = 0;
};

/** A translation table in force while it lives. */
struct ScopedTranslation
{
    explicit ScopedTranslation (const juce::String& table)
    {
        // JUCE takes ownership of the new table and deletes it when another is set. The false
        // makes lookups case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (table, false));
    }
    // Without this reset the translated words would leak into later tests of the same process.
    ~ScopedTranslation() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

TEST (KeyboardEvent, KeyIsTheModifierFlagsAboveTheKeyCode)
{
    // The flags combine by addition: ctrl, shift and alt give 2 + 1 + 4 = 7 in the top byte. The
    // lower-case case with a mouse button covers both the letter folding and the masking of
    // non-keyboard flags, and must still give plain 83.
    const struct { KeyboardEvent event; int32_t key; } cases[] = {
        { eventFor ('S'), 83 },
        { eventFor ('S', shift), (1 << 24) + 83 },
        { eventFor (',', ctrl), (2 << 24) + 44 },
        { eventFor (KeyPress::F1Key, alt), (4 << 24) + KeyPress::F1Key },
        { eventFor ('7', ctrl | shift | alt), (7 << 24) + '7' },
        // The window system reports letters in the case typed; they file under upper case.
        { eventFor ('s'), 83 },
        { eventFor ('s', ModifierKeys::leftButtonModifier), 83 },
        { KeyboardEvent(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.event.getKey(), c.key) << textOf (c.event, false);

    // 83 against 16777299: the same letter files apart once shift is held.
    EXPECT_NE (eventFor ('S').getKey(), eventFor ('S', shift).getKey());
}

TEST (KeyboardEvent, DescriptionAndElementReadBackToTheSameKey)
{
    // Covers named keys, plain characters, a hexadecimal code and combined modifiers. "alt +
    // numpad +" matters because the key's own name ends in the separator character.
    const struct { juce::String description; const char* xml; } cases[] = {
        { "spacebar", "<keyboard keys=\"spacebar\"/>" },
        { "cursor left", "<keyboard keys=\"cursor left\"/>" },
        { "shift + A", "<keyboard keys=\"shift + A\"/>" },
        { "ctrl + ,", "<keyboard keys=\"ctrl + ,\"/>" },
        { "numpad 2", "<keyboard keys=\"numpad 2\"/>" },
        { "#e9", "<keyboard keys=\"#e9\"/>" },
        { "ctrl + shift + S", "<keyboard keys=\"ctrl + shift + S\"/>" },
        { "ctrl + alt + delete", "<keyboard keys=\"ctrl + alt + delete\"/>" },
        { "F12", "<keyboard keys=\"F12\"/>" },
        { "alt + numpad +", "<keyboard keys=\"alt + numpad +\"/>" },
    };
    // One line without the XML header, so the output can be compared directly with the literals
    // above.
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    for (const auto& c : cases)
    {
        const KeyboardEvent event (KeyPress::createFromDescription (c.description));
        EXPECT_EQ (textOf (event, false), c.description);

        const auto xml = event.createXml();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->toString (format), c.xml);

        // Starts as the empty key press, so everything compared below must have come from the
        // element.
        KeyboardEvent readBack;
        const auto parsed = juce::parseXML (c.xml);
        ASSERT_TRUE (readBack.readXml (parsed.get())) << c.xml;
        EXPECT_EQ (readBack, event) << c.xml;
        // Checked besides equality, because JUCE's comparison ignores letter case below 256 while
        // the filing key does not.
        EXPECT_EQ (readBack.getKey(), event.getKey()) << c.xml;
        EXPECT_EQ (textOf (readBack, false), c.description);
    }
}

TEST (KeyboardEvent, ElementsThatNameNoKeyboardKeyAreRefusedAndChangeNothing)
{
    // The first fails on its tag name. The other three fail on an empty "keys" text, since a
    // missing or misspelt attribute reads as empty too.
    const char* refused[] = {
        "<midi keys=\"S\"/>",
        "<keyboard keys=\"\"/>",
        "<keyboard/>",
        "<keyboard key=\"S\"/>",
    };
    for (auto* text : refused)
    {
        // Begins with a real key, so any partial write before the refusal would show in the key
        // check below.
        auto event = eventFor ('Q', ctrl);
        const auto element = juce::parseXML (text);
        EXPECT_FALSE (event.readXml (element.get())) << text;
        EXPECT_EQ (event.getKey(), (2 << 24) + 'Q') << text;
    }

    auto event = eventFor ('Q');
    EXPECT_FALSE (event.readXml (nullptr));
    EXPECT_EQ (event.getKey(), 'Q');
}

TEST (KeyboardEvent, LocalisedTextTranslatesTheModifierWordsOnly)
{
    const auto event = [] (const char* description) { return KeyboardEvent (KeyPress::createFromDescription (description)); };

    // Has to run before the table is installed; without one, translate returns the word unchanged.
    EXPECT_EQ (textOf (event ("ctrl + shift + S"), true), "ctrl + shift + S") << "no translation loaded";

    // The table also offers words for spacebar and numpad. The expectations below keep those in
    // English, so translating the whole text instead of the leading modifiers would fail.
    const ScopedTranslation german ("language: German\n"
                                    "\"ctrl\" = \"Strg\"\n"
                                    "\"shift\" = \"Umschalt\"\n"
                                    "\"alt\" = \"Alt Gr\"\n"
                                    "\"spacebar\" = \"Leertaste\"\n"
                                    "\"numpad\" = \"Ziffernblock\"\n");

    // A lone "+" contains no modifier prefix, so it passes through untouched; "delete" has no
    // table entry and is not looked up either.
    const struct { const char* description; const char* localised; } cases[] = {
        { "ctrl + shift + S", "Strg + Umschalt + S" },
        { "ctrl + alt + delete", "Strg + Alt Gr + delete" },
        { "shift + spacebar", "Umschalt + spacebar" },
        { "spacebar", "spacebar" },
        { "ctrl + numpad +", "Strg + numpad +" },
        { "+", "+" },
    };
    for (const auto& c : cases)
    {
        const auto e = event (c.description);
        EXPECT_EQ (textOf (e, true), c.localised) << c.description;
        EXPECT_EQ (textOf (e, false), c.description) << "the stored form is never translated";

        juce::String shortText;
        e.getShortText (shortText, true);
        EXPECT_EQ (shortText, c.localised);
    }
}

TEST (KeyboardEvent, EqualityIsJuceKeyPressEquality)
{
    // Equal already through the constructor, which turns 's' into 'S'.
    EXPECT_EQ (eventFor ('S'), eventFor ('s'));
    EXPECT_EQ (eventFor ('S', 0, 's'), eventFor ('S', 0, 0)) << "a zero text character matches any";
    EXPECT_NE (eventFor ('S', 0, 's'), eventFor ('S', 0, 'x'));
    EXPECT_NE (eventFor ('S'), eventFor ('S', shift));
    EXPECT_NE (eventFor ('S'), eventFor ('T'));
}

TEST (KeyboardEvent, CloneIsAnEqualIndependentEvent)
{
    const auto original = eventFor ('K', ctrl | shift);
    std::unique_ptr<Event> copy (original.clone());
    auto* keyboardCopy = dynamic_cast<KeyboardEvent*> (copy.get());
    ASSERT_NE (keyboardCopy, nullptr);
    EXPECT_EQ (*keyboardCopy, original);
    EXPECT_EQ (copy->getKey(), original.getKey());

    // Changing the copy to F3 must leave the original at ctrl + shift + K, whose flags add up to
    // 3.
    const auto other = juce::parseXML ("<keyboard keys=\"F3\"/>");
    ASSERT_TRUE (copy->readXml (other.get()));
    EXPECT_EQ (original.getKey(), (3 << 24) + 'K');
}

TEST (KeyboardEventPin, TextSetsTheKeyAndPropagatesOnlyWhenAsked)
{
    KeyboardEventPin pin (nullptr);
    PinCounter counter;
    pin.addListener (&counter);

    EXPECT_TRUE (pin.setFromString ("ctrl + ,", true));
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (pin.getEvent().getKey(), (2 << 24) + 44);

    juce::String text;
    EXPECT_TRUE (pin.toString (text));
    EXPECT_EQ (text, "ctrl + ,");

    // The call answers false yet still stores the empty key press; the count stays at 1 because
    // notify is false.
    EXPECT_FALSE (pin.setFromString ("", false));
    EXPECT_EQ (counter.changes, 1);
    EXPECT_TRUE (pin.getEvent().isEmpty()) << "the empty text stores the empty key press";
    EXPECT_TRUE (pin.toString (text));
    // The empty event's text equals the default string, so a pin holding no key writes out the
    // same text as its default.
    EXPECT_EQ (text, pin.defaultString());
    EXPECT_EQ (text, "");

    pin.setEvent (eventFor ('A', shift));
    EXPECT_EQ (counter.changes, 1) << "setEvent stores silently";
    pin.pushEvent (eventFor ('B'));
    EXPECT_EQ (counter.changes, 2);
    EXPECT_EQ (pin.getEvent().getKey(), 'B');
    pin.removeListener (&counter);
}

TEST (KeyboardEventPin, ConnectsOnlyToKeyboardEventPinsAndPassesTheEvent)
{
    KeyboardEventPin source (nullptr), destination (nullptr);
    mapping::LogicPin logic (nullptr);
    source.setOutput();
    destination.setInput();

    // A logic pin fails the dynamic cast in canConnect and copyFrom alike. The refused copy must
    // also leave the destination's event empty.
    EXPECT_FALSE (source.connect (&logic));
    EXPECT_FALSE (destination.copyFrom (logic));
    EXPECT_TRUE (destination.getEvent().isEmpty());

    ASSERT_TRUE (source.connect (&destination));
    // Attached after connecting, so the count covers the push alone and not anything the
    // connection itself may cause.
    PinCounter counter;
    destination.addListener (&counter);
    source.pushEvent (eventFor ('S', shift));
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (destination.getEvent(), eventFor ('S', shift));
    destination.removeListener (&counter);
}

TEST (KeyboardState, AStandInKeyboardIsReadWithExactModifiers)
{
    StandInKeyboard keyboard;
    const auto shiftS = eventFor ('S', shift);

    // Nothing is cached between queries, so each change to the keyboard shows at the next call.
    keyboard.down = { 'S' };
    EXPECT_FALSE (shiftS.isCurrentlyDown()) << "only S held";
    EXPECT_TRUE (eventFor ('S').isCurrentlyDown());

    // The mouse flag is masked out of the held state, leaving shift = 1. That equals shift + S,
    // but neither plain S (0) nor shift + ctrl + S (3).
    keyboard.modifiers = ModifierKeys (shift | ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (shiftS.isCurrentlyDown()) << "mouse buttons are no keyboard modifiers";
    EXPECT_FALSE (eventFor ('S').isCurrentlyDown());
    EXPECT_FALSE (eventFor ('S', shift | ctrl).isCurrentlyDown());

    // Shift is still held here, so the result turns on the key alone.
    keyboard.down.clear();
    EXPECT_FALSE (shiftS.isCurrentlyDown());
}

TEST (KeyboardState, AKeyBeingReleasedReadsUpUntilTheReleaseEnds)
{
    StandInKeyboard keyboard;
    keyboard.down = { 'S', 'A' };

    {
        // The keyboard goes on reporting S as down, so the false below can come only from the
        // release.
        const KeyboardState::ScopedRelease releasingS ('S');
        EXPECT_FALSE (KeyboardState::isKeyDown ('S'));
        EXPECT_TRUE (KeyboardState::isKeyDown ('A'));
        {
            const KeyboardState::ScopedRelease releasingA ('A');
            EXPECT_FALSE (KeyboardState::isKeyDown ('A'));
        }
        // The inner release has ended and restored the code of S, so A reads down again while S
        // still reads up.
        EXPECT_TRUE (KeyboardState::isKeyDown ('A'));
        EXPECT_FALSE (KeyboardState::isKeyDown ('S'));
    }
    // With the outer release gone the slot is back at 0, and the keyboard's own answer counts
    // again.
    EXPECT_TRUE (KeyboardState::isKeyDown ('S'));
}
} // namespace keyboard_event_tests
} // namespace control
