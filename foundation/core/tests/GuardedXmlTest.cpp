/*
 * Tests the XML guard, which returns either a root element with an empty refusal or no root and a
 * reason. A table of texts covers limits on depth, size and entity references, declarations, cut
 * documents, and content around the root. Further tests look into the parsed tree, above all at
 * attribute values whose bytes are not UTF-8, and a fixture with a temporary file repeats the main
 * points through `parseFile`. Tests check the root before they use it, as a refused document has
 * none.
 */
#include "foundation/core/GuardedXml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace
{
using core::GuardedXml;

// Two levels give "<n><n></n></n>", a well-formed document whose depth equals `levels`.
juce::String nested (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<n>";
    for (int i = 0; i < levels; ++i)
        text += "</n>";
    return juce::String (text);
}

// Nine levels of ten references each: a few hundred bytes that expand to 10^9 "lol"s.
juce::String billionLaughs()
{
    juce::String text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level)
    {
        text << " <!ENTITY lol" << level << " \"";
        // Level 1 refers to plain "lol" and level 2 to "lol1", since no "lol0" is declared. Each
        // level multiplies by ten: "lol1" stands for 10 words, "lol2" for 100, "lol9" for 10^9.
        for (int i = 0; i < 10; ++i)
            text << "&lol" << (level == 1 ? juce::String() : juce::String (level - 1)) << ";";
        text << "\">\n";
    }
    return text + "]>\n<lolz>&lol9;</lolz>";
}

juce::String oversized()
{
    // The value alone fills `maxBytes`; the nine characters of markup around it push the text over
    // the limit.
    return juce::String ("<a v=\"" + std::string ((size_t) GuardedXml::maxBytes, 'x') + "\"/>");
}

struct TextCase
{
    const char* name;
    // A function, so that the large texts are built when their case runs and not when the table is
    // set up.
    std::function<juce::String()> text;
    /** The root's tag when the text is read; empty when it must be refused. */
    const char* root;
    /** A word the refusal must hold. */
    const char* reason;

    // GoogleTest calls this to describe the parameter; the name is enough, where the text may be
    // megabytes long.
    friend void PrintTo (const TextCase& c, std::ostream* os) { *os << c.name; }
};

struct GuardedXmlTexts : ::testing::TestWithParam<TextCase>
{
};

TEST_P (GuardedXmlTexts, ReadsWholeDocumentsAndRefusesTheRestWithAReason)
{
    const auto read = GuardedXml::parse (GetParam().text());
    // An empty expected root doubles as the mark of a case to refuse, as no element can have an
    // empty name.
    const juce::String expectedRoot (GetParam().root);

    if (expectedRoot.isEmpty())
    {
        EXPECT_EQ (nullptr, read.root);
        EXPECT_TRUE (read.refusal.contains (GetParam().reason)) << read.refusal;
    }
    else
    {
        // An assertion, not an expectation: the next line dereferences the root.
        ASSERT_NE (nullptr, read.root) << read.refusal;
        EXPECT_EQ (expectedRoot, read.root->getTagName());
        EXPECT_EQ ("", read.refusal);
    }
}

juce::String text (const char* t)
{
    return juce::String::fromUTF8 (t);
}

// Each refused case names part of its reason, so that a text refused on other grounds fails the
// test. The entity cases expect "declarations": the declaration itself is the ground, whatever it
// would expand to. The cut cases each stop inside a different construct and expect that construct
// to be named. Markup in quotes, comments and CDATA is read as plain content, so its brackets
// neither open nor close elements.
INSTANTIATE_TEST_SUITE_P (
    Texts, GuardedXmlTexts,
    ::testing::Values (
        TextCase { "DeepNesting", [] { return nested (400000); }, "", "nested deeper" },
        TextCase { "NestingAtTheLimit", [] { return nested (GuardedXml::maxDepth); }, "n", "" },
        TextCase { "NestingOneBeyondTheLimit", [] { return nested (GuardedXml::maxDepth + 1); }, "", "nested deeper" },
        TextCase { "InternalDtdWithEntity", [] { return text ("<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>"); }, "", "declarations" },
        TextCase { "ExternalDtd", [] { return text ("<!DOCTYPE a SYSTEM \"/etc/passwd\"><a>&e;</a>"); }, "", "declarations" },
        TextCase { "EntityDeclaredInsideTheRoot", [] { return text ("<a><!ENTITY e \"x\"></a>"); }, "", "declarations" },
        TextCase { "BillionLaughs", billionLaughs, "", "declarations" },
        TextCase { "Oversized", oversized, "", "larger than" },
        TextCase { "CutInsideAnElement", [] { return text ("<a><b/>"); }, "", "ends inside the element <a>" },
        TextCase { "CutInsideTheRootsCloseTag", [] { return text ("<main><b/></ma"); }, "", "close tag" },
        TextCase { "CutInsideAStartTag", [] { return text ("<a x=\"1>"); }, "", "not closed" },
        TextCase { "CutInsideAComment", [] { return text ("<a><!-- open </a>"); }, "", "comment" },
        TextCase { "CutInsideACdataSection", [] { return text ("<a><![CDATA[ open</a>"); }, "", "CDATA" },
        TextCase { "CutInsideTheHeader", [] { return text ("<?xml version"); }, "", "processing instruction" },
        TextCase { "CommentAfterTheRoot", [] { return text ("<a><b/></a>\n<!-- saved by hand -->\n"); }, "a", "" },
        TextCase { "ProcessingInstructionAfterTheRoot", [] { return text ("<a/>\r\n<?editor caret=\"12\"?>"); }, "a", "" },
        TextCase { "HeaderCommentAndInstructionBeforeTheRoot",
                   [] { return text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><?pi x?>\n<a/>"); }, "a", "" },
        TextCase { "TextAfterTheRoot", [] { return text ("<a/>junk"); }, "", "after the root" },
        TextCase { "TextBeforeTheRoot", [] { return text ("junk<a/>"); }, "", "before the root" },
        TextCase { "SecondRoot", [] { return text ("<a/><b/>"); }, "", "more than one root" },
        TextCase { "CrossedCloseTags", [] { return text ("<a><b></a></b>"); }, "", "does not match" },
        TextCase { "StrayCloseTag", [] { return text ("</a><a/>"); }, "", "no open element" },
        TextCase { "Empty", [] { return juce::String(); }, "", "no root" },
        TextCase { "PlainWords", [] { return text ("plain words"); }, "", "text before the root" },
        TextCase { "MarkupInsideQuotesCommentsAndCdata",
                   [] { return text ("<a x=\"1>2\" y='</a>'><!-- <b><c> --><![CDATA[<d><e>]]>&amp;&#65;</a>"); }, "a", "" },
        TextCase { "ElementNameStartingWithADigit", [] { return text ("<a><1b/></a>"); }, "", "not a valid XML name" },
        TextCase { "AttributeNameStartingWithAHyphen", [] { return text ("<a -b=\"1\"/>"); }, "", "not a valid XML name" },
        TextCase { "AttributesCostlyToBuild",
                   [] {
                       // 40000 pieces of 16 characters make 640000 characters, far below the size
                       // limit, so the number of references is what gets this refused.
                       std::string value;
                       for (int i = 0; i < 40000; ++i)
                           value += "&amp;xxxxxxxxxxx";
                       return juce::String ("<a v=\"" + value + "\"/>");
                   },
                   "", "entity references" },
        TextCase { "AttributesWithReferencesWithinTheBudget",
                   [] { return text ("<a v=\"&lt;b&gt; &amp; &#65;&#x42;&quot;&apos;\" w='&#10;'/>"); }, "a", "" },
        TextCase { "IllegalCharacterInATag", [] { return text ("<a $/>"); }, "", "malformed" },
        // JUCE's parser never returns from these.
        TextCase { "TextAfterAProcessingInstructionInsideAnElement", [] { return text ("<a><b/><?p?>e</a>"); }, "",
                   "text after a processing instruction" },
        TextCase { "TextAfterAProcessingInstructionAndACommentInsideAnElement",
                   [] { return text ("<a><?p?> <!-- c --> e</a>"); }, "", "text after a processing instruction" },
        // A row template with its own header, wrapped in an element, as the program's lists do.
        TextCase { "AHeaderInsideAnElementBeforeAnElement",
                   [] { return text ("<block><?xml version=\"1.0\"?>\n<row/>\n</block>"); }, "block", "" },
        // A malformed attribute name: JUCE's parser reads the rest as content.
        TextCase { "ProcessingInstructionInAValueAfterAMalformedName",
                   [] { return text ("<a><b n\x0e=\"x <?p?> y\">e</b></a>"); }, "", "holds \"<?\"" }),
    [] (const ::testing::TestParamInfo<TextCase>& info) { return std::string (info.param.name); });

// The second argument replaces the default depth limit: three levels pass, four do not, and the
// refusal states the caller's number.
TEST (GuardedXml, ADepthLimitOfTheCallersOwnIsHonoured)
{
    EXPECT_NE (nullptr, GuardedXml::parse (nested (3), 3).root);
    const auto refused = GuardedXml::parse (nested (4), 3);
    EXPECT_EQ (nullptr, refused.root);
    EXPECT_TRUE (refused.refusal.contains ("3 levels")) << refused.refusal;
}

TEST (GuardedXml, TheParsedTreeIsTheDocument)
{
    const auto read = GuardedXml::parse ("<a k=\"v &amp; w\"><b>text</b><c/></a><!-- end -->");
    ASSERT_NE (nullptr, read.root) << read.refusal;
    EXPECT_EQ ("v & w", read.root->getStringAttribute ("k"));
    // Only <b> and <c> count: the text belongs to <b>, and the comment after the root leaves no
    // trace in the tree.
    ASSERT_EQ (2, read.root->getNumChildElements());
    EXPECT_EQ ("text", read.root->getChildByName ("b")->getAllSubText());
    EXPECT_NE (nullptr, read.root->getChildByName ("c"));
}

// One attribute value as raw bytes and the characters it should read as.
struct Utf8Case
{
    const char* name;
    std::string value; // the bytes of the attribute value in the file
    juce::String expected;
};

TEST (GuardedXml, ATextThatIsNotUtf8ReadsAsWindows1252AndTheRestOfTheDocumentStays)
{
    // Builds expected characters from their code points, so the result does not depend on the
    // encoding of the source.
    const auto character = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    // Windows-1252 agrees with Latin-1 for 0xe9 and 0xff but not for 0x80 to 0x9f: 0x80 is the
    // euro sign, 0x20ac, and 0x82 a low quote, 0x201a. In the last case 0xe2 0x82 starts a
    // three-byte sequence that the closing quote interrupts, so both bytes become characters of
    // their own. The literals are split before "b" because a hex escape would otherwise take it as
    // another digit.
    const std::vector<Utf8Case> cases {
        { "well-formed text is left as it is", "caf\xc3\xa9 \xf0\x9f\x8e\xb9", "caf" + character (0xe9) + " " + character (0x1f3b9) },
        { "a stray byte that would start a long sequence", "a\xff" "b", "a" + character (0xff) + "b" },
        { "Latin-1 text", "caf\xe9s", "caf" + character (0xe9) + "s" },
        { "a lone continuation byte", "a\x80" "b", "a" + character (0x20ac) + "b" },
        { "a sequence cut by the quote", "a\xe2\x82", "a" + character (0xe2) + character (0x201a) },
    };
    for (const auto& c : cases)
    {
        // The odd bytes sit in <m>, with <n> after it. If a broken sequence swallowed the closing
        // quote, <n> would be lost or changed.
        const auto bytes = "<mappings><m name=\"" + c.value + "\"/><n v=\"1\"/></mappings>";
        // The bytes as they are, as a text made from outside data may hold them.
        const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

        const auto read = GuardedXml::parse (text);

        ASSERT_NE (nullptr, read.root) << c.name << ": " << read.refusal;
        const auto* m = read.root->getChildByName ("m");
        ASSERT_NE (nullptr, m) << c.name;
        EXPECT_EQ (c.expected, m->getStringAttribute ("name")) << c.name;
        ASSERT_NE (nullptr, read.root->getChildByName ("n")) << c.name << ": the elements after it are read";
        EXPECT_EQ (1, read.root->getChildByName ("n")->getIntAttribute ("v")) << c.name;
    }
}

// Gives each test an unused path ending in .xml. The file does not exist until a test writes it,
// and the destructor removes it even when an assertion ended the test early.
class GuardedXmlFile : public ::testing::Test
{
protected:
    ~GuardedXmlFile() override { file.deleteFile(); }

    juce::File file = juce::File::createTempFile (".xml");
};

TEST_F (GuardedXmlFile, AFileLargerThanTheLimitIsRefusedUnread)
{
    // The file must exist before it can be resized. Growing it keeps this small valid document at
    // the start, so the size is what the refusal has to name.
    ASSERT_TRUE (file.replaceWithText ("<a/>"));
    // Sparse: the size is on record without writing 16 MB.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (uintmax_t) GuardedXml::maxBytes + 1);

    const auto read = GuardedXml::parseFile (file);

    EXPECT_EQ (nullptr, read.root);
    EXPECT_TRUE (read.refusal.contains ("larger than")) << read.refusal;
}

TEST_F (GuardedXmlFile, AMissingFileIsRefusedAsMissing)
{
    // Built from the fresh temporary name, so no file of this name is to be expected.
    const auto read = GuardedXml::parseFile (file.getSiblingFile ("not-there-" + file.getFileName()));

    EXPECT_EQ (nullptr, read.root);
    EXPECT_TRUE (read.refusal.contains ("does not exist")) << read.refusal;
}

TEST_F (GuardedXmlFile, AFileSavedInLatin1StillReads)
{
    // The byte 0xe9 opens a three-byte sequence in UTF-8, but a quote follows it, so the file is
    // not valid UTF-8.
    const char bytes[] = "<doc name=\"Caf\xe9\" v=\"2\"><child/></doc>";
    // Written as raw data to keep that byte as it is; the 1 taken off leaves out the literal's
    // terminating zero.
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes) - 1));

    const auto read = GuardedXml::parseFile (file);

    ASSERT_NE (nullptr, read.root) << read.refusal;
    // The attribute after the odd byte and the child element show that reading went on past it.
    EXPECT_EQ (2, read.root->getIntAttribute ("v"));
    EXPECT_EQ ("Caf" + juce::String::charToString ((juce::juce_wchar) 0xe9), read.root->getStringAttribute ("name"));
    EXPECT_NE (nullptr, read.root->getChildByName ("child"));
}

TEST_F (GuardedXmlFile, AFileIsReadAsItsText)
{
    // The header and the trailing comment surround the root and must not keep it from being read.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<doc v=\"1\"/>\n<!-- trailer -->\n"));

    const auto read = GuardedXml::parseFile (file);

    ASSERT_NE (nullptr, read.root) << read.refusal;
    EXPECT_EQ (1, read.root->getIntAttribute ("v"));
}
} // namespace
