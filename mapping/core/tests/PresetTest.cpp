/*
 * Checks how mapping presets keep their option values: in a table grouped by object and key, as
 * XML, and in option editors. A small test preset creates its editors on request, writes their
 * values into an instance when fillInstance asks it to, and loads them back from an instance. The
 * tests begin with the table alone, go on to instances and their equality, and end with presets,
 * where the last test runs the path from editors through XML to another preset's editors. Editors
 * report their deletion to a shared journal, which has to outlive them.
 */
#include "mapping/core/MappingPreset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace preset_test
{
using Journal = std::vector<std::string>;
using Values = mapping::PresetParameters::ObjectParameters;

/** Holds one value text under one key, as the simplest option editors do. */
class TextOptionEditor : public mapping::MappingOptionEditor
{
public:
    // The journal is kept by reference, so it must live longer than the editor, whose destructor
    // still writes to it.
    TextOptionEditor (const juce::String& title, juce::String keyToUse, juce::String initialValue, Journal& journalToUse)
        : mapping::MappingOptionEditor (title), key (std::move (keyToUse)), value (std::move (initialValue)), journal (journalToUse)
    {
    }

    // Leaves one entry per deleted editor, which lets tests check both that a deletion happened
    // and in which order.
    ~TextOptionEditor() override { journal.push_back ("deleted " + getTitle().toStdString()); }

    // Adds to the map it is given, so several editors of one object can fill the same map in turn.
    // With emplace, a key that is already there keeps its earlier value.
    void storeParameters (Values& values) const override { values.emplace (key, value); }

    // Receives the values of the whole object and picks out its own key. If that key is absent,
    // the current value stays as it was.
    void loadParameters (const Values& values) override
    {
        if (auto found = values.find (key); found != values.end())
            value = found->second;
    }

    const juce::String key;
    juce::String value;
    Journal& journal;
};

/** A preset in the manner of the built-in ones: three options, two of which edit
    the same graph object, stored object by object through the editors. */
class ThreeOptionPreset : public mapping::MappingPreset
{
public:
    // One row per option, and the position in the table is the option index. Rows with the same
    // object text end up in one group of values when stored.
    struct Option
    {
        const char* object;
        const char* key;
        const char* title;
        const char* initialValue;
    };

    // The two "metronom" rows are what make grouping necessary: indices 1 and 2 must be stored
    // together, while index 0 forms a group of its own.
    static constexpr Option options[] = {
        { "invert", "on", "INVERT", "off" },
        { "metronom", "Repeat Time", "REPEAT", "0" },
        { "metronom", "Start Time", "START", "500" },
    };

    // The defaults matter to the equality tests: two presets built with nothing but a journal have
    // the same name, id and graph text, and so count as equal.
    ThreeOptionPreset (Journal& journalToUse, const juce::String& name = "Trigger Button", trelm::Id id = trelm::Id (7),
                       const juce::String& graph = "<graph plugin=\"mapped\"/>")
        : mapping::MappingPreset (name, id, graph), journal (journalToUse)
    {
    }

    int getInputEventKind() const override { return 2; }
    int getControlKind() const override { return normalControl; }
    int getOptionCount() const override { return (int) std::size (options); }

    // Goes object by object instead of editor by editor, because setObjectParameters keeps the
    // first values set for an object. Storing "Repeat Time" and "Start Time" in separate calls
    // would lose the second one.
    void storeParameters (mapping::PresetInstance& instance) override
    {
        // Counted before anything can return early, so a test expecting zero also notices a call
        // that was abandoned halfway.
        ++stores;
        for (auto object : { "invert", "metronom" })
        {
            Values values;
            for (int i = 0; i < getOptionCount(); ++i)
            {
                // The conversion to juce::String makes this compare texts; two plain char pointers
                // would be compared by address.
                if (juce::String (options[i].object) != object)
                    continue;
                auto* editor = getOptionEditor (i);
                // fillInstance is expected not to call this method while an editor is missing. If
                // it does, the test is marked as failed and the return avoids using the null
                // pointer.
                if (editor == nullptr)
                {
                    ADD_FAILURE() << "asked to store while the editor of option " << i << " is missing";
                    return;
                }
                editor->storeParameters (values);
            }
            instance.getParameters().setObjectParameters (object, values);
        }
    }

    // Hands each existing editor the values of its object and skips options without an editor, so
    // editors have to be created before loading for the values to arrive anywhere.
    void loadParameters (const mapping::PresetInstance& instance) override
    {
        for (int i = 0; i < getOptionCount(); ++i)
            if (auto* editor = getOptionEditor (i))
                editor->loadParameters (instance.getParameters().getObjectParameters (options[i].object));
    }

    // Gives tests access to the value text. The result is null if the slot is empty or the index
    // lies outside the list.
    TextOptionEditor* editor (int index) { return dynamic_cast<TextOptionEditor*> (getOptionEditor (index)); }

    // Passed on to each editor created here. The tests declare their journal before the preset, so
    // that it is destroyed after the preset and its editors.
    Journal& journal;
    int stores = 0;
    // Counts requests for an editor, including those answered with null.
    int created = 0;

protected:
    // Called by the base class when a slot has no editor yet. An index outside the table, such as
    // 4 with three options, gives null instead of an editor.
    std::unique_ptr<mapping::MappingOptionEditor> createOptionEditor (int index) override
    {
        ++created;
        if (! juce::isPositiveAndBelow (index, getOptionCount()))
            return nullptr;
        auto& option = options[index];
        return std::make_unique<TextOptionEditor> (option.title, option.key, option.initialValue, journal);
    }
};

// A parse failure is reported together with the text, but null is still returned: the fatal ASSERT
// macros work only in functions returning void. Tests that keep the document therefore check it
// again.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto element = juce::parseXML (text);
    EXPECT_NE (element, nullptr) << text;
    return element;
}

// Drops the XML header and the line breaks, so that a whole element can be compared with one
// literal string.
juce::String singleLine (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Values are set in an order that differs from the sorted one, and "1&2" needs escaping in XML, so
// the test of the written text covers both sorting and escaping.
mapping::PresetParameters sampleParameters()
{
    mapping::PresetParameters parameters;
    parameters.setValue ("metronom", "Start Time", "500");
    parameters.setValue ("metronom", "Repeat Time", "0");
    parameters.setValue ("invert", "on", "on");
    parameters.setValue ("Range", "range end", "1&2");
    parameters.setValue ("Range", "range begin", "0.25");
    return parameters;
}

// ---------------------------------------------------------------------------------
// Parameters

TEST (PresetParametersXml, WrittenTextIsOrderedByObjectThenKey)
{
    const auto xml = sampleParameters().createXml();

    // The order is case-sensitive: "Range" comes before "invert" because capital letters have
    // lower character codes. Within "Range", "range begin" precedes "range end" although it was
    // set later.
    EXPECT_EQ (singleLine (*xml),
               "<parameters>"
               "<parameter object=\"Range\" key=\"range begin\" value=\"0.25\"/>"
               "<parameter object=\"Range\" key=\"range end\" value=\"1&amp;2\"/>"
               "<parameter object=\"invert\" key=\"on\" value=\"on\"/>"
               "<parameter object=\"metronom\" key=\"Repeat Time\" value=\"0\"/>"
               "<parameter object=\"metronom\" key=\"Start Time\" value=\"500\"/>"
               "</parameters>");
}

// The exact text comparison relies on this attribute order; here it is checked by position, apart
// from any formatting.
TEST (PresetParametersXml, AttributesComeInTheOrderObjectKeyValue)
{
    mapping::PresetParameters parameters;
    parameters.setValue ("o", "k", "v");
    const auto xml = parameters.createXml();

    ASSERT_EQ (xml->getNumChildElements(), 1);
    auto* child = xml->getChildElement (0);
    ASSERT_EQ (child->getNumAttributes(), 3);
    EXPECT_EQ (child->getAttributeName (0), "object");
    EXPECT_EQ (child->getAttributeName (1), "key");
    EXPECT_EQ (child->getAttributeName (2), "value");
}

TEST (PresetParametersXml, EmptyParametersWriteAnElementWithoutChildren)
{
    // With nothing to write there is still an element, not a null pointer, so callers can add the
    // result to a document without a check.
    const auto xml = mapping::PresetParameters().createXml();

    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("parameters"));
    EXPECT_EQ (xml->getNumChildElements(), 0);
    EXPECT_EQ (singleLine (*xml), "<parameters/>");
}

// Sends texts that are easily damaged in XML through writing, printing, parsing and reading:
// non-ASCII letters, line breaks, quotes, markup characters, outer blanks and empty strings.
TEST (PresetParametersXml, WrittenDocumentReadsBackIntoFreshParametersEqual)
{
    mapping::PresetParameters written;
    written.setValue ("one", "key", "value");
    // Spelled as UTF-8 bytes so that the texts do not depend on the encoding of the source file.
    // Each escape ends properly because the character after it is not a hexadecimal digit.
    written.setValue (juce::String::fromUTF8 ("\xc3\xa4mter"), juce::String::fromUTF8 ("Schl\xc3\xbcssel"), juce::String::fromUTF8 ("\xe2\x82\xac 5"));
    // XML attribute normalization turns raw line breaks into spaces, so these survive only if they
    // are written as character references.
    written.setValue ("lines", "strings", "first\n\nthird\n");
    written.setValue ("marks", "quotes", "a \"b\" 'c' <d> & e");
    written.setValue ("marks", "tab and return", "x\ty\r\nz");
    written.setValue ("marks", "blanks", "  padded  ");
    written.setValue ("marks", "empty", "");
    // Empty object and key names are ordinary names and must not be dropped.
    written.setValue ("", "", "no names");

    // readXml expects the element that encloses "parameters", while createXml returns "parameters"
    // itself, hence the wrapper. addChildElement takes ownership, which is why the pointer is
    // released.
    juce::XmlElement mapping ("mapping");
    mapping.addChildElement (written.createXml().release());
    const auto document = parse (mapping.toString());
    ASSERT_NE (document, nullptr);

    mapping::PresetParameters read;
    EXPECT_TRUE (read.readXml (*document));
    EXPECT_EQ (read, written);
    EXPECT_EQ (read.getObjectParameters ("lines").at ("strings"), "first\n\nthird\n");
    EXPECT_EQ (read.getObjectParameters ("marks").at ("tab and return"), "x\ty\r\nz");
}

TEST (PresetParametersXml, OneObjectOneKeyReadsBackEqual)
{
    mapping::PresetParameters written;
    written.setValue ("invert", "on", "on");
    juce::XmlElement mapping ("mapping");
    mapping.addChildElement (written.createXml().release());

    mapping::PresetParameters read;
    // The parsed document is a temporary that is gone after this statement, so the parameters must
    // hold their own texts for the comparison below.
    ASSERT_TRUE (read.readXml (*parse (mapping.toString())));

    EXPECT_EQ (read, written);
    EXPECT_EQ (read.getObjectCount(), 1);
}

// A "parameter" directly under "mapping" does not count. Without a "parameters" element the result
// is false, and the values held before remain.
TEST (PresetParametersXml, MappingWithoutParametersIsRefusedAndChangesNothing)
{
    auto parameters = sampleParameters();
    const auto before = parameters;

    EXPECT_FALSE (parameters.readXml (*parse ("<mapping><parameter object=\"a\" key=\"b\" value=\"c\"/></mapping>")));
    EXPECT_EQ (parameters, before);
}

// For "range end" the document gives 0.5 and then 0.75, and 0.75 remains. This is the opposite of
// setObjectParameters, where the first values stay.
TEST (PresetParametersXml, LaterValueOfTheSameObjectAndKeyWins)
{
    mapping::PresetParameters parameters;

    ASSERT_TRUE (parameters.readXml (*parse ("<mapping><parameters>"
                                             "<parameter object=\"range\" key=\"range end\" value=\"0.5\"/>"
                                             "<parameter object=\"range\" key=\"range begin\" value=\"0.1\"/>"
                                             "<parameter object=\"range\" key=\"range end\" value=\"0.75\"/>"
                                             "</parameters></mapping>")));

    EXPECT_EQ (parameters.getObjectParameters ("range"), (Values { { "range begin", "0.1" }, { "range end", "0.75" } }));
}

// Reading does not clear first: "invert" is overwritten, "added" is new, and the "Range" and
// "metronom" values remain. A caller wanting just the document's values has to start with empty
// parameters.
TEST (PresetParametersXml, ReadingMergesIntoTheValuesAlreadyThere)
{
    auto parameters = sampleParameters();

    ASSERT_TRUE (parameters.readXml (*parse ("<mapping><parameters>"
                                             "<parameter object=\"invert\" key=\"on\" value=\"off\"/>"
                                             "<parameter object=\"added\" key=\"k\" value=\"v\"/>"
                                             "</parameters></mapping>")));

    auto expected = sampleParameters();
    expected.setValue ("invert", "on", "off");
    expected.setValue ("added", "k", "v");
    EXPECT_EQ (parameters, expected);
}

// A missing attribute does not reject the entry. The first one lands under the object with the
// empty name, the second under the empty key, and the third stores an empty value.
TEST (PresetParametersXml, MissingAttributesReadAsEmptyTexts)
{
    mapping::PresetParameters parameters;

    ASSERT_TRUE (parameters.readXml (*parse ("<mapping><parameters>"
                                             "<parameter key=\"k\" value=\"1\"/>"
                                             "<parameter object=\"o\" value=\"2\"/>"
                                             "<parameter object=\"o\" key=\"k\"/>"
                                             "</parameters></mapping>")));

    EXPECT_EQ (parameters.getObjectParameters (""), (Values { { "k", "1" } }));
    EXPECT_EQ (parameters.getObjectParameters ("o"), (Values { { "", "2" }, { "k", "" } }));
}

// The search covers direct children only, stops at the first "parameters" element, and skips
// children with another tag inside it.
TEST (PresetParametersXml, OnlyParameterChildrenOfTheFirstParametersElementAreRead)
{
    mapping::PresetParameters parameters;

    ASSERT_TRUE (parameters.readXml (*parse ("<mapping>"
                                             "<other><parameters><parameter object=\"deep\" key=\"k\" value=\"v\"/></parameters></other>"
                                             "<parameters>"
                                             "<note object=\"skipped\" key=\"k\" value=\"v\"/>"
                                             "<parameter object=\"first\" key=\"k\" value=\"v\"/>"
                                             "</parameters>"
                                             "<parameters><parameter object=\"second\" key=\"k\" value=\"v\"/></parameters>"
                                             "</mapping>")));

    // A count of one rules out "deep", "skipped" and "second" together.
    EXPECT_EQ (parameters.getObjectCount(), 1);
    EXPECT_EQ (parameters.getObjectParameters ("first"), (Values { { "k", "v" } }));
}

// Unlike a missing element, an empty one counts as successfully read, so the result is true
// although nothing changes.
TEST (PresetParametersXml, EmptyParametersElementIsReadAndChangesNothing)
{
    auto parameters = sampleParameters();

    EXPECT_TRUE (parameters.readXml (*parse ("<mapping><parameters/></mapping>")));
    EXPECT_EQ (parameters, sampleParameters());
}

// The second call is ignored as a whole: "range begin" stays at 0, and "range end" is not added
// even though it was not there before.
TEST (PresetParameters, SettingAnObjectTwiceKeepsTheFirstValues)
{
    mapping::PresetParameters parameters;
    parameters.setObjectParameters ("range", { { "range begin", "0" } });
    parameters.setObjectParameters ("range", { { "range begin", "0.5" }, { "range end", "1" } });

    EXPECT_EQ (parameters.getObjectParameters ("range"), (Values { { "range begin", "0" } }));
}

TEST (PresetParameters, AbsentObjectHasNoValues)
{
    const auto parameters = sampleParameters();

    EXPECT_TRUE (parameters.getObjectParameters ("absent").empty());
    EXPECT_TRUE (parameters.getObjectParameters ("INVERT").empty()) << "names are case-sensitive";
}

// An empty set of values must not claim the name. Otherwise the rule that the first values stay
// would make the second call below have no effect.
TEST (PresetParameters, ObjectWithoutValuesIsNoEntry)
{
    mapping::PresetParameters parameters;
    parameters.setObjectParameters ("invert", {});

    EXPECT_EQ (parameters.getObjectCount(), 0);
    parameters.setObjectParameters ("invert", { { "on", "on" } });
    EXPECT_EQ (parameters.getObjectParameters ("invert"), (Values { { "on", "on" } }));
}

TEST (PresetParameters, AssignCopiesAndSelfAssignmentChangesNothing)
{
    auto parameters = sampleParameters();
    // An assignment that cleared the target before copying would lose everything here, since
    // source and target are the same object.
    parameters.assign (parameters);
    EXPECT_EQ (parameters, sampleParameters());

    mapping::PresetParameters other;
    other.setValue ("x", "y", "z");
    parameters.assign (other);
    EXPECT_EQ (parameters, other);

    other.clear();
    EXPECT_EQ (parameters.getObjectCount(), 1) << "a copy, not a view";
    EXPECT_EQ (other.getObjectCount(), 0);
}

// Each variant differs from the base in one respect: a value, an extra key or an extra object. The
// last pair differs only in the case of its key.
TEST (PresetParameters, EqualityComparesObjectsKeysAndValuesInOrder)
{
    const auto base = sampleParameters();

    auto changedValue = base;
    changedValue.setValue ("invert", "on", "off");
    auto addedKey = base;
    addedKey.setValue ("invert", "extra", "1");
    auto addedObject = base;
    addedObject.setValue ("zzz", "on", "on");
    mapping::PresetParameters renamedKey;
    renamedKey.setValue ("o", "k", "v");
    mapping::PresetParameters otherKey;
    otherKey.setValue ("o", "K", "v");

    EXPECT_EQ (sampleParameters(), base);
    EXPECT_NE (changedValue, base);
    EXPECT_NE (addedKey, base);
    EXPECT_NE (addedObject, base);
    EXPECT_NE (renamedKey, otherKey);
}

// ---------------------------------------------------------------------------------
// Instances

TEST (PresetInstance, StartsWithoutPresetParametersOrMirror)
{
    mapping::PresetInstance instance;

    EXPECT_EQ (instance.getPreset(), nullptr);
    EXPECT_EQ (instance.getParameterObjectCount(), 0);
    EXPECT_FALSE (instance.hasMirror());
    EXPECT_EQ (instance.getPresetName(), "");
    EXPECT_TRUE (instance.getPresetId().isNull());
    EXPECT_EQ (instance.getGraphText(), "");

    // The mirror option has three states: not set, false and true. Setting it to false therefore
    // makes hasMirror true, while getMirror returns false.
    instance.setMirror (false);
    EXPECT_TRUE (instance.hasMirror());
    EXPECT_FALSE (instance.getMirror());
    instance.setMirror (true);
    EXPECT_TRUE (instance.getMirror());
}

TEST (PresetInstance, ReportsItsPreset)
{
    Journal journal;
    // The id needs more than 32 bits, so cutting it down to a 32-bit integer on the way would show
    // up here.
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal, "Holder Button", trelm::Id (0x1234567890ull), "<graph/>"));
    mapping::PresetInstance instance;
    instance.setPreset (preset.get());

    EXPECT_EQ (instance.getPreset(), preset.get());
    EXPECT_EQ (instance.getPresetName(), "Holder Button");
    EXPECT_EQ (instance.getPresetId(), trelm::Id (0x1234567890ull));
    EXPECT_EQ (instance.getGraphText(), "<graph/>");
}

// Two separate preset objects with the same content count as equal, so instances are not compared
// by preset address. The mirror may differ or be unset, but one changed parameter value is enough
// to make them unequal.
TEST (PresetInstance, EqualPresetsByContentAndEqualParametersCompareEqualWhateverTheMirror)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> one (new ThreeOptionPreset (journal));
    core::Ref<ThreeOptionPreset> twin (new ThreeOptionPreset (journal));
    mapping::PresetInstance a, b;
    a.setPreset (one.get());
    b.setPreset (twin.get());
    a.getParameters().assign (sampleParameters());
    b.getParameters().assign (sampleParameters());
    a.setMirror (true);
    b.setMirror (false);

    EXPECT_TRUE (a == b);

    mapping::PresetInstance unmirrored;
    unmirrored.setPreset (twin.get());
    unmirrored.getParameters().assign (sampleParameters());
    EXPECT_TRUE (a == unmirrored);
    b.getParameters().setValue ("invert", "on", "off");
    EXPECT_FALSE (a == b);
}

// Describes the second preset of a comparison; the label serves as the name of the case in the
// test output.
struct DifferentPresetCase
{
    const char* label;
    juce::String name;
    uint64_t id;
    juce::String graph;
};

// GoogleTest finds this function through the namespace of its argument and prints the label
// instead of the raw bytes of the struct.
void PrintTo (const DifferentPresetCase& testCase, std::ostream* stream) { *stream << testCase.label; }

class PresetInstanceDifference : public ::testing::TestWithParam<DifferentPresetCase>
{
};

// Compares in both directions, so an equality that looked at just one side's data would be
// noticed.
TEST_P (PresetInstanceDifference, AnyDifferenceOfThePresetsMakesInstancesUnequal)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> reference (new ThreeOptionPreset (journal, "Trigger Button", trelm::Id (7), "<graph/>"));
    core::Ref<ThreeOptionPreset> other (new ThreeOptionPreset (journal, GetParam().name, trelm::Id (GetParam().id), GetParam().graph));
    mapping::PresetInstance a, b;
    a.setPreset (reference.get());
    b.setPreset (other.get());

    EXPECT_FALSE (a == b);
    EXPECT_FALSE (b == a);
}

// Each case changes a single property of the reference preset. The name differs only in case, and
// the graph differs only by a blank, which shows that it is compared as text and not as parsed
// XML. The labels become test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P (Cases, PresetInstanceDifference,
    ::testing::Values (DifferentPresetCase { "Name", "Trigger button", 7, "<graph/>" },
        DifferentPresetCase { "Id", "Trigger Button", 8, "<graph/>" },
        DifferentPresetCase { "GraphText", "Trigger Button", 7, "<graph />" }),
    [] (const auto& info) { return std::string (info.param.label); });

// Two missing presets are equal, and a missing one differs from a present one whichever side it is
// on.
TEST (PresetInstance, InstanceWithoutPresetEqualsOnlyAnotherWithout)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));
    mapping::PresetInstance empty, alsoEmpty, withPreset;
    withPreset.setPreset (preset.get());

    EXPECT_TRUE (empty == alsoEmpty);
    EXPECT_FALSE (empty == withPreset);
    EXPECT_FALSE (withPreset == empty);
}

// ---------------------------------------------------------------------------------
// Presets and their option editors

TEST (MappingPreset, BaseAnswersOfAPresetClass)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));

    EXPECT_EQ (preset->getName(), "Trigger Button");
    EXPECT_EQ (preset->getId(), trelm::Id (7));
    EXPECT_EQ (preset->getGraphText(), "<graph plugin=\"mapped\"/>");
    EXPECT_FALSE (preset->isComplex());
    EXPECT_FALSE (preset->acceptsControlKind ("ScratchJog"));
    EXPECT_EQ (preset->getEventCount(), 0);
    EXPECT_EQ (preset->getEventName (0), "");
    EXPECT_FALSE (preset->hasMirrorOption());
    EXPECT_EQ (preset->getMirrorOptionEditor(), nullptr);
    // The preset has three options, yet no slots: the list of editors grows on request, not on
    // construction.
    EXPECT_EQ (preset->getOptionEditorSlotCount(), 0);
    EXPECT_EQ (preset->getOptionEditor (0), nullptr);
}

TEST (MappingPreset, CreatingOneEditorCreatesOnlyThatOne)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));

    // Asking for index 2 extends the list to three slots, of which 0 and 1 stay null until someone
    // asks for them.
    auto* editor = preset->getOrCreateOptionEditor (2);

    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getTitle(), "START");
    EXPECT_EQ (preset->created, 1);
    EXPECT_EQ (preset->getOptionEditorSlotCount(), 3);
    EXPECT_EQ (preset->getOptionEditor (0), nullptr);
    EXPECT_EQ (preset->getOptionEditor (1), nullptr);
    EXPECT_EQ (preset->getOptionEditor (2), editor);
    EXPECT_EQ (preset->getOptionEditor (3), nullptr);
    EXPECT_EQ (preset->getOptionEditor (-1), nullptr);
    EXPECT_FALSE (preset->hasAllOptionEditors());

    EXPECT_EQ (preset->getOrCreateOptionEditor (2), editor) << "an existing editor is kept";
    EXPECT_EQ (preset->created, 1);
    // A negative index gives null and leaves the list at its length.
    EXPECT_EQ (preset->getOrCreateOptionEditor (-1), nullptr);
    EXPECT_EQ (preset->getOptionEditorSlotCount(), 3);
}

// Index 4 has no row in the table, but the list still grows to five slots. The null result is not
// remembered as final, so the second request calls the factory again and the counter reaches 2.
TEST (MappingPreset, OptionWithoutEditorStaysNullAndIsAskedAgain)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));

    EXPECT_EQ (preset->getOrCreateOptionEditor (4), nullptr);
    EXPECT_EQ (preset->getOptionEditorSlotCount(), 5);
    EXPECT_EQ (preset->getOrCreateOptionEditor (4), nullptr);
    EXPECT_EQ (preset->created, 2);
}

// The order follows the slots, not the time of creation: editors are created as 0, 2, 1 but
// deleted as 2, 1, 0. The null slot 4 leaves no entry.
TEST (MappingPreset, EditorsAreDeletedFromTheLastToTheFirst)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));
    preset->getOrCreateOptionEditor (0);
    preset->getOrCreateOptionEditor (2);
    preset->getOrCreateOptionEditor (4);
    preset->getOrCreateOptionEditor (1);

    preset->deleteOptionEditors();

    EXPECT_EQ (journal, (Journal { "deleted START", "deleted REPEAT", "deleted INVERT" }));
    EXPECT_EQ (preset->getOptionEditorSlotCount(), 0);
    EXPECT_EQ (preset->getOptionEditor (0), nullptr);

    journal.clear();
    // Deleting again with no editors left is allowed and does nothing.
    preset->deleteOptionEditors();
    EXPECT_TRUE (journal.empty());

    auto* again = preset->getOrCreateOptionEditor (1);
    ASSERT_NE (again, nullptr);
    // The former five slots are forgotten; the list is just long enough for index 1.
    EXPECT_EQ (preset->getOptionEditorSlotCount(), 2) << "a fresh list after deletion";
}

TEST (MappingPreset, PresetGoingAwayDeletesTheEditorsItStillHolds)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));
    preset->getOrCreateOptionEditor (0);
    preset->getOrCreateOptionEditor (1);

    // Drops the only reference, which destroys the preset. Its editors must go with it, again from
    // the last slot to the first.
    preset = nullptr;

    EXPECT_EQ (journal, (Journal { "deleted REPEAT", "deleted INVERT" }));
}

// Filling sets the preset and discards the old parameters even when there is nothing to store, so
// values of a previous preset cannot linger. The mirror setting is left alone.
TEST (MappingPreset, FillingFromAPresetWhoseEditorsWereNeverCreatedGivesNoParameters)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));
    mapping::PresetInstance instance;
    instance.getParameters().assign (sampleParameters());
    instance.setMirror (true);

    preset->fillInstance (instance);

    EXPECT_EQ (instance.getPreset(), preset.get());
    EXPECT_EQ (instance.getParameterObjectCount(), 0);
    EXPECT_TRUE (instance.hasMirror()) << "the mirror option stays";
    EXPECT_TRUE (instance.getMirror());
    EXPECT_EQ (preset->stores, 0);
}

// One editor out of three is not enough. Storing is skipped altogether rather than done in part,
// and the old parameters are still removed.
TEST (MappingPreset, FillingWithSomeEditorsMissingStoresNothing)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));
    ASSERT_NE (preset->getOrCreateOptionEditor (2), nullptr);
    mapping::PresetInstance instance;
    instance.getParameters().assign (sampleParameters());

    preset->fillInstance (instance);

    EXPECT_EQ (preset->stores, 0);
    EXPECT_EQ (instance.getParameterObjectCount(), 0);
    EXPECT_EQ (instance.getPreset(), preset.get());
}

TEST (MappingPreset, FillingWithEveryEditorStoresTheirValues)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));
    for (int i = 0; i < preset->getOptionCount(); ++i)
        ASSERT_NE (preset->getOrCreateOptionEditor (i), nullptr);
    EXPECT_TRUE (preset->hasAllOptionEditors());
    preset->editor (0)->value = "on";
    // Option 2 is left untouched, so the stored "metronom" group holds the edited 250 next to the
    // initial 500. Both values arriving shows that the group was stored in one go.
    preset->editor (1)->value = "250";
    mapping::PresetInstance instance;

    preset->fillInstance (instance);

    EXPECT_EQ (preset->stores, 1);
    EXPECT_EQ (instance.getParameters().getObjectParameters ("invert"), (Values { { "on", "on" } }));
    EXPECT_EQ (instance.getParameters().getObjectParameters ("metronom"), (Values { { "Repeat Time", "250" }, { "Start Time", "500" } }));
}

TEST (MappingPreset, StoredInstanceSurvivesTheDocumentAndLoadsAnotherPresetsEditors)
{
    Journal journal;
    core::Ref<ThreeOptionPreset> preset (new ThreeOptionPreset (journal));
    for (int i = 0; i < preset->getOptionCount(); ++i)
        preset->getOrCreateOptionEditor (i);
    preset->editor (0)->value = "on";
    preset->editor (2)->value = "125";
    mapping::PresetInstance stored;
    preset->fillInstance (stored);

    juce::XmlElement mapping ("mapping");
    mapping.addChildElement (stored.getParameters().createXml().release());
    const auto document = parse (mapping.toString());
    ASSERT_NE (document, nullptr);

    // A second preset with the same content takes the place of the first, so the loaded instance
    // can equal the stored one although the preset objects differ.
    core::Ref<ThreeOptionPreset> registered (new ThreeOptionPreset (journal));
    mapping::PresetInstance loaded;
    loaded.setPreset (registered.get());
    ASSERT_TRUE (loaded.getParameters().readXml (*document));
    EXPECT_TRUE (loaded == stored);

    // The editors must exist before loadParameters runs, as it passes over empty slots.
    for (int i = 0; i < registered->getOptionCount(); ++i)
        registered->getOrCreateOptionEditor (i);
    ASSERT_GT (loaded.getParameterObjectCount(), 0);
    // The new editors start with "off" and "500" for options 0 and 2, so "on" and "125" can only
    // have come from the document.
    registered->loadParameters (loaded);
    EXPECT_EQ (registered->editor (0)->value, "on");
    EXPECT_EQ (registered->editor (1)->value, "0");
    EXPECT_EQ (registered->editor (2)->value, "125");
}
} // namespace preset_test
