/*
 * Feeds GraphXmlReader small XML texts and files and checks the model it builds, the calls its
 * plug-in and engine receive, and the input it refuses. The fixture registers one recording
 * plug-in under the name "recording", so a document has to name that plug-in to be read whole. A
 * successful read leaves its model in the reader, where the tests inspect it through getModel,
 * while plugin.log keeps the order of the engine calls. Failed reads are judged by what stays
 * unchanged: the model held before, the log and the count of live engines.
 */
#include "mapping/graph/GraphNameProcessor.h"
#include "mapping/graph/GraphXmlReader.h"
#include "mapping/graph/tests/GraphTestDoubles.h"
#include "testing/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using graph::GraphXmlReader;
using graph_test::RecordingEngine;
using graph_test::RecordingPlugin;
using testing::ElementsAre;
using testing::IsEmpty;

// The value an id has when its text is "-1": the 32-bit number is sign-extended to 64 bits, which
// sets every bit.
constexpr uint64_t allOnesId = ~uint64_t { 0 };

// Converts to std::string so that ElementsAre can compare the entries with plain string literals.
std::vector<std::string> texts (const juce::StringArray& strings)
{
    std::vector<std::string> result;
    for (auto& s : strings)
        result.push_back (s.toStdString());
    return result;
}

/** Answers only to the names it knows, and remembers what it was asked. */
struct NamedPluginFactory : graph::GraphPluginFactory
{
    graph_plugin::GraphPlugin* getPlugin (const juce::String& name) override
    {
        // Noted before the lookup, so names that are not found are recorded too, including the
        // empty name of a document without a plugin attribute.
        asked.add (name);
        auto found = plugins.find (name);
        return found != plugins.end() ? found->second : nullptr;
    }

    // The pointers are not owned: whoever registers a plug-in keeps it alive for as long as the
    // factory may hand it out.
    std::map<juce::String, graph_plugin::GraphPlugin*> plugins;
    juce::StringArray asked;
};

// Several tests lean on details of this text. Object 7 comes before object 3, so the highest id is
// not the last one read, and the connection shares the id 7 with an object. The text ends exactly
// at the closing root tag: with even a line break after it, EveryTruncationOfADocumentFails would
// cut off just the blank and meet a complete document.
const char* const twoNodeDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<graph plugin=\"recording\" name=\"Fader\">\r\n"
    "  <objects>\r\n"
    "    <object id=\"7\" name=\"source\" classname=\"Node\" bounds=\"1 2 3 4\" minimized=\"0\">\r\n"
    "      <port name=\"in\" value=\"64 64\"/>\r\n"
    "      <port name=\"mode\" value=\"fast\"/>\r\n"
    "    </object>\r\n"
    "    <object id=\"3\" name=\"sink\" classname=\"Node\">\r\n"
    "      <port name=\"in2\" value=\"on\"/>\r\n"
    "    </object>\r\n"
    "  </objects>\r\n"
    "  <flow-connections>\r\n"
    "    <connection id=\"7\" source-object-id=\"7\" source-name=\"out\" destination-object-id=\"3\" destination-name=\"in\"/>\r\n"
    "  </flow-connections>\r\n"
    "</graph>";

// The body is pasted in unescaped, so it must be well-formed XML itself. Passing rootAttributes
// replaces the whole default, so a caller who still wants the recording plug-in has to name it
// again.
juce::String graphDocument (const juce::String& body, const juce::String& rootAttributes = "plugin=\"recording\" name=\"g\"")
{
    return "<graph " + rootAttributes + ">" + body + "</graph>";
}

struct GraphXmlReaderFixture : ::testing::Test
{
    // The reader is already constructed when this body runs. That works because it asks the
    // factory for a plug-in when a text is read, not when it is built.
    GraphXmlReaderFixture() { factory.plugins["recording"] = &plugin; }

    // The cast is unchecked. Call this only after a successful read, when there is a model and its
    // engine came from the recording plug-in.
    RecordingEngine& engine() { return *static_cast<RecordingEngine*> (reader.getModel()->getEngine()); }

    // Lists the names in the model's own order, which lets a test check both which objects
    // survived and how they are arranged. It needs a model, so a read must have succeeded first.
    std::vector<std::string> objectNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < reader.getModel()->getObjectCount(); ++i)
            names.push_back (reader.getModel()->getObjectAt (i)->getName().toStdString());
        return names;
    }

    // The order of these members matters. They are destroyed in reverse, so the reader lets go of
    // its model and engine while the factory and the plug-in that counts live engines still exist.
    RecordingPlugin plugin;
    NamedPluginFactory factory;
    GraphXmlReader reader { factory };
};

//==============================================================================
TEST_F (GraphXmlReaderFixture, BuildsObjectsWithTheirPortsFirstThenTheConnections)
{
    ASSERT_TRUE (reader.readText (twoNodeDocument));

    // One read asks the factory exactly once.
    EXPECT_THAT (texts (factory.asked), ElementsAre ("recording"));
    // The log fixes the order: an object's ports are set straight after it is created and before
    // the next object, and connections come last because both their ends must exist by then. The
    // bounds and minimized attributes cause no engine call.
    EXPECT_THAT (plugin.log, ElementsAre ("createEngine", "create Node 7", "set 7 in=64 64 quiet", "set 7 mode=fast quiet",
                                          "create Node 3", "set 3 in2=on quiet", "connect 7.out->3.in"));
    auto& model = *reader.getModel();
    EXPECT_EQ (model.getName(), "Fader");
    EXPECT_EQ (model.getObjectCount(), 2);
    EXPECT_EQ (model.findObjectByName ("sink")->getId(), trelm::Id (3));
    // The highest id is a maximum, not the id of the last object read, which is 3 here.
    EXPECT_EQ (model.getHighestObjectId(), trelm::Id (7));
    ASSERT_EQ (model.getFlowConnectionCount(), 1);
    auto connection = model.getFlowConnectionAt (0);
    EXPECT_EQ (connection->getId(), trelm::Id (7));
    EXPECT_EQ (connection->getSourceName(), "out");
    EXPECT_EQ (connection->getDestinationObjectId(), trelm::Id (3));
    EXPECT_EQ (engine().find (trelm::Id (7))->ports.at ("mode"), "fast");
}

TEST_F (GraphXmlReaderFixture, AnyRootTagIsRead)
{
    ASSERT_TRUE (reader.readText ("<circuit plugin=\"recording\" name=\"c\"><objects><object id=\"1\" name=\"a\" classname=\"Node\"/>"
                                  "</objects></circuit>"));
    EXPECT_EQ (reader.getModel()->getName(), "c");
    EXPECT_EQ (reader.getModel()->getObjectCount(), 1);
}

TEST_F (GraphXmlReaderFixture, WithoutObjectsTheModelIsEmptyAndConnectionsAreNotRead)
{
    ASSERT_TRUE (reader.readText (graphDocument ("<flow-connections><connection id=\"1\" source-object-id=\"1\" source-name=\"out\""
                                                 " destination-object-id=\"2\" destination-name=\"in\"/></flow-connections>")));
    EXPECT_EQ (reader.getModel()->getObjectCount(), 0);
    EXPECT_EQ (reader.getModel()->getFlowConnectionCount(), 0);
    // The log holds no connect call, so the connection never reached the engine.
    EXPECT_THAT (plugin.log, ElementsAre ("createEngine"));
}

TEST_F (GraphXmlReaderFixture, AMissingGraphNameIsEmptyNotUntitled)
{
    ASSERT_TRUE (reader.readText ("<graph plugin=\"recording\"/>"));
    EXPECT_EQ (reader.getModel()->getName(), "");
}

TEST_F (GraphXmlReaderFixture, ElementNamesMatchInAnyCaseAttributeNamesOnlyExactly)
{
    // The second object spells its id and name attributes in another case but classname correctly.
    // It is therefore still built, with the null id and an empty name in place of the values
    // given.
    ASSERT_TRUE (reader.readText (graphDocument ("<OBJECTS>"
                                                 "<Object id=\"1\" name=\"a\" classname=\"Node\"><PORT name=\"in\" value=\"2\"/></Object>"
                                                 "<OBJECT ID=\"2\" Name=\"b\" classname=\"Node\"/>"
                                                 "<object id=\"3\" name=\"c\" classname=\"Node\"/>"
                                                 "</OBJECTS>"
                                                 "<Flow-Connections>"
                                                 "<CONNECTION id=\"5\" source-object-id=\"1\" source-name=\"out\" destination-object-id=\"3\" destination-name=\"in\"/>"
                                                 "<connection id=\"6\" source-object-id=\"1\" source-name=\"out\" destination-object-id=\"0\" destination-name=\"in\"/>"
                                                 "</Flow-Connections>")));
    auto& model = *reader.getModel();
    ASSERT_EQ (model.getObjectCount(), 3);
    EXPECT_EQ (model.getObjectAt (1)->getId(), trelm::Id::null) << "\"ID\" is not \"id\"";
    EXPECT_EQ (model.getObjectAt (1)->getName(), "") << "\"Name\" is not \"name\"";
    EXPECT_EQ (engine().find (trelm::Id (1))->ports.at ("in"), "2");
    ASSERT_EQ (model.getFlowConnectionCount(), 1) << "the object of id 0 is never found";
    EXPECT_EQ (model.getFlowConnectionAt (0)->getId(), trelm::Id (5));
}

TEST_F (GraphXmlReaderFixture, OnlyTheFirstHolderOfEachKindIsRead)
{
    // The second holder is skipped, not merged into the first, so object 2 never appears.
    ASSERT_TRUE (reader.readText (graphDocument ("<objects><object id=\"1\" name=\"a\" classname=\"Node\"/></objects>"
                                                 "<objects><object id=\"2\" name=\"b\" classname=\"Node\"/></objects>")));
    EXPECT_THAT (objectNames(), ElementsAre ("a"));
}

TEST_F (GraphXmlReaderFixture, ADroppedObjectTakesItsPortsAndConnectionsWithIt)
{
    ASSERT_TRUE (reader.readText (graphDocument (
        "<objects>"
        "<object id=\"1\" name=\"a\" classname=\"Node\"/>"
        "<object id=\"2\" name=\"jog\" classname=\"JogHandlerSpeed\"><port name=\"in\" value=\"1\"/></object>"
        "<object id=\"3\" name=\"nameless\"><port name=\"in\" value=\"1\"/></object>"
        "<object id=\"4\" name=\"d\" classname=\"Node\"/>"
        "</objects><flow-connections>"
        "<connection id=\"1\" source-object-id=\"1\" source-name=\"out\" destination-object-id=\"2\" destination-name=\"in\"/>"
        "<connection id=\"2\" source-object-id=\"2\" source-name=\"out\" destination-object-id=\"4\" destination-name=\"in\"/>"
        "<connection id=\"3\" source-object-id=\"1\" source-name=\"out\" destination-object-id=\"4\" destination-name=\"in2\"/>"
        "<connection id=\"4\" source-object-id=\"1\" source-name=\"nope\" destination-object-id=\"4\" destination-name=\"in\"/>"
        "<connection id=\"5\" source-object-id=\"3\" source-name=\"out\" destination-object-id=\"4\" destination-name=\"in\"/>"
        "</flow-connections>")));

    // The engine is asked to create objects 2 and 3 but yields neither, so no "set" line follows
    // for their ports. The double space before 3 is the empty class name. Connections 1, 2 and 5
    // touch a dropped object and are skipped without asking the engine. Connection 4 has both its
    // objects, so the engine is asked and refuses the port "nope", which leaves connection 3 alone
    // in the model.
    EXPECT_THAT (plugin.log, ElementsAre ("createEngine", "create Node 1", "create JogHandlerSpeed 2", "create  3", "create Node 4",
                                          "connect 1.out->4.in2", "connect 1.nope->4.in"));
    EXPECT_THAT (objectNames(), ElementsAre ("a", "d"));
    ASSERT_EQ (reader.getModel()->getFlowConnectionCount(), 1);
    EXPECT_EQ (reader.getModel()->getFlowConnectionAt (0)->getId(), trelm::Id (3));
}

TEST_F (GraphXmlReaderFixture, APortWithoutANameSetsNothingAndARefusedValueIsIgnored)
{
    ASSERT_TRUE (reader.readText (graphDocument ("<objects><object id=\"1\" name=\"a\" classname=\"Node\">"
                                                 "<port value=\"3\"/><port name=\"in\" value=\"bad\"/><port name=\"in2\"/>"
                                                 "<port name=\"out\" value=\"1\"/></object></objects>")));
    // Four port elements give three calls. The one without a name is skipped, while the one
    // without a value is still set, to an empty text.
    EXPECT_THAT (plugin.log, ElementsAre ("createEngine", "create Node 1", "set 1 in=bad quiet", "set 1 in2= quiet", "set 1 out=1 quiet"));
    // The engine was asked to set "in" and "out" as well but kept neither. The refusals do not
    // fail the read, as readText still returned true.
    EXPECT_THAT (engine().find (trelm::Id (1))->ports, ElementsAre (std::pair<const juce::String, juce::String> { "in2", "" }));
}

TEST_F (GraphXmlReaderFixture, ChildConnectionsAppendInDocumentOrderWhereTheEngineAllowsThem)
{
    ASSERT_TRUE (reader.readText (graphDocument (
        "<objects><object id=\"1\" name=\"box\" classname=\"Box\"/><object id=\"2\" name=\"x\" classname=\"Leaf\"/>"
        "<object id=\"3\" name=\"y\" classname=\"Leaf\"/><object id=\"4\" name=\"n\" classname=\"Node\"/></objects>"
        "<child-connections>"
        "<connection id=\"8\" parent-object-id=\"1\" child-object-id=\"3\"/>"
        "<connection id=\"9\" parent-object-id=\"1\" child-object-id=\"4\"/>"
        "<connection id=\"10\" parent-object-id=\"4\" child-object-id=\"2\"/>"
        "<connection id=\"11\" parent-object-id=\"1\" child-object-id=\"2\"/>"
        "<connection id=\"12\" parent-object-id=\"1\" child-object-id=\"99\"/>"
        "</child-connections>")));

    // Child 3 comes before child 2 because the order follows the connection elements, not the ids.
    // Node 4 is accepted neither as a child of the box nor as a parent, and id 99 matches no
    // object.
    EXPECT_THAT (engine().find (trelm::Id (1))->children, ElementsAre (trelm::Id (3), trelm::Id (2)));
    auto children = reader.getModel()->getChildConnections (trelm::Id (1));
    ASSERT_EQ (children.size(), 2u);
    EXPECT_EQ (children[0]->getId(), trelm::Id (8));
    // Positions start at 0 and count accepted children. Connection 11 is the fourth element in the
    // document, but two of those before it were refused, so its child gets position 1.
    EXPECT_EQ (children[1]->getPosition(), 1);
}

TEST_F (GraphXmlReaderFixture, DuplicateIdsBuildBothObjectsAndLinksGoToTheLater)
{
    ASSERT_TRUE (reader.readText (graphDocument (
        "<objects><object id=\"5\" name=\"first\" classname=\"Node\"/><object id=\"5\" name=\"second\" classname=\"Node\"/>"
        "<object id=\"6\" name=\"sink\" classname=\"Node\"/></objects>"
        "<flow-connections>"
        "<connection id=\"1\" source-object-id=\"5\" source-name=\"out\" destination-object-id=\"6\" destination-name=\"in\"/>"
        "<connection id=\"1\" source-object-id=\"5\" source-name=\"out\" destination-object-id=\"6\" destination-name=\"in2\"/>"
        "</flow-connections>")));

    auto& model = *reader.getModel();
    EXPECT_EQ (model.getObjectCount(), 3);
    // Lookup by id finds the later of the two objects, although the earlier one stays in the model
    // and is still counted.
    EXPECT_EQ (model.findObjectById (trelm::Id (5))->getName(), "second");
    // Connections may share an id too: both carry 1 and both are kept.
    EXPECT_EQ (model.getFlowConnectionCount(), 2);

    // Each pass removes the first remaining object, so the loop ends only if removal works for
    // both objects of id 5. The checks after it show that the connections leave the model and the
    // engine together with their objects.
    while (model.getObjectCount() > 0)
        model.removeObject (model.getObjectAt (0).get());
    EXPECT_EQ (model.getFlowConnectionCount(), 0);
    EXPECT_TRUE (engine().links.empty());
}

//==============================================================================
struct IdCase
{
    const char* text;
    // Written as the unsigned 64-bit value the id stores, so a negative number appears here in its
    // sign-extended form.
    uint64_t expected;
};

struct GraphIdReading : ::testing::TestWithParam<IdCase>
{
};

// The number is read as leading white space, at most one sign and then digits up to the first
// other character. Without digits, or outside the signed 32-bit range, the result is 0, which is
// the null id.
TEST_P (GraphIdReading, ReadsTheLeadingSigned32BitNumber)
{
    EXPECT_EQ (GraphXmlReader::readId (juce::String::fromUTF8 (GetParam().text)).getValue(), GetParam().expected)
        << "\"" << GetParam().text << "\"";
}

// The range edges are the cases to watch. 2147483647 is kept, while 2147483648 becomes 0 and is
// neither clamped nor wrapped. -2147483648 is kept and sign-extends to 0xFFFFFFFF80000000, and one
// lower gives 0. Length alone is no overflow: many leading zeros before 42 still give 42.
INSTANTIATE_TEST_SUITE_P (Table, GraphIdReading,
                          ::testing::Values (IdCase { "3", 3 }, IdCase { "  3", 3 }, IdCase { "+3", 3 }, IdCase { "3x", 3 },
                                             IdCase { " +3x", 3 }, IdCase { "\t\r\n 7", 7 }, IdCase { "3 4", 3 },
                                             IdCase { "x", 0 }, IdCase { "", 0 }, IdCase { "x3", 0 }, IdCase { "- 3", 0 },
                                             IdCase { "+-3", 0 }, IdCase { "-0", 0 }, IdCase { "-1", allOnesId },
                                             IdCase { "-2", allOnesId - 1 }, IdCase { "0000000000000000000000042", 42 },
                                             IdCase { "2147483647", 2147483647u }, IdCase { "2147483648", 0 },
                                             IdCase { "-2147483648", 0xFFFFFFFF80000000u }, IdCase { "-2147483649", 0 },
                                             IdCase { "99999999999999999999999999999", 0 }, IdCase { "\xd9\xa3", 0 }));

TEST_F (GraphXmlReaderFixture, IdsInADocumentReadTolerantly)
{
    // The ids read as 3, all ones, null for the missing attribute and null for the number too
    // large for 32 bits. The connection finds its ends through 3 and -1, and its own unreadable id
    // does not stop it from being made.
    ASSERT_TRUE (reader.readText (graphDocument (
        "<objects><object id=\" +3x\" name=\"a\" classname=\"Node\"/><object id=\"-1\" name=\"b\" classname=\"Node\"/>"
        "<object name=\"c\" classname=\"Node\"/><object id=\"12345678901234567890\" name=\"d\" classname=\"Node\"/></objects>"
        "<flow-connections><connection id=\"x\" source-object-id=\"3\" source-name=\"out\" destination-object-id=\"-1\""
        " destination-name=\"in\"/></flow-connections>")));

    auto& model = *reader.getModel();
    EXPECT_EQ (model.findObjectById (trelm::Id (3))->getName(), "a");
    EXPECT_EQ (model.findObjectById (trelm::Id (allOnesId))->getName(), "b");
    EXPECT_TRUE (model.findObjectByName ("c")->getId().isNull());
    EXPECT_TRUE (model.findObjectByName ("d")->getId().isNull());
    ASSERT_EQ (model.getFlowConnectionCount(), 1);
    EXPECT_TRUE (model.getFlowConnectionAt (0)->getId().isNull());
    // Ids compare as unsigned numbers, so -1 is the highest there is. Adding one to it would wrap
    // round to the null id, which is why the next id is checked for that.
    EXPECT_EQ (model.getHighestObjectId(), trelm::Id (allOnesId));
    EXPECT_FALSE (model.nextObjectId().isNull());
}

//==============================================================================
TEST_F (GraphXmlReaderFixture, TextsThatAreNoDocumentFailAndKeepThePreviousModel)
{
    // A good read comes first so that there is a model to lose. Clearing the log then makes any
    // later entry the work of a failed read.
    ASSERT_TRUE (reader.readText (twoNodeDocument));
    const auto previous = reader.getModel();
    plugin.log.clear();

    for (auto* text : { "", "   ", "hello", "{\"graph\": 1}", "<<<>>>", "<graph plugin=\"recording\">", "<graph plugin=\"recording\"",
                        "<graph plugin=\"recording\" name=\"x\"></graph", "<graph plugin=recording/>", "<?xml version=\"1.0\"?>",
                        "<!-- only a comment -->", "<graph plugin=\"recording\"><!-- open </graph>" })
    {
        EXPECT_FALSE (reader.readText (text)) << text;
        EXPECT_EQ (reader.getModel(), previous) << text;
    }
    EXPECT_THAT (plugin.log, IsEmpty()) << "no engine is made for a text that is not a document";
    // The one live engine belongs to the previous model.
    EXPECT_EQ (plugin.liveEngines, 1);
}

TEST_F (GraphXmlReaderFixture, EveryTruncationOfADocumentFails)
{
    const juce::String document (twoNodeDocument);
    // Tries each proper prefix, from the empty text to the one lacking just the final ">" of the
    // root's end tag.
    for (int length = 0; length < document.length(); ++length)
        EXPECT_FALSE (reader.readText (document.substring (0, length))) << "cut after " << length << " characters";
    EXPECT_EQ (reader.getModel(), nullptr);
    EXPECT_EQ (plugin.liveEngines, 0);
    // The same reader still accepts the full text, so the earlier failures leave nothing behind
    // that spoils a later read.
    EXPECT_TRUE (reader.readText (document));
}

TEST_F (GraphXmlReaderFixture, NoPluginOrNoEngineFailsAndKeepsThePreviousModel)
{
    ASSERT_TRUE (reader.readText (twoNodeDocument));
    const auto previous = reader.getModel();

    // Three ways to end up without an engine: a name the factory does not know, no plugin
    // attribute at all, and a plug-in that is found but makes no engine.
    EXPECT_FALSE (reader.readText (graphDocument ("<objects/>", "plugin=\"mapped\"")));
    EXPECT_FALSE (reader.readText ("<graph name=\"no plug-in named\"/>"));
    plugin.makesEngines = false;
    EXPECT_FALSE (reader.readText (twoNodeDocument));

    EXPECT_EQ (reader.getModel(), previous);
    // The missing attribute is looked up as an empty name rather than refused beforehand. The last
    // entry shows that the plug-in was found, so that read failed at making the engine.
    EXPECT_THAT (texts (factory.asked), ElementsAre ("recording", "mapped", "", "recording"));
}

TEST_F (GraphXmlReaderFixture, TwoReadersOfOneTextMakeIndependentModels)
{
    GraphXmlReader other (factory);
    ASSERT_TRUE (reader.readText (twoNodeDocument));
    ASSERT_TRUE (other.readText (twoNodeDocument));

    EXPECT_NE (reader.getModel(), other.getModel());
    EXPECT_NE (reader.getModel()->getEngine(), other.getModel()->getEngine());
    EXPECT_EQ (plugin.liveEngines, 2);

    // Removing an object through one reader must leave the other reader's model and engine
    // untouched, though both share the factory and the plug-in.
    reader.getModel()->removeObject (reader.getModel()->findObjectById (trelm::Id (3)).get());
    EXPECT_EQ (other.getModel()->getObjectCount(), 2);
    EXPECT_NE (static_cast<RecordingEngine*> (other.getModel()->getEngine())->find (trelm::Id (3)), nullptr);
}

TEST_F (GraphXmlReaderFixture, TheModelOutlivesTheReaderWhenSomeoneHoldsIt)
{
    core::Ref<graph::GraphModel> kept;
    {
        GraphXmlReader shortLived (factory);
        ASSERT_TRUE (shortLived.readText (twoNodeDocument));
        kept = shortLived.getModel();
    }
    // The reader is gone here, so this reference alone keeps the model and its engine. Dropping it
    // below brings the engine count to 0.
    EXPECT_EQ (kept->getObjectCount(), 2);
    EXPECT_EQ (plugin.liveEngines, 1);
    kept = nullptr;
    EXPECT_EQ (plugin.liveEngines, 0);
}

//==============================================================================
TEST_F (GraphXmlReaderFixture, DeepNestingFailsWithoutExhaustingTheStack)
{
    // The text is well-formed, so depth is the only ground for refusing it. Code that recurses
    // once per level would need 200000 stack frames here.
    constexpr size_t levels = 200000;
    std::string deep = "<graph plugin=\"recording\">";
    for (size_t i = 0; i < levels; ++i)
        deep += "<a>";
    for (size_t i = 0; i < levels; ++i)
        deep += "</a>";
    deep += "</graph>";

    EXPECT_FALSE (reader.readText (juce::String (deep)));
    EXPECT_EQ (plugin.liveEngines, 0);
}

TEST_F (GraphXmlReaderFixture, ModestNestingInsideIgnoredElementsStillReads)
{
    juce::String nested;
    for (int i = 0; i < 100; ++i)
        nested << "<layout>";
    for (int i = 0; i < 100; ++i)
        nested << "</layout>";

    // Markup characters in odd places must not mislead the read. The ">" inside the bounds value
    // does not end the tag, "&gt;" in the name is decoded, and the object tags inside the comment
    // and the CDATA section create no objects.
    ASSERT_TRUE (reader.readText (graphDocument ("<objects><object id=\"1\" name=\"a&gt;b\" classname=\"Node\" bounds=\"a>b\">" + nested
                                                 + "<!-- <object id=\"2\"> --><![CDATA[ <object id=\"3\"> ]]></object></objects>")));
    EXPECT_THAT (objectNames(), ElementsAre ("a>b"));
}

TEST_F (GraphXmlReaderFixture, DeclarationsAreRefusedSoNoEntityIsExpanded)
{
    // If this entity were expanded, it would add an object to the graph. The two texts below use
    // an entity that refers to itself and a document type kept in an external file, and all three
    // are refused before an engine is left alive.
    EXPECT_FALSE (reader.readText ("<?xml version=\"1.0\"?><!DOCTYPE graph [<!ENTITY o \"<objects><object id='1' name='x'"
                                   " classname='Node'/></objects>\">]><graph plugin=\"recording\">&o;</graph>"));
    EXPECT_FALSE (reader.readText ("<!DOCTYPE graph [<!ENTITY a \"&a;&a;\">]><graph plugin=\"recording\" name=\"&a;\"/>"));
    EXPECT_FALSE (reader.readText ("<!DOCTYPE graph SYSTEM \"/etc/passwd\"><graph plugin=\"recording\"/>"));
    EXPECT_EQ (plugin.liveEngines, 0);
}

TEST_F (GraphXmlReaderFixture, OddCharacterReferencesAndBytesDoNotUpsetTheRead)
{
    // The names cover references to zero, to numbers beyond the Unicode range, to a surrogate and
    // to nothing, an unknown entity, a missing semicolon and bytes that are not valid UTF-8.
    for (auto* name : { "&#0;", "&#x7FFFFFFF;", "&#xFFFFFFFFFFFF;", "&#99999999999999;", "&#xD800;", "&#x;", "&#;", "&unknown;",
                        "&amp", "\xff\xfe", "\xc3\x28" })
    {
        const auto text = juce::String::fromUTF8 ((std::string ("<graph plugin=\"recording\"><objects><object id=\"1\" classname=\"Node\" name=\"")
                                                   + name + "\"/></objects></graph>").c_str());
        // Whatever the parser makes of the name, the object is read whole or not at all.
        const auto before = reader.getModel();
        if (reader.readText (text))
        {
            ASSERT_EQ (reader.getModel()->getObjectCount(), 1) << name;
            EXPECT_EQ (reader.getModel()->getObjectAt (0)->getId(), trelm::Id (1)) << name;
        }
        else
        {
            EXPECT_EQ (reader.getModel(), before) << name;
        }
    }
    // Each successful read replaces the model before it and releases that engine, so at most one
    // engine is alive however many names were accepted.
    EXPECT_EQ (plugin.liveEngines, reader.getModel() != nullptr ? 1 : 0);
}

TEST_F (GraphXmlReaderFixture, ManyObjectsAndConnectionsRead)
{
    juce::String objects, connections;
    constexpr int count = 2000;
    // Builds a chain in which object i is fed by object i - 1. Object 1 has no predecessor, so
    // 2000 objects give 1999 connections.
    for (int i = 1; i <= count; ++i)
    {
        objects << "<object id=\"" << i << "\" name=\"n" << i << "\" classname=\"Node\"/>";
        if (i > 1)
            connections << "<connection id=\"" << i << "\" source-object-id=\"" << (i - 1) << "\" source-name=\"out\" destination-object-id=\""
                        << i << "\" destination-name=\"in\"/>";
    }

    ASSERT_TRUE (reader.readText (graphDocument ("<objects>" + objects + "</objects><flow-connections>" + connections + "</flow-connections>")));
    EXPECT_EQ (reader.getModel()->getObjectCount(), count);
    EXPECT_EQ (reader.getModel()->getFlowConnectionCount(), count - 1);
    EXPECT_EQ (engine().links.size(), (size_t) count - 1);
}

//==============================================================================
/** Renames objects and ports the way a processor for older documents would. */
struct PrefixingNameProcessor : graph::GraphNameProcessor
{
    void processObjectName (juce::String& name) override { name = "old-" + name; }
    // The class name is that of the object the port belongs to. Each call is noted with the port
    // name as it arrived, before any renaming, and names other than the two below pass through
    // unchanged.
    void processPortName (const juce::String& className, juce::String& port) override
    {
        calls.add (className + ":" + port);
        if (port == "input")
            port = "in";
        if (port == "output")
            port = "out";
    }
    juce::StringArray calls;
};

TEST_F (GraphXmlReaderFixture, AGivenNameProcessorRewritesObjectAndPortNames)
{
    PrefixingNameProcessor processor;
    {
        // The inner scope destroys the reader first, so that the processor can be used again after
        // it.
        GraphXmlReader rewriting (factory, processor);
        ASSERT_TRUE (rewriting.readText (graphDocument (
            "<objects><object id=\"1\" name=\"a\" classname=\"Node\"><port name=\"input\" value=\"4\"/></object>"
            "<object id=\"2\" name=\"b\" classname=\"Box\"/></objects>"
            "<flow-connections><connection id=\"1\" source-object-id=\"1\" source-name=\"output\" destination-object-id=\"1\""
            " destination-name=\"input\"/></flow-connections>")));

        auto& model = *rewriting.getModel();
        EXPECT_EQ (model.getObjectAt (0)->getName(), "old-a");
        EXPECT_EQ (model.getFlowConnectionCount(), 1);
        EXPECT_EQ (model.getFlowConnectionAt (0)->getSourceName(), "out");
    }
    // The port element is processed first, then the source and the destination of the connection,
    // each with the class of the object at that end. The box has no ports and so causes no call.
    EXPECT_THAT (texts (processor.calls), ElementsAre ("Node:input", "Node:output", "Node:input"));
    // The reader did not own the processor: it is still whole.
    juce::String name ("x");
    processor.processObjectName (name);
    EXPECT_EQ (name, "old-x");
}

//==============================================================================
TEST_F (GraphXmlReaderFixture, FilesReadWholeOrHeaderThenContent)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("fader.graph");
    ASSERT_TRUE (file.replaceWithText (twoNodeDocument));

    // Reading content needs a model to fill, and reading a header is what creates one. The header
    // step below yields the name and an engine but no objects.
    EXPECT_FALSE (reader.readContentFromFile (file)) << "no model to read into yet";
    EXPECT_EQ (plugin.liveEngines, 0);

    ASSERT_TRUE (reader.readHeaderFromFile (file));
    EXPECT_EQ (reader.getModel()->getName(), "Fader");
    EXPECT_EQ (reader.getModel()->getObjectCount(), 0);

    const auto other = temp.file ("other.graph");
    // The factory does not know the plug-in "none", so reading this file whole would fail. Reading
    // its content alone succeeds because the engine already held is used.
    ASSERT_TRUE (other.replaceWithText (graphDocument ("<objects><object id=\"1\" name=\"z\" classname=\"Node\"/></objects>", "plugin=\"none\"")));
    EXPECT_TRUE (reader.readContentFromFile (other)) << "content reads into the model held, whatever the plug-in named";
    EXPECT_THAT (objectNames(), ElementsAre ("z"));
    EXPECT_FALSE (reader.readContentFromFile (temp.file ("missing.graph")));

    GraphXmlReader whole (factory);
    ASSERT_TRUE (whole.readFile (file));
    EXPECT_EQ (whole.getModel()->getObjectCount(), 2);
    EXPECT_FALSE (whole.readFile (temp.file ("missing.graph")));
    // A folder is refused in the same way as a file that does not exist.
    EXPECT_FALSE (whole.readFile (temp.folder));
}

TEST_F (GraphXmlReaderFixture, AFileLargerThanTheLimitIsRefusedUnread)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("huge.graph");
    ASSERT_TRUE (file.replaceWithText (twoNodeDocument));
    // Extends the file to one byte past the limit. Its beginning is still a complete document, so
    // reading just the start would not show that anything is wrong.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (uintmax_t) GraphXmlReader::maxDocumentBytes + 1);

    EXPECT_FALSE (reader.readFile (file));
    EXPECT_FALSE (reader.readHeaderFromFile (file));
    EXPECT_EQ (plugin.liveEngines, 0);
}
} // namespace
