/*
 * Feeds small XML catalogues to a LookAndFeelCache and checks the entries, colours, fonts, icons
 * and notices that come out. The shared fixture gives the cache its own colour id table, a page
 * root that counts change notices and a console that stores lines, so a test can compare the three
 * after a read. Tables of cases drive parameterised tests, and the single tests cover sequences of
 * calls. The order of calls matters to many of them: a look-and-feel object is assigned an entry
 * name first, and a later read then colours it.
 */
#include "skin/core/LookAndFeelCache.h"

#include "foundation/core/GuardedXml.h"
#include "skin/core/ColourIdRegistry.h"
#include "skin/core/LayoutProperties.h"
#include "skin/core/SkinSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane_look_and_feel_cache_test
{
using sorvane::ColorIdTable;
using sorvane::LayoutColor;
using sorvane::LookAndFeelCache;

// A made-up system name, so the font cases give the same result on whichever platform the tests
// run.
const juce::String operatingSystem ("TestOS 7");
// The start of the error for an unknown key. The tests add the key, prefix included, to get the
// whole line, or match on this start alone where the key varies.
const juce::String unknownDefinition ("Unknown color definition: ");

/** A page root that counts how often it is told its look-and-feel changed. */
class CountingRoot : public juce::Component
{
public:
    // JUCE calls this on a component when a look-and-feel change is sent to it or to a parent, so
    // the count also rises for components nested below the root.
    void lookAndFeelChanged() override { ++changes; }
    int changes = 0;
};

// One line the cache wrote to its console, kept so that a test can check the text and the severity
// together.
struct ConsoleLine
{
    juce::String text;
    // Compared with the severity constants of LookAndFeelCache, such as errorSeverity and
    // warningSeverity.
    int severity;
};

juce::String catalogue (const juce::String& entries) { return "<lookAndFeels>" + entries + "</lookAndFeels>"; }

// Builds one catalogue entry. Both arguments go into the markup unescaped, so they must already be
// valid XML; empty children give an entry that has attributes alone.
juce::String entry (const juce::String& attributes, const juce::String& children)
{
    return "<lookAndFeel " + attributes + ">" + children + "</lookAndFeel>";
}

// Converts with LayoutColor itself, so the icon tests compare against the program's own text form
// of a colour and don't fix that form themselves.
juce::String hexOf (juce::Colour colour) { return LayoutColor (colour).toString(); }

// Gives each test a fresh cache wired to a local id table, root and console. Tests can therefore
// change entries and assignments without seeing what another test left behind.
class LookAndFeelCacheFixture : public ::testing::Test
{
protected:
    LookAndFeelCacheFixture()
    {
        // These three names are the known ones in the fixture's tests. Any other element name
        // under "colors" counts as unregistered, which the tests on skipped names depend on.
        colourIds.registerColourId ("TextEditor::backgroundColourId", juce::TextEditor::backgroundColourId);
        colourIds.registerColourId ("TextEditor::textColourId", juce::TextEditor::textColourId);
        colourIds.registerColourId ("PopupMenu::backgroundColourId", juce::PopupMenu::backgroundColourId);
        // The lambdas capture this fixture and run later, whenever the cache writes a line or
        // looks for the page root.
        cache.setConsoleWriter ([this] (const juce::String& text, int severity) { console.push_back ({ text, severity }); });
        cache.setRootComponentSource ([this] { return &root; });
        // Replaces the real system name, which the font choice compares with the platform
        // attribute.
        cache.setOperatingSystemName (operatingSystem);
    }

    // Counts exact matches of text and severity. A count shows repeats as well, so a test can
    // demand that a message came once and not merely that it came.
    int countLines (const juce::String& text, int severity) const
    {
        int count = 0;
        for (const auto& line : console)
            count += (line.text == text && line.severity == severity) ? 1 : 0;
        return count;
    }

    // As countLines, but for messages whose end differs from case to case, such as the key named
    // in an unknown definition error.
    int countLinesStartingWith (const juce::String& start, int severity) const
    {
        int count = 0;
        for (const auto& line : console)
            count += (line.text.startsWith (start) && line.severity == severity) ? 1 : 0;
        return count;
    }

    // Declared before the cache because the cache's initialiser takes it, and members are
    // initialised in the order of their declaration.
    ColorIdTable colourIds;
    LookAndFeelCache cache { colourIds };
    // Its count starts at zero but rises with reads and applies, so tests that measure one step
    // set it back to zero just before that step.
    CountingRoot root;
    std::vector<ConsoleLine> console;
};

//==============================================================================
// Definitions: which colour a key of an entry reads as, and whether it was missing.
struct DefinitionCase
{
    // Also becomes the last part of the test's name, so it must be unique in its table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    juce::String document;
    // The name attribute of the entry whose definitions are searched, which need not be the entry
    // that wrote the definition.
    juce::String entryName;
    // The full key with its "colorDefinitions:" prefix, except in the case which shows that a bare
    // name isn't found.
    juce::String key;
    /** Nothing when the key must be missing (opaque black and a console error). */
    std::optional<juce::Colour> expected;
};

// GoogleTest prints a failing parameter through this operator, found because it stands in the
// namespace of the type. Without it the report would show the raw bytes of the struct.
std::ostream& operator<< (std::ostream& out, const DefinitionCase& c) { return out << c.name; }

// The colour expression uses the raw string delimiter "~" because its text contains a closing
// bracket followed by a quote, which would end a plain raw string too early.
std::vector<DefinitionCase> definitionCases()
{
    const auto defs = [] (const juce::String& inner) { return "<colorDefinitions>" + inner + "</colorDefinitions>"; };
    // Shared by the derivation cases: an entry with id "b" that defines accent as #ff8800.
    // Children refer to it by id, while the tests look entries up by name.
    const auto base = entry (R"(name="base" id="b")", defs (R"(<d name="accent" value="#ff8800"/>)"));
    // Entries are read from first to last, and deriving copies what the base holds at that moment.
    // In the cycle, "one" asks for id 2, which isn't there yet, and keeps just its own "a"; "two"
    // then finds id 1 and gets "a" as well as "b". Copied definitions come before an entry's own
    // and the first of a key wins, so a child that redefines accent as #00ff00 still reads
    // #ff8800.
    return {
        { "HexValue", catalogue (base), "base", "colorDefinitions:accent", juce::Colour (0xffff8800) },
        { "ColourExpression",
          catalogue (entry (R"(name="e" id="e")", defs (R"~(<d name="shade" value="darker(#336699, 0.5)"/>)~"))), "e",
          "colorDefinitions:shade", juce::Colour (0xff336699).darker (0.5f) },
        { "EmptyValueIsWhite", catalogue (entry (R"(name="e" id="e")", defs (R"(<d name="blank" value=""/>)"))), "e",
          "colorDefinitions:blank", LayoutColor::parse ({}) },
        { "FirstOfAKeyWins",
          catalogue (entry (R"(name="e" id="e")", defs (R"(<d name="k" value="#010203"/><d name="k" value="#040506"/>)"))),
          "e", "colorDefinitions:k", juce::Colour (0xff010203) },
        { "DerivedFromEarlierEntry", catalogue (base + entry (R"(name="child" id="c" derives="b")", {})), "child",
          "colorDefinitions:accent", juce::Colour (0xffff8800) },
        { "DerivedEntryKeepsTheBaseDefinitionFirst",
          catalogue (base + entry (R"(name="child" id="c" derives="b")", defs (R"(<d name="accent" value="#00ff00"/>)"))),
          "child", "colorDefinitions:accent", juce::Colour (0xffff8800) },
        { "DerivedEntryAddsItsOwn",
          catalogue (base + entry (R"(name="child" id="c" derives="b")", defs (R"(<d name="own" value="#00ff00"/>)"))),
          "child", "colorDefinitions:own", juce::Colour (0xff00ff00) },
        { "BaseDoesNotSeeItsChildren",
          catalogue (base + entry (R"(name="child" id="c" derives="b")", defs (R"(<d name="own" value="#00ff00"/>)"))),
          "base", "colorDefinitions:own", std::nullopt },
        { "DerivingFromALaterEntryStartsEmpty", catalogue (entry (R"(name="early" id="e" derives="b")", {}) + base),
          "early", "colorDefinitions:accent", std::nullopt },
        { "CycleEndsAtTheFirstEntry",
          catalogue (entry (R"(name="one" id="1" derives="2")", defs (R"(<d name="a" value="#111111"/>)"))
                     + entry (R"(name="two" id="2" derives="1")", defs (R"(<d name="b" value="#222222"/>)"))),
          "one", "colorDefinitions:b", std::nullopt },
        { "CycleSecondEntryCopiesTheFirst",
          catalogue (entry (R"(name="one" id="1" derives="2")", defs (R"(<d name="a" value="#111111"/>)"))
                     + entry (R"(name="two" id="2" derives="1")", defs (R"(<d name="b" value="#222222"/>)"))),
          "two", "colorDefinitions:a", juce::Colour (0xff111111) },
        { "DerivingFromItselfStartsEmpty", catalogue (entry (R"(name="self" id="s" derives="s")", {})), "self",
          "colorDefinitions:accent", std::nullopt },
        { "UndefinedName", catalogue (base), "base", "colorDefinitions:missing", std::nullopt },
        { "KeyWithoutItsPrefixIsNotADefinition", catalogue (base), "base", "accent", std::nullopt },
    };
}

// Joins the fixture with the parameter interface, which TEST_P needs for GetParam. A separate
// class per table keeps the cases of one table away from the tests of another.
class LookAndFeelDefinitions : public LookAndFeelCacheFixture, public ::testing::WithParamInterface<DefinitionCase>
{
};

TEST_P (LookAndFeelDefinitions, KeyReadsAsItsFirstDefinitionOrBlackWithAnError)
{
    const auto& c = GetParam();
    cache.readLookAndFeel (c.document);
    const auto* found = cache.findByName (c.entryName);
    // An assertion that ends the test, since the pointer is used right below.
    ASSERT_NE (found, nullptr);

    // Counted before and after the lookup, so that the difference holds just the errors of this
    // lookup and none written while the document was read.
    const auto before = countLines (unknownDefinition + c.key, LookAndFeelCache::errorSeverity);
    const auto colour = cache.getColorDefinition (found->definitions, c.key);
    const auto reported = countLines (unknownDefinition + c.key, LookAndFeelCache::errorSeverity) - before;

    // A missing key must give opaque black as well as the error, so callers always get a usable
    // colour. The two checks together tell a missing key from a definition that is really black.
    EXPECT_EQ (colour, c.expected.value_or (juce::Colour (0xff000000)));
    EXPECT_EQ (reported, c.expected.has_value() ? 0 : 1);
}

// The last argument names the tests after their cases, so a failure shows
// "CycleEndsAtTheFirstEntry" instead of an index.
INSTANTIATE_TEST_SUITE_P (Cases, LookAndFeelDefinitions, ::testing::ValuesIn (definitionCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// The id exists in the document, but after the entry that asks for it, so it is unknown at that
// point. This gives a warning and not an error, and both entries are still added.
TEST_F (LookAndFeelCacheFixture, DerivingFromAnUnknownIdIsAWarning)
{
    cache.readLookAndFeel (catalogue (entry (R"(name="early" id="e" derives="later")", {})
                                      + entry (R"(name="later" id="later")", {})));

    EXPECT_EQ (countLines ("Unknown look-and-feel to derive from: later", LookAndFeelCache::warningSeverity), 1);
    EXPECT_EQ (cache.getNumEntries(), 2);
}

//==============================================================================
// Colours: the JUCE colour id each child names and the colour it gets, as applied.
struct ColourCase
{
    const char* name;
    // The inner XML of the entry. Its order counts, as definitions must stand before the colours
    // that use them.
    juce::String children;
    // The element name as written in the document; the test checks that the table maps it to
    // colourId.
    juce::String idName;
    int colourId;
    juce::Colour expected;
    /** A console line the case must give once, with its severity; empty for none. */
    juce::String consoleLine;
    // Read only when consoleLine has text, so the cases without a line put 0 here.
    int severity;
};

std::ostream& operator<< (std::ostream& out, const ColourCase& c) { return out << c.name; }

// The colour function case needs the "~" delimiter for the same reason as the colour expression
// above: its text holds a closing bracket followed by a quote.
std::vector<ColourCase> colourCases()
{
    const juce::String defs (R"(<colorDefinitions><d name="accent" value="#ff8800"/></colorDefinitions>)");
    const auto background = juce::TextEditor::backgroundColourId;
    // A key is resolved while its colour is read. With the definitions placed after the colours,
    // accent isn't known yet and the colour becomes black with an error. Repeated ids go the other
    // way from repeated definitions: #111111 followed by #222222 for the same id gives #222222,
    // because the later colour wins.
    return {
        { "ColourText", R"(<colors><TextEditor::backgroundColourId color="#102030"/></colors>)",
          "TextEditor::backgroundColourId", background, juce::Colour (0xff102030), {}, 0 },
        { "ColourFunction", R"~(<colors><TextEditor::textColourId color="brighter(#102030, 1.0)"/></colors>)~",
          "TextEditor::textColourId", juce::TextEditor::textColourId, juce::Colour (0xff102030).brighter (1.0f), {}, 0 },
        { "DefinitionKey", defs + R"(<colors><PopupMenu::backgroundColourId color="colorDefinitions:accent"/></colors>)",
          "PopupMenu::backgroundColourId", juce::PopupMenu::backgroundColourId, juce::Colour (0xffff8800), {}, 0 },
        { "UndefinedKeyIsBlack", defs + R"(<colors><TextEditor::backgroundColourId color="colorDefinitions:nope"/></colors>)",
          "TextEditor::backgroundColourId", background, juce::Colour (0xff000000), unknownDefinition + "colorDefinitions:nope",
          LookAndFeelCache::errorSeverity },
        { "DefinitionReadAfterItsUseIsUnknown",
          R"(<colors><TextEditor::backgroundColourId color="colorDefinitions:accent"/></colors>)" + defs,
          "TextEditor::backgroundColourId", background, juce::Colour (0xff000000),
          unknownDefinition + "colorDefinitions:accent", LookAndFeelCache::errorSeverity },
        { "LaterColourOfAnIdWins",
          R"(<colors><TextEditor::backgroundColourId color="#111111"/><TextEditor::backgroundColourId color="#222222"/></colors>)",
          "TextEditor::backgroundColourId", background, juce::Colour (0xff222222), {}, 0 },
    };
}

class LookAndFeelColours : public LookAndFeelCacheFixture, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P (LookAndFeelColours, ChildNamesItsColourIdAndColour)
{
    const auto& c = GetParam();
    juce::LookAndFeel_V4 lookAndFeel;
    // Assigned before the entry exists, so the read below has to apply the colours to this object
    // by itself.
    cache.applyToLookAndFeel (lookAndFeel, "skin", false);
    cache.readLookAndFeel (catalogue (entry (R"(name="skin" id="s")", c.children)));

    const auto* found = cache.findByName ("skin");
    ASSERT_NE (found, nullptr);
    // Ends the test on an empty list, on which back() must not be called.
    ASSERT_FALSE (found->colours.empty());
    // The last stored pair is the one that decides, which is how the case with two colours for the
    // same id is checked here.
    EXPECT_EQ (found->colours.back(), std::make_pair (c.colourId, c.expected));
    EXPECT_EQ (colourIds.getColourId (c.idName), c.colourId);
    // Checks the object as well as the stored entry, so a colour that was read but never applied
    // would fail here.
    EXPECT_EQ (lookAndFeel.findColour (c.colourId), c.expected);

    if (c.consoleLine.isEmpty())
    {
        // The streamed text is evaluated only when the check fails, so front() isn't called on an
        // empty console.
        EXPECT_TRUE (console.empty()) << console.front().text;
    }
    else
    {
        // Exactly one line is expected even though the colour is both stored in the entry and
        // applied to an object: the key is reported when it is read, not again when it is applied.
        EXPECT_EQ (countLines (c.consoleLine, c.severity), 1);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, LookAndFeelColours, ::testing::ValuesIn (colourCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// Of the four children one has a registered name. The others have an unknown class, lack the "Id"
// ending, or differ in case. The last also uses an undefined key, and the empty console shows that
// its colour isn't looked up once the name is rejected.
TEST_F (LookAndFeelCacheFixture, UnregisteredIdNamesAreSkippedWithoutAWord)
{
    juce::LookAndFeel_V4 lookAndFeel;
    cache.applyToLookAndFeel (lookAndFeel, "skin", true);
    cache.readLookAndFeel (catalogue (entry (R"(name="skin" id="s")", R"(<colors>
        <Nothing::fooColourId color="#123456"/>
        <TextEditor::backgroundColour color="#123456"/>
        <TextEditor::textColourId color="#654321"/>
        <texteditor::backgroundColourId color="colorDefinitions:undefined"/>
      </colors>)")));

    const auto* found = cache.findByName ("skin");
    ASSERT_NE (found, nullptr);
    // The whole list is compared, so a skipped child may not leave a placeholder pair behind.
    const std::vector<std::pair<int, juce::Colour>> onlyTheKnownName { { juce::TextEditor::textColourId, juce::Colour (0xff654321) } };
    EXPECT_EQ (found->colours, onlyTheKnownName);
    // Guards against an unknown name being turned into id 0 and coloured under it.
    EXPECT_FALSE (lookAndFeel.isColourSpecified (0)) << "no colour may land on id 0";
    // A fresh object supplies the default colour to compare with, so the expected value follows
    // JUCE's own scheme.
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId),
               juce::LookAndFeel_V4().findColour (juce::TextEditor::backgroundColourId));
    EXPECT_TRUE (console.empty()) << console.front().text;
}

// The entry is added, yet it has neither colours nor definitions, so nothing on the page can look
// different and the root isn't told.
TEST_F (LookAndFeelCacheFixture, AnEntryOfOnlyUnregisteredNamesDoesNotDisturbThePage)
{
    cache.readLookAndFeel (catalogue (entry (R"(name="skin" id="s")", R"(<colors><Nothing::fooColourId color="#123456"/></colors>)")));

    ASSERT_NE (cache.findByName ("skin"), nullptr);
    EXPECT_TRUE (cache.findByName ("skin")->colours.empty());
    EXPECT_EQ (root.changes, 0);
}

// The child copies both colours of the base and adds its own after them. Applied in that order,
// the text colour is set to #222222 and then to #333333, while the background keeps the base's
// #111111.
TEST_F (LookAndFeelCacheFixture, DerivedEntryAppliesTheBaseColoursThenItsOwn)
{
    cache.readLookAndFeel (catalogue (
        entry (R"(name="base" id="b")",
               R"(<colors><TextEditor::backgroundColourId color="#111111"/><TextEditor::textColourId color="#222222"/></colors>)")
        + entry (R"(name="child" id="c" derives="b")", R"(<colors><TextEditor::textColourId color="#333333"/></colors>)")));

    juce::LookAndFeel_V4 lookAndFeel;
    cache.applyToLookAndFeel (lookAndFeel, "child", false);

    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff111111));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::textColourId), juce::Colour (0xff333333));
    // The base must still have its two colours: the child works on a copy and doesn't add to the
    // entry it derives from.
    EXPECT_EQ (cache.findByName ("base")->colours.size(), 2u);
}

//==============================================================================
// Fonts: which "fonts" child sets the entry's font.
struct FontCase
{
    const char* name;
    // Pairs of platform attribute and font name, in document order, since the order decides
    // between two matches.
    std::vector<std::pair<juce::String, juce::String>> platformsAndFonts;
    // Empty when no platform matches, which is also what an entry without fonts gives.
    juce::String expected;
};

std::ostream& operator<< (std::ostream& out, const FontCase& c) { return out << c.name; }

std::vector<FontCase> fontCases()
{
    // A child matches when its platform is "windows" or exactly the system name, here "TestOS 7".
    // Neither kind has priority: with both present, the later one wins, whichever it is. A child
    // for another platform changes nothing, even after a match, and "Windows" or "testos 7" don't
    // match because case counts.
    return {
        { "WindowsLine", { { "windows", "Noto Sans" } }, "Noto Sans" },
        { "ExactSystemName", { { operatingSystem, "Cantarell" } }, "Cantarell" },
        { "SystemNameAfterWindowsWins", { { "windows", "Noto Sans" }, { operatingSystem, "Cantarell" } }, "Cantarell" },
        { "WindowsAfterSystemNameWins", { { operatingSystem, "Cantarell" }, { "windows", "Noto Sans" } }, "Noto Sans" },
        { "OtherPlatformsOnly", { { "Mac OSX", "Helvetica" }, { "TestOS 8", "Other" } }, {} },
        { "OtherPlatformAfterAMatchIsIgnored", { { "windows", "Noto Sans" }, { "Mac OSX", "Helvetica" } }, "Noto Sans" },
        { "PlatformNamesAreExact", { { "Windows", "Noto Sans" }, { "testos 7", "Cantarell" } }, {} },
        { "NameIsTheTrimmedInnerText", { { "windows", "\n   DejaVu Sans Mono  \n" } }, "DejaVu Sans Mono" },
        { "NoFonts", {}, {} },
    };
}

class LookAndFeelFonts : public LookAndFeelCacheFixture, public ::testing::WithParamInterface<FontCase>
{
};

TEST_P (LookAndFeelFonts, LastMatchingPlatformSetsTheFont)
{
    juce::String fonts;
    // The font text is written between the tags as it stands, so a case can put line breaks and
    // spaces around the name to show that they are trimmed.
    for (const auto& [platform, font] : GetParam().platformsAndFonts)
        fonts << "<font platform=\"" << platform << "\">" << font << "</font>";
    cache.readLookAndFeel (catalogue (entry (R"(name="skin" id="s")", "<fonts>" + fonts + "</fonts>")));

    const auto* found = cache.findByName ("skin");
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->fontName, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, LookAndFeelFonts, ::testing::ValuesIn (fontCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Icons: definition keys replaced in the icon texts.
struct IconCase
{
    const char* name;
    // One or more whole entries, not just the inside of one, because a case needs two entries that
    // share an icon name.
    juce::String entries;
    juce::String iconName;
    juce::String expected;
    // How many unknown definition errors the read must give, whatever key they name.
    int unknownKeys;
};

std::ostream& operator<< (std::ostream& out, const IconCase& c) { return out << c.name; }

// The keys in the icon texts are replaced by hexadecimal text, so the expected strings are put
// together from converted colours.
std::vector<IconCase> iconCases()
{
    // The definitions stand before the icons in the same entry, so their keys are known when the
    // icon texts are read. The second value carries its alpha in front, giving a half-transparent
    // colour that shows the alpha is kept.
    const juce::String defs (
        R"(<colorDefinitions><d name="fill" value="#ff8800"/><d name="line" value="80102030"/></colorDefinitions>)");
    const auto fill = hexOf (juce::Colour (0xffff8800));
    const auto line = hexOf (juce::Colour (0x80102030));
    // Captures the definitions by reference, which is fine because the lambda is called only
    // inside this function and the cases hold finished strings.
    const auto icons = [&] (const juce::String& active, const juce::String& inner)
    { return entry (R"(name="skin" id="s")", defs + "<icons active=\"" + active + "\">" + inner + "</icons>"); };

    // A key runs from its prefix to the next ampersand or to the end of the text. In
    // "colorDefinitions:fill;x&y" the key is therefore "fill;x", which is unknown: it becomes
    // black with one error, and "&y" stays. Icons are looked up by name across entries, so the
    // first "close" hides the one in a later entry. They are read only when active is "true"; a
    // missing attribute counts as not active.
    return {
        { "TwoKeysSeparatedByAmpersand",
          icons ("true", R"(<close icon="fill=colorDefinitions:fill&amp;stroke=colorDefinitions:line"/>)"), "close",
          "fill=" + fill + "&stroke=" + line, 0 },
        { "KeyAtTheEnd", icons ("true", R"(<open icon="svg:colorDefinitions:line"/>)"), "open", "svg:" + line, 0 },
        { "KeyRunsToTheNextAmpersandOnly", icons ("true", R"(<open icon="colorDefinitions:fill;x&amp;y"/>)"), "open",
          hexOf (juce::Colour (0xff000000)) + "&y", 1 },
        { "TextWithoutKeysIsKept", icons ("true", R"(<plain icon="images/plain.svg"/>)"), "plain", "images/plain.svg", 0 },
        { "UnknownKeyIsBlack", icons ("true", R"(<close icon="a=colorDefinitions:none&amp;b=colorDefinitions:fill"/>)"),
          "close", "a=" + hexOf (juce::Colour (0xff000000)) + "&b=" + fill, 1 },
        { "InactiveIconsAreNotRead", icons ("false", R"(<close icon="colorDefinitions:fill"/>)"), "close", {}, 0 },
        { "IconsWithoutActiveAreNotRead",
          entry (R"(name="skin" id="s")", defs + R"(<icons><close icon="colorDefinitions:fill"/></icons>)"), "close", {}, 0 },
        { "FirstIconOfANameWins",
          icons ("true", R"(<close icon="first"/>)")
              + entry (R"(name="other" id="o")", R"(<icons active="true"><close icon="second"/></icons>)"),
          "close", "first", 0 },
        { "UnknownIconIsEmpty", icons ("true", R"(<close icon="x"/>)"), "open", {}, 0 },
    };
}

class LookAndFeelIcons : public LookAndFeelCacheFixture, public ::testing::WithParamInterface<IconCase>
{
};

TEST_P (LookAndFeelIcons, KeysAreReplacedByTheirColoursHexadecimalText)
{
    const auto& c = GetParam();
    cache.readLookAndFeel (catalogue (c.entries));

    EXPECT_EQ (cache.getIcon (c.iconName), c.expected);
    // Matches on the start of the message, since the cases name different keys.
    EXPECT_EQ (countLinesStartingWith (unknownDefinition, LookAndFeelCache::errorSeverity), c.unknownKeys);
}

INSTANTIATE_TEST_SUITE_P (Cases, LookAndFeelIcons, ::testing::ValuesIn (iconCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (LookAndFeelCacheFixture, AssignedObjectIsColouredWhenItsEntryIsReadAgainAfterAClear)
{
    const auto skinWith = [] (const char* colour)
    {
        return catalogue (entry (R"(name="dark" id="d")", "<colors><TextEditor::backgroundColourId color=\""
                                                              + juce::String (colour) + "\"/></colors>"));
    };
    juce::LookAndFeel_V4 lookAndFeel;
    // Taken before the assignment, to show that assigning a name without an entry leaves the
    // object's colours as they were.
    const auto original = lookAndFeel.findColour (juce::TextEditor::backgroundColourId);

    // No entry called "dark" exists yet. The cache still remembers the name for this object, and
    // that lets the read below colour it.
    cache.applyToLookAndFeel (lookAndFeel, "dark", true);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), original);
    EXPECT_EQ (cache.getAssignedName (lookAndFeel), "dark");

    cache.readLookAndFeel (skinWith ("#101010"));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff101010));

    // Clearing removes the entries but keeps which object has which name. A skin can thus be
    // reloaded without assigning its objects again.
    cache.clear();
    EXPECT_EQ (cache.getNumEntries(), 0);
    EXPECT_EQ (cache.getAssignedName (lookAndFeel), "dark");

    // The second read colours the object with no new call to applyToLookAndFeel, so the assignment
    // must have survived the clear.
    cache.readLookAndFeel (skinWith ("#202020"));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff202020));
}

TEST_F (LookAndFeelCacheFixture, EntryIsAppliedOnlyToObjectsAssignedItsName)
{
    cache.readLookAndFeel (catalogue (
        entry (R"(name="dark" id="d")", R"(<colors><TextEditor::backgroundColourId color="#101010"/></colors>)")
        + entry (R"(name="light" id="l")", R"(<colors><TextEditor::backgroundColourId color="#f0f0f0"/></colors>)")));

    juce::LookAndFeel_V4 first, second, moved;
    cache.applyToLookAndFeel (first, "dark", false);
    cache.applyToLookAndFeel (second, "light", false);
    // The same object is assigned twice. The second name replaces the first, so it ends up with
    // the colours of "light" and belongs to that entry alone.
    cache.applyToLookAndFeel (moved, "dark", false);
    cache.applyToLookAndFeel (moved, "light", false);

    EXPECT_EQ (first.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff101010));
    EXPECT_EQ (second.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xfff0f0f0));
    EXPECT_EQ (moved.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xfff0f0f0));
    EXPECT_EQ (cache.getAssignedName (moved), "light");

    // Painted red by hand, so that the next call shows which objects it touches: the one assigned
    // "dark" gets #101010 back, and the other stays red.
    first.setColour (juce::TextEditor::backgroundColourId, juce::Colours::red);
    second.setColour (juce::TextEditor::backgroundColourId, juce::Colours::red);
    cache.applyByName ("dark", false);
    EXPECT_EQ (first.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff101010));
    EXPECT_EQ (second.findColour (juce::TextEditor::backgroundColourId), juce::Colours::red);
}

TEST_F (LookAndFeelCacheFixture, ForgottenAndDeletedObjectsAreLeftAlone)
{
    const auto skin = catalogue (entry (R"(name="dark" id="d")",
                                        R"(<colors><TextEditor::backgroundColourId color="#101010"/></colors>)"));
    juce::LookAndFeel_V4 forgotten;
    const auto original = forgotten.findColour (juce::TextEditor::backgroundColourId);
    cache.applyToLookAndFeel (forgotten, "dark", false);
    // From here on the object has no assigned name, so neither the read nor applyByName may colour
    // it.
    cache.forgetLookAndFeel (forgotten);

    // Deleted while still assigned and without a call to forgetLookAndFeel. The read and
    // applyByName below must then pass over it rather than write to an object that is gone.
    auto deleted = std::make_unique<juce::LookAndFeel_V4>();
    cache.applyToLookAndFeel (*deleted, "dark", false);
    deleted.reset();

    // The control object: it does get the colour, which proves that the calls below really apply
    // "dark" and don't just do nothing.
    juce::LookAndFeel_V4 kept;
    cache.applyToLookAndFeel (kept, "dark", false);

    cache.readLookAndFeel (skin);
    cache.applyByName ("dark", false);

    EXPECT_EQ (forgotten.findColour (juce::TextEditor::backgroundColourId), original);
    EXPECT_TRUE (cache.getAssignedName (forgotten).isEmpty());
    EXPECT_EQ (kept.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff101010));
}

TEST_F (LookAndFeelCacheFixture, ReadingADocumentTwiceKeepsTheFirstEntriesFirst)
{
    const auto skinWith = [] (const char* colour)
    {
        return catalogue (entry (R"(name="dark" id="d")", "<colors><TextEditor::backgroundColourId color=\""
                                                              + juce::String (colour) + "\"/></colors>"));
    };
    cache.readLookAndFeel (skinWith ("#101010"));
    cache.readLookAndFeel (skinWith ("#202020"));

    // Both entries are kept although they share name and id. Lookups by name and by id return the
    // first, so the second read doesn't change what "dark" means until the cache is cleared.
    EXPECT_EQ (cache.getNumEntries(), 2);
    EXPECT_EQ (cache.findByName ("dark"), cache.findById ("d"));
    EXPECT_EQ (cache.findByName ("dark")->colours.front().second, juce::Colour (0xff101010));
    // Names and ids that aren't in the catalogue give a null pointer, so callers have to check
    // before using the result.
    EXPECT_EQ (cache.findByName ("light"), nullptr);
    EXPECT_EQ (cache.findById ("x"), nullptr);
}

//==============================================================================
// When the page root is told its look-and-feel changed: after `prepare`, by `act`.
using CacheStep = std::function<void (LookAndFeelCache&, juce::LookAndFeel&)>;

// A step that sets the scene and a step that is measured. Notices given during the first don't
// count.
struct RootCase
{
    const char* name;
    CacheStep prepare;
    CacheStep act;
    // A number and not a flag, so that a read which tells the root once per entry would fail.
    int expectedChanges;
};

std::ostream& operator<< (std::ostream& out, const RootCase& c) { return out << c.name; }

std::vector<RootCase> rootCases()
{
    const auto colours = entry (R"(name="dark" id="d")", R"(<colors><TextEditor::backgroundColourId color="#101010"/></colors>)");
    const auto definitionsOnly = entry (R"(name="defs" id="x")", R"(<colorDefinitions><d name="a" value="#101010"/></colorDefinitions>)");
    const auto fontsOnly = entry (R"(name="fonts" id="f")", R"(<fonts><f platform="windows">Sans</f></fonts>)");
    // The steps run long after this function has returned, so they hold the document by value; a
    // reference to the parameter would dangle.
    const auto read = [] (juce::String document) -> CacheStep
    { return [document] (LookAndFeelCache& cache, juce::LookAndFeel&) { cache.readLookAndFeel (document); }; };
    const auto apply = [] (juce::String name, bool notify) -> CacheStep
    { return [name, notify] (LookAndFeelCache& cache, juce::LookAndFeel& laf) { cache.applyToLookAndFeel (laf, name, notify); }; };
    const auto applyByName = [] (juce::String name, bool notify) -> CacheStep
    { return [name, notify] (LookAndFeelCache& cache, juce::LookAndFeel&) { cache.applyByName (name, notify); }; };
    // Used where the measured step needs no setting up. The steps are called without a check, and
    // an empty std::function would throw.
    const CacheStep nothing = [] (LookAndFeelCache&, juce::LookAndFeel&) {};
    const auto readAndAssign = [read, apply] (juce::String document) -> CacheStep
    {
        // Copies the two helper lambdas and the document, for the same reason of lifetime.
        return [=] (LookAndFeelCache& cache, juce::LookAndFeel& laf)
        {
            read (document) (cache, laf);
            // Assigns after the read and without a notice, which leaves an object for applyByName
            // to find.
            apply ("dark", false) (cache, laf);
        };
    };

    // A read tells the root once if it brought colours or definitions, however many entries it
    // held; fonts alone or a refused document don't count. An apply tells it only when notify is
    // true and colours were really applied, so "defs", which has definitions but no colours, gives
    // a notice when read and none when applied.
    return {
        { "ReadWithColours", nothing, read (catalogue (colours)), 1 },
        { "ReadOfManyEntriesTellsOnce", apply ("dark", false),
          read (catalogue (colours + colours + definitionsOnly)), 1 },
        { "ReadWithDefinitionsOnly", nothing, read (catalogue (definitionsOnly)), 1 },
        { "ReadWithFontsOnly", nothing, read (catalogue (fontsOnly)), 0 },
        { "ReadRefused", nothing, read ("<lookAndFeels>" + colours), 0 },
        { "ApplyWithNotify", read (catalogue (colours)), apply ("dark", true), 1 },
        { "ApplyWithoutNotify", read (catalogue (colours)), apply ("dark", false), 0 },
        { "ApplyEntryWithoutColours", read (catalogue (definitionsOnly)), apply ("defs", true), 0 },
        { "ApplyUnknownName", read (catalogue (colours)), apply ("light", true), 0 },
        { "ApplyByNameWithNotify", readAndAssign (catalogue (colours)), applyByName ("dark", true), 1 },
        { "ApplyByNameWithoutNotify", readAndAssign (catalogue (colours)), applyByName ("dark", false), 0 },
        { "ApplyByNameNoneAssigned", read (catalogue (colours)), applyByName ("dark", true), 0 },
    };
}

class LookAndFeelRootNotice : public LookAndFeelCacheFixture, public ::testing::WithParamInterface<RootCase>
{
};

TEST_P (LookAndFeelRootNotice, RootIsToldOnlyWhenColoursMayHaveChanged)
{
    juce::LookAndFeel_V4 lookAndFeel;
    GetParam().prepare (cache, lookAndFeel);
    // Preparing often includes a read, and that alone raises the count by one.
    root.changes = 0;
    GetParam().act (cache, lookAndFeel);
    EXPECT_EQ (root.changes, GetParam().expectedChanges);
}

INSTANTIATE_TEST_SUITE_P (Cases, LookAndFeelRootNotice, ::testing::ValuesIn (rootCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (LookAndFeelCacheFixture, ChildrenOfTheRootHearTheChange)
{
    CountingRoot child;
    // The cache knows just the root; the child hears of the change because JUCE passes it down the
    // component tree.
    root.addAndMakeVisible (child);
    cache.readLookAndFeel (catalogue (entry (R"(name="dark" id="d")", R"(<colors><TextEditor::textColourId color="#abcdef"/></colors>)")));
    EXPECT_EQ (child.changes, 1);
    // The child is a local and is destroyed before the fixture's root, so it is taken off the root
    // first.
    root.removeChildComponent (&child);
}

TEST_F (LookAndFeelCacheFixture, WidgetOnThePageShowsTheColoursOfItsLookAndFeel)
{
    juce::LookAndFeel_V4 lookAndFeel;
    cache.applyToLookAndFeel (lookAndFeel, "dark", false);
    CountingRoot editorHolder;
    juce::TextEditor editor;
    editorHolder.addAndMakeVisible (editor);
    // The editor has no look-and-feel of its own and finds its colours through this parent, as
    // widgets on a page do.
    editorHolder.setLookAndFeel (&lookAndFeel);
    root.addAndMakeVisible (editorHolder);
    // Setting a look-and-feel on a component already sends it a change, so the count restarts here
    // to measure the read alone.
    editorHolder.changes = 0;

    cache.readLookAndFeel (catalogue (entry (
        R"(name="dark" id="d")", R"(<colorDefinitions><d name="ink" value="#e0e0e0"/></colorDefinitions>)"
                                 R"(<colors><TextEditor::backgroundColourId color="#202428"/>)"
                                 R"(<TextEditor::textColourId color="colorDefinitions:ink"/></colors>)")));

    // One notice for the whole read, although a definition and two colours came in.
    EXPECT_EQ (editorHolder.changes, 1);
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff202428));
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), juce::Colour (0xffe0e0e0));

    root.removeChildComponent (&editorHolder);
    // JUCE expects that no component still uses a look-and-feel object when the object is deleted,
    // so the link is cut before the locals go.
    editorHolder.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelCacheFixture, NoRootComponentIsNoProblem)
{
    // Stands for the time when no page is loaded. Colours must still reach the assigned objects,
    // and the notice is simply left out.
    cache.setRootComponentSource ([] { return nullptr; });
    juce::LookAndFeel_V4 lookAndFeel;
    cache.applyToLookAndFeel (lookAndFeel, "dark", true);
    cache.readLookAndFeel (catalogue (entry (R"(name="dark" id="d")", R"(<colors><TextEditor::textColourId color="#abcdef"/></colors>)")));
    cache.applyByName ("dark", true);

    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::textColourId), juce::Colour (0xffabcdef));
    // The fixture's root is no longer what the source returns, so it must not hear of the change
    // from anywhere else.
    EXPECT_EQ (root.changes, 0);
}

// Uses no fixture, because it checks the shared instances: a name registered in the process-wide
// table has to be known to the process-wide cache.
TEST (LookAndFeelCacheProcessWide, ReadsTheProgramsColourIdTable)
{
    ColorIdTable::getInstance().registerColourId ("Slider::thumbColourId", juce::Slider::thumbColourId);
    auto& cache = LookAndFeelCache::getInstance();
    // Keeps the lines of the shared cache away from the test output.
    cache.setConsoleWriter ([] (const juce::String&, int) {});
    cache.readLookAndFeel (catalogue (entry (R"(name="dark" id="d")", R"(<colors><Slider::thumbColourId color="#abcdef"/></colors>)")));

    const auto* found = cache.findByName ("dark");
    ASSERT_NE (found, nullptr);
    ASSERT_EQ (found->colours.size(), 1u);
    EXPECT_EQ (found->colours.front().first, (int) juce::Slider::thumbColourId);

    // Both shared instances are deleted so that later tests in the process start without this
    // entry and this id. The cache goes first, since it reads the table.
    LookAndFeelCache::deleteInstance();
    ColorIdTable::deleteInstance();
}

//==============================================================================
// Documents that cannot be read leave the catalogue as it was, with an error.
struct BadDocumentCase
{
    const char* name;
    // A function instead of a finished text, so that the very large documents are built when their
    // case runs and not when the table is made.
    std::function<juce::String()> makeText;
};

std::ostream& operator<< (std::ostream& out, const BadDocumentCase& c) { return out << c.name; }

std::vector<BadDocumentCase> badDocumentCases()
{
    // A valid entry called "other" that several cases put ahead of the broken part. If a reader
    // added entries before it met the error, this one would show up.
    const auto good = entry (R"(name="other" id="o")", R"(<colors><TextEditor::textColourId color="#abcdef"/></colors>)");
    return {
        { "Empty", [] { return juce::String(); } },
        { "NotXml", [] { return juce::String ("lookAndFeel name=dark"); } },
        { "UnclosedElement", [good] { return "<lookAndFeels>" + good; } },
        { "MismatchedClose", [good] { return "<lookAndFeels>" + good + "</lookAndFeel>"; } },
        { "TextAfterTheRoot", [good] { return catalogue (good) + "<more/>"; } },
        { "EntityDeclaration",
          [good] { return "<!DOCTYPE x [<!ENTITY big \"aaaaaaaaaa\">]>" + catalogue (good); } },
        { "InvalidUtf8InAnElementName",
          [good]
          {
              // The byte 0xff never occurs in valid UTF-8. Here it falls inside an element name
              // and the whole document is refused, whereas broken bytes inside attribute values
              // are read as replacement characters, as a later test shows.
              const auto bytes = ("<lookAndFeels>" + good + "<lookAndFeel name=\"x\"><colors><Bad").toStdString()
                                 + "\xff" + "Name color=\"#202020\"/></colors></lookAndFeel></lookAndFeels>";
              return sorvane::SkinSource::textFromBytes (bytes.data(), bytes.size());
          } },
        { "TenThousandNestedElements",
          []
          {
              // The elements are closed again in equal number, so the text is well formed and a
              // refusal doesn't come from a syntax error.
              juce::StringArray pieces;
              pieces.add ("<lookAndFeels>");
              for (int i = 0; i < 10000; ++i)
                  pieces.add ("<lookAndFeel name=\"n\">");
              for (int i = 0; i < 10000; ++i)
                  pieces.add ("</lookAndFeel>");
              pieces.add ("</lookAndFeels>");
              return pieces.joinIntoString ({});
          } },
        { "LargerThanTheReaderTakes",
          [good]
          {
              // The text is filled to 16 bytes past the limit, and the closing part comes on top.
              // The filler stands in an XML comment, so apart from its size the document is valid
              // and its entry could be read.
              const auto size = (size_t) core::GuardedXml::maxBytes + 16;
              std::string text = "<lookAndFeels>" + good.toStdString() + "<!--";
              text.append (size - text.size(), 'x');
              text += "--></lookAndFeels>";
              return juce::String (text);
          } },
    };
}

class LookAndFeelBadDocuments : public LookAndFeelCacheFixture, public ::testing::WithParamInterface<BadDocumentCase>
{
};

TEST_P (LookAndFeelBadDocuments, AreLeftOutWithAnError)
{
    // Gives the catalogue one good entry first, so the test can tell "left as it was" from
    // "emptied".
    cache.readLookAndFeel (catalogue (entry (R"(name="dark" id="d")", R"(<colors><TextEditor::textColourId color="#101010"/></colors>)")));
    juce::LookAndFeel_V4 lookAndFeel;
    const auto original = lookAndFeel.findColour (juce::TextEditor::textColourId);
    // Assigned to the name used by the broken documents. If such an entry were applied even
    // briefly, the colour check below would show it.
    cache.applyToLookAndFeel (lookAndFeel, "other", false);
    root.changes = 0;

    cache.readLookAndFeel (GetParam().makeText());

    EXPECT_EQ (cache.getNumEntries(), 1);
    EXPECT_NE (cache.findByName ("dark"), nullptr);
    EXPECT_EQ (cache.findByName ("other"), nullptr);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::textColourId), original);
    EXPECT_EQ (root.changes, 0);
    // The good read wrote nothing, so the single line belongs to the refused document: one error,
    // however it is broken.
    ASSERT_EQ (console.size(), 1u);
    EXPECT_TRUE (console.front().text.startsWith ("Look-and-feel document not read: ")) << console.front().text;
    EXPECT_EQ (console.front().severity, LookAndFeelCache::errorSeverity);
}

INSTANTIATE_TEST_SUITE_P (Cases, LookAndFeelBadDocuments, ::testing::ValuesIn (badDocumentCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// The literal is split after "\x28" because a hexadecimal escape takes in all the hexadecimal
// digits that follow, and the "1010" behind it would be swallowed.
TEST_F (LookAndFeelCacheFixture, InvalidUtf8ReadsAsReplacementCharacters)
{
    // A broken sequence in a definition value and in an icon text.
    const std::string bytes = "<lookAndFeels><lookAndFeel name=\"dark\" id=\"d\">"
                              "<colorDefinitions><d name=\"a\" value=\"#10\xc3\x28" "1010\"/></colorDefinitions>"
                              "<colors><TextEditor::textColourId color=\"colorDefinitions:a\"/></colors>"
                              "<icons active=\"true\"><i icon=\"\xe2\x82 colorDefinitions:a\"/></icons>"
                              "</lookAndFeel></lookAndFeels>";
    const auto text = sorvane::SkinSource::textFromBytes (bytes.data(), bytes.size());
    cache.readLookAndFeel (text);

    const auto* found = cache.findByName ("dark");
    ASSERT_NE (found, nullptr) << (console.empty() ? juce::String() : console.front().text);
    // The byte 0xc3 opens a sequence of two bytes, but 0x28 can't continue it. The first becomes
    // one replacement character, and the second stays as the bracket it is in ASCII.
    const auto brokenValue = juce::String ("#10") + juce::String::charToString (0xfffd) + "(1010";
    // The expected colour comes from parsing the repaired text, so the test fixes how the bytes
    // are decoded and not what colour such a text gives.
    const auto expected = LayoutColor::parse (brokenValue);
    EXPECT_EQ (cache.getColorDefinition (found->definitions, "colorDefinitions:a"), expected);
    ASSERT_EQ (found->colours.size(), 1u);
    EXPECT_EQ (found->colours[0], std::make_pair ((int) juce::TextEditor::textColourId, expected));
    // Broken bytes in a value are no reason for a message: the document is read in full and the
    // key is found.
    EXPECT_TRUE (console.empty());
    // Each byte of the cut sequence stands for itself.
    const auto replacement = juce::String::charToString (0xfffd);
    // The bytes 0xe2 0x82 start a three-byte sequence that the space cuts short, which gives two
    // replacement characters. The key after the space is still recognised and replaced.
    EXPECT_EQ (cache.getIcon ("i"), replacement + replacement + " " + hexOf (expected));
}

TEST_F (LookAndFeelCacheFixture, CatalogueStopsAtItsLimitWhenDerivedCopiesWouldPassIt)
{
    // Derived entries hold copies, so each adds 4096 items to the catalogue though it takes only a
    // few bytes in the document. A small text could otherwise fill a lot of memory.
    constexpr int baseDefinitions = 4096;
    constexpr int derivedEntries = 100;
    juce::StringArray pieces;
    pieces.add ("<lookAndFeels><lookAndFeel name=\"base\" id=\"b\"><colorDefinitions>");
    for (int i = 0; i < baseDefinitions; ++i)
        pieces.add ("<d name=\"c" + juce::String (i) + "\" value=\"#102030\"/>");
    pieces.add ("</colorDefinitions></lookAndFeel>");
    for (int i = 0; i < derivedEntries; ++i)
        pieces.add ("<lookAndFeel name=\"d" + juce::String (i) + "\" id=\"d" + juce::String (i) + "\" derives=\"b\"/>");
    pieces.add ("</lookAndFeels>");

    cache.readLookAndFeel (pieces.joinIntoString ({}));

    // The base uses 4096 items itself, and whole entries fit into the rest. Were the limit 65536,
    // the result would be (65536 - 4096) / 4096 = 15: d0 to d14 are in, d15 is the first left out,
    // and the catalogue has 16 entries.
    const int derivedThatFit = (LookAndFeelCache::maxCatalogueItems - baseDefinitions) / baseDefinitions;
    // Makes sure the document really goes past the limit. If the limit were raised far enough, the
    // checks below would test nothing, and this stops the test with a clear reason.
    ASSERT_LT (derivedThatFit, derivedEntries);
    EXPECT_EQ (cache.getNumEntries(), 1 + derivedThatFit);
    EXPECT_NE (cache.findByName ("d" + juce::String (derivedThatFit - 1)), nullptr);
    EXPECT_EQ (cache.findByName ("d" + juce::String (derivedThatFit)), nullptr);
    // The message names the first entry left out. Reading stops there, so the entries after it add
    // no further lines.
    EXPECT_EQ (countLines ("Look-and-feel catalogue is full; left out from \"d" + juce::String (derivedThatFit) + "\" on",
                           LookAndFeelCache::errorSeverity),
               1);
    EXPECT_EQ (console.size(), 1u);

    // Clearing must also reset the count of items; otherwise the full catalogue would go on
    // refusing entries, even one as small as this.
    cache.clear();
    cache.readLookAndFeel (catalogue (entry (R"(name="dark" id="x")", R"(<colorDefinitions><d name="a" value="#101010"/></colorDefinitions>)")));
    EXPECT_NE (cache.findByName ("dark"), nullptr);
}

} // namespace sorvane_look_and_feel_cache_test
