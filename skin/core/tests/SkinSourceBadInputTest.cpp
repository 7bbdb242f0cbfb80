/*
 * Feeds a folder-based skin source damaged, oversized or deeply nested files and checks that it
 * answers with a known fallback, a console line or both. badInputs() builds the table of cases,
 * and the parameterized test runs once per row: it writes the row's files into a fresh temporary
 * folder, loads the folder as a skin, makes the one request the row asks for and compares the
 * answer, the skin count and the console output. Rows with sound PNG files sit beside the damaged
 * ones, so a source that refused everything would fail too.
 */
#include "skin/core/SkinSourceFile.h"

#include "foundation/platform/tests/DamagedPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace sorvane_skin_source_bad_input_test
{
using sorvane::SkinSourceFile;

using Bytes = std::vector<std::pair<std::string, std::string>>;

// Cases divide this by the length of the repeated piece: megabyte / 4 copies of a four-byte piece
// make exactly one megabyte, and megabyte / 6 gives 174,762 copies, four bytes short of it.
constexpr int megabyte = 1 << 20;

std::string repeated (const std::string& piece, int times)
{
    std::string s;
    // Reserving the full length first avoids regrowing the string while megabytes are appended.
    // times must not be negative, as the cast would make it enormous.
    s.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

juce::String repeatedText (const char* piece, int times) { return juce::String (repeated (piece, times)); }

// U+FFFD, expected in place of a byte that is not valid UTF-8. It stands once per byte: the cut
// sequence e2 82 gives two of them, not one.
const juce::String replacementCharacter = juce::String::charToString ((juce::juce_wchar) 0xfffd);

enum class Ask
{
    manifest, // the skin list; `expected` is the first skin's name
    text,     // getFileTextWithParameters (request); `expected` is the text
    drawable, // getDrawable (request); `expected` is "drawn" or ""
    image     // getImage (request); `expected` is "pictured" or ""
};

struct BadInput
{
    const char* name;
    Bytes files;
    Ask ask;
    juce::String request;
    // The expected getNumSkins(). A manifest that cannot be used gives 0, while a bad page or
    // picture leaves the skin itself loaded, so those rows have 1.
    int skins;
    juce::String expected;
    const char* consoleStart; // a console line must start so; "" when none is expected
};

/** Names the case, not its bytes. */
void PrintTo (const BadInput& c, std::ostream* os) { *os << c.name; }

const char* const goodManifest = R"(<manifest default="true"><name>Good</name></manifest>)";
const char* const row = R"(<row a="{{t}}"/>)";
// {{w}} stands in the title and not in a size, so a megabyte of parameter text can pass through
// the substitution and the result still draws.
const char* const drawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="3" height="3"><title>{{w}}</title><rect width="3" height="3"/></svg>)";

std::string pictureText (const damaged_pictures::Bytes& bytes) { return std::string (bytes.begin(), bytes.end()); }

std::vector<BadInput> badInputs()
{
    juce::Image square (juce::Image::ARGB, 8, 8, true);
    const auto goodPng = damaged_pictures::pngOf (square);
    const auto cutPng = pictureText (damaged_pictures::cutInImageData (goodPng));
    const auto damagedPng = pictureText (damaged_pictures::withDamagedImageData (goodPng));
    const auto skinRoot = "4 Skin root, ";
    // The nesting is well-formed XML, so a refusal has to come from the depth. A reader that
    // recursed once per level without a limit could run out of stack here.
    const auto deep = "<manifest>" + repeated ("<a>", 100000) + repeated ("</a>", 100000) + "</manifest>";
    const auto deepSvg = R"(<svg xmlns="http://www.w3.org/2000/svg">)" + repeated ("<g>", 100000) + repeated ("</g>", 100000) + "</svg>";
    // Keywords declared until the manifest holds a megabyte; past the limit they are left out.
    std::string declarations;
    // Numbers the names and ends as their count. A declaration takes 50 bytes plus its number
    // twice, 52 for k0, so the loop stops after about 17,800 of them. The case needs that to
    // exceed maxParameters.
    int declared = 0;
    for (; declarations.size() < (size_t) megabyte; ++declared)
        declarations += "<keyword paramName=\"{{k" + std::to_string (declared) + "}}\" defaultParamValue=\"v" + std::to_string (declared) + "\"/>";
    const auto manyParameters = "<manifest default=\"true\"><name>Many</name><parameters>" + declarations + "</parameters></manifest>";
    // Numbering starts at 0, so with a limit of 100 the last name kept would be k99 and the first
    // left out k100. The page would then read v0v99{{k100}}.
    const auto last = std::to_string (sorvane::SkinSource::maxParameters - 1), first = std::to_string (sorvane::SkinSource::maxParameters);
    // With its braces the name is four bytes longer than maxNameBytes, so it is over the limit
    // whether or not the braces count.
    const auto longName = "{{" + repeated ("x", (int) sorvane::SkinSource::maxNameBytes) + "}}";

    // The literal with \xc3 is split before B, which would otherwise be read as another hex digit.
    // A plus in a request's parameter means a space, while %2B stays escaped in the text; a plus
    // in a file's own text comes out as %2B. Both eval rows expect an empty value and no console
    // line. An empty manifest gives no skin and no console line, unlike one that holds plain text.
    return {
        { "MegabyteOfParameterDeclarations", { { "manifest.xml", manyParameters }, { "p.txt", "{{k0}}{{k" + last + "}}{{k" + first + "}}" } },
          Ask::text, "p.txt", 1, juce::String ("v0v" + last + "{{k" + first + "}}"), "3 Skin Many: " },
        { "MegabyteOfKeywordBeginnings", { { "manifest.xml", manyParameters }, { "p.txt", repeated ("{{k1", megabyte / 4) + "{{k1}}" } },
          Ask::text, "p.txt", 1, repeatedText ("{{k1", megabyte / 4) + "v1", "3 Skin Many: " },
        { "OverlongParameterNameIsNotFound", { { "manifest.xml", goodManifest }, { "row.txt", "<" + longName + ">" } },
          Ask::text, juce::String ("row.txt?" + longName + "=v"), 1, juce::String ("<" + longName + ">"), "" },
        { "InvalidUtf8InManifest", { { "manifest.xml", "<manifest default=\"true\"><name>A\xff\xc3" "B</name></manifest>" } },
          Ask::manifest, {}, 1, "A" + replacementCharacter + replacementCharacter + "B", "" },
        { "Utf8CutAfterTheRoot", { { "manifest.xml", std::string (goodManifest) + "\xf0" } },
          Ask::manifest, {}, 0, {}, skinRoot },
        { "InvalidUtf8InPage", { { "manifest.xml", goodManifest }, { "row.xml", "<row a=\"{{t}}\xe2\x82\"/>" } },
          Ask::text, "row.xml?{{t}}=x", 1, "<row a=\"x" + replacementCharacter + replacementCharacter + "\"/>", "" },
        { "MegabyteOfEscapedPlusInUrlParameter", { { "manifest.xml", goodManifest }, { "row.xml", row } },
          Ask::text, "row.xml?{{t}}=" + repeatedText ("%2B", megabyte), 1, "<row a=\"" + repeatedText ("%2B", megabyte) + "\"/>", "" },
        { "MegabyteOfPlusInUrlParameter", { { "manifest.xml", goodManifest }, { "row.xml", row } },
          Ask::text, "row.xml?{{t}}=" + repeatedText ("+", megabyte), 1, "<row a=\"" + repeatedText (" ", megabyte) + "\"/>", "" },
        { "MegabyteOfPlusInDrawableParameter", { { "manifest.xml", goodManifest }, { "d.svg", drawing } },
          Ask::drawable, "d.svg?{{w}}=" + repeatedText ("%2B", megabyte), 1, "drawn", "" },
        { "MegabyteOfKeywordsText", { { "manifest.xml", goodManifest }, { "big.xml", repeated ("{{k}}+", megabyte / 6) } },
          Ask::text, "big.xml", 1, repeatedText ("v%2B", megabyte / 6), "" },
        { "ManifestNested100000Deep", { { "manifest.xml", deep } }, Ask::manifest, {}, 0, {}, skinRoot },
        { "DrawableNested100000Deep", { { "manifest.xml", goodManifest }, { "deep.svg", deepSvg } },
          Ask::drawable, "deep.svg", 1, {}, "4 Skin drawable refused: deep.svg: " },
        { "EvalNestedDeep", { { "manifest.xml", goodManifest }, { "row.xml", row } },
          Ask::text, "row.xml?{{t}}=%eval(" + repeatedText ("(", 100000) + "1" + repeatedText (")", 100000) + ")%", 1, "<row a=\"\"/>", "" },
        { "EvalOfHugeFlatSum", { { "manifest.xml", goodManifest }, { "row.xml", row } },
          Ask::text, "row.xml?{{t}}=%eval(" + repeatedText ("1%2B", 100000) + "1)%", 1, "<row a=\"\"/>", "" },
        { "UnclosedTag", { { "manifest.xml", "<manifest default=\"true\"><name>x</name>" } }, Ask::manifest, {}, 0, {}, skinRoot },
        { "PlainText", { { "manifest.xml", "This is not a skin." } }, Ask::manifest, {}, 0, {}, skinRoot },
        { "EmptyFile", { { "manifest.xml", "" } }, Ask::manifest, {}, 0, {}, "" },
        { "GoodPngImage", { { "manifest.xml", goodManifest }, { "a.png", pictureText (goodPng) } }, Ask::image, "a.png", 1, "pictured", "" },
        { "PngImageCutInItsPixels", { { "manifest.xml", goodManifest }, { "a.png", cutPng } }, Ask::image, "a.png", 1, {}, "" },
        { "PngImageWithDamagedPixels", { { "manifest.xml", goodManifest }, { "a.png", damagedPng } }, Ask::image, "a.png", 1, {}, "" },
        { "GoodPngDrawable", { { "manifest.xml", goodManifest }, { "a.png", pictureText (goodPng) } }, Ask::drawable, "a.png", 1, "drawn", "" },
        { "PngDrawableWithDamagedPixels", { { "manifest.xml", goodManifest }, { "a.png", damagedPng } }, Ask::drawable, "a.png", 1, {}, "" },
        { "ManifestNamesMissingFile",
          { { "manifest.xml", R"(<manifest hasMultipleSkins="true"><skin><relativeRootPath>gone</relativeRootPath></skin><skin><relativeRootPath>here/</relativeRootPath></skin></manifest>)" },
            { "here/manifest.xml", goodManifest } },
          Ask::manifest, {}, 1, "Good", "4 Element not found: gone/manifest.xml does not exist." },
    };
}

class SkinSourceBadInput : public ::testing::TestWithParam<BadInput>
{
protected:
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively (false); }

    // This picks an unused name; SetUp creates the folder.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("skinbad", "", false);
    juce::StringArray lines;
};

TEST_P (SkinSourceBadInput, GivesTheFallbackOrAConsoleLine)
{
    const auto& c = GetParam();
    for (const auto& [name, bytes] : c.files)
    {
        const auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        // replaceWithData deletes the file when given no bytes.
        ASSERT_TRUE (bytes.empty() ? f.create().wasOk() : f.replaceWithData (bytes.data(), bytes.size()));
    }
    SkinSourceFile source (folder.getFullPathName(), 0);
    // Severity and text are joined, so an expected start such as "4 Skin root, " checks both at
    // once.
    source.setConsole ([this] (int severity, const juce::String& line) { lines.add (juce::String (severity) + " " + line); });
    // Once more with the console attached, so that what the manifest gives rise to is seen;
    // as in the constructor, with no keywords yet to apply to the manifest itself.
    source.clearParameterValues();
    source.initFromPath();
    // Index -1 is passed for the rows whose manifest yields no skin.
    source.selectSkin (source.getNumSkins() > 0 ? 0 : -1);
    // Set after the manifest has been read, so it acts on the requests below; the row that repeats
    // {{k}}+ needs it to get v%2B.
    source.setKeyword ("{{k}}", "v");

    EXPECT_EQ (source.getNumSkins(), c.skins);
    switch (c.ask)
    {
        case Ask::manifest:
            // getSkin (0) may be null when no skin was loaded, which becomes the empty string
            // those rows expect.
            EXPECT_EQ (source.getSkin (0) != nullptr ? source.getSkin (0)->name : juce::String(), c.expected);
            break;
        case Ask::text:
        {
            const auto text = source.getFileTextWithParameters (c.request);
            // Compared whole but not printed: the texts run to megabytes.
            EXPECT_TRUE (text == c.expected) << "got " << text.length() << " characters starting "
                                             << text.substring (0, 40) << ", expected " << c.expected.length();
            break;
        }
        case Ask::drawable:
            EXPECT_EQ (source.getDrawable (c.request) != nullptr ? juce::String ("drawn") : juce::String(), c.expected);
            break;
        case Ask::image:
            EXPECT_EQ (source.getImage (c.request).isValid() ? juce::String ("pictured") : juce::String(), c.expected);
            break;
    }

    // An empty start is a strict check: a console line of any severity fails the row. Otherwise
    // one matching line is enough and further lines are ignored.
    const juce::String start (c.consoleStart);
    if (start.isEmpty())
        EXPECT_TRUE (lines.isEmpty()) << lines.joinIntoString ("\n");
    else
        EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [&] (const juce::String& l) { return l.startsWith (start); }))
            << "no line starting \"" << start << "\" in:\n" << lines.joinIntoString ("\n");
}

// GoogleTest builds the test's name from this, so case names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Inputs, SkinSourceBadInput, ::testing::ValuesIn (badInputs()),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace sorvane_skin_source_bad_input_test
