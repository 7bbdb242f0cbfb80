/*
 * Checks how a skin source finds its skins, reads their files and prepares their text, using the
 * folder-based source and, for keywords, the binary-data one. Many tests write a scratch skin to
 * disk, open a source on it and compare the text, images or console lines that come back; the
 * static helpers for eval values, byte decoding and URL splitting run on bare strings. Tables of
 * cases drive the parameterised suites, and a row's name becomes part of its test's name. Where a
 * test needs a manifest, it writes that before it makes the source, while other files may be added
 * later because they are read on request.
 */
#include "skin/core/SkinSourceBinaryData.h"
#include "skin/core/SkinSourceFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace sorvane_skin_source_test
{
using sorvane::SkinSource;
using sorvane::SkinSourceFile;

using Files = std::vector<std::pair<const char*, const char*>>;

/** A scratch folder that holds one skin; removed with its contents afterwards. */
struct SkinFolder
{
    // The skin lies one level below the scratch folder, so a test can put files beside the skin
    // that are on disk but do not belong to it.
    SkinFolder()
        : top (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("skinsource", "", false)),
          skin (top.getChildFile ("skin"))
    {
        skin.createDirectory();
    }
    // The argument tells JUCE not to follow symbolic links. Some tests place a link inside the
    // skin that points back to top, and following it would lead the deletion round in a circle.
    ~SkinFolder() { top.deleteRecursively (false); }

    // Names may hold subfolders, which are created as needed. Calling it again adds files and
    // replaces the text of those already there, so a test can extend a skin after its source has
    // been opened.
    void write (const Files& files) const
    {
        for (const auto& [name, text] : files)
        {
            auto f = skin.getChildFile (name);
            f.getParentDirectory().createDirectory();
            f.replaceWithText (juce::String::fromUTF8 (text));
        }
    }

    // The order matters: members are initialised as declared, and skin is derived from top.
    juce::File top, skin;
};

/** A source whose console lines are kept for the test to read. */
struct Console
{
    // The callback captures this, so a Console must stay at its address for as long as the source
    // may write lines. Each line is stored as the severity, a space and the text, as in "4 Element
    // not found: ...".
    void attach (SkinSource& source)
    {
        source.setConsole ([this] (int severity, const juce::String& line) { lines.add (juce::String (severity) + " " + line); });
    }
    juce::StringArray lines;
};

//==============================================================================
struct ManifestCase
{
    const char* name;
    Files files;
    const char* opened; // path relative to the skin folder; "" for the folder itself
    std::vector<const char*> skinNames;
    // -1 stands for a manifest in which no skin is marked as the default.
    int defaultIndex;
    bool fromManifest;
    // Runs parallel to skinNames and needs the same length, because the test reads both with one
    // index.
    std::vector<const char*> rootPaths;
};

class SkinSourceManifestForms : public ::testing::TestWithParam<ManifestCase> {};

TEST_P (SkinSourceManifestForms, ReadsTheSkinList)
{
    const auto& c = GetParam();
    SkinFolder folder;
    folder.write (c.files);
    // The source accepts either the skin folder or a file inside it, and this picks the form the
    // case asks for.
    const auto path = juce::String (c.opened).isEmpty() ? folder.skin.getFullPathName()
                                                        : folder.skin.getChildFile (c.opened).getFullPathName();
    // An index of -1 asks for the default skin instead of a numbered one.
    SkinSourceFile source (path, -1);
    Console console;
    console.attach (source);

    // This has to be a fatal check: the loop below runs to the source's count but indexes the
    // lists of the case, so a surplus skin would read past their end.
    ASSERT_EQ (source.getNumSkins(), (int) c.skinNames.size());
    for (int i = 0; i < source.getNumSkins(); ++i)
    {
        EXPECT_EQ (source.getSkin (i)->name, juce::String (c.skinNames[(size_t) i]));
        EXPECT_EQ (source.getSkin (i)->fromManifest, c.fromManifest);
        EXPECT_EQ (source.getSkin (i)->relativeRootPath, juce::String (c.rootPaths[(size_t) i]));
    }
    EXPECT_EQ (source.getDefaultSkinIndex(), c.defaultIndex);
    // Indices just outside the range, on either side, give null. For the cases with no skins this
    // makes index 0 an out-of-range one too.
    EXPECT_EQ (source.getSkin (source.getNumSkins()), nullptr);
    EXPECT_EQ (source.getSkin (-1), nullptr);
}

// Four children, of which two become skins. The element that is not a skin is passed over, and the
// entry for gone/ drops out because no manifest exists there. The second skin has an empty root
// and names its manifest file itself, so its root has to come from that manifest.
const char* twoSkins = R"(<manifest hasMultipleSkins="true">
  <skin><relativeRootPath>blue/</relativeRootPath></skin>
  <other/>
  <skin><relativeRootPath></relativeRootPath><manifestPath>red/m.xml</manifestPath></skin>
  <skin><relativeRootPath>gone/</relativeRootPath></skin>
</manifest>)";

// In MultipleSkins the root given by the outer entry wins, so Blue has "blue/" and not "ignored/";
// Red's outer root is empty and its own "red/" is used. Red is second in the list and marked
// default="1", which gives default index 1 and shows that "1" counts like "true". The last four
// cases yield no skin at all, so their loop never runs and their fromManifest value is not
// compared.
INSTANTIATE_TEST_SUITE_P (
    Forms, SkinSourceManifestForms,
    ::testing::Values (
        ManifestCase { "SingleSkinDefault", { { "manifest.xml", R"(<manifest default="true"><name>Blue</name><relativeRootPath>b/</relativeRootPath></manifest>)" } },
                       "", { "Blue" }, 0, true, { "b/" } },
        ManifestCase { "SingleSkinNotDefault", { { "manifest.xml", "<manifest><name>Plain</name></manifest>" } }, "", { "Plain" }, -1, true, { "" } },
        ManifestCase { "MultipleSkins",
                       { { "manifest.xml", twoSkins },
                         { "blue/manifest.xml", R"(<manifest><name>Blue</name><relativeRootPath>ignored/</relativeRootPath></manifest>)" },
                         { "red/m.xml", R"(<manifest default="1"><name>Red</name><relativeRootPath>red/</relativeRootPath></manifest>)" } },
                       "", { "Blue", "Red" }, 1, true, { "blue/", "red/" } },
        ManifestCase { "ApplicationNamedDirectly", { { "application.xml", "<application/>" } }, "application.xml", { "Default" }, 0, false, { "" } },
        ManifestCase { "PageUnderOtherName", { { "page.xml", "<application/>" } }, "page.xml", { "Default" }, 0, false, { "" } },
        ManifestCase { "OtherRoot", { { "manifest.xml", "<skins/>" } }, "", {}, -1, true, {} },
        ManifestCase { "Unparsable", { { "manifest.xml", "<manifest><name>x</manifest>" } }, "", {}, -1, true, {} },
        ManifestCase { "Declaration", { { "manifest.xml", "<!DOCTYPE m [<!ENTITY a \"b\">]><manifest/>" } }, "", {}, -1, true, {} },
        ManifestCase { "Missing", {}, "", {}, -1, true, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

// The name of the opened page only leads to the skin's folder. The application text still comes
// from application.xml, which the two different texts make visible.
TEST (SkinSourceFile, PageUnderOtherNameStillReadsApplicationXml)
{
    SkinFolder folder;
    folder.write ({ { "page.xml", "<application>page</application>" }, { "application.xml", "<application>app</application>" } });
    SkinSourceFile source (folder.skin.getChildFile ("page.xml").getFullPathName(), -1);
    EXPECT_EQ (source.getApplicationText(), "<application>app</application>");
    EXPECT_EQ (source.getCurrentSkinIndex(), 0);
}

// Follows one parameter from its default in the manifest, through the keyword map into the
// application text, and then through a preset that replaces it.
TEST (SkinSourceFile, ParametersDefaultsAndPresets)
{
    SkinFolder folder;
    // The keyword and script elements become parameters; the junk element and the preset do not,
    // which leaves two. The keyword's name includes its braces, since that whole string is what
    // gets searched for in the text.
    folder.write ({ { "manifest.xml", R"(<manifest default="true"><name>P</name><parameters>
        <keyword displayName="Back" paramName="{{bg}}" defaultParamValue="black" savable="true"/>
        <script paramName="setMode" defaultParamValue="1" visible="false"/>
        <junk paramName="x"/>
        <preset presetName="light"><keyword paramName="{{bg}}" paramValue="white"/><script paramName="setMode" paramValue="2"/></preset>
      </parameters></manifest>)" },
                    { "application.xml", "<application colour=\"{{bg}}\"/>" } });
    SkinSourceFile source (folder.skin.getFullPathName(), 0);
    ASSERT_EQ (source.getNumSkins(), 1);
    const auto& params = source.getSkin (0)->parameters;
    // Fatal, because the next checks index both entries.
    ASSERT_EQ (params.size(), 2u);
    EXPECT_TRUE (params[0].savable);
    EXPECT_FALSE (params[1].visible);
    EXPECT_EQ (source.getKeyword ("{{BG}}"), "black"); // the maps ignore case
    EXPECT_EQ (source.getParameterValue ("setMode"), "1");
    // The default value is already in place in the text without any call to setKeyword: selecting
    // the skin has filled the maps.
    EXPECT_EQ (source.getApplicationText(), "<application colour=\"black\"/>");

    source.applyPreset ("light");
    EXPECT_EQ (source.getKeyword ("{{bg}}"), "white");
    EXPECT_EQ (source.getKeyword ("setMode"), "2"); // presets set keywords whatever their kind
    // Applying a preset changes the current value only. The declared default stays, so "black" can
    // still be told apart from the "white" now in use.
    EXPECT_EQ (source.getParameterDefaultValue ("{{bg}}"), "black");
    // Asking for a preset that does not exist gives one with no values, so applying nothing needs
    // no special case in the caller.
    EXPECT_TRUE (source.getPreset (0, "none").values.isEmpty());
}

// Without a default skin, -1 selects nothing: the call answers false and the current index stays
// -1 until a real index is chosen.
TEST (SkinSourceFile, SelectSkinWithoutDefaultAnswersFalse)
{
    SkinFolder folder;
    folder.write ({ { "manifest.xml", "<manifest><name>Plain</name></manifest>" } });
    SkinSourceFile source (folder.skin.getFullPathName(), -1);
    EXPECT_FALSE (source.selectSkin (-1));
    EXPECT_EQ (source.getCurrentSkinIndex(), -1);
    EXPECT_TRUE (source.selectSkin (0));
    EXPECT_TRUE (source.selectSkin (5)); // a larger index leaves the current skin
    EXPECT_EQ (source.getCurrentSkinIndex(), 0);
}

// The colon and each backslash turn into a dash, so "C:\" becomes "C--", and the skin index
// follows after an underscore. The folder need not exist for this.
TEST (SkinSourceFile, IdentifierReplacesSeparators)
{
    SkinSourceFile source ("C:\\Skins\\Blue", 0);
    EXPECT_EQ (source.getIdentifier(), "C--Skins-Blue_0");
}

//==============================================================================
struct EvalCase
{
    const char* name;
    const char* value;
    // The evaluated result, or the unchanged input where the value does not have the full eval
    // form.
    const char* expected;
};

class SkinSourceEval : public ::testing::TestWithParam<EvalCase> {};

// The function is static, so no skin and no source are needed.
TEST_P (SkinSourceEval, EvaluatesOnlyWholeEvalValues)
{
    EXPECT_EQ (SkinSource::evaluateParameterValue (GetParam().value), juce::String (GetParam().expected));
}

// Three outcomes are told apart. A complete eval value gives its result, as "%eval(1+2)%" gives
// "3". A value without the complete form, or with nothing between the brackets, comes back as it
// was. A complete form whose script fails gives an empty string. LastCloser guards the search for
// the end: stopping at the first closing bracket would cut "(1)+(2)" down to "(1".
INSTANTIATE_TEST_SUITE_P (Values, SkinSourceEval,
                          ::testing::Values (EvalCase { "Sum", "%eval(1+2)%", "3" },
                                             EvalCase { "Text", "%eval('a'+'b')%", "ab" },
                                             EvalCase { "LastCloser", "%eval((1)+(2))%", "3" },
                                             EvalCase { "NotAtStart", "x%eval(1)%", "x%eval(1)%" },
                                             EvalCase { "EmptyExpression", "%eval()%", "%eval()%" },
                                             EvalCase { "Unclosed", "%eval(1+2", "%eval(1+2" },
                                             EvalCase { "ScriptError", "%eval(nosuch())%", "" },
                                             EvalCase { "Plain", "Hello", "Hello" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The limit applies to the expression between the eval brackets, and going over it gives an empty
// string, not the original value. Nested brackets are used so that the longest accepted expression
// is also a deeply nested one, which the evaluator has to get through.
TEST (SkinSourceEvalLimit, RunsExpressionsUpToTheLimitOnly)
{
    // The expression has 2 * depth + 1 characters: the opening brackets, the digit and the closing
    // brackets.
    const auto nested = [] (int depth) {
        return "%eval(" + juce::String::repeatedString ("(", depth) + "1" + juce::String::repeatedString (")", depth) + ")%";
    };
    // Solves 2 * depth + 1 <= limit for the depth. If the limit were 101, depth 50 would give
    // exactly 101 characters and depth 51 would give 103. With an even limit the accepted length
    // is one below it, and the next depth is still one above.
    const auto deepestAllowed = (SkinSource::maxEvalLength - 1) / 2;
    EXPECT_EQ (SkinSource::evaluateParameterValue (nested (deepestAllowed)), "1");
    EXPECT_EQ (SkinSource::evaluateParameterValue (nested (deepestAllowed + 1)), "");
}

//==============================================================================
struct KeywordCase
{
    const char* name;
    const char* text;
    std::vector<std::pair<const char*, const char*>> keywords; // in the order they are set
    // Whether plus signs in the text are turned into "%2B" before the keywords are looked up.
    bool escapePlus;
    const char* expected;
};

/** Names the case, not its bytes. */
void PrintTo (const KeywordCase& c, std::ostream* os) { *os << c.name; }

class SkinSourceKeywords : public ::testing::TestWithParam<KeywordCase> {};

// Keywords are set in the order of the table, because that order decides between two keywords that
// match at the same place.
TEST_P (SkinSourceKeywords, ReplacesInOnePassFromTheFront)
{
    const auto& c = GetParam();
    // Only the keyword map and applyKeywords are used, so this source is given no skin data.
    sorvane::SkinSourceBinaryData source ("", nullptr);
    for (const auto& [key, value] : c.keywords)
        source.setKeyword (juce::String::fromUTF8 (key), juce::String::fromUTF8 (value));
    EXPECT_EQ (source.applyKeywords (juce::String::fromUTF8 (c.text), c.escapePlus), juce::String::fromUTF8 (c.expected));
}

// The earliest match in the text wins, and among matches at the same place the keyword set first.
// So "{{a}}x" gives "1x" although the longer key also fits, while "ab" gives "1" because "b" would
// only match one character later. Inserted values are not searched again, so a value may hold its
// own key without looping. Escaping comes first: "a+b" is already "a%2Bb" when keys are compared,
// so the key "a+b" finds nothing and the key "%2B" does.
INSTANTIATE_TEST_SUITE_P (
    Cases, SkinSourceKeywords,
    ::testing::Values (KeywordCase { "EveryOccurrence", "{{a}}-{{a}}{{a}}", { { "{{a}}", "1" } }, false, "1-11" },
                       KeywordCase { "SeveralKeywords", "{{a}}{{b}}", { { "{{a}}", "1" }, { "{{b}}", "22" } }, false, "122" },
                       KeywordCase { "ValueIsNotSearchedAgain", "{{a}}", { { "{{a}}", "{{b}}" }, { "{{b}}", "x" } }, false, "{{b}}" },
                       KeywordCase { "ValueHoldingItsOwnKey", "{{a}}", { { "{{a}}", "<{{a}}>" } }, false, "<{{a}}>" },
                       KeywordCase { "FirstSetWinsWhereKeywordsOverlap", "{{a}}x", { { "{{a}}", "1" }, { "{{a}}x", "2" } }, false, "1x" },
                       KeywordCase { "LaterKeywordAfterAnEarlierHit", "ab", { { "b", "2" }, { "ab", "1" } }, false, "1" },
                       KeywordCase { "EmptyValueRemoves", "x{{a}}y", { { "{{a}}", "" } }, false, "xy" },
                       KeywordCase { "EmptyKeyIsIgnored", "abc", { { "", "z" } }, false, "abc" },
                       KeywordCase { "WideCharacters", "\xc3\xa9{{a}}\xe2\x82\xac", { { "{{a}}", "\xc3\xbc" } }, false, "\xc3\xa9\xc3\xbc\xe2\x82\xac" },
                       KeywordCase { "KeywordAtTheEnd", "xx{{a", { { "{{a", "1" } }, false, "xx1" },
                       KeywordCase { "CutKeywordAtTheEnd", "xx{{a", { { "{{a}}", "1" } }, false, "xx{{a" },
                       KeywordCase { "PlusEscapedBeforeKeywords", "a+b", { { "a+b", "X" } }, true, "a%2Bb" },
                       KeywordCase { "KeyMatchingTheEscape", "a+b", { { "%2B", "-" } }, true, "a-b" },
                       KeywordCase { "NoKeywords", "a+b", {}, true, "a%2Bb" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct BytesCase
{
    const char* name;
    // A std::string and not a C string, since a case may hold zero bytes that count towards its
    // length.
    std::string bytes;
    std::u32string expected;
};

/** Names the case, not its bytes. */
void PrintTo (const BytesCase& c, std::ostream* os) { *os << c.name; }

class SkinSourceTextFromBytes : public ::testing::TestWithParam<BytesCase> {};

// Compares the decoded text and also asks JUCE whether the result is valid UTF-8, which has to
// hold however malformed the input was.
TEST_P (SkinSourceTextFromBytes, ReadsWellFormedTextOnly)
{
    const auto& c = GetParam();
    // The pointer is read up to its terminating zero, so an expected text cannot itself contain
    // one.
    const juce::String expected (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (c.expected.c_str())));
    // The length is passed along because a zero byte does not end the input.
    const auto text = SkinSource::textFromBytes (c.bytes.data(), c.bytes.size());
    EXPECT_EQ (text, expected);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
}

using namespace std::string_literals;

// A byte that cannot be read is replaced by U+FFFD on its own, not together with its neighbours:
// the two bytes of OverlongSlash give two marks, the three of EncodedSurrogate three. Reading
// resumes straight afterwards, so LeadByteBeforeAscii keeps "abc". Literals with an embedded zero
// need the s suffix, or they would end there. Some are split in two because a hex escape would
// swallow a following letter such as b as a further digit.
INSTANTIATE_TEST_SUITE_P (
    Bytes, SkinSourceTextFromBytes,
    ::testing::Values (BytesCase { "Ascii", "<a/>", U"<a/>" },
                       BytesCase { "Utf8", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", U"\u00e9\u20ac\U0001f600" },
                       BytesCase { "Utf8ByteOrderMark", "\xef\xbb\xbf" "a", U"a" },
                       BytesCase { "Utf16LittleEndian", "\xff\xfe" "a\0\xe9\0"s, U"a\u00e9" },
                       BytesCase { "Utf16BigEndian", "\xfe\xff\0a\x20\xac"s, U"a\u20ac" },
                       BytesCase { "Utf16SurrogatePair", "\xff\xfe\x3d\xd8\x00\xde"s, U"\U0001f600" },
                       BytesCase { "Utf16LoneSurrogate", "\xff\xfe\x3d\xd8" "a\0"s, U"\ufffd" "a" },
                       BytesCase { "Utf16OddLength", "\xff\xfe" "a\0b"s, U"a\ufffd" },
                       BytesCase { "StrayByte", "a\xff" "b", U"a\ufffd" "b" },
                       BytesCase { "LoneContinuation", "a\x80" "b", U"a\ufffd" "b" },
                       BytesCase { "OverlongSlash", "\xc0\xaf", U"\ufffd\ufffd" },
                       BytesCase { "EncodedSurrogate", "\xed\xa0\x80", U"\ufffd\ufffd\ufffd" },
                       BytesCase { "BeyondUnicode", "\xf4\x90\x80\x80", U"\ufffd\ufffd\ufffd\ufffd" },
                       BytesCase { "CutAtTheEnd", "a\xe2\x82", U"a\ufffd\ufffd" },
                       BytesCase { "LeadByteBeforeAscii", "\xf0" "abc", U"\ufffd" "abc" },
                       BytesCase { "NulByte", "a\0b"s, U"a\ufffd" "b" },
                       BytesCase { "Empty", "", U"" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct UrlCase
{
    const char* name;
    // No expected result is stored, as juce::URL supplies it during the test.
    const char* text;
};

/** Names the case, not its bytes. */
void PrintTo (const UrlCase& c, std::ostream* os) { *os << c.name; }

class SkinSourceSplitUrl : public ::testing::TestWithParam<UrlCase> {};

// splitUrl has to agree with juce::URL on the file part and on the names and values, order
// included. Whoever changes splitUrl has to keep this match even for odd input such as an empty
// name or a second equals sign.
TEST_P (SkinSourceSplitUrl, SplitsAsJuceUrlDoes)
{
    const juce::String text (juce::CharPointer_UTF8 (GetParam().text));
    const juce::URL url (text);
    const auto split = SkinSource::splitUrl (text);
    // The false leaves the parameters out of the URL's text, so only the part that names the file
    // is compared.
    EXPECT_EQ (split.file, url.toString (false));
    EXPECT_EQ (split.names, url.getParameterNames());
    EXPECT_EQ (split.values, url.getParameterValues());
}

// Decoding happens once, so "%2541" becomes "%41" and not "A". In EvalValue the plus has to be
// written "%2B", since a bare plus would turn into a space; the percent sign before "eval" is not
// followed by two hex digits and so is kept, which leaves "%eval(1+2)%".
INSTANTIATE_TEST_SUITE_P (Texts, SkinSourceSplitUrl,
                          ::testing::Values (UrlCase { "NoQuery", "a.xml" },
                                             UrlCase { "OneParameter", "dir/a.xml?x=1" },
                                             UrlCase { "TwoParameters", "a.xml?x=1&y=2" },
                                             UrlCase { "PlusIsSpace", "a.xml?x=a+b" },
                                             UrlCase { "Escapes", "a.xml?x=%2B%41%2b" },
                                             UrlCase { "EscapeDecodedOnce", "a.xml?x=%2541" },
                                             UrlCase { "BrokenEscapesKept", "a.xml?x=%zz%4" },
                                             UrlCase { "EscapedUtf8", "a.xml?%7B%7Bt%7D%7D=%C3%A9" },
                                             UrlCase { "NameOnly", "a.xml?x" },
                                             UrlCase { "NameOnlyBeforeAssignment", "a.xml?x&y=1" },
                                             UrlCase { "NameOnlyAfterAssignment", "a.xml?x=1&y" },
                                             UrlCase { "NamesOnly", "a.xml?x&y" },
                                             UrlCase { "EmptyName", "a.xml?=1" },
                                             UrlCase { "EmptyQuery", "a.xml?" },
                                             UrlCase { "EmptyPartAndSecondEquals", "a.xml?x=1=2&&y=3" },
                                             UrlCase { "RepeatedName", "a.xml?x=1&x=2" },
                                             UrlCase { "FragmentAfterQuery", "a.xml?x=1#part" },
                                             UrlCase { "FragmentBeforeQuery", "a.xml#part?x=1" },
                                             UrlCase { "EvalValue", "a.xml?{{t}}=%eval(1%2B2)%" }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct PlusCase
{
    const char* name;
    const char* fileName;
    const char* text;
    const char* keyword;
    const char* value;
    const char* expected;
};

class SkinSourcePlusRule : public ::testing::TestWithParam<PlusCase> {};

// Checks the same escaping as the keyword cases, but through getFileText, where the file's name
// decides whether it happens.
TEST_P (SkinSourcePlusRule, EscapesPlusInXmlBeforeKeywords)
{
    const auto& c = GetParam();
    SkinFolder folder;
    folder.write ({ { "manifest.xml", "<manifest/>" }, { c.fileName, c.text } });
    SkinSourceFile source (folder.skin.getFullPathName(), 0);
    source.setKeyword (c.keyword, c.value);
    EXPECT_EQ (source.getFileText (c.fileName), juce::String (c.expected));
}

// In PlusInKeywordValueSurvives the text "a+{{k}}" first becomes "a%2B{{k}}" and then "a%2B1+1":
// the plus from the file is escaped, the one from the value is not. The extension is compared with
// its case, so "a.XML" keeps its plus. Keywords in the text are matched with their case as well,
// although getKeyword ignores it.
INSTANTIATE_TEST_SUITE_P (Cases, SkinSourcePlusRule,
                          ::testing::Values (PlusCase { "XmlPlus", "a.xml", "a+b", "k", "v", "a%2Bb" },
                                             PlusCase { "ScriptKeepsPlus", "a.js", "a+b", "k", "v", "a+b" },
                                             PlusCase { "PlusInKeywordValueSurvives", "a.xml", "a+{{k}}", "{{k}}", "1+1", "a%2B1+1" },
                                             PlusCase { "KeywordsAreCaseSensitiveInText", "a.xml", "{{K}}{{k}}", "{{k}}", "x", "{{K}}x" },
                                             PlusCase { "UpperCaseXmlIsNotXml", "a.XML", "a+b", "k", "v", "a+b" },
                                             PlusCase { "EmptyText", "a.xml", "", "k", "v", "" }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class SkinSourceTemplateParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two of the names begin alike, which shows that a name has to match in full, closing
        // braces included, before it is replaced.
        folder.write ({ { "manifest.xml", "<manifest/>" }, { "row.xml", "<row a=\"{{title}}\" b=\"{{titleX}}\" c=\"{{n}}\"/>" } });
        source = std::make_unique<SkinSourceFile> (folder.skin.getFullPathName(), 0);
    }
    // Declared before the source, so the source is destroyed first and the folder is deleted after
    // it.
    SkinFolder folder;
    std::unique_ptr<SkinSourceFile> source;
};

// A parameter's value is evaluated before it is inserted, so "%eval(1+2)%" arrives as 3. A name
// that the URL does not supply stays in the text as it was written.
TEST_F (SkinSourceTemplateParameters, SubstitutesParametersAndEval)
{
    juce::URL url ("row.xml");
    url = url.withParameter ("{{title}}", "Hello").withParameter ("{{n}}", "%eval(1+2)%");
    EXPECT_EQ (source->getFileTextWithParameters (url), "<row a=\"Hello\" b=\"{{titleX}}\" c=\"3\"/>");
}

// The same file is asked for twice with different names. The first result must not serve as the
// starting text of the second, or "{{title}}" would already be gone and "A" would show up in its
// place.
TEST_F (SkinSourceTemplateParameters, SecondInclusionWithOtherNamesIsSubstituted)
{
    EXPECT_EQ (source->getFileTextWithParameters (juce::URL ("row.xml").withParameter ("{{title}}", "A")),
               "<row a=\"A\" b=\"{{titleX}}\" c=\"{{n}}\"/>");
    EXPECT_EQ (source->getFileTextWithParameters (juce::URL ("row.xml").withParameter ("{{n}}", "7")),
               "<row a=\"{{title}}\" b=\"{{titleX}}\" c=\"7\"/>");
}

// The search goes from the front and continues behind each replaced stretch. Of "aaa" the first
// two letters become "1" and one "a" is left. Then "{{x}}" starts two characters before "x}}}" and
// wins, which uses up the x and leaves "}}" over, so Y is never inserted.
TEST_F (SkinSourceTemplateParameters, OverlappingNamesReplaceEachStretchOnce)
{
    folder.write ({ { "over.txt", "aaa|{{x}}}}" } });
    const auto url = juce::URL ("over.txt").withParameter ("aa", "1").withParameter ("{{x}}", "X").withParameter ("x}}}", "Y");
    EXPECT_EQ (source->getFileTextWithParameters (url), "1a|X}}");
}

//==============================================================================
struct RefusalCase
{
    const char* name;
    // "$TOP" stands for the scratch folder, whose path is only known when the test runs.
    const char* fileName;
};

// Builds a skin with real files beside it and links leading to them. Because the targets exist, an
// empty result shows that the name was refused and not merely that nothing was found.
class SkinSourceConfinement : public ::testing::TestWithParam<RefusalCase>
{
protected:
    void SetUp() override
    {
        folder.write ({ { "manifest.xml", "<manifest/>" }, { "inside.txt", "in" } });
        folder.top.getChildFile ("secret.txt").replaceWithText ("secret");
        folder.top.getChildFile ("secret.svg").replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        ASSERT_EQ (::symlink (folder.top.getChildFile ("secret.txt").getFullPathName().toRawUTF8(),
                              folder.skin.getChildFile ("link.txt").getFullPathName().toRawUTF8()), 0);
        // This link points to the folder that contains the skin, so "up/secret.txt" names a file
        // outside without any ".." in it.
        ASSERT_EQ (::symlink (folder.top.getFullPathName().toRawUTF8(), folder.skin.getChildFile ("up").getFullPathName().toRawUTF8()), 0);
        source = std::make_unique<SkinSourceFile> (folder.skin.getFullPathName(), 0);
        console.attach (*source);
    }
    SkinFolder folder;
    std::unique_ptr<SkinSourceFile> source;
    Console console;
};

// The same name goes through the four ways of reading a file: as text, as a stream, as a drawable
// and as an image. The rule has to hold for each of them.
TEST_P (SkinSourceConfinement, RefusesNamesOutsideTheSkin)
{
    auto name = juce::String (GetParam().fileName).replace ("$TOP", folder.top.getFullPathName());
    EXPECT_EQ (source->readFile (name), "");
    EXPECT_EQ (source->createInputStream (name), nullptr);
    // A drawable needs an SVG to load, so names of the text file are pointed at the SVG beside it.
    // Otherwise null could simply mean that the content was not a drawing.
    EXPECT_EQ (source->getDrawable (name.replace ("secret.txt", "secret.svg")), nullptr);
    EXPECT_FALSE (source->getImage (name).isValid());
    // Without this check an empty console would pass, as the loop below would have nothing to look
    // at.
    ASSERT_FALSE (console.lines.isEmpty());
    for (const auto& line : console.lines)
        EXPECT_TRUE (line.startsWith ("4 Skin file refused: ")) << line;
}

// The first six names can be refused by their spelling, and "sub/../../secret.txt" shows that the
// steps have to be counted over the whole path, even though sub does not exist. Backslashes and
// drive letters are refused here too, on a system where they are ordinary characters. The two link
// names look harmless as text, so links have to be resolved before the decision.
INSTANTIATE_TEST_SUITE_P (Names, SkinSourceConfinement,
                          ::testing::Values (RefusalCase { "Absolute", "$TOP/secret.txt" },
                                             RefusalCase { "Parent", "../secret.txt" },
                                             RefusalCase { "ParentAfterFolder", "sub/../../secret.txt" },
                                             RefusalCase { "BackslashParent", "..\\secret.txt" },
                                             RefusalCase { "DriveLetter", "C:\\secret.txt" },
                                             RefusalCase { "Home", "~/secret.txt" },
                                             RefusalCase { "LinkedFile", "link.txt" },
                                             RefusalCase { "LinkedFolder", "up/secret.txt" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Names are listed relative to the skin folder, with subfolders included. The page is written
// after the source was made and still appears, so the folder is read when the list is asked for.
TEST_F (SkinSourceTemplateParameters, FileListLeavesOutLinksLeadingOutside)
{
    folder.top.getChildFile ("secret.txt").replaceWithText ("secret");
    ASSERT_EQ (::symlink (folder.top.getChildFile ("secret.txt").getFullPathName().toRawUTF8(),
                          folder.skin.getChildFile ("link.txt").getFullPathName().toRawUTF8()), 0);
    folder.write ({ { "pages/p.xml", "<p/>" } });
    juce::StringArray list;
    source->getFileList (list);
    // Sorted because the order in which a folder is walked is not fixed.
    list.sort (false);
    EXPECT_EQ (list.joinIntoString (","), "manifest.xml,pages/p.xml,row.xml");
}

// A "." step inside a path is accepted. Only the missing file leaves a console line; the two
// successful reads add nothing, which the comparison of the whole console proves.
TEST (SkinSourceFile, ReadsItsOwnFilesAndReportsMissingOnes)
{
    SkinFolder folder;
    folder.write ({ { "manifest.xml", "<manifest/>" }, { "sub/inside.txt", "in" } });
    SkinSourceFile source (folder.skin.getFullPathName(), 0);
    Console console;
    console.attach (source);
    EXPECT_EQ (source.readFile ("sub/inside.txt"), "in");
    EXPECT_EQ (source.readFile ("sub/./inside.txt"), "in");
    EXPECT_EQ (source.readFile ("nothing.txt"), "");
    EXPECT_EQ (console.lines.joinIntoString ("|"), "4 Element not found: nothing.txt does not exist.");
}

// A name that still holds an unfilled placeholder, or no name at all, is treated as no image yet.
// It gives an invalid image without a console line, unlike a real name whose file is missing.
TEST (SkinSourceFile, TemplatedImageNameIsNull)
{
    SkinFolder folder;
    folder.write ({ { "manifest.xml", "<manifest/>" } });
    SkinSourceFile source (folder.skin.getFullPathName(), 0);
    Console console;
    console.attach (source);
    EXPECT_FALSE (source.getImage ("{{icon}}.svg").isValid());
    EXPECT_FALSE (source.getImage ("").isValid());
    EXPECT_TRUE (console.lines.isEmpty());
}

// Text is substituted before the SVG is parsed: the width comes from the name's query and the fill
// from a keyword. The slice-map attribute of the extra element ends up in the drawable's
// properties.
TEST (SkinSourceFile, DrawableFromSvgWithParametersKeywordsAndSliceMap)
{
    SkinFolder folder;
    folder.write ({ { "manifest.xml", "<manifest/>" },
                    { "img/knob.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="{{w}}" height="10" fill="{{fill}}"/><tarnweld-data slice-map="1 2 3 4"/></svg>)" } });
    SkinSourceFile source (folder.skin.getFullPathName(), 0);
    source.setKeyword ("{{fill}}", "#ff0000");
    auto drawable = source.getDrawable ("img/knob.svg?{{w}}=7");
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (drawable->getProperties()["slice-map"].toString(), "1 2 3 4");
    // The drawing is declared 10 wide, so 7 can only come from the rectangle whose width was
    // filled in. Bounds are floats, hence the tolerance.
    EXPECT_NEAR (drawable->getDrawableBounds().getWidth(), 7.0f, 0.01f);
    EXPECT_EQ (source.getDrawable ("img/none.svg"), nullptr);
}

TEST (SkinSourceFile, ImagesLoadFromTheSkinFolder)
{
    SkinFolder folder;
    folder.write ({ { "manifest.xml", "<manifest/>" } });
    juce::Image image (juce::Image::ARGB, 3, 2, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    // Written directly, because the folder's write function handles text only.
    folder.skin.getChildFile ("a.png").replaceWithData (png.getData(), png.getDataSize());
    SkinSourceFile source (folder.skin.getFullPathName(), 0);
    EXPECT_EQ (source.getImage ("a.png").getWidth(), 3);
}

// Clearing the caches drops an image only when the source is its last holder. The width, 3 or 4,
// tells which version of the file an image was read from.
TEST (SkinSourceFile, KeptImagesAreReleasedOnlyWhenNobodyHoldsThem)
{
    SkinFolder folder;
    folder.write ({ { "manifest.xml", "<manifest/>" } });
    // The fatal check inside is allowed because the lambda returns nothing.
    const auto writePng = [&] (int width) {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, width, 2, true), png);
        ASSERT_TRUE (folder.skin.getChildFile ("a.png").replaceWithData (png.getData(), png.getDataSize()));
    };
    writePng (3);
    SkinSourceFile source (folder.skin.getFullPathName(), 0);
    auto held = source.getImage ("a.png");
    ASSERT_EQ (held.getWidth(), 3);

    writePng (4);
    source.clearCaches();
    // Images compare equal when they share the same pixel data, so this shows the identical image
    // and not just a similar one.
    EXPECT_EQ (source.getImage ("a.png"), held); // still held here, so still kept
    // The test's own reference has to go before the caches are cleared, or the old image of width
    // 3 would be kept again.
    held = {};
    source.clearCaches();
    EXPECT_EQ (source.getImage ("a.png").getWidth(), 4);
}

// Copies what lies under the chosen skin's root, without the root's own name: "blue/pages/a.xml"
// arrives as "pages/a.xml". An index beyond the list answers false, and files of the neighbouring
// red folder stay behind.
TEST (SkinSourceFile, CopySkinFilesCopiesOneSkinsFolder)
{
    SkinFolder folder;
    folder.write ({ { "manifest.xml", "<manifest hasMultipleSkins=\"true\"><skin><relativeRootPath>blue/</relativeRootPath></skin></manifest>" },
                    { "blue/manifest.xml", "<manifest><name>Blue</name></manifest>" },
                    { "blue/pages/a.xml", "<a/>" },
                    { "red/b.xml", "<b/>" } });
    SkinSourceFile source (folder.skin.getFullPathName(), 0);
    const auto target = folder.top.getChildFile ("copy");
    EXPECT_FALSE (source.copySkinFiles (3, target));
    ASSERT_TRUE (source.copySkinFiles (0, target));
    EXPECT_EQ (target.getChildFile ("pages/a.xml").loadFileAsString(), "<a/>");
    EXPECT_TRUE (target.getChildFile ("manifest.xml").existsAsFile());
    EXPECT_FALSE (target.getChildFile ("b.xml").exists());
    EXPECT_FALSE (target.getChildFile ("red").exists());
}

} // namespace sorvane_skin_source_test
