/*
 * Checks a KeyboardEventMappingSet from the outside: mappings come in as XML text or by direct
 * calls, and the results are read back through queries, through the XML the set writes, or through
 * the commands that key events set off. One fixture owns the set and offers helpers for reading
 * text and pressing keys; tables of cases and single tests build on it. A mapping in a document
 * can be taken, can wait until its control text is known, or can be kept aside as read, and much
 * of the code follows mappings between these states. The later parts hold the set to its circuit
 * lock: chips share it, edits and key events on two threads respect it, a command may replace the
 * circuit that sent it, and timed chips are destroyed while the lock is free.
 */
#include "mapping/circuits/KeyboardEventMappingSet.h"
#include "mapping/circuits/tests/KeyboardMappingTestSupport.h"

#include <atomic>
#include <functional>
#include <thread>

namespace keyboard_mapping_testing
{
namespace event_mapping_set_tests
{
using namespace control;

// These texts serve twice: as the control attribute of mappings to be read, and as the text
// expected in that attribute when the set writes its XML. addressOf turns them into addresses for
// direct calls.
const juce::String padOne = "fam(PadColumn1)[0x1].State";
const juce::String padTwo = "fam(PadColumn2)[0x1].State";
const juce::String mute = "fam(Column)[0x1].ColumnMute";
// With "invert" off, a Holder Button sends SetLogic(true) on the press and SetLogic(false) on the
// release. With "on", the two values change places.
const juce::String holderParameters = R"(<parameters><parameter object="invert" key="on" value="off"/></parameters>)";

/** One "mapping" element as documents hold it. */
juce::String mappingXml (const juce::String& keysText, const juce::String& control, const juce::String& presetName = "Holder Button",
                         const juce::String& parameters = holderParameters, const juce::String& name = {})
{
    // An empty name leaves the attribute out altogether instead of writing name="", because the
    // tests tell a mapping without a name attribute from a named one. The texts are pasted in
    // without escaping, so callers must pass text that is valid inside an XML attribute.
    const auto nameAttribute = name.isEmpty() ? juce::String() : " name=\"" + name + "\"";
    return "<mapping" + nameAttribute + " control=\"" + control + "\"><keyboard keys=\"" + keysText + "\"/><preset name=\"" + presetName
           + "\">" + parameters + "</preset></mapping>";
}

std::unique_ptr<juce::XmlElement> inputMappings (const juce::String& mappings)
{
    // Malformed mapping text makes parseXML return null, which read() reports as false. An empty
    // argument still gives a valid element, just without children.
    return juce::parseXML ("<input-mappings>" + mappings + "</input-mappings>");
}

EventMapping mappingFor (const juce::String& alias, const juce::String& keysText = {})
{
    // Without keysText the result names a command and no key, which is how the tests ask about a
    // command's keys by position. With keysText it also carries the key, as addMapping needs to
    // know what to map.
    EventMapping mapping;
    mapping.addCommand (ControlCommand (addressOf (alias)));
    if (keysText.isNotEmpty())
        mapping.addEvent (std::make_unique<KeyboardEvent> (juce::KeyPress::createFromDescription (keysText)));
    return mapping;
}

// SetUp publishes this control with direction Out, so the centre knows it but it takes no input.
// Documents spell the same address as "@ctl[0x70][0x1][][0x1]"; the neighbouring family 0x71
// stands for a control the centre does not know, except in KeyboardSetOffers, which adds two.
const ControlAddress outputOnly (ControlFamily (0x70), ControlInstance (1), ControlNumber (1));

// The set is built by its member initialiser, so it exists before SetUp runs and before outputOnly
// is published. It therefore has to cope with controls that reach the centre after its own
// construction.
class KeyboardEventMappingSetTest : public KeyboardMappingTest
{
protected:
    void SetUp() override
    {
        // Published ahead of the base SetUp; KeyboardSetOffers follows the same order with its own
        // controls.
        publish (outputOnly, ControlValue::Logic, Out);
        KeyboardMappingTest::SetUp();
    }

    // Gives up the fixture's reference, which destroys the set unless another Ref still holds it.
    // The reference may already be null here, since one of the release cases clears it itself.
    void releaseSets() override { set = nullptr; }

    // False means either that the text is not XML or that readXml refused the element. A mapping
    // that fails a check does not make the result false.
    bool read (const juce::String& mappings)
    {
        // The element is destroyed when this method returns, so whatever the set needs later, such
        // as a waiting mapping's preset, must have been copied by readXml.
        const auto element = inputMappings (mappings);
        return element != nullptr && set->readXml (*element, aliases);
    }

    /** Presses and releases the key through the set's "input", as the pool does. */
    void pressAndRelease (const juce::String& keysText)
    {
        // The same event object is pushed twice and does not say whether the key went down or up.
        // The keyboard state decides that: hold() comes before the first push, let() before the
        // second. Pushing before changing the state would turn a press into a release.
        const auto event = keys (keysText);
        keyboard.hold (event.getKeyPress().getKeyCode(), event.getKeyPress().getModifiers().getRawFlags());
        set->getInputPin()->pushEvent (event);
        keyboard.let (event.getKeyPress().getKeyCode());
        // The modifiers are cleared before the release is pushed, so for "shift + A" the event
        // still names shift while the state no longer shows it. The release must reach the same
        // circuit as the press all the same.
        keyboard.modifiers = {};
        set->getInputPin()->pushEvent (event);
    }

    core::Ref<KeyboardEventMappingSet> set { new KeyboardEventMappingSet (*centre) };
};

//==============================================================================
struct ReadCase
{
    // Also becomes part of the test's name, with spaces turned into underscores. GoogleTest
    // accepts letters, digits and underscores there, and the names in one table must differ.
    const char* what;
    juce::String mapping;
    // The number of mappings the set should hold after the read: 1 if the mapping is taken, 0 if
    // it is refused.
    int mapped;
};

class KeyboardMappingReading : public KeyboardEventMappingSetTest,
                               public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P (KeyboardMappingReading, KeepsOnlyMappingsThatPassEveryCheck)
{
    // The read succeeds in the refused cases too: one bad mapping is left out without failing the
    // document around it.
    ASSERT_TRUE (read (GetParam().mapping));
    EXPECT_EQ (set->getNumMappings(), GetParam().mapped);
    // A refused mapping is not a waiting one. Even the control in family 0x71 counts as refused,
    // because its "@ctl" text can be turned into an address; waiting is for texts that cannot be.
    EXPECT_EQ (set->getNumWaitingMappings(), 0);
}

// The first row is the complete mapping, and the refused rows each spoil one part of it, so a
// failure points at one check. The last row shows that spaces around the control text and the
// preset name do not matter.
INSTANTIATE_TEST_SUITE_P (
    Mappings, KeyboardMappingReading,
    ::testing::Values (
        ReadCase { "a complete mapping", mappingXml ("A", padOne), 1 },
        ReadCase { "empty keys", mappingXml ("", padOne), 0 },
        ReadCase { "no keyboard element", "<mapping control=\"" + padOne + "\"><preset name=\"Holder Button\">" + holderParameters + "</preset></mapping>", 0 },
        ReadCase { "a control that takes no input", mappingXml ("A", "@ctl[0x70][0x1][][0x1]"), 0 },
        ReadCase { "a control the centre does not know", mappingXml ("A", "@ctl[0x71][0x1][][0x1]"), 0 },
        ReadCase { "no preset element", "<mapping control=\"" + padOne + "\"><keyboard keys=\"A\"/></mapping>", 0 },
        ReadCase { "no parameters element", mappingXml ("A", padOne, "Holder Button", {}), 0 },
        ReadCase { "a preset the registry lacks", mappingXml ("A", padOne, "Wobble Button"), 0 },
        ReadCase { "surrounding spaces around names", mappingXml ("A", " " + padOne + " ", " Holder Button "), 1 }),
    [] (const ::testing::TestParamInfo<ReadCase>& info) { return juce::String (info.param.what).replaceCharacter (' ', '_').toStdString(); });

//==============================================================================
// Mappings read but not taken go back into the document unchanged

struct KeptCase
{
    const char* what;
    juce::String mapping;
    // True if the mapping has no usable key. Such a mapping has no place in the key order and is
    // expected after the mappings that have one.
    bool keyless;
};

// GoogleTest finds this overload through the argument's namespace and prints the short text in
// failure messages in place of the object's raw bytes.
void PrintTo (const KeptCase& keptCase, std::ostream* out)
{
    *out << keptCase.what;
}

class KeyboardMappingKeeping : public KeyboardEventMappingSetTest,
                               public ::testing::WithParamInterface<KeptCase>
{
protected:
    /** The tag and attributes of each child, and those of their children, as texts. */
    static juce::StringArray childrenOf (const juce::XmlElement& element)
    {
        // Comparing single-line texts makes a failure readable and catches changes in attribute
        // order as well as in content.
        juce::StringArray texts;
        for (auto* child : element.getChildIterator())
            texts.add (child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        return texts;
    }

    // Sends the test's own text through the same parser and format as childrenOf, so spacing and
    // quoting cannot cause a difference. The text must be valid XML, as the parsed element is used
    // without a null check.
    static juce::String asWritten (const juce::String& mappingText)
    {
        return juce::parseXML (mappingText)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
};

TEST_P (KeyboardMappingKeeping, AMappingNotTakenIsWrittenBackAsItWasReadInItsKeysPlace)
{
    const auto before = mappingXml ("A", padOne);
    const auto after = mappingXml ("C", mute, "Toggler Button");
    // The document lists C, then the case, then A. Written back in key order, a case on key B
    // comes out in the middle as A, B, C, while a keyless one comes last as A, C, case. Neither is
    // the order read, so an unsorted writer would fail.
    ASSERT_TRUE (read (after + GetParam().mapping + before));
    // The two complete mappings are taken and the case is not, which makes sure that what follows
    // tests a mapping kept aside.
    ASSERT_EQ (set->getNumMappings(), 2);

    const auto written = set->createXml (aliases);
    ASSERT_NE (written, nullptr);
    const auto expected = GetParam().keyless ? juce::StringArray { asWritten (before), asWritten (after), asWritten (GetParam().mapping) }
                                             : juce::StringArray { asWritten (before), asWritten (GetParam().mapping), asWritten (after) };
    EXPECT_EQ (childrenOf (*written), expected);

    // Read again, it is kept again: the document does not change by being stored.
    core::Ref<KeyboardEventMappingSet> again (new KeyboardEventMappingSet (*centre));
    // The second set starts from the written element and has to produce the same children, so
    // storing a document repeatedly neither loses nor moves a mapping.
    ASSERT_TRUE (again->readXml (*written, aliases));
    EXPECT_EQ (childrenOf (*again->createXml (aliases)), expected);
}

// The keyed rows use B, which lies between the A and C that the test places around them. Beyond
// the refusals of the reading table there is a control text that has to wait, and a mapping with a
// "colour" attribute and a "note" element that must survive along with the rest.
INSTANTIATE_TEST_SUITE_P (
    Mappings, KeyboardMappingKeeping,
    ::testing::Values (
        KeptCase { "empty keys", mappingXml ("", padOne), true },
        KeptCase { "no keyboard element", "<mapping control=\"" + padOne + "\"><preset name=\"Holder Button\">" + holderParameters + "</preset></mapping>", true },
        KeptCase { "a control that takes no input", mappingXml ("B", "@ctl[0x70][0x1][][0x1]"), false },
        KeptCase { "a control the centre does not know", mappingXml ("B", "@ctl[0x71][0x1][][0x1]", "Holder Button", holderParameters, "later"), false },
        KeptCase { "a control text not read yet", mappingXml ("B", "fam(Later)[0x1].State", "Toggler Button"), false },
        KeptCase { "no preset element", "<mapping control=\"" + padOne + "\"><keyboard keys=\"B\"/></mapping>", false },
        KeptCase { "no parameters element", mappingXml ("B", padOne, "Holder Button", {}), false },
        KeptCase { "a preset the registry lacks", mappingXml ("B", padOne, "Wobble Button"), false },
        KeptCase { "attributes and elements of its own", "<mapping control=\"" + padOne + "\" colour=\"red\"><keyboard keys=\"B\"/><preset name=\"Wobble Button\">" + holderParameters + "</preset><note>mine</note></mapping>", false }),
    [] (const ::testing::TestParamInfo<KeptCase>& info) { return juce::String (info.param.what).replaceCharacter (' ', '_').toStdString(); });

TEST_F (KeyboardEventMappingSetTest, AWaitingMappingThatResolvesIsWrittenAsTakenTheOthersStayAsRead)
{
    const auto refused = mappingXml ("D", padOne, "Wobble Button");
    // B waits because its control text is unknown, while D is refused because its preset is. Only
    // B can be helped by a new alias.
    ASSERT_TRUE (read (mappingXml ("B", "fam(Later)[0x1].State", "Toggler Button") + refused));
    // The address now has two texts, "fam(Later)[0x1].State" and the one in mute. The written
    // control attribute is expected to be the latter, so a resolved mapping is written from its
    // address and not from the text it was read with.
    aliases.addAlias ("fam(Later)[0x1].State", addressOf (mute));
    set->resolveMappings (5, aliases);
    ASSERT_EQ (set->getNumMappings(), 1);

    const auto written = set->createXml (aliases);
    ASSERT_EQ (written->getNumChildElements(), 2);
    EXPECT_EQ (written->getChildElement (0)->getStringAttribute ("control"), mute) << "once, as the mapping it became";
    // The false argument makes the order of attributes count in the comparison.
    EXPECT_TRUE (written->getChildElement (1)->isEquivalentTo (juce::parseXML (refused).get(), false));
}

TEST_F (KeyboardEventMappingSetTest, MappingAKeyByHandReplacesTheMappingNotTakenOfThatKey)
{
    // The first mapping is refused for its preset but still belongs to key B; the second has no
    // key at all. Mapping B by hand can therefore displace the first and must leave the second
    // alone.
    ASSERT_TRUE (read (mappingXml ("B", padOne, "Wobble Button") + mappingXml ("", padTwo)));
    set->addMapping (mappingFor (mute, "B"), instanceOf ("Toggler Button"), -1);

    const auto written = set->createXml (aliases);
    ASSERT_EQ (written->getNumChildElements(), 2);
    EXPECT_EQ (written->getChildElement (0)->getStringAttribute ("control"), mute);
    EXPECT_EQ (written->getChildElement (1)->getStringAttribute ("control"), padTwo) << "the keyless one stays";
}

TEST_F (KeyboardEventMappingSetTest, ReadingAnotherDocumentOrClearingDropsTheMappingsNotTaken)
{
    // This refused mapping has to vanish at the next read, although it was never counted among the
    // set's mappings and its key B does not appear in the second document.
    ASSERT_TRUE (read (mappingXml ("B", padOne, "Wobble Button")));
    const auto refused = mappingXml ("D", padTwo, "Wobble Button");
    ASSERT_TRUE (read (mappingXml ("C", mute, "Toggler Button") + refused));

    const auto written = set->createXml (aliases);
    ASSERT_EQ (written->getNumChildElements(), 2) << "only the new document's";
    EXPECT_EQ (written->getChildElement (0)->getStringAttribute ("control"), mute);
    EXPECT_TRUE (written->getChildElement (1)->isEquivalentTo (juce::parseXML (refused).get(), false));

    set->clear();
    // After clear() the set still writes an element, now without children.
    EXPECT_EQ (set->createXml (aliases)->getNumChildElements(), 0) << "after clear";
}

TEST_F (KeyboardEventMappingSetTest, AnInputMappingsElementWithoutMappingsLeavesTheSetEmptyAndSucceeds)
{
    ASSERT_TRUE (read (mappingXml ("A", padOne)));
    ASSERT_EQ (set->getNumMappings(), 1);

    // Reading replaces what the set held, so an element without mappings works like a clear and
    // still reports success.
    EXPECT_TRUE (read ({}));
    EXPECT_EQ (set->getNumMappings(), 0);
    // Asks by command as well as by total, so a key left behind under its command would be
    // noticed.
    EXPECT_EQ (set->getNumEvents (mappingFor (padOne)), 0);
}

TEST_F (KeyboardEventMappingSetTest, TwoKeysOfOneCommandAreNumberedInMappingOrder)
{
    // B is read before A on purpose: the positions follow the order of mapping, giving B 0 and A
    // 1, where key order would give the reverse.
    ASSERT_TRUE (read (mappingXml ("B", padOne) + mappingXml ("A", padOne)));
    const auto pad = mappingFor (padOne);
    ASSERT_EQ (set->getNumEvents (pad), 2);

    EventMapping second;
    ASSERT_TRUE (set->getEventMapping (pad, 1, second));
    EXPECT_EQ (second.getEvent()->getKey(), keys ("A").getKey());

    // Position -1 means the last key of the command. Here that is A at position 1, so B stays at
    // position 0.
    set->removeEvent (pad, -1);
    EXPECT_EQ (set->getNumEvents (pad), 1);
    EventMapping first;
    ASSERT_TRUE (set->getEventMapping (pad, 0, first));
    EXPECT_EQ (first.getEvent()->getKey(), keys ("B").getKey());
    EXPECT_EQ (first.getFirstCommand(), ControlCommand (addressOf (padOne)));

    std::vector<EventMapping> found;
    std::vector<int32_t> positions;
    ASSERT_TRUE (set->findMappings (keys ("B"), found, positions));
    // The positions returned are those within the found command's keys, so B, now the command's
    // one key, is at 0.
    EXPECT_EQ (positions, std::vector<int32_t> { 0 });
    EXPECT_FALSE (set->findMappings (keys ("A"), found, positions)) << "the removed key is unmapped";
}

TEST_F (KeyboardEventMappingSetTest, PositionsOutsideACommandsKeysChangeAndFindNothing)
{
    ASSERT_TRUE (read (mappingXml ("A", padOne) + mappingXml ("B", padOne)));
    const auto pad = mappingFor (padOne);

    EventMapping out;
    mapping::PresetInstance preset;
    // With two keys the valid positions are 0 and 1, so 2 is the first one past the end and 7 lies
    // well beyond. Negative positions are not tried, because -1 means the end in removeEvent and
    // addMapping.
    for (const int position : { 2, 7 })
    {
        EXPECT_FALSE (set->getEventMapping (pad, position, out)) << position;
        EXPECT_FALSE (set->getPreset (pad, position, preset)) << position;
        EXPECT_EQ (set->getEventName (pad, position), "") << position;
        // These two calls return nothing to check, so the count and the names are examined after
        // the loop.
        set->removeEvent (pad, position);
        set->setEventName (pad, position, "lost");
    }
    EXPECT_EQ (set->getNumEvents (pad), 2);
    EXPECT_EQ (set->getEventName (pad, 0), "");
    EXPECT_EQ (set->getEventName (pad, 1), "");
}

TEST_F (KeyboardEventMappingSetTest, AddingAtAPositionInsertsBeforeIt)
{
    set->addMappingFor (addressOf (padOne), keys ("A"), instanceOf ("Holder Button"), -1);
    set->addMappingFor (addressOf (padOne), keys ("B"), instanceOf ("Holder Button"), -1);
    // With A and B in place, position 0 puts C in front and gives C, A, B.
    set->addMappingFor (addressOf (padOne), keys ("C"), instanceOf ("Holder Button"), 0);
    // Position 3 equals the current count, so D goes to the end just as with -1, giving C, A, B,
    // D.
    set->addMappingFor (addressOf (padOne), keys ("D"), instanceOf ("Holder Button"), 3);

    std::vector<int32_t> order;
    for (int position = 0; position < set->getNumEventsFor (addressOf (padOne)); ++position)
    {
        EventMapping mapping;
        ASSERT_TRUE (set->getEventMappingFor (addressOf (padOne), position, mapping));
        order.push_back (mapping.getEvent()->getKey());
    }
    EXPECT_EQ (order, (std::vector<int32_t> { keys ("C").getKey(), keys ("A").getKey(), keys ("B").getKey(), keys ("D").getKey() }));
}

TEST_F (KeyboardEventMappingSetTest, AKeyDrivesOneCommandAndMappingItAgainMovesIt)
{
    EXPECT_FALSE (set->allowsSharedEvents());
    set->addMapping (mappingFor (padOne, "A"), instanceOf ("Holder Button"), -1);
    // The key is taken from padOne before it drives padTwo, so the total stays 1 instead of
    // growing to 2. One press then reaches padTwo alone.
    set->addMapping (mappingFor (padTwo, "A"), instanceOf ("Holder Button"), -1);

    EXPECT_EQ (set->getNumMappings(), 1);
    EXPECT_EQ (set->getNumEvents (mappingFor (padOne)), 0);
    EXPECT_EQ (set->getNumEvents (mappingFor (padTwo)), 1);

    pressAndRelease ("A");
    EXPECT_EQ (handledCommands(), (juce::StringArray { commandText (padTwo, "SetLogic(true)"), commandText (padTwo, "SetLogic(false)") }));
}

TEST_F (KeyboardEventMappingSetTest, ADocumentThatMapsAKeyTwiceKeepsTheLaterMapping)
{
    // A document follows the same rule as mapping by hand: the later mapping takes key A away from
    // the earlier one, and the result is one mapping, not two.
    ASSERT_TRUE (read (mappingXml ("A", padOne) + mappingXml ("A", mute, "Toggler Button")));

    EXPECT_EQ (set->getNumMappings(), 1);
    EXPECT_EQ (set->getNumEvents (mappingFor (padOne)), 0);
    EXPECT_EQ (set->getNumEvents (mappingFor (mute)), 1);
}

TEST_F (KeyboardEventMappingSetTest, FindingAnUnmappedKeyAnswersFalseAndLeavesThePositionsEmpty)
{
    ASSERT_TRUE (read (mappingXml ("A", padOne)));
    std::vector<EventMapping> found;
    std::vector<int32_t> positions;

    // A miss is reported by the return value, and both vectors hold nothing, so a caller cannot
    // pick up a stale position.
    EXPECT_FALSE (set->findMappings (keys ("Z"), found, positions));
    EXPECT_TRUE (found.empty());
    EXPECT_TRUE (positions.empty());

    ASSERT_TRUE (set->findMappings (keys ("A"), found, positions));
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].getFirstCommand(), ControlCommand (addressOf (padOne)));
    EXPECT_EQ (found[0].getEvent()->getKey(), keys ("A").getKey());
    EXPECT_EQ (positions, std::vector<int32_t> { 0 });
}

TEST_F (KeyboardEventMappingSetTest, SamePresetKeepsTheNameAnotherPresetStartsUnnamed)
{
    ASSERT_TRUE (read (mappingXml ("A", padOne, "Holder Button", holderParameters, "kick")));
    const auto pad = mappingFor (padOne, "A");
    // Kept just to compare the pointer after the preset is set again; the circuit is not reached
    // through it.
    auto* before = set->getMappingCircuit().findCircuit (keys ("A"));
    ASSERT_EQ (set->getEventName (pad, 0), "kick");

    auto inverted = instanceOf ("Holder Button");
    // The preset name stays "Holder Button" and one parameter changes. The set is expected to pass
    // the new value to the existing circuit instead of building another, and the press below then
    // sends false first and true second.
    inverted.getParameters().setValue ("invert", "on", "on");
    set->setPreset (pad, 0, inverted);

    EXPECT_EQ (set->getMappingCircuit().findCircuit (keys ("A")), before) << "same preset: the circuit stays";
    EXPECT_EQ (set->getEventName (pad, 0), "kick");
    mapping::PresetInstance stored;
    ASSERT_TRUE (set->getPreset (pad, 0, stored));
    EXPECT_EQ (stored.getParameters(), inverted.getParameters());
    pressAndRelease ("A");
    EXPECT_EQ (handledCommands(), (juce::StringArray { commandText (padOne, "SetLogic(false)"), commandText (padOne, "SetLogic(true)") }));

    // A different preset name replaces the preset and drops the name "kick". The key keeps its
    // place, so the command still has exactly one key.
    set->setPreset (pad, 0, instanceOf ("Toggler Button"));
    EXPECT_EQ (set->getEventName (pad, 0), "");
    ASSERT_TRUE (set->getPreset (pad, 0, stored));
    EXPECT_EQ (stored.getPresetName(), "Toggler Button");
    EXPECT_EQ (set->getNumEvents (pad), 1);
}

TEST_F (KeyboardEventMappingSetTest, RenamingAMappingTellsTheListenersSoTheNameIsStored)
{
    ASSERT_TRUE (read (mappingXml ("A", padOne)));
    struct Counter : EventMappingSetListener
    {
        // Counts notifications, so the test can tell a call that changed something from one that
        // did not.
        void mappingsChanged (EventMappingSet*) override { ++calls; }
        int calls = 0;
    } counter;
    set->addListener (&counter);
    const auto pad = mappingFor (padOne);

    set->setEventName (pad, 0, "kick");
    EXPECT_EQ (counter.calls, 1);
    set->setEventName (pad, 0, "kick");
    EXPECT_EQ (counter.calls, 1) << "the same name again changes nothing";
    // The command has one key, at position 0, so position 3 names nothing and the listener must
    // not be told of a change.
    set->setEventName (pad, 3, "nowhere");
    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (set->createXml (aliases)->getChildElement (0)->getStringAttribute ("name"), "kick");
    // The counter lives on this function's stack, so it has to leave the set before the function
    // returns.
    set->removeListener (&counter);
}

TEST_F (KeyboardEventMappingSetTest, APressAndReleaseRunTheKeysCircuitOntoTheOutputAndTheCentre)
{
    ASSERT_TRUE (read (mappingXml ("shift + A", padOne) + mappingXml ("A", mute, "Toggler Button")));
    juce::StringArray onOutput;
    struct OutputRecorder : mapping::ChipPinListener
    {
        explicit OutputRecorder (juce::StringArray& t) : texts (t) {}
        // The cast relies on the recorder being added to the command pin and to no other kind of
        // pin.
        void pinChanged (mapping::ChipPin* pin) override { texts.add (static_cast<ControlCommandPin*> (pin)->getCommand().toString()); }
        juce::StringArray& texts;
    } recorder (onOutput);
    set->getCommandPin()->addListener (&recorder);

    pressAndRelease ("shift + A");
    pressAndRelease ("A");
    // B is not mapped, so these two pushes must add nothing to either list.
    pressAndRelease ("B");

    // The four pushes for mapped keys give three commands: the holder sends one on the press and
    // one on the release, the toggler one for both together. "shift + A" and "A" count as
    // different keys with separate circuits.
    const juce::StringArray expected { commandText (padOne, "SetLogic(true)"), commandText (padOne, "SetLogic(false)"),
                                       commandText (mute, "ToggleLogic") };
    EXPECT_EQ (handledCommands(), expected);
    // The command pin and the centre must see the same commands in the same order.
    EXPECT_EQ (onOutput, expected);
    set->getCommandPin()->removeListener (&recorder);
}

TEST_F (KeyboardEventMappingSetTest, WritingGivesOneMappingPerKeyInKeyOrderAndReadsBackTheSame)
{
    ASSERT_TRUE (read (mappingXml ("shift + B", padTwo) + mappingXml ("cursor left", mute, "Toggler Button", holderParameters, "left")
                       + mappingXml ("A", padOne)));
    const auto written = set->createXml (aliases);
    ASSERT_NE (written, nullptr);

    juce::StringArray keysInOrder;
    for (auto* mapping : written->getChildWithTagNameIterator ("mapping"))
        keysInOrder.add (mapping->getChildByName ("keyboard")->getStringAttribute ("keys"));
    // The document held "shift + B", "cursor left" and "A" in that order, so this result comes
    // from sorting by key and not from the order of reading.
    EXPECT_EQ (keysInOrder, (juce::StringArray { "A", "shift + B", "cursor left" }));
    EXPECT_EQ (written->getChildElement (2)->getStringAttribute ("name"), "left");
    EXPECT_FALSE (written->getChildElement (0)->hasAttribute ("name"));
    EXPECT_EQ (written->getChildElement (0)->getStringAttribute ("control"), padOne);

    // A second set reads the written element and writes it again; comparing the two results covers
    // names, presets and parameters that the checks above do not look at.
    core::Ref<KeyboardEventMappingSet> again (new KeyboardEventMappingSet (*centre));
    ASSERT_TRUE (again->readXml (*written, aliases));
    EXPECT_TRUE (again->createXml (aliases)->isEquivalentTo (written.get(), false));
}

TEST_F (KeyboardEventMappingSetTest, AnswersOfTheKeyboardKind)
{
    EXPECT_EQ (set->getName(), "KeyboardMappings");
    EXPECT_FALSE (set->hasExtraEvents());
    EXPECT_TRUE (set->getExtraEvents().empty());
    EXPECT_TRUE (set->getExtraEventsFor (keys ("A")).empty());
    set->addMapping (mappingFor (padOne, "A"), instanceOf ("Holder Button"), -1);
    EXPECT_FALSE (set->drivesModifier (keys ("A")));

    EXPECT_FALSE (set->isUnresolvedTarget (mappingFor (padOne)));
    EventMapping modifier;
    // A modifier channel counts as a resolved target, while the address in family 0x71, for which
    // the centre has no control, does not.
    modifier.addCommand (ControlCommand (ControlAddress (Channel<Mod> (2))));
    EXPECT_FALSE (set->isUnresolvedTarget (modifier));
    EventMapping unknown;
    unknown.addCommand (ControlCommand (ControlAddress (ControlFamily (0x71), ControlInstance (1), ControlNumber (1))));
    EXPECT_TRUE (set->isUnresolvedTarget (unknown));
}
//==============================================================================
// Mappings whose control text the translator does not read yet

const juce::String later = "fam(Later)[0x1].State";
// Differs from holderParameters in the value alone, so a later change to "off" shows up if the set
// still depends on the document.
const juce::String invertedParameters = R"(<parameters><parameter object="invert" key="on" value="on"/></parameters>)";

TEST_F (KeyboardEventMappingSetTest, AWaitingMappingKeepsItsOwnCopyOfWhatTheDocumentSaid)
{
    // The test parses the document itself instead of calling read(), because it needs the element
    // to outlive the read and then change.
    const auto document = inputMappings (mappingXml ("A", later, "Holder Button", invertedParameters, "late"));
    ASSERT_TRUE (set->readXml (*document, aliases));
    EXPECT_EQ (set->getNumMappings(), 0);
    EXPECT_EQ (set->getNumWaitingMappings(), 1);

    // The document's element is changed afterwards (a controller document
    // replaces its elements when mappings are stored).
    auto* preset = document->getChildByName ("mapping")->getChildByName ("preset");
    // The preset name and the parameter value are both altered after reading. If the set had kept
    // a pointer into the document, the resolved mapping would show "Toggler Button" and "off"
    // instead of "Holder Button" and "on".
    preset->setAttribute ("name", "Toggler Button");
    preset->getChildByName ("parameters")->getChildByName ("parameter")->setAttribute ("value", "off");

    // The alias has to be in place before resolveMappings, which tries the waiting texts again
    // with the translator it is given.
    aliases.addAlias (later, addressOf (padOne));
    set->resolveMappings (7, aliases);

    EXPECT_EQ (set->getNumMappings(), 1);
    EXPECT_EQ (set->getNumWaitingMappings(), 0);
    const auto pad = mappingFor (padOne);
    mapping::PresetInstance stored;
    ASSERT_TRUE (set->getPreset (pad, 0, stored));
    EXPECT_EQ (stored.getPresetName(), "Holder Button");
    EXPECT_EQ (stored.getParameters().getObjectParameters ("invert").at ("on"), "on");
    EXPECT_EQ (set->getEventName (pad, 0), "late");
}

TEST_F (KeyboardEventMappingSetTest, AWaitingMappingResolvesAfterItsDocumentIsGone)
{
    // Here the document's element is destroyed as soon as read() returns, so resolving depends
    // entirely on what the set kept.
    ASSERT_TRUE (read (mappingXml ("A", later, "Toggler Button", holderParameters)));
    aliases.addAlias (later, addressOf (mute));
    set->resolveMappings (1, aliases);

    pressAndRelease ("A");
    EXPECT_EQ (handledCommands(), juce::StringArray { commandText (mute, "ToggleLogic") });
}

TEST_F (KeyboardEventMappingSetTest, ReadingAnotherDocumentOrClearingDropsTheWaitingMappings)
{
    ASSERT_TRUE (read (mappingXml ("A", later)));
    ASSERT_TRUE (read (mappingXml ("B", padTwo)));
    EXPECT_EQ (set->getNumWaitingMappings(), 0) << "a new document";

    ASSERT_TRUE (read (mappingXml ("C", later)));
    set->clear();
    EXPECT_EQ (set->getNumWaitingMappings(), 0) << "after clear";

    // The alias is added after the waiting mappings were dropped. Resolving must now find nothing;
    // a mapping that came back would show that it had merely been hidden from the count.
    aliases.addAlias (later, addressOf (padOne));
    set->resolveMappings (2, aliases);
    EXPECT_EQ (set->getNumMappings(), 0);
    EXPECT_EQ (set->getNumEvents (mappingFor (padOne)), 0);
}

TEST_F (KeyboardEventMappingSetTest, MappingAKeyByHandDropsItsWaitingMapping)
{
    // Both keys wait for the same text, so the alias alone cannot tell them apart: just the
    // hand-made mapping of A decides which of them is left to resolve.
    ASSERT_TRUE (read (mappingXml ("A", later) + mappingXml ("B", later)));
    set->addMapping (mappingFor (padTwo, "A"), instanceOf ("Holder Button"), -1);
    EXPECT_EQ (set->getNumWaitingMappings(), 1);

    aliases.addAlias (later, addressOf (padOne));
    set->resolveMappings (3, aliases);

    EXPECT_EQ (set->getNumEvents (mappingFor (padTwo)), 1) << "A stays where it was mapped by hand";
    ASSERT_EQ (set->getNumEvents (mappingFor (padOne)), 1);
    EventMapping resolved;
    ASSERT_TRUE (set->getEventMapping (mappingFor (padOne), 0, resolved));
    EXPECT_EQ (resolved.getEvent()->getKey(), keys ("B").getKey());
}

TEST_F (KeyboardEventMappingSetTest, AMappingWhoseControlResolvesToAnOutputStaysOut)
{
    ASSERT_TRUE (read (mappingXml ("A", later)));
    // The text can now be read, but it leads to a control that takes no input. The mapping is
    // neither taken nor discarded, and stays in the waiting count.
    aliases.addAlias (later, outputOnly);
    set->resolveMappings (4, aliases);
    EXPECT_EQ (set->getNumMappings(), 0);
    EXPECT_EQ (set->getNumWaitingMappings(), 1) << "it keeps waiting";
}

//==============================================================================
// The circuit lock

TEST_F (KeyboardEventMappingSetTest, EveryChipOfEveryCircuitSharesTheSetsLock)
{
    ASSERT_TRUE (read (mappingXml ("A", padOne) + mappingXml ("ctrl + ,", "app(Preferences)", "Trigger Button", "<parameters/>")
                       + mappingXml ("B", mute, "Toggler Button")));
    // Another preset for a key builds a new circuit, which must join the lock too.
    set->setPreset (mappingFor (padOne, "A"), 0, instanceOf ("Inc.-Dec. Button"));
    // Adds a circuit by hand, so circuits made by reading, by changing a preset and by mapping are
    // examined together.
    set->addMapping (mappingFor (padTwo, "C"), instanceOf ("Direct Button"), -1);

    // Held for the whole walk, because the circuits and their chips are the state this lock
    // guards.
    const mapping::CircuitLock::ScopedLockType lock (set->getCircuitLock());
    int chips = 0;
    for (const auto* keysText : { "A", "ctrl + ,", "B", "C" })
    {
        auto* circuit = set->getMappingCircuit().findCircuit (keys (keysText));
        ASSERT_NE (circuit, nullptr) << keysText;
        auto* graph = circuit->getGraph();
        ASSERT_NE (graph, nullptr) << keysText;
        for (int i = 0; i < graph->getObjectCount(); ++i)
        {
            auto* chip = dynamic_cast<mapping::Chip*> (graph->getObjectAt (i)->getObject());
            ASSERT_NE (chip, nullptr);
            // Compares the lock object itself: a chip with a lock of its own would work alone but
            // would not keep out a thread holding the set's lock.
            EXPECT_EQ (chip->getCircuitLockRef(), set->getCircuitLockRef()) << keysText << " " << graph->getObjectAt (i)->getName();
            ++chips;
        }
    }
    // Without a lower bound the test would also pass if the graphs were empty and the inner loop
    // never ran.
    EXPECT_GE (chips, 16);
}

TEST_F (KeyboardEventMappingSetTest, KeysDeliveredOnAnotherThreadNeverMeetAnEdit)
{
    ASSERT_TRUE (read (mappingXml ("A", padOne) + mappingXml ("B", mute, "Toggler Button")));
    std::atomic<bool> stop { false };
    std::atomic<int> delivered { 0 };
    // The key is put down before the thread starts, so the keyboard state does not change while
    // the other thread's events consult it.
    keyboard.hold ('A');

    std::thread deliverer ([&] {
        while (! stop.load())
        {
            set->getInputPin()->pushEvent (keys ("A"));
            set->getInputPin()->pushEvent (keys ("B"));
            // Counts pairs of pushes, one for A and one for B; the editing loop reads it to know
            // that the two threads really overlapped.
            ++delivered;
        }
    });

    // Runs at least 200 rounds and goes on until 50 pairs were delivered, so a thread that starts
    // late still meets some edits. The check on round further down ends the loop if deliveries
    // never get that far.
    for (int round = 0; round < 200 || delivered.load() < 50; ++round)
    {
        // Even rounds choose the toggler and odd ones the holder, so the circuit is replaced from
        // one round to the next instead of being updated in place.
        set->setPreset (mappingFor (padOne, "A"), 0, instanceOf (round % 2 == 0 ? "Toggler Button" : "Holder Button"));
        // Between this call and the next the key has no mapping, so a delivery of B may find a
        // circuit or none.
        set->removeAllOf (keys ("B"));
        set->addMapping (mappingFor (mute, "B"), instanceOf ("Toggler Button"), -1);
        if (round % 50 == 0)
        {
            ASSERT_TRUE (read (mappingXml ("A", padOne) + mappingXml ("B", mute, "Toggler Button")));
        }
        if (round > 100000)
            break;
    }
    // The flag must be set before join(), or the thread would never leave its loop.
    stop = true;
    deliverer.join();

    EXPECT_GT (engine.getNumHandled(), 0);
    // A round leaves both A and B mapped, so the edits must end with exactly two mappings whatever
    // the other thread was doing.
    EXPECT_EQ (set->getNumMappings(), 2);
}

//==============================================================================
// A command that leads back to the set

/** Runs a reaction when the set sends a command, before the centre performs it. */
struct CommandReaction : mapping::ChipPinListener
{
    void pinChanged (mapping::ChipPin*) override
    {
        // An empty react is passed over, so the listener can stay on the pin while it has nothing
        // to do.
        if (react)
            react();
    }
    std::function<void()> react;
};

TEST_F (KeyboardEventMappingSetTest, ACircuitRemovedByItsOwnCommandLivesUntilItsKeyHasBeenRun)
{
    ASSERT_TRUE (read (mappingXml ("A", padOne)));
    // An extra reference held by the test. It keeps the chip alive for inspection, so a count of 1
    // means that the circuit has let go of it.
    core::Ref<mapping::Chip> sink;
    {
        const mapping::CircuitLock::ScopedLockType lock (set->getCircuitLock());
        sink = set->getMappingCircuit().findCircuit (keys ("A"))->findCommandSink();
    }
    ASSERT_NE (sink, nullptr);

    int ownersDuringCommand = 0;
    CommandReaction reaction;
    reaction.react = [&] {
        // As when the command opens a window in which another layout is chosen.
        ASSERT_TRUE (read (mappingXml ("A", mute, "Toggler Button")));
        // Taken after the read has replaced the circuit of A, while the old circuit's command is
        // still being sent. A count above 1 shows an owner besides the test.
        ownersDuringCommand = sink->getReferenceCount();
        reaction.react = nullptr;
    };
    set->getCommandPin()->addListener (&reaction);

    keyboard.hold ('A');
    // Just the press is pushed. The reaction runs inside this call, so the circuit is replaced
    // while the set is still working on the key.
    set->getInputPin()->pushEvent (keys ("A"));
    set->getCommandPin()->removeListener (&reaction);

    EXPECT_GT (ownersDuringCommand, 1) << "the old circuit still holds its chips while its key runs";
    EXPECT_EQ (sink->getReferenceCount(), 1) << "and lets them go once the key has been run";
    // One command and no more: the replacement circuit must not also run for the press that led to
    // its creation.
    EXPECT_EQ (handledCommands(), juce::StringArray { commandText (padOne, "SetLogic(true)") });

    keyboard.let ('A');
    // This release belongs to a press the old circuit handled, but it now meets the toggler, which
    // sends nothing on a release. The single ToggleLogic below comes from the full press that
    // follows.
    set->getInputPin()->pushEvent (keys ("A"));
    pressAndRelease ("A");
    EXPECT_EQ (handledCommands(), (juce::StringArray { commandText (padOne, "SetLogic(true)"), commandText (mute, "ToggleLogic") }));
}

//==============================================================================
// Timed chips go outside the lock

/** A manual clock whose timers find out, as each one goes (its timed chip being
    destroyed), whether another thread could take the set's circuit lock then. */
class LockProbeTimerSource : public core::TimerSource
{
public:
    // Time and scheduling still come from the clock passed in. It is held by reference and must
    // outlive this object.
    LockProbeTimerSource (core::TimerSource& clockToUse, core::Ref<mapping::CircuitLock> lockToProbe)
        : clock (clockToUse), lock (std::move (lockToProbe))
    {
    }

    double getMillisecondCounterHiRes() const override { return clock.getMillisecondCounterHiRes(); }

    std::unique_ptr<Schedule> createSchedule (std::weak_ptr<Callback> callback) override
    {
        // Wraps the real schedule, so a timer behaves as usual and its destruction is noticed as
        // well.
        return std::make_unique<ProbedSchedule> (clock.createSchedule (std::move (callback)), *this);
    }

    int timersGone = 0;
    // Part of timersGone: the timers at whose end the other thread could not take the lock.
    int goneWhileLocked = 0;

private:
    struct ProbedSchedule : Schedule
    {
        ProbedSchedule (std::unique_ptr<Schedule> s, LockProbeTimerSource& o) : inner (std::move (s)), owner (o) {}
        // The body runs before the inner schedule is destroyed, so the probe falls in the middle
        // of the timed chip's destruction, at the moment when a held lock would matter.
        ~ProbedSchedule() override { owner.probe(); }
        void callAt (double dueMs, int intervalMs) override { inner->callAt (dueMs, intervalMs); }
        void cancel() override { inner->cancel(); }
        double getMillisecondCounterHiRes() const override { return inner->getMillisecondCounterHiRes(); }

        std::unique_ptr<Schedule> inner;
        LockProbeTimerSource& owner;
    };

    void probe()
    {
        // Another thread, as the timer's own call would come from: the lock is
        // re-entrant, so this thread would always get it.
        bool free = false;
        std::thread other ([this, &free] {
            // It has to be tryEnter: if the destroying thread held the lock, a waiting call would
            // never return and join() would wait for it forever.
            if (lock->tryEnter())
            {
                free = true;
                lock->exit();
            }
        });
        // After join() the other thread has finished, so the plain bool can be read here without
        // further synchronisation.
        other.join();
        ++timersGone;
        if (! free)
            ++goneWhileLocked;
    }

    core::TimerSource& clock;
    // An owning reference, because one case destroys the set, and the lock must still exist for
    // the probes made during that.
    const core::Ref<mapping::CircuitLock> lock;
};

class KeyboardTimedChipRelease : public KeyboardEventMappingSetTest
{
public:
    // What the table's edits reach.
    core::Ref<KeyboardEventMappingSet>& theSet() noexcept { return set; }
    static mapping::PresetInstance preset (const juce::String& name) { return instanceOf (name); }
    static KeyboardEvent key (const juce::String& description) { return keys (description); }
    bool readOtherDocument() { return read (mappingXml ("B", padTwo)); }

protected:
    /** "A" maps through the auto-repeat preset, whose metronome is a timed chip. */
    void mapAutoRepeatKey()
    {
        set->addMapping (mappingFor (padOne, "A"), instanceOf ("Trigger Button"), -1);
        ASSERT_EQ (set->getNumMappings(), 1);
        // Establishes that nothing was destroyed during preparation, so later counts come from the
        // edit under test.
        ASSERT_EQ (probe.timersGone, 0);
    }

    // Set up after the base fixture's set, whose lock it shares, and declared before useProbe,
    // which refers to it and is destroyed first. Schedules point back to the probe, so timed chips
    // must be gone before it is.
    LockProbeTimerSource probe { clock, set->getCircuitLockRef() };
    core::ScopedTimerSource useProbe { probe };
};

struct ReleaseCase
{
    const char* what;
    // Performs one edit that takes away the circuit of key A. It gets the fixture as an argument
    // because the table is built before any fixture exists.
    std::function<void (KeyboardTimedChipRelease&)> removeTheCircuit;
};

void PrintTo (const ReleaseCase& releaseCase, std::ostream* out)
{
    *out << releaseCase.what;
}

class KeyboardTimedChipReleaseCases : public KeyboardTimedChipRelease,
                                      public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P (KeyboardTimedChipReleaseCases, TheCircuitsTimedChipsGoWithTheLockFree)
{
    mapAutoRepeatKey();

    GetParam().removeTheCircuit (*this);

    // Gives the next check its meaning: if no timer had been destroyed, a count of 0 while locked
    // would prove nothing.
    EXPECT_GT (probe.timersGone, 0);
    EXPECT_EQ (probe.goneWhileLocked, 0);
}

using Fixture = KeyboardTimedChipRelease;

// The rows reach the removal by different calls, from a single key up to the destruction of the
// set, because each of these paths has to put off the release of the chips until its lock is free.
INSTANTIATE_TEST_SUITE_P (
    Edits, KeyboardTimedChipReleaseCases,
    ::testing::Values (
        ReleaseCase { "removing the key", [] (Fixture& t) { t.theSet()->removeAllOf (Fixture::key ("A")); } },
        ReleaseCase { "removing the event of its command", [] (Fixture& t) { t.theSet()->removeEvent (mappingFor (padOne), 0); } },
        ReleaseCase { "another preset for the key",
                      [] (Fixture& t) { t.theSet()->setPreset (mappingFor (padOne, "A"), 0, Fixture::preset ("Holder Button")); } },
        ReleaseCase { "mapping the key to another command",
                      [] (Fixture& t) { t.theSet()->addMapping (mappingFor (mute, "A"), Fixture::preset ("Toggler Button"), -1); } },
        ReleaseCase { "reading another document", [] (Fixture& t) { ASSERT_TRUE (t.readOtherDocument()); } },
        ReleaseCase { "clearing the set", [] (Fixture& t) { t.theSet()->clear(); } },
        ReleaseCase { "destroying the set", [] (Fixture& t) { t.theSet() = nullptr; } }),
    [] (const ::testing::TestParamInfo<ReleaseCase>& info) { return juce::String (info.param.what).replaceCharacter (' ', '_').toStdString(); });

TEST_F (KeyboardTimedChipRelease, ACircuitRemovedWhileTheLockIsHeldFromFurtherOutGoesAtTheNextOperation)
{
    mapAutoRepeatKey();
    {
        // As the key-event pool holds it while a key's command leads to an edit.
        const mapping::CircuitLock::ScopedLockType outer (set->getCircuitLock());
        // Any lock taken inside this call is nested in the outer one, so leaving it does not free
        // the lock for other threads. The set must hold on to the removed chips for now.
        set->removeAllOf (keys ("A"));
        EXPECT_EQ (probe.timersGone, 0) << "not while this thread still holds the lock";
    }

    // This query does two jobs. It shows that the mapping is gone, and it is the next operation on
    // the set, the one that lets go of the chips, so it must stay ahead of the check on
    // timersGone.
    EXPECT_EQ (set->getNumEvents (mappingFor (padOne)), 0);
    EXPECT_GT (probe.timersGone, 0);
    EXPECT_EQ (probe.goneWhileLocked, 0);
}

//==============================================================================
/** Two controls of one group ("Eq"), beside the layout's own controls. */
class KeyboardSetOffers : public KeyboardEventMappingSetTest
{
protected:
    void SetUp() override
    {
        for (int number : { 1, 2 })
        {
            auto description = centre_testing::describe (ctl (number), "Eq", "Band", In, ControlValue::Normal);
            // The context is what places the two controls in a group; it is set by hand on the
            // finished description.
            description.context = "Eq";
            engine.addControl (description);
        }
        KeyboardEventMappingSetTest::SetUp();
    }

    // Fixes family and instance, so tests give just the number: ctl (1) is the first control in
    // family 0x71. Inside this class it hides the free function of the same name.
    static ControlAddress ctl (int number) { return centre_testing::ctl (0x71, 1, number); }
};

TEST_F (KeyboardSetOffers, OrdinaryControlsButNoModifiersAndNoGroupedControls)
{
    // Defines the channel first, so that its refusal comes from being a modifier and not from
    // being unknown to the centre.
    ASSERT_TRUE (centre->defineModifierChannel (Channel<Mod> (2), "Shift", "Shift", ControlValue::Logic));
    struct Case
    {
        const char* what;
        ControlAddress address;
        bool offered;
    };
    const std::vector<Case> cases {
        { "a pad", addressOf (padOne), true },
        { "an application command", addressOf ("app(Preferences)"), true },
        { "a modifier channel", ControlAddress (Channel<Mod> (2)), false },
        { "a control of a group", ctl (1), false },
    };
    for (const auto& c : cases)
    {
        // Adds the row's text to a failure message, as the loop would otherwise not say which
        // address was judged wrongly.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (set->acceptsMapping (set->getMappingFor (c.address)), c.offered);
    }
}
} // namespace event_mapping_set_tests
} // namespace keyboard_mapping_testing
