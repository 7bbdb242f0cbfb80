/*
 * Checks how StyleSheets turns the XML of a page head, and the sheet files it names, into style
 * classes. A typical test puts sheet text into the fixture's in-memory files, reads a head, then
 * compares the resolved class properties, the class order, the console lines and the script log.
 * The files have to be stored before the head is read, because reading the head is what loads
 * them. Tables of cases drive the suites for the enable attribute, inheritance, damaged sheets and
 * conditions. The condition suite stands apart: it calls a static function and needs no fixture.
 */
#include "StyleSheetsTestSupport.h"


namespace sorvane_style_sheets_test
{
using namespace style_sheets_test_support;
using Lines = std::vector<std::string>;

// The shared fixture does not derive from testing::Test itself, so it can be joined here to a
// plain test and below to TestWithParam without a second, ambiguous testing::Test base. As the
// first base it is built first and destroyed last.
class StyleSheetReading : public StyleSheetsFixture, public testing::Test {};

TEST_F (StyleSheetReading, InlineRulesAndSheetFilesBecomeClasses)
{
    // The key has a backslash although the head below asks for "sheets/pads.xml". The lookup
    // matches keys exactly, so the separator must have been converted by the time the skin is
    // asked, while the name reported by getLoadedSheets stays as written.
    files["sheets\\pads.xml"] = sheetText (R"(<pad color="#ff0000" margin="4%"/>)", "sheetLoaded()");
    readHead (R"(<head>
                   <style><panel width="50%" _comment="x" background-drawable="d"/></style>
                   <style source="sheets/pads.xml"/>
                   <script>pageScript()</script>
                 </head>)");

    // The panel rule has three attributes, but the underscore name and background-drawable are
    // accepted without effect. In "1:50" the 1 is the percent kind and the 50 its value.
    EXPECT_EQ (classProperties ("panel"), Lines { "width=1:50" });
    // The margin shorthand fills all four sides and "4%" is read as the integer 4. A colour
    // written with six digits comes out opaque, hence the leading ff. Properties are listed in the
    // style's declaration order, whatever order the rule used.
    EXPECT_EQ (classProperties ("pad"), (Lines { "color=ffff0000", "margin-top=4", "margin-bottom=4", "margin-left=4", "margin-right=4" }));
    EXPECT_EQ (sheets.getLoadedSheets(), juce::StringArray ({ "", "sheets/pads.xml" }));
    EXPECT_EQ (sheets.getStyleClassOrder(), juce::StringArray ({ "panel", "pad" }));
    EXPECT_EQ (scripts, (Lines { "sheets/pads.xml|sheetLoaded()", "|pageScript()" }));
    EXPECT_TRUE (console.empty());
}

TEST_F (StyleSheetReading, StylesAndScriptsAnywhereBelowTheElementAreRead)
{
    // The element handed over is the whole application, and both style elements lie three levels
    // below it, one under the head and one under the body. Looking at direct children, or at the
    // head alone, would miss at least one of them.
    readHead (R"(<application>
                   <head><group><style><inHead width="1"/></style><script>nested()</script></group></head>
                   <body><panel><style><inBody width="2"/></style></panel></body>
                 </application>)");

    EXPECT_EQ (sheets.getStyleClassOrder(), juce::StringArray ({ "inHead", "inBody" }));
    EXPECT_EQ (scripts, Lines { "|nested()" });
}

TEST_F (StyleSheetReading, UnknownPropertyIsReportedAndTheRestOfTheRuleApplies)
{
    // Names are matched by exact spelling and case, so both "colour" and "Margin" are reported.
    // The trailing underscore makes "width_" an ignored name: it gives no message and does not set
    // the width.
    readHead (R"(<head><style><pad colour="#ff0000" color="#00ff00" Margin="3" width_="2"/></style></head>)");

    EXPECT_EQ (console, (Lines { "3 Unsupported style property: colour", "3 Unsupported style property: Margin" }));
    EXPECT_EQ (classProperties ("pad"), Lines { "color=ff00ff00" });
}

TEST_F (StyleSheetReading, ReadStylePropertyAnswersWhetherTheNameIsKnownOrIgnored)
{
    // The style is passed in directly, with no class or sheet involved. An ignored name such as
    // "_x" answers true like a real property; false goes together with a console line.
    LayoutComponentStyle style;
    EXPECT_TRUE (sheets.readStyleProperty (style, "padding", "2"));
    EXPECT_TRUE (sheets.readStyleProperty (style, "_x", "2"));
    EXPECT_FALSE (sheets.readStyleProperty (style, "paddings", "2"));
    EXPECT_EQ (console, Lines { "3 Unsupported style property: paddings" });
}

TEST_F (StyleSheetReading, ClassDefinedAgainIsReplacedWhole)
{
    // The second definition leaves out both properties of the first. If the two were merged, color
    // and width would still show up beside height.
    files["a.xml"] = sheetText (R"(<pad color="#ff0000" width="10"/>)");
    files["b.xml"] = sheetText (R"(<pad height="3"/>)");
    readHead (R"(<head><style source="a.xml"/><style source="b.xml"/></head>)");

    EXPECT_EQ (classProperties ("pad"), Lines { "height=0:3" });
    // The order list records each definition, so a class defined twice appears twice. Its length
    // is therefore not the number of distinct classes.
    EXPECT_EQ (sheets.getStyleClassOrder(), juce::StringArray ({ "pad", "pad" }));
}

TEST_F (StyleSheetReading, StyleElementsWhoseConditionsFailAreSkipped)
{
    // The fixture's conditions know the feature On and not Missing. Rule a passes because its
    // feature is on, d because its excluded feature is off. Rule e meets the first attribute and
    // fails the second, which shows that both must hold.
    readHead (R"(<head>
                   <style feature="On"><a width="1"/></style>
                   <style feature="Missing"><b width="1"/></style>
                   <style notFeature="On"><c width="1"/></style>
                   <style notFeature="Missing"><d width="1"/></style>
                   <style feature="On" notFeature="On"><e width="1"/></style>
                 </head>)");

    EXPECT_EQ (sheets.getStyleClassOrder(), juce::StringArray ({ "a", "d" }));
}

TEST_F (StyleSheetReading, SheetScriptRunsAfterItsRulesAreRegistered)
{
    files["a.xml"] = sheetText (R"(<pad width="1"/>)", "ready()");
    bool padKnownToScript = false;
    // This replaces the fixture's runner, so nothing is logged in scripts here. The class is
    // looked up while the script call is in progress, and the flag starts out false, so a script
    // that did not run would fail the test as well.
    sheets.setScriptRunner ([&] (const juce::String&, const juce::String&) { padKnownToScript = sheets.hasClass ("pad"); });
    readHead (R"(<head><style source="a.xml"/></head>)");
    EXPECT_TRUE (padKnownToScript);
}

TEST_F (StyleSheetReading, SheetWithoutHeadStyleContributesNoRulesButRunsItsScript)
{
    // This sheet parses but has no style element. That counts as a sheet with no rules, not as an
    // unreadable one, so the fallback child in the head is not used; the BadSheet cases show the
    // opposite.
    files["a.xml"] = "<sheet><head><script>onlyScript()</script></head></sheet>";
    readHead (R"(<head><style source="a.xml"><fallback width="1"/></style></head>)");

    EXPECT_TRUE (sheets.getStyleClassOrder().isEmpty());
    EXPECT_EQ (scripts, Lines { "a.xml|onlyScript()" });
}

TEST_F (StyleSheetReading, SheetFileQueryParametersAreSubstituted)
{
    files["a.xml"] = sheetText (R"(<pad color="TINT"/>)");
    // The parameter value is URL-decoded before it replaces the word TINT in the sheet: %23
    // becomes #, so the rule reads color="#00ff00".
    readHead (R"(<head><style source="a.xml?TINT=%2300ff00"/></head>)");
    EXPECT_EQ (classProperties ("pad"), Lines { "color=ff00ff00" });
    // The sheet is listed under its full name with the query still encoded, not under the bare
    // file name.
    EXPECT_TRUE (sheets.getLoadedSheets().contains ("a.xml?TINT=%2300ff00"));
}

TEST_F (StyleSheetReading, ClassesWhoseNamesHashAlikeStayApart)
{
    // "Aa" and "BB" give the same 31-based text hash.
    readHead (R"(<head><style><Aa width="1"/><BB height="2"/></style></head>)");
    // The sums are 65 * 31 + 97 and 66 * 31 + 66, both 2112. A table that trusted the hash alone
    // would lose one rule or give one class the properties of the other.
    EXPECT_EQ (classProperties ("Aa"), Lines { "width=0:1" });
    EXPECT_EQ (classProperties ("BB"), Lines { "height=0:2" });
}

//==============================================================================
// Sheets switched off stay off.

TEST_F (StyleSheetReading, SheetMarkedNotEnabledIsNotAppliedAndStaysOffAcrossReloads)
{
    files["a.xml"] = sheetText (R"(<pad width="1"/>)", "fromA()");
    // The inner rule shows that a sheet switched off is dropped whole. Its own children do not
    // step in, as they do when a file cannot be read.
    const auto head = R"(<head><style source="a.xml" enable="false"><inner width="1"/></style></head>)";
    readHead (head);

    EXPECT_FALSE (sheets.hasClass ("pad"));
    EXPECT_FALSE (sheets.hasClass ("inner"));
    EXPECT_TRUE (scripts.empty());
    // The switch is kept by sheet name, apart from the classes, which is why it can outlast the
    // clear below.
    EXPECT_FALSE (sheets.isSheetEnabled ("a.xml"));
    EXPECT_FALSE (sheets.getLoadedSheets().contains ("a.xml"));

    // A reload, and a head that names the sheet without "enable": still off.
    sheets.clear();
    readHead (R"(<head><style source="a.xml"/></head>)");
    EXPECT_FALSE (sheets.hasClass ("pad"));
    EXPECT_TRUE (scripts.empty());
}

struct EnableCase
{
    const char* text;
    bool enabled;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Without it a failing case would be printed as raw bytes.
void PrintTo (const EnableCase& c, std::ostream* os) { *os << "enable=\"" << c.text << "\""; }

class EnableAttribute : public StyleSheetsFixture, public testing::TestWithParam<EnableCase> {};

TEST_P (EnableAttribute, ReadsAsABoolean)
{
    files["a.xml"] = sheetText (R"(<pad width="1"/>)");
    // Starting from a juce::String makes each + join text; a string literal and a char pointer
    // cannot be added to each other.
    readHead (juce::String (R"(<head><style source="a.xml" enable=")") + GetParam().text + R"("/></head>)");
    EXPECT_EQ (sheets.hasClass ("pad"), GetParam().enabled);
    EXPECT_EQ (sheets.isSheetEnabled ("a.xml"), GetParam().enabled);
}

// The fixture reports no key as held, so "shift" reads as false and "!shift" as true. An
// exclamation mark at the end changes nothing, unlike one in front. The case names must be unique
// within the suite: "true" gives true_on and "true!" gives true__on.
INSTANTIATE_TEST_SUITE_P (StyleSheets, EnableAttribute,
                          testing::Values (EnableCase { "true", true }, EnableCase { "false", false },
                                           EnableCase { "true!", true }, EnableCase { "false!", false },
                                           EnableCase { "shift", false }, EnableCase { "!shift", true },
                                           EnableCase { "", false }),
                          [] (const auto& info) { return caseName (info.param.text) + (info.param.enabled ? "_on" : "_off"); });

TEST_F (StyleSheetReading, SheetSwitchedOffIsLeftOutFromTheNextReadAndCanBeSwitchedOnAgain)
{
    files["a.xml"] = sheetText (R"(<pad width="1"/>)");
    const auto head = R"(<head><style source="a.xml"/></head>)";
    readHead (head);
    ASSERT_TRUE (sheets.hasClass ("pad"));

    // The head has no enable attribute, so the outcome rests on this call alone. The clear and the
    // new read that follow are part of the sequence: the test expects the change from the next
    // read, not at once.
    sheets.setSheetEnabled ("a.xml", false);
    sheets.clear();
    readHead (head);
    EXPECT_FALSE (sheets.hasClass ("pad"));

    sheets.setSheetEnabled ("a.xml", true);
    sheets.clear();
    readHead (head);
    EXPECT_TRUE (sheets.hasClass ("pad"));
}

TEST_F (StyleSheetReading, ClearEmptiesTheClassesAndTheSheetsRead)
{
    files["a.xml"] = sheetText (R"(<pad width="1"/>)");
    // One class comes from a file and one from an inline element, so clear is checked for both
    // origins.
    readHead (R"(<head><style source="a.xml"/><style><panel width="1"/></style></head>)");
    sheets.clear();
    EXPECT_FALSE (sheets.hasClass ("pad"));
    EXPECT_FALSE (sheets.hasClass ("panel"));
    EXPECT_TRUE (sheets.getLoadedSheets().isEmpty());
    EXPECT_TRUE (sheets.getStyleClassOrder().isEmpty());
}

//==============================================================================
// Inheritance: parents in the order listed, then the class's own properties.

struct InheritanceCase
{
    // Also serves as the GoogleTest case name, so it may hold only letters, digits and underscores
    // and must be unique in the table.
    const char* name;
    std::vector<std::string> styleElements; // rules of each inline "style" element, in order
    juce::String className;
    // In the style's declaration order, not in the order the properties were inherited.
    Lines expected;
    Lines console;
};

void PrintTo (const InheritanceCase& c, std::ostream* os) { *os << c.name; }

class Inheritance : public StyleSheetsFixture, public testing::TestWithParam<InheritanceCase> {};

TEST_P (Inheritance, GivesParentsInOrderThenOwnProperties)
{
    juce::String head = "<head>";
    for (auto& rules : GetParam().styleElements)
        head << "<style>" << rules << "</style>";
    // All the style elements go into a single head, so a class may name a parent that is defined
    // further down.
    readHead (head + "</head>");

    EXPECT_EQ (classProperties (GetParam().className), GetParam().expected);
    // The console is compared after the class has been looked up, so messages raised by either
    // step count, and a repeated message fails the case.
    EXPECT_EQ (console, GetParam().console);
}

// In the first case a gives red and width 10, b turns the colour green and c adds height 5. The
// inherit-from text stays in the result as the class's own value and is not replaced by a
// parent's. In ConditionalParents the fixture accepts windows and rejects linux, so b is left out,
// and neither it nor {{t}} is reported as unknown. In CycleEnds a takes width 4 from b, the link
// from b back to a is not followed again, and a keeps its own colour.
const std::vector<InheritanceCase> inheritanceCases {
    { "SecondParentOverridesFirst",
      { R"(<a color="#ff0000" width="10"/><b color="#00ff00"/><c inherit-from="a b" height="5"/>)" },
      "c", { "inherit-from=a b", "width=0:10", "height=0:5", "color=ff00ff00" }, {} },
    { "OwnPropertiesOverrideParents",
      { R"(<a color="#ff0000"/><c inherit-from="a" color="#0000ff"/>)" },
      "c", { "inherit-from=a", "color=ff0000ff" }, {} },
    { "ParentFromALaterStyleElement",
      { R"(<c inherit-from="a" height="5"/>)", R"(<a width="10"/>)" },
      "c", { "inherit-from=a", "width=0:10", "height=0:5" }, {} },
    { "ParentRedefinedLaterReplacesWhatItGave",
      { R"(<a width="10"/><c inherit-from="a"/>)", R"(<a height="3"/>)" },
      "c", { "inherit-from=a", "height=0:3" }, {} },
    { "GrandparentThroughParent",
      { R"(<c inherit-from="b"/><b inherit-from="a" width="2"/><a color="#ff0000" width="1"/>)" },
      "c", { "inherit-from=b", "width=0:2", "color=ffff0000" }, {} },
    { "UnknownParentIsReportedOthersApply",
      { R"(<a width="1"/><c inherit-from="a missing"/>)" },
      "c", { "inherit-from=a missing", "width=0:1" }, { "3 Using unknown style class: missing" } },
    { "ConditionalParents",
      { R"(<a width="1"/><b height="1"/><c inherit-from="windows:a linux:b {{t}}"/>)" },
      "c", { "inherit-from=windows:a linux:b {{t}}", "width=0:1" }, {} },
    { "CycleEnds",
      { R"(<a inherit-from="b" color="#ff0000"/><b inherit-from="a" width="4"/>)" },
      "a", { "inherit-from=b", "width=0:4", "color=ffff0000" }, {} },
};

INSTANTIATE_TEST_SUITE_P (StyleSheets, Inheritance, testing::ValuesIn (inheritanceCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StyleSheetReading, InheritanceChainAsLongAsTheSheetResolvesWithoutRecursion)
{
    // Every class but the first inherits from the one before it, so the last is 19999 links away
    // from c0. One stack frame or more for each link could exhaust the stack.
    constexpr int length = 20000;
    std::string rules = R"(<c0 color="#ff0000"/>)";
    // Starts at 1 because c0, written above, is the root and has no parent.
    for (int i = 1; i < length; ++i)
        rules += "<c" + std::to_string (i) + " inherit-from=\"c" + std::to_string (i - 1) + "\"/>";
    files["long.xml"] = sheetText (rules);
    readHead (R"(<head><style source="long.xml"/></head>)");

    // The last class sets no colour itself, so red can only have arrived through the whole chain.
    auto* last = sheets.getClassStyle ("c" + juce::String (length - 1));
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->color.getValue(), juce::Colour (0xffff0000));
}

//==============================================================================
// Bad sheet files give a message, never a crash; the "style" element's own children stand in.

struct BadSheetCase
{
    const char* name;
    std::string bytes;         // the sheet file; "<missing>" for no file
    bool fallbackUsed;         // the "style" element's own rule was used
    int sheetRules;            // classes the file gave
    std::string consoleStart;  // what the first console line starts with; "" for no line
    // The exact number of lines, not a minimum.
    size_t consoleLines;
};

void PrintTo (const BadSheetCase& c, std::ostream* os) { *os << c.name; }

class BadSheet : public StyleSheetsFixture, public testing::TestWithParam<BadSheetCase> {};

TEST_P (BadSheet, GivesAMessageAndNoCrash)
{
    // A missing file has no entry, so the lookup answers null. The empty file does have an entry,
    // with a size of zero, and is a separate case.
    if (GetParam().bytes != "<missing>")
        files["s.xml"] = GetParam().bytes;
    readHead (R"(<head><style source="s.xml"><fallback width="1"/></style></head>)");

    EXPECT_EQ (sheets.hasClass ("fallback"), GetParam().fallbackUsed);
    // The fallback is taken off the total so that the file's classes are what is counted. For
    // "Unclosed" that is 1 - 1 = 0, for "InvalidUtf8InValues" 1 - 0 = 1.
    EXPECT_EQ (sheets.getStyleClassOrder().size() - (sheets.hasClass ("fallback") ? 1 : 0), GetParam().sheetRules);
    // An assertion rather than an expectation, because front() below must not be called on an
    // empty console.
    ASSERT_EQ (console.size(), GetParam().consoleLines);
    if (! GetParam().consoleStart.empty())
    {
        EXPECT_EQ (console.front().substr (0, GetParam().consoleStart.size()), GetParam().consoleStart);
    }
}

// The count must not be negative: cast to size_t it would ask reserve for an enormous length.
std::string repeated (const std::string& unit, int times)
{
    std::string s;
    s.reserve (unit.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

std::string manyRules (int count)
{
    std::string rules;
    // The raw string needs its x delimiter because the text itself contains a closing bracket
    // followed by a quote, which would end a plain raw string. A rule takes at most 61 bytes here,
    // so 16000 of them come to nearly a million.
    for (int i = 0; i < count; ++i)
        rules += "<r" + std::to_string (i) + R"x( margin="4" color="darker(#3a7bd5, 0.3)" width="50%"/>)x";
    return rules;
}

// Names are numbered within a rule because XML forbids the same attribute twice on one element.
// Each rule starts again at unknown0.
std::string unknownNames (int rules, int namesPerRule)
{
    std::string text;
    for (int r = 0; r < rules; ++r)
    {
        text += "<r" + std::to_string (r);
        for (int i = 0; i < namesPerRule; ++i)
            text += " unknown" + std::to_string (i) + "=\"1\"";
        text += "/>";
    }
    return text;
}

// Lines starting with 4 are refusals of a whole sheet, those with 3 are single properties. Damaged
// bytes in a value leave the rule standing, while in a name they refuse the sheet. A document type
// declaration is refused even when well formed. Unknown names are reported for each rule anew, so
// 1200 rules of 50 names give 60000 lines. For the single rule of 5000 names the count is tied to
// the limit per rule, plus one line. Empty and missing files use the fallback without a message.
std::vector<BadSheetCase> badSheetCases()
{
    return {
        { "Unclosed", sheetText ("<a width=\"1\">"), true, 0, "4 s.xml, ", 1 },
        { "UnclosedAttribute", "<sheet><head><style><a width=\"1/></style></head></sheet>", true, 0, "4 s.xml, ", 1 },
        { "NotXml", "margin: 4px;", true, 0, "4 s.xml, ", 1 },
        { "Declarations", "<!DOCTYPE s [<!ENTITY e \"x\">]>" + sheetText ("<a width=\"&e;\"/>"), true, 0, "4 s.xml, ", 1 },
        { "DeepNesting", "<sheet><head><style>" + repeated ("<a>", 100000) + repeated ("</a>", 100000) + "</style></head></sheet>",
          true, 0, "4 s.xml, ", 1 },
        { "InvalidUtf8InValues", sheetText ("<a font-family=\"\xff\xfe\xc0\" width=\"\xe2\x82\"/>"), false, 1, "", 0 },
        { "InvalidUtf8InNames", sheetText ("<a w\xffidth=\"1\"/>"), true, 0, "4 s.xml, ", 1 },
        { "OneMegabyteOfRules", sheetText (manyRules (16000)), false, 16000, "", 0 },
        { "OneMegabyteOfUnknownNames", sheetText (unknownNames (1200, 50)), false, 1200, "3 Unsupported style property: unknown0", 60000 },
        { "RuleWithTooManyProperties", sheetText (unknownNames (1, 5000)), false, 1, "3 Unsupported style property: unknown0",
          (size_t) StyleSheets::maxRuleProperties + 1 },
        { "Empty", "", true, 0, "", 0 },
        { "Missing", "<missing>", true, 0, "", 0 },
    };
}

INSTANTIATE_TEST_SUITE_P (StyleSheets, BadSheet, testing::ValuesIn (badSheetCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StyleSheetReading, HeadNestedBeyondTheLimitIsReportedAndTheRestRead)
{
    // Built in code: a page's parser would have refused it.
    juce::XmlElement head ("head");
    head.createNewChildElement ("style")->createNewChildElement ("shallow")->setAttribute ("width", "1");
    auto* deepest = &head;
    // Ten levels past the limit, so the test does not depend on which exact level is the last one
    // read.
    for (int i = 0; i < StyleSheets::maxHeadDepth + 10; ++i)
        deepest = deepest->createNewChildElement ("group");
    deepest->createNewChildElement ("style")->createNewChildElement ("deep")->setAttribute ("width", "1");

    // Goes straight to the sheets, since the fixture's readHead takes text and would send it
    // through the parser.
    sheets.readHead (head);

    EXPECT_TRUE (sheets.hasClass ("shallow"));
    EXPECT_FALSE (sheets.hasClass ("deep"));
    ASSERT_EQ (console.size(), 1u);
    EXPECT_EQ (console.front().substr (0, 2), "4 ");
}

TEST_F (StyleSheetReading, ReadStyleSheetTextRefusesWhatIsNotASheetDocumentAndSheetsSwitchedOff)
{
    // The second argument need not be a file of the skin. It names the text in messages and is the
    // name checked against the sheets switched off.
    EXPECT_TRUE (sheets.readStyleSheetText (juce::String (sheetText ("<pad width=\"1\"/>")), "text"));
    EXPECT_TRUE (sheets.hasClass ("pad"));
    EXPECT_FALSE (sheets.readStyleSheetText ("<sheet>", "broken"));
    ASSERT_EQ (console.size(), 1u);
    EXPECT_EQ (console.front().substr (0, 10), "4 broken, ");

    sheets.setSheetEnabled ("off", false);
    EXPECT_FALSE (sheets.readStyleSheetText (juce::String (sheetText ("<other width=\"1\"/>")), "off"));
    EXPECT_FALSE (sheets.hasClass ("other"));
    // Still the one line from the broken text: a sheet switched off is refused without a message.
    EXPECT_EQ (console.size(), 1u);
}

//==============================================================================

struct ConditionCase
{
    const char* text;
    bool holds;
};

void PrintTo (const ConditionCase& c, std::ostream* os) { *os << c.text; }

class DefaultCondition : public testing::TestWithParam<ConditionCase> {};

TEST_P (DefaultCondition, ReadsAsWithEveryFeatureSwitchOff)
{
    EXPECT_EQ (StyleSheets::evaluateDefaultCondition (GetParam().text), GetParam().holds);
}

// Both platform names hold in lower case and "Windows" does not, so the comparison is
// case-sensitive. With every feature taken as off, "feature=Sampler" fails and its negation holds.
INSTANTIATE_TEST_SUITE_P (StyleSheets, DefaultCondition,
                          testing::Values (ConditionCase { "win", true }, ConditionCase { "windows", true },
                                           ConditionCase { "!feature=Sampler", true }, ConditionCase { "feature=Sampler", false },
                                           ConditionCase { "linux", false }, ConditionCase { "Windows", false },
                                           ConditionCase { "plugin-video", false }, ConditionCase { "", false }),
                          [] (const auto& info) { return caseName (info.param.text) + (info.param.holds ? "_holds" : "_fails"); });
} // namespace sorvane_style_sheets_test
