/*
 * Checks how a ControllerMapping moves mappings between a controller's document and its live sets:
 * loading them in setController, writing edits back, and emptying the sets when the controller is
 * dropped or is of another kind. TestMapping joins an input set that counts its reads and writes
 * to an optional output set that logs its calls in order. Loading is mostly tested with built-in
 * controllers made from XML text, storing with user controllers created by the ControllerFactory
 * in a temporary folder. Edits reach the document only from the message loop, so the tests pump it
 * before they look at what was stored.
 */
#include "control/centre/tests/CentreTestSupport.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerMapping.h"
#include "control/controllers/XmlControllerDocument.h"
#include "control/mappings/tests/MappingSetTestSupport.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace control
{
namespace controller_mapping_tests
{
using namespace centre_testing;
using namespace mapping_testing;

/** An input set that reads and writes controller documents' "input-mappings"
    elements (mappings as "mapping" children with a "command" text and a "test"
    event), or refuses every element it is given while `refuse` is set. */
class DocumentInputSet : public TableMappingSet
{
public:
    using TableMappingSet::TableMappingSet;

    // Looked at on each read, so a test can switch it between two setController calls on the same
    // set.
    bool refuse = false;
    // How often the two hooks below ran, which tells "never asked" from "asked, but nothing came
    // of it".
    int reads = 0, writes = 0;

protected:
    // The base class gets a copy renamed to the set's own name, because the element arrives under
    // the document's tag. The caller's element is const and keeps its tag.
    bool readXmlLocked (const juce::XmlElement& element, AliasTranslator& translator) override
    {
        // Counted before the refusal, so a refused element is still a read.
        ++reads;
        if (refuse)
            return false;
        juce::XmlElement retagged (element);
        retagged.setTagName (getName());
        return TableMappingSet::readXmlLocked (retagged, translator);
    }

    std::unique_ptr<juce::XmlElement> createXmlLocked (AliasTranslator& translator) override
    {
        ++writes;
        auto element = TableMappingSet::createXmlLocked (translator);
        // The counterpart of the renaming in readXmlLocked: whatever tag the base class chose, the
        // element leaves here under the document's.
        element->setTagName ("input-mappings");
        return element;
    }
};

/** An output set that records what it is asked to do, in order. */
class RecordingOutputSet : public OutputMappingSet
{
public:
    RecordingOutputSet() : OutputMappingSet (nullptr) {}

    // Leaves no entry in `calls`, so pin changes cannot upset the tests that compare the whole
    // log.
    void inputChanged (mapping::ChipPin*) override {}
    void sendDeviceEvent (const juce::String& name, int value) override { calls.add ("device " + name + " " + juce::String (value)); }
    void updateFromInputMappings (const MappingTable& table) override { calls.add ("table " + juce::String ((int) table.size())); }

    /** The name of the first child of the element last read; empty when none. */
    juce::String contents;
    // One entry for each logged call, such as "device Startup 0", "read first", "table 0",
    // "write", "resolve 4" or "clear". Tests empty it after their set-up, so that the comparison
    // covers just the step under test.
    juce::StringArray calls;

protected:
    // Accepts every element. One without children, like the output element of makeUserController,
    // leaves `contents` empty and is logged as "read " with nothing after the space.
    bool readXmlLocked (const juce::XmlElement& element, AliasTranslator&) override
    {
        auto* first = element.getFirstChildElement();
        contents = first != nullptr ? first->getStringAttribute ("name") : juce::String();
        calls.add ("read " + contents);
        return true;
    }

    std::unique_ptr<juce::XmlElement> createXmlLocked (AliasTranslator&) override
    {
        calls.add ("write");
        auto element = std::make_unique<juce::XmlElement> ("output-mappings");
        // The fixed name "written" marks an element that came from this set, as against one that
        // was in the document from the start.
        element->createNewChildElement ("out")->setAttribute ("name", "written");
        return element;
    }

    void resolveMappingsLocked (int32_t stamp, AliasTranslator&) override { calls.add ("resolve " + juce::String (stamp)); }

    void clearLocked() override
    {
        contents = {};
        calls.add ("clear");
    }
};

// A mapping whose kind the test chooses, so that the same class can meet controllers of its own
// kind and of another. It creates its sets and hands them to the base class, and does not delete
// them itself.
class TestMapping : public ControllerMapping
{
public:
    TestMapping (ControlCenter& centre, AliasTranslator& owner, int mappingKind, bool withOutputSet)
        : ControllerMapping (new DocumentInputSet (centre), withOutputSet ? new RecordingOutputSet() : nullptr, owner), kind (mappingKind)
    {
    }

    void learn (const ControlAddress&, int, juce::Component*) override {}
    int getKind() const override { return kind; }
    void propertiesChanged() override { ++propertyCalls; }

    DocumentInputSet& input() const { return *static_cast<DocumentInputSet*> (getInputMappings()); }
    // Only for mappings made with an output set; without one the pointer is null and must not be
    // dereferenced.
    RecordingOutputSet& output() const { return *static_cast<RecordingOutputSet*> (getOutputMappings()); }

    // Counts the drop of a controller as well as its arrival, but not the setting of the same
    // controller twice.
    int propertyCalls = 0;

private:
    // Initialised after the base class, so getKind() has no meaning while the ControllerMapping
    // constructor is still running.
    const int kind;
};

// Keeps both arguments of each call, so that a test can check how often it was told, by which
// mapping, and that a dropped controller is reported as a null one.
struct ControllerChanges : ControllerMappingListener
{
    void controllerChanged (ControllerMapping* mapping, core::Ref<Controller> controller) override
    {
        calls.push_back ({ mapping, controller });
    }

    std::vector<std::pair<ControllerMapping*, core::Ref<Controller>>> calls;
};

/** The "input-mappings" of a document, one mapping of the command to a test event. */
juce::String inputMappingsText (const ControlCommand& command, int eventKey)
{
    // The command's text is put in unescaped, so it must be fit to stand in an XML attribute. An
    // eventKey of 5 becomes the attribute key="5" of the "test" element.
    return "<input-mappings><mapping command=\"" + command.toString() + "\"><test key=\"" + juce::String (eventKey)
           + "\"/></mapping></input-mappings>";
}

/** A built-in controller of the kind with one input mapping and a named output element. */
core::Ref<Controller> makeController (const char* kind, const juce::String& name, const ControlCommand& command, int eventKey)
{
    // Every controller made here has the ID 7, so two of them differ only by what the caller
    // passes: kind, output name, command and event key. The kind is the document's text here,
    // while makeUserController takes the number.
    const auto text = "<main><version major=\"1\" minor=\"0\"/><controller kind=\"" + juce::String (kind)
                      + "\"><id ID=\"7\"/><properties/><icon/><mappings>" + inputMappingsText (command, eventKey)
                      + "<output-mappings><out name=\"" + name + "\"/></output-mappings></mappings></controller></main>";
    // The size is in bytes of UTF-8 without the terminating null, which is not the same as the
    // number of characters once a text goes beyond ASCII.
    core::Ref<Controller> controller (new BuiltinController (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    return controller;
}

// Two commands whose addresses differ only in the last number. The loaded document mostly holds
// `play` and the edit adds `stop`, so the stored texts show which of the two came through.
const ControlCommand play (ctl (3, 1, 1), ControlAction::trigger());
const ControlCommand stop (ctl (3, 1, 2), ControlAction::trigger());

// Serves both as the mapping an edit adds and as the probe given to getNumEvents, which answers 1
// when the set holds the pair and 0 when it does not. Each call makes a new TestEvent, so a probe
// has to match by its key and not by being the same object.
EventMapping assignment (const ControlCommand& command, int eventKey)
{
    EventMapping mapping;
    mapping.addCommand (command);
    mapping.addEvent (std::make_unique<TestEvent> (eventKey));
    return mapping;
}

class ControllerMappingTest : public CentreTest
{
protected:
    // The factory is a single instance that would outlive the test and keep its folder, and
    // makeUserController would then skip setting the new one. It goes before the base class is
    // torn down and before `temp`, which lives until the fixture is destroyed.
    void TearDown() override
    {
        ControllerFactory::deleteInstance();
        CentreTest::TearDown();
    }

    /** A user controller of the kind in the test's folder, its file written. */
    core::Ref<Controller> makeUserController (int kind, const ControlCommand& command, int eventKey)
    {
        auto& factory = ControllerFactory::getInstance();
        // The root folder is set only while the kind has none, so a second controller of that kind
        // in the same test joins the first in its folder.
        if (factory.getFolder (kind) == juce::File())
        {
            // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value
            // and cannot be used in a function that returns one.
            EXPECT_TRUE (factory.setRootFolder (temp.folder));
        }
        // The output element is empty, so a child named "written" found in the document later can
        // only have come from RecordingOutputSet. The parsed element stays owned here and is
        // deleted on return.
        const auto mappings = juce::parseXML ("<mappings>" + inputMappingsText (command, eventKey) + "<output-mappings/></mappings>");
        return factory.createController (kind, ControllerInfo(), mappings.get());
    }

    // The cast is unchecked: pass only controllers whose document is an XmlControllerDocument, as
    // the tests do with those from makeUserController.
    static XmlControllerDocument& documentOf (const core::Ref<Controller>& controller)
    {
        return static_cast<XmlControllerDocument&> (controller->getDocument());
    }

    /** The commands of a document's "input-mappings", as texts. */
    static juce::StringArray storedCommands (const core::Ref<Controller>& controller)
    {
        // Stays empty both when the document has no input element and when that element has no
        // mappings. The texts keep the document's order, which the exact comparisons rely on.
        juce::StringArray commands;
        if (auto* input = documentOf (controller).getInputMappings())
            for (auto* mapping : input->getChildWithTagNameIterator ("mapping"))
                commands.add (mapping->getStringAttribute ("command"));
        return commands;
    }

    quelbrane_testing::TempFolder temp;
    // Mappings take this by reference; as a member of the fixture it outlives the mapping that
    // each test holds locally.
    CanonicalTranslator translator;
};

TEST_F (ControllerMappingTest, ChoosingAControllerLoadsItsMappingsAndTellsListenersOnce)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::keyboard, true));
    ControllerChanges listener;
    mapping->addListener (&listener);
    const auto controller = makeController ("keyboard", "first", play, 5);

    mapping->setController (controller);
    // Setting the same controller again must change nothing, which is why the counts of reads,
    // listener calls and property calls below all stay at 1.
    mapping->setController (controller);

    EXPECT_EQ (mapping->getController(), controller);
    EXPECT_EQ (mapping->input().reads, 1);
    EXPECT_EQ (mapping->input().getNumEvents (assignment (play, 5)), 1);
    EXPECT_EQ (mapping->output().contents, "first");
    EXPECT_TRUE (mapping->output().calls.contains ("device Startup 0"));
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].first, mapping.get());
    EXPECT_EQ (listener.calls[0].second, controller);
    EXPECT_EQ (mapping->propertyCalls, 1);
    // The listener is declared after the mapping and so is destroyed before it; it has to be taken
    // off while both still exist.
    mapping->removeListener (&listener);
}

TEST_F (ControllerMappingTest, OneControllerReplacingAnotherReplacesTheMappingsWithoutAShutDown)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::midi, true));
    mapping->setController (makeController ("midi", "first", play, 5));
    mapping->output().calls.clear();

    mapping->setController (makeController ("midi", "second", stop, 6));

    EXPECT_EQ (mapping->input().getNumEvents (assignment (play, 5)), 0);
    EXPECT_EQ (mapping->input().getNumEvents (assignment (stop, 6)), 1);
    // The exact log fixes the order: the old mappings go, the new ones are read, and only then is
    // the device started. A "device Shutdown 0" anywhere would fail the comparison.
    EXPECT_EQ (mapping->output().calls, (juce::StringArray { "clear", "read second", "device Startup 0" }));
}

TEST_F (ControllerMappingTest, AControllerOfAnotherKindEmptiesTheSetsAndShutsTheDeviceDown)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::keyboard, true));
    mapping->setController (makeController ("keyboard", "keys", play, 5));
    mapping->output().calls.clear();

    mapping->setController (makeController ("midi", "device", stop, 6));

    EXPECT_EQ (mapping->input().getNumEvents (assignment (play, 5)), 0);
    EXPECT_EQ (mapping->input().getNumEvents (assignment (stop, 6)), 0);
    // The shutdown comes before the clearing, so the output set still has its mappings when the
    // device is told.
    EXPECT_EQ (mapping->output().calls, (juce::StringArray { "device Shutdown 0", "clear" }));
    // The one read is that of the keyboard controller; the MIDI document is never offered to the
    // set.
    EXPECT_EQ (mapping->input().reads, 1);
}

TEST_F (ControllerMappingTest, DroppingTheControllerEmptiesTheSetsAndTellsListeners)
{
    // Made without an output set, so loading and dropping must also work when there is none.
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::keyboard, false));
    ControllerChanges listener;
    mapping->setController (makeController ("keyboard", "keys", play, 5));
    // Added after the first load, so the listener hears of the drop alone, while propertyCalls
    // below reaches 2 for the load and the drop.
    mapping->addListener (&listener);

    mapping->setController ({});

    EXPECT_TRUE (mapping->getController().isNull());
    EXPECT_EQ (mapping->input().getNumEvents (assignment (play, 5)), 0);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_TRUE (listener.calls[0].second.isNull());
    EXPECT_EQ (mapping->propertyCalls, 2);
    mapping->removeListener (&listener);
}

TEST_F (ControllerMappingTest, ADocumentWhoseInputMappingsTheSetRefusesLeavesNoneOfThePreviousControllers)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::keyboard, false));
    mapping->setController (makeController ("keyboard", "old", play, 5));
    ASSERT_EQ (mapping->input().getNumEvents (assignment (play, 5)), 1);

    // From here on a read returns before it touches the table, so the old `play` mapping can
    // vanish only if the mapping empties the set itself.
    mapping->input().refuse = true;
    mapping->setController (makeController ("keyboard", "new", stop, 6));

    EXPECT_EQ (mapping->input().getNumEvents (assignment (play, 5)), 0);
    EXPECT_EQ (mapping->input().getNumEvents (assignment (stop, 6)), 0);
}

TEST_F (ControllerMappingTest, AnInputElementTheSetRefusedStaysInTheDocumentThroughAnEdit)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::keyboard, true));
    const auto controller = makeUserController (ControllerKind::keyboard, play, 5);
    // The set stays empty although the document holds `play`. Storing the set's contents after an
    // edit would replace `play` with the lone `stop` and lose what the set could not read.
    mapping->input().refuse = true;
    mapping->setController (controller);
    ASSERT_EQ (mapping->input().getNumEvents (assignment (play, 5)), 0);

    mapping->getInputMappings()->addMapping (assignment (stop, 6), {}, -1);
    // The set is still asked for its element, so the count can end the wait; what it returns must
    // then not replace the stored one.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return mapping->input().writes > 0; }));

    EXPECT_EQ (storedCommands (controller), juce::StringArray { play.toString() });
    EXPECT_EQ (documentOf (controller).getOutputMappings()->getFirstChildElement()->getStringAttribute ("name"), "written")
        << "the element the output set took is stored as usual";

    // The next controller's elements are written again when its set takes them.
    mapping->input().refuse = false;
    // A refusal concerns one controller's document only. With the next one, the loaded `play` and
    // the added `stop` must both arrive, hence the wait for two commands.
    const auto next = makeUserController (ControllerKind::keyboard, play, 7);
    mapping->setController (next);
    mapping->getInputMappings()->addMapping (assignment (stop, 8), {}, -1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return storedCommands (next).size() == 2; }));
    EXPECT_TRUE (storedCommands (next).contains (stop.toString()));
}

TEST_F (ControllerMappingTest, AnEditIsWrittenIntoTheDocumentOnceTheMessageLoopRuns)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::keyboard, true));
    const auto controller = makeUserController (ControllerKind::keyboard, play, 5);
    mapping->setController (controller);
    // A write goes out only when the message loop runs, so the count below would prove nothing
    // without giving a queued one its chance.
    quelbrane_testing::pumpFor (20);
    ASSERT_EQ (mapping->input().writes, 0) << "loading writes nothing back";
    ASSERT_FALSE (documentOf (controller).hasChangedSinceSaved());
    mapping->output().calls.clear();

    mapping->getInputMappings()->addMapping (assignment (stop, 6), {}, -1);
    mapping->getInputMappings()->removeEvent (assignment (play, 5), 0);
    EXPECT_EQ (mapping->input().writes, 0) << "not before the message loop runs";

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return mapping->input().writes > 0; }));
    // The wait above ends at the first write; pumping on lets a second one show itself if each
    // edit had queued its own.
    quelbrane_testing::pumpFor (20);
    EXPECT_EQ (mapping->input().writes, 1) << "two edits, one write";
    EXPECT_EQ (storedCommands (controller), juce::StringArray { stop.toString() });
    EXPECT_TRUE (documentOf (controller).hasChangedSinceSaved());
    // The output set is handed the input table before it is asked for its element, and each
    // happens once for the two edits.
    EXPECT_EQ (mapping->output().calls, (juce::StringArray { "table 0", "write" }));
    ASSERT_NE (documentOf (controller).getOutputMappings()->getFirstChildElement(), nullptr);
    EXPECT_EQ (documentOf (controller).getOutputMappings()->getFirstChildElement()->getStringAttribute ("name"), "written");

    const auto file = documentOf (controller).getFile();
    // Saving to disk is a later step than writing into the document: the changed flag was still
    // set above and falls only once the file is saved. The file is then parsed afresh to show that
    // the edit is really in it.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! documentOf (controller).hasChangedSinceSaved(); }));
    const auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->toString().contains (stop.toString()));
}

TEST_F (ControllerMappingTest, AnEditStillWaitingWhenTheControllerChangesGoesToTheControllerItWasMadeFor)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::keyboard, false));
    const auto first = makeUserController (ControllerKind::keyboard, play, 5);
    const auto second = makeUserController (ControllerKind::keyboard, stop, 6);
    mapping->setController (first);

    mapping->getInputMappings()->addMapping (assignment (stop, 7), {}, -1);
    // No message loop runs between the edit and this change, so the edit is still waiting when its
    // controller is replaced.
    mapping->setController (second);
    quelbrane_testing::pumpFor (50);

    EXPECT_EQ (storedCommands (first), (juce::StringArray { play.toString(), stop.toString() }));
    // The single `stop` is the one this document was made with, for event 6. If the waiting edit
    // had gone to the wrong controller, there would be two.
    EXPECT_EQ (storedCommands (second), juce::StringArray { stop.toString() });
    EXPECT_FALSE (documentOf (second).hasChangedSinceSaved());
}

TEST_F (ControllerMappingTest, EditsWhileTheControllerIsOfAnotherKindAreStoredNowhere)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::keyboard, false));
    const auto midiController = makeUserController (ControllerKind::midi, play, 5);
    mapping->setController (midiController);

    // The set accepts the edit, but the controller in place is a MIDI one and the mapping a
    // keyboard one, so its document must not receive keyboard mappings.
    mapping->getInputMappings()->addMapping (assignment (stop, 6), {}, -1);
    quelbrane_testing::pumpFor (50);

    EXPECT_EQ (mapping->input().writes, 0);
    EXPECT_EQ (storedCommands (midiController), juce::StringArray { play.toString() });
    EXPECT_FALSE (documentOf (midiController).hasChangedSinceSaved());
}

TEST_F (ControllerMappingTest, ResolvingReachesBothSetsOnlyWhileAControllerIsSetAndWritesNothingBack)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::keyboard, true));
    mapping->resolveMappings (3);
    EXPECT_TRUE (mapping->input().resolvedStamps.empty());

    const auto controller = makeUserController (ControllerKind::keyboard, play, 5);
    mapping->setController (controller);
    mapping->output().calls.clear();
    mapping->resolveMappings (4);
    // Gives a write that resolving might have queued the time to run, so that the zero below means
    // something.
    quelbrane_testing::pumpFor (20);

    // Only the stamp 4: the 3 given while there was no controller is not made up for when one is
    // set.
    EXPECT_EQ (mapping->input().resolvedStamps, std::vector<int32_t> { 4 });
    EXPECT_EQ (mapping->output().calls, juce::StringArray { "resolve 4" });
    EXPECT_EQ (mapping->input().writes, 0);
    EXPECT_FALSE (documentOf (controller).hasChangedSinceSaved());
}

TEST_F (ControllerMappingTest, TheModeIsKeptAsAByte)
{
    core::Ref<TestMapping> mapping (new TestMapping (*centre, translator, ControllerKind::midi, false));
    EXPECT_EQ (mapping->getMode(), 0);
    mapping->setMode (1);
    EXPECT_EQ (mapping->getMode(), 1);
    // 0x1ff is 511 and needs nine bits; the low eight are kept, so 0xff (255) comes back.
    mapping->setMode (0x1ff);
    EXPECT_EQ (mapping->getMode(), 0xff);
}
} // namespace controller_mapping_tests
} // namespace control
