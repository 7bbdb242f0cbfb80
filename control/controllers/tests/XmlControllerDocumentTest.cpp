/*
 * Checks how controller documents are written, read back and refused. The round trips compare raw
 * bytes, against a checked-in golden file or between successive saves. The parameterized suites
 * start from a good document assembled from `DocumentParts`, or from literal text, write it to the
 * fixture's temporary folder and load it, then check the result, the content held in memory and
 * the file on disk. The remaining tests cover documents without a kind, header-only and built-in
 * documents, and the replacing of mappings.
 */
#include "control/controllers/Controller.h"
#include "control/controllers/ControllerIcon.h"
#include "control/controllers/ControllerKind.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace control
{
namespace
{
using namespace documenttexts;

// Found through the path the compiler recorded for this source, so the source tree has to be
// present when the tests run.
const juce::File dataFolder = juce::File (__FILE__).getSiblingFile ("data");

/** The document the checked-in golden file holds, built through the API. Its
    icon's bytes are JUCE's PNG encoding, over the system's zlib. */
void fillGoldenDocument (ControllerDocument& document)
{
    // Above 2147483647, the largest signed 32-bit value, so an id that passed through a signed int
    // would not come back the same.
    document.setId (3000000000u);
    ControllerInfo info;
    // The angle brackets here, and the ampersand and quotes below, have to be escaped in XML
    // attributes, so the golden file covers escaping too.
    info.setProperty (ControllerInfo::model, "Pad Deck <8x8>");
    info.setProperty (ControllerInfo::manufacturer, "Quelbrane & Co");
    info.setProperty (ControllerInfo::version, "1.2");
    // The two escaped bytes are one UTF-8 character, e with a diaeresis, hence `fromUTF8` instead
    // of a plain literal.
    info.setProperty (ControllerInfo::publisher, juce::String::fromUTF8 ("Zo\xc3\xab \"Q\""));
    info.setProperty (ControllerInfo::hiRes, "off");
    info.setIcon (makeTestIcon());
    document.setInfo (info);

    const auto mappings = juce::parseXML ("<mappings><input-mappings>"
                                          "<mapping target=\"@ctl[0x3][0x1][][0x12]\"><keyboard keys=\"ctrl + A\"/>"
                                          "<preset name=\"Trigger Button\"/></mapping>"
                                          "<mapping target=\"app(Preferences)\"><keyboard keys=\"F2\"/></mapping>"
                                          "</input-mappings><output-mappings/></mappings>");
    document.setMappings (*mappings);
}

class XmlControllerDocumentTest : public ::testing::Test
{
protected:
    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto file = temp.file (name);
        // Writes the text as it is: no UTF-16, no byte order mark and, through the null pointer,
        // line ends left alone. Tests that compare a file with its text, or mix line ends, depend
        // on this.
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // GoogleTest makes a new fixture for each test, so every test starts with its own folder and
    // can count the files in it.
    quelbrane_testing::TempFolder temp;
};

TEST_F (XmlControllerDocumentTest, AWrittenDocumentIsByteIdenticalToTheGoldenFile)
{
    const auto golden = dataFolder.getChildFile ("golden.mappings");
    ASSERT_TRUE (golden.existsAsFile());

    XmlControllerDocument document (ControllerKind::keyboard);
    fillGoldenDocument (document);
    const auto written = temp.file ("written.mappings");
    ASSERT_TRUE (document.saveDocument (written).wasOk());

    // Compares bytes, not parsed content, so a change of attribute order, indentation or line ends
    // fails as well.
    EXPECT_EQ (readBytes (golden), readBytes (written));
}

TEST_F (XmlControllerDocumentTest, TheGoldenFileReadsBackToItsContentAndWritesBackIdentical)
{
    const auto golden = dataFolder.getChildFile ("golden.mappings");
    // Opened without a kind, the document takes the one the file names. Opened as another kind it
    // would refuse the file, as the `AnotherKind` case below shows.
    XmlControllerDocument document (ControllerKind::none);
    ASSERT_TRUE (document.loadDocument (golden).wasOk());

    EXPECT_EQ (ControllerKind::keyboard, document.getKind());
    EXPECT_EQ (3000000000u, document.getId());
    EXPECT_EQ ("Pad Deck <8x8>", document.getInfo().getProperty (ControllerInfo::model));
    EXPECT_EQ ("Quelbrane & Co", document.getInfo().getProperty (ControllerInfo::manufacturer));
    EXPECT_EQ (juce::String::fromUTF8 ("Zo\xc3\xab \"Q\""), document.getInfo().getProperty (ControllerInfo::publisher));
    // `fillGoldenDocument` never sets this property; it reads as empty text.
    EXPECT_EQ ("", document.getInfo().getProperty (ControllerInfo::pcDevice));
    const auto icon = document.getInfo().getIcon();
    const auto expectedIcon = makeTestIcon();
    ASSERT_TRUE (icon.isValid());
    // Steps of 3 from 0 to 63 sample 22 by 22 points, which is enough to notice a wrong picture
    // without checking all 4096 pixels.
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 64; x += 3)
            ASSERT_EQ (expectedIcon.getPixelAt (x, y).getARGB(), icon.getPixelAt (x, y).getARGB()) << x << "," << y;
    ASSERT_NE (nullptr, document.getInputMappings());
    EXPECT_EQ (2, document.getInputMappings()->getNumChildElements());
    EXPECT_EQ ("app(Preferences)", document.getInputMappings()->getChildElement (1)->getStringAttribute ("target"));

    const auto written = temp.file ("again.mappings");
    ASSERT_TRUE (document.saveDocument (written).wasOk());
    // The icon's text is part of this comparison, so loading and saving must not alter it either.
    EXPECT_EQ (readBytes (golden), readBytes (written));
}

TEST_F (XmlControllerDocumentTest, ADocumentWhoseIconHasSoftEdgesWritesBackTheSameBytesEveryTime)
{
    // Partly transparent pixels lose precision on every pass through JUCE's
    // premultiplied images, so an icon read and written again must keep its bytes.
    juce::Image soft (juce::Image::ARGB, 64, 64, true);
    // Alpha climbs from 0 in the top left corner to (63 + 63) * 2 = 252 in the bottom right, and
    // red and green stop at 63 * 4 = 252, so no value wraps in its byte.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            soft.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 4), (juce::uint8) (y * 4), (juce::uint8) 0x93, (juce::uint8) ((x + y) * 2)));
    DocumentParts parts;
    parts.icon = "<icon Data=\"" + ControllerIcon::encode (soft) + "\"/>";
    auto previous = write ("soft.mappings", parts.text());

    for (int pass = 0; pass < 3; ++pass)
    {
        // The false asks for the whole document; true would read only the header, as in the
        // header-only test below.
        XmlControllerDocument document (previous, ControllerKind::keyboard, false);
        ASSERT_TRUE (document.getInfo().hasIcon());
        const auto next = temp.file ("pass" + juce::String (pass) + ".mappings");
        ASSERT_TRUE (document.saveDocument (next).wasOk());
        // Pass 0 reads text assembled by `DocumentParts`, whose layout need not be the one the
        // program writes. From pass 1 on, both files come from `saveDocument` and must be equal.
        if (pass > 0)
        {
            EXPECT_EQ (readBytes (previous), readBytes (next)) << "pass " << pass;
        }
        previous = next;
    }

    // A new icon is encoded afresh.
    XmlControllerDocument document (previous, ControllerKind::keyboard, false);
    // A copy: the new icon reaches the document only through `setInfo`.
    auto info = document.getInfo();
    info.setIcon (makeTestIcon());
    document.setInfo (info);
    ASSERT_TRUE (document.saveDocument (temp.file ("new icon.mappings")).wasOk());
    const auto* icon = document.getTree().getChildByName ("controller")->getChildByName ("icon");
    // The bytes kept from the file must give way once another picture is set; otherwise the soft
    // icon would be written again.
    EXPECT_EQ (icon->getStringAttribute ("Data"), ControllerIcon::encode (makeTestIcon()));
}

TEST_F (XmlControllerDocumentTest, TheIconIsStoredAsAPngInMemoryBlockBase64Form)
{
    XmlControllerDocument document (ControllerKind::keyboard);
    fillGoldenDocument (document);
    ASSERT_TRUE (document.saveDocument (temp.file ("icon.mappings")).wasOk());

    const auto* icon = document.getTree().getChildByName ("controller")->getChildByName ("icon");
    const auto data = icon->getStringAttribute ("Data");
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (document.getInfo().getIcon(), png));
    // JUCE's own base64 form starts with the size in decimal and a dot, so a PNG of 120 bytes
    // begins with "120.". A standard base64 decoder cannot read it.
    EXPECT_TRUE (data.startsWith (juce::String ((int) png.getDataSize()) + "."));
    EXPECT_EQ (png.getMemoryBlock().toBase64Encoding(), data);
}

TEST_F (XmlControllerDocumentTest, ADocumentWithoutIconWritesAnIconElementWithoutData)
{
    XmlControllerDocument document (ControllerKind::midi);
    document.setId (5);
    const auto file = temp.file ("5.mappings");
    ASSERT_TRUE (document.saveDocument (file).wasOk());

    const auto root = juce::parseXML (file);
    ASSERT_NE (nullptr, root);
    const auto* controller = root->getChildByName ("controller");
    EXPECT_EQ ("midi", controller->getStringAttribute ("kind"));
    EXPECT_EQ ("5", controller->getChildByName ("id")->getStringAttribute ("ID"));
    // The element has to be there even when empty, because a document without an icon element is
    // refused (`NoIcon` below).
    EXPECT_EQ (0, controller->getChildByName ("icon")->getNumAttributes());
    const auto* properties = controller->getChildByName ("properties");
    ASSERT_EQ (7, properties->getNumAttributes());
    // All seven properties are written, empty ones too, in the order of their index in
    // `ControllerInfo`.
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (ControllerInfo::getPropertyName (i), properties->getAttributeName (i));
        EXPECT_EQ ("", properties->getAttributeValue (i));
    }
    EXPECT_EQ ("1", root->getChildByName ("version")->getStringAttribute ("major"));
    EXPECT_EQ ("0", root->getChildByName ("version")->getStringAttribute ("minor"));
}

struct VersionCase
{
    // The whole version element as text, so that a case can also leave the attribute out or put a
    // word in it.
    juce::String version;
    bool readable;

    // GoogleTest finds this by its argument's type and uses it to name the case in failure
    // messages; without it, the struct would be printed as raw bytes.
    friend void PrintTo (const VersionCase& c, std::ostream* os) { *os << c.version << (c.readable ? " read" : " refused"); }
};

class VersionTest : public XmlControllerDocumentTest, public ::testing::WithParamInterface<VersionCase>
{
};

// Only major version 1 is this program's; a later major version is refused, so
// that nothing written by a later program is taken for something it is not.
TEST_P (VersionTest, OnlyMajorVersionOneIsRead)
{
    DocumentParts parts;
    parts.version = GetParam().version;
    XmlControllerDocument document (ControllerKind::keyboard);

    const auto result = document.loadDocument (write ("v.mappings", parts.text()));

    EXPECT_EQ (GetParam().readable, result.wasOk());
    // A successful `juce::Result` has an empty message, so one comparison serves both outcomes.
    EXPECT_EQ (GetParam().readable ? "" : "Loading Failed", result.getErrorMessage());
}

// 1.0 and 1.7 are both read, so the minor version does not decide. Lower and higher major
// versions, a missing one and one that is not a number are all refused.
INSTANTIATE_TEST_SUITE_P (Versions, VersionTest,
                          ::testing::Values (VersionCase { versionElement (1, 0), true }, VersionCase { versionElement (1, 7), true },
                                             VersionCase { versionElement (2, 0), false }, VersionCase { versionElement (2, 1), false },
                                             VersionCase { versionElement (7, 0), false }, VersionCase { versionElement (0, 0), false },
                                             VersionCase { "<version/>", false }, VersionCase { "<version major=\"one\"/>", false }));

struct RefusedCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
    const char* name;
    // Gets the parts of a good document and spoils one of them, so a refusal can only come from
    // that change.
    std::function<void (DocumentParts&)> change;
};

class RefusedDocumentTest : public XmlControllerDocumentTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P (RefusedDocumentTest, IsRefusedWithLoadingFailedAndLeavesDocumentAndDiskAsTheyWere)
{
    DocumentParts refused;
    GetParam().change (refused);
    const auto file = write ("refused.mappings", refused.text());
    const auto bytesBefore = readBytes (file);

    DocumentParts good;
    // Differs from the model "Deck" that `DocumentParts` gives by default, so a value taken over
    // from the refused file would show.
    good.properties = "<properties Model=\"Earlier\"/>";
    XmlControllerDocument document (ControllerKind::keyboard);
    // Gives the document content before the refused load, without which "as it was" could not be
    // told from empty.
    ASSERT_TRUE (document.parseXml (good.text()));

    const auto result = document.loadDocument (file);

    EXPECT_EQ ("Loading Failed", result.getErrorMessage());
    EXPECT_EQ ("Earlier", document.getInfo().getProperty (ControllerInfo::model));
    EXPECT_EQ (42u, document.getId());
    EXPECT_EQ ("a", document.getInputMappings()->getFirstChildElement()->getStringAttribute ("name"));
    EXPECT_EQ (bytesBefore, readBytes (file));
    // No backup or temporary file may be left beside the refused one.
    EXPECT_EQ (juce::StringArray ("refused.mappings"), fileNamesIn (temp.folder));
}

// Each required element is missing once. Root and kind are compared with case, and as the document
// is opened as a keyboard, both another kind and no kind are refused. The last lambda turns the
// case names into test names.
INSTANTIATE_TEST_SUITE_P (
    Documents, RefusedDocumentTest,
    ::testing::Values (RefusedCase { "RootOfAnotherCase", [] (DocumentParts& p) { p.root = "Main"; } },
                       RefusedCase { "NoVersion", [] (DocumentParts& p) { p.version = ""; } },
                       RefusedCase { "FutureVersion", [] (DocumentParts& p) { p.version = versionElement (2, 0); } },
                       RefusedCase { "NoId", [] (DocumentParts& p) { p.id = ""; } },
                       RefusedCase { "NoProperties", [] (DocumentParts& p) { p.properties = ""; } },
                       RefusedCase { "NoIcon", [] (DocumentParts& p) { p.icon = ""; } },
                       RefusedCase { "NoInputMappings", [] (DocumentParts& p) { p.inputMappings = ""; } },
                       RefusedCase { "NoOutputMappings", [] (DocumentParts& p) { p.outputMappings = ""; } },
                       RefusedCase { "AnotherKind", [] (DocumentParts& p) { p.kind = " kind=\"midi\""; } },
                       RefusedCase { "KindOfAnotherCase", [] (DocumentParts& p) { p.kind = " kind=\"Keyboard\""; } },
                       RefusedCase { "NoKind", [] (DocumentParts& p) { p.kind = ""; } },
                       RefusedCase { "NotXml", [] (DocumentParts& p) { p.root = "main><<"; } }),
    [] (const ::testing::TestParamInfo<RefusedCase>& info) { return std::string (info.param.name); });

struct TrailerCase
{
    const char* name;
    // Appended directly after the root's closing tag.
    const char* trailer;

    friend void PrintTo (const TrailerCase& c, std::ostream* os) { *os << c.name; }
};

class TrailerTest : public XmlControllerDocumentTest, public ::testing::WithParamInterface<TrailerCase>
{
};

// Hand-edited files and other tools leave comments and processing instructions
// after the root; the document is whole all the same.
TEST_P (TrailerTest, ADocumentWithCommentsOrInstructionsAfterItsRootIsRead)
{
    const auto file = write ("trailer.mappings", DocumentParts().text() + GetParam().trailer);
    XmlControllerDocument document (ControllerKind::keyboard);

    const auto result = document.loadDocument (file);

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << ": " << document.getRefusal();
    // Cleared text here and a true result from `isReadableFile` below show that the load and the
    // check made on the file alone agree.
    EXPECT_EQ ("", document.getRefusal());
    EXPECT_EQ ("Deck", document.getInfo().getProperty (ControllerInfo::model));
    EXPECT_EQ (42u, document.getId());
    EXPECT_TRUE (XmlControllerDocument::isReadableFile (file));
}

// "Both" also mixes the two kinds of line end and finishes with an empty comment, the shortest
// form there is.
INSTANTIATE_TEST_SUITE_P (Trailers, TrailerTest,
                          ::testing::Values (TrailerCase { "Comment", "<!-- edited by hand -->" },
                                             TrailerCase { "ProcessingInstruction", "<?editor caret=\"12\"?>\n" },
                                             TrailerCase { "Both", "\r\n<!-- a -->\n<?b c?>\n<!---->\n" }),
                          [] (const ::testing::TestParamInfo<TrailerCase>& info) { return std::string (info.param.name); });

struct HostileCase
{
    const char* name;
    const char* text;
    // Part of the text that `getRefusal` has to contain, not the whole of it.
    const char* reason;

    friend void PrintTo (const HostileCase& c, std::ostream* os) { *os << c.name; }
};

class HostileDocumentTest : public XmlControllerDocumentTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P (HostileDocumentTest, IsRefusedUnparsedWithItsReasonAndLeftOnDisk)
{
    const auto file = write ("hostile.mappings", GetParam().text);
    XmlControllerDocument document (ControllerKind::keyboard);

    EXPECT_EQ ("Loading Failed", document.loadDocument (file).getErrorMessage());
    // The load result reads the same for every refusal, so only this text shows that the file was
    // refused for the intended reason and not by accident.
    EXPECT_TRUE (document.getRefusal().contains (GetParam().reason)) << document.getRefusal();
    EXPECT_FALSE (XmlControllerDocument::isReadableFile (file));
    EXPECT_EQ (juce::String (GetParam().text), file.loadFileAsString());
}

// In the first case the version element exists only inside an entity, so expanding it would
// produce a version 1 document; the declaration alone has to be enough to refuse it. The last case
// breaks off within the root's own closing tag, after everything else is complete.
INSTANTIATE_TEST_SUITE_P (
    Documents, HostileDocumentTest,
    ::testing::Values (HostileCase { "EntityExpansion",
                                     "<!DOCTYPE main [<!ENTITY v '<version major=\"1\" minor=\"0\"/>'>]><main>&v;</main>",
                                     "declarations" },
                       HostileCase { "TextAfterTheRoot", "<main><version major=\"1\"/></main>junk", "after the root" },
                       HostileCase { "SecondRoot", "<main/><main/>", "more than one root" },
                       HostileCase { "CutInTheRootsCloseTag", "<main><version major=\"1\"/><controller/></ma", "close tag" }),
    [] (const ::testing::TestParamInfo<HostileCase>& info) { return std::string (info.param.name); });

TEST_F (XmlControllerDocumentTest, TruncatedDocumentsAreRefusedAndLeftOnDisk)
{
    XmlControllerDocument source (ControllerKind::keyboard);
    fillGoldenDocument (source);
    const auto whole = temp.file ("whole.mappings");
    ASSERT_TRUE (source.saveDocument (whole).wasOk());
    const auto text = whole.loadFileAsString();
    const int closing = text.lastIndexOf ("</main>");
    // `lastIndexOf` gives -1 when nothing is found, and the cuts below would then fall in the
    // wrong places.
    ASSERT_GT (closing, 0);

    // The cuts leave an empty file, a single character, the start of the document, a piece of the
    // icon's data, an unfinished "<mapp" tag, and closing tags ending at "</m" and "</main". The
    // last lacks nothing but its final bracket. The lengths have to differ, as they name the
    // files.
    for (const auto length : { 0, 1, 40, text.indexOf ("Data=") + 100, text.indexOf ("<mappings>") + 5, closing + 3, closing + 6 })
    {
        const auto file = temp.file ("cut" + juce::String (length) + ".mappings");
        file.replaceWithText (text.substring (0, length), false, false, nullptr);
        const auto bytesBefore = readBytes (file);
        {
            // The inner block destroys the controller before the bytes are compared, so a write
            // made on its way out would be noticed too.
            core::Ref<CustomController> controller (new CustomController (file, ControllerKind::keyboard, false));
            EXPECT_EQ ("Loading Failed", controller->getDocument().loadDocument (file).getErrorMessage()) << length;
            EXPECT_EQ ("", controller->getDocument().getInfo().getProperty (ControllerInfo::model)) << length;
        }
        EXPECT_EQ (bytesBefore, readBytes (file)) << length;
    }
    // Seven cuts and the whole document; any further file would be a leftover.
    EXPECT_EQ (8, fileNamesIn (temp.folder).size());
}

TEST_F (XmlControllerDocumentTest, AMissingFileIsReportedAsNotExisting)
{
    XmlControllerDocument document (ControllerKind::keyboard);
    // A missing file has its own message, so callers can tell it from a file that was refused.
    EXPECT_EQ ("File does not exist.", document.loadDocument (temp.file ("absent.mappings")).getErrorMessage());
}

TEST_F (XmlControllerDocumentTest, ADocumentThatFailsToLoadHoldsTheEmptySkeleton)
{
    // The root is never closed, so nothing of this text may be taken over, not even its version.
    const auto file = write ("broken.mappings", "<main><version major=\"1\"/>");
    XmlControllerDocument document (file, ControllerKind::keyboard, false);

    EXPECT_EQ (ControllerKind::keyboard, document.getKind());
    const auto& tree = document.getTree();
    EXPECT_EQ ("main", tree.getTagName());
    // The skeleton has a version element without attributes, so the "1" from the broken file did
    // not get in.
    EXPECT_EQ (0, tree.getChildByName ("version")->getNumAttributes());
    const auto* controller = tree.getChildByName ("controller");
    ASSERT_NE (nullptr, controller);
    // The id, properties, icon and mappings elements.
    EXPECT_EQ (4, controller->getNumChildElements());
    // Both mapping elements exist in the skeleton, so code that follows these pointers works after
    // a failed load as well.
    EXPECT_EQ (0, document.getInputMappings()->getNumChildElements());
    EXPECT_EQ (0, document.getOutputMappings()->getNumChildElements());
}

TEST_F (XmlControllerDocumentTest, ReadingAFileReplacesEverythingAnEarlierFileGave)
{
    DocumentParts first;
    // The publisher and the icon appear only in the first file, so merging the two instead of
    // replacing would leave them behind.
    first.properties = "<properties Model=\"First\" Publisher=\"Someone\"/>";
    first.icon = "<icon Data=\"" + ControllerIcon::encode (makeTestIcon()) + "\"/>";
    DocumentParts second;
    second.id = "<id ID=\"8589934593\"/>"; // the low 32 bits are kept
    second.properties = "<properties Model=\"Second\"/>";
    second.inputMappings = "<input-mappings/>";

    XmlControllerDocument document (ControllerKind::keyboard);
    ASSERT_TRUE (document.loadDocument (write ("1.mappings", first.text())).wasOk());
    ASSERT_TRUE (document.loadDocument (write ("2.mappings", second.text())).wasOk());

    // 8589934593 is 2 * 4294967296 + 1, which leaves 1 in 32 bits.
    EXPECT_EQ (1u, document.getId());
    EXPECT_EQ ("Second", document.getInfo().getProperty (ControllerInfo::model));
    EXPECT_EQ ("", document.getInfo().getProperty (ControllerInfo::publisher));
    EXPECT_FALSE (document.getInfo().hasIcon());
    EXPECT_EQ (0, document.getInputMappings()->getNumChildElements());
}

TEST_F (XmlControllerDocumentTest, ElementsAndAttributesTheProgramDoesNotKnowAreWrittenBack)
{
    DocumentParts parts;
    parts.root = "main";
    // One unknown attribute on a known element, and one unknown element between two known ones.
    parts.id = "<id ID=\"42\" note=\"kept\"/><extra a=\"1\"/>";
    const auto file = write ("42.mappings", parts.text());
    XmlControllerDocument document (file, ControllerKind::keyboard, false);
    // Saves over the file it was read from, so what is parsed next is the program's own output.
    ASSERT_TRUE (document.saveDocument (file).wasOk());

    const auto root = juce::parseXML (file);
    const auto* controller = root->getChildByName ("controller");
    EXPECT_EQ ("kept", controller->getChildByName ("id")->getStringAttribute ("note"));
    ASSERT_NE (nullptr, controller->getChildByName ("extra"));
    EXPECT_EQ ("1", controller->getChildByName ("extra")->getStringAttribute ("a"));
    // The unknown element keeps its place: id is 0, extra 1, properties 2, icon 3 and mappings 4.
    EXPECT_EQ ("icon", controller->getChildElement (3)->getTagName());
    EXPECT_EQ ("mappings", controller->getChildElement (4)->getTagName());
}

TEST_F (XmlControllerDocumentTest, AKindlessDocumentOpenedWithoutKindKeepsNoKind)
{
    DocumentParts parts;
    parts.kind = "";
    // The same text is refused when a kind is asked for (`NoKind` above); with none, there is
    // nothing for it to contradict.
    XmlControllerDocument document (write ("k.mappings", parts.text()), ControllerKind::none, false);
    EXPECT_EQ (ControllerKind::none, document.getKind());
    EXPECT_EQ ("Deck", document.getInfo().getProperty (ControllerInfo::model));
}

TEST_F (XmlControllerDocumentTest, HeaderOnlyReadsTheKindAndNothingElseUntilLoadedInFull)
{
    DocumentParts parts;
    parts.kind = " kind=\"midi\"";
    XmlControllerDocument document (write ("h.mappings", parts.text()), ControllerKind::none, true);

    EXPECT_EQ (ControllerKind::midi, document.getKind());
    EXPECT_EQ ("", document.getInfo().getProperty (ControllerInfo::model));
    // 0 is what an id reads as before it is loaded; the file says 42.
    EXPECT_EQ (0u, document.getId());

    // Takes no path: the document remembers the file it was made from and now reads all of it.
    ASSERT_TRUE (document.load());
    EXPECT_EQ ("Deck", document.getInfo().getProperty (ControllerInfo::model));
    EXPECT_EQ (42u, document.getId());
}

TEST_F (XmlControllerDocumentTest, ABuiltinDocumentIsReadFromTextAndHasNoFile)
{
    DocumentParts parts;
    const auto text = parts.text();
    // Takes a pointer and a size in bytes, not in characters, and the size leaves out the
    // terminating zero. The text is declared before the controller and so outlives it.
    BuiltinController controller (text.toRawUTF8(), text.getNumBytesAsUTF8());

    EXPECT_TRUE (controller.isBuiltin());
    EXPECT_TRUE (controller.getDocument().isBuiltin());
    EXPECT_EQ (ControllerKind::keyboard, controller.getDocument().getKind());
    EXPECT_EQ ("Deck", controller.getDocument().getInfo().getProperty (ControllerInfo::model));
    // A default `juce::File` stands for no file at all.
    EXPECT_EQ (juce::File(), controller.getDocument().getFile());
    EXPECT_EQ ("Deck(Maker)", controller.getDocument().getDocumentTitle());
}

TEST_F (XmlControllerDocumentTest, SetMappingsGivesTheDocumentBothMappingElements)
{
    XmlControllerDocument document (ControllerKind::keyboard);
    // Only the output side is given, so the empty input element has to be added by the document.
    // The parsed XML is gone after this statement, and the reads below see the document's own
    // content.
    document.setMappings (*juce::parseXML ("<mappings><output-mappings><x/></output-mappings></mappings>"));

    ASSERT_NE (nullptr, document.getInputMappings());
    EXPECT_EQ (0, document.getInputMappings()->getNumChildElements());
    EXPECT_EQ (1, document.getOutputMappings()->getNumChildElements());
    // Setting the mappings this way does not mark the document as needing a save.
    EXPECT_FALSE (document.hasChangedSinceSaved());
}

TEST_F (XmlControllerDocumentTest, InputAndOutputMappingsAreReplacedByCopies)
{
    XmlControllerDocument document (ControllerKind::keyboard);
    juce::XmlElement input ("input-mappings");
    input.createNewChildElement ("mapping")->setAttribute ("name", "x");

    document.setInputMappings (input, false);
    // Changes the caller's element after the call; the document must still say "x", which it can
    // only do with a copy of its own.
    input.getFirstChildElement()->setAttribute ("name", "changed later");

    EXPECT_EQ ("x", document.getInputMappings()->getFirstChildElement()->getStringAttribute ("name"));
    EXPECT_EQ (0, document.getOutputMappings()->getNumChildElements());
    // Replacing one side leaves the other in place, so the mappings element still has its two
    // children.
    EXPECT_EQ (2, document.getMappings().getNumChildElements());
}
} // namespace
} // namespace control
