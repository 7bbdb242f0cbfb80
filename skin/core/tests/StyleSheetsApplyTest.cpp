/*
 * Checks how style classes become the declared style of a component, and how components are styled
 * again after a class or a script has changed something. A page head is read first to fill the
 * class table; then a class list is merged, or a tree of fake components is restyled, and the set
 * properties, the order of visits and the console lines are compared. The last tests make their
 * requests from a second thread and then run the message loop, which is where the work takes
 * place.
 */
#include "StyleSheetsTestSupport.h"
#include "testing/MessagePump.h"

#include <thread>

namespace sorvane_style_sheets_apply_test
{
using namespace style_sheets_test_support;
using Lines = std::vector<std::string>;

// Class c takes everything from a and adds a height, so a change to a has to show in c as well.
// The body class carries the page size.
const char* const pageRules = R"(<head><style>
    <a color="#ff0000" width="10"/>
    <b color="#00ff00"/>
    <c inherit-from="a" height="3"/>
    <body width="800" height="600"/>
</style></head>)";

juce::String classTexts (const LayoutComponentStyle& style) { return style.classes.joinTexts(); }

//==============================================================================
// A class list becomes a declared style.

struct ClassListCase
{
    const char* name;
    const char* classes;
    const char* classesAfter; // the list once conditions are resolved, joined with ", "
    // Properties come in a fixed order, not in the order of the classes: "a b" and "b a" both list
    // the width first.
    Lines expected;
    Lines console;
};

void PrintTo (const ClassListCase& c, std::ostream* os) { *os << c.name; }

class ClassList : public StyleSheetsFixture, public testing::TestWithParam<ClassListCase> {};

// Compares three effects of one call: the class list as it is left behind, the properties that
// were set and the messages written.
TEST_P (ClassList, MergesItsClassesInOrder)
{
    readHead (pageRules);
    LayoutComponentStyle style;
    sheets.applyClassText (style, GetParam().classes, true);

    EXPECT_EQ (classTexts (style), juce::String (GetParam().classesAfter));
    EXPECT_EQ (setProperties (style), GetParam().expected);
    EXPECT_EQ (console, GetParam().console);
}

// A later class overrides only what it sets itself, so "a b" keeps the width of a and takes the
// colour of b. A condition that holds is removed from the name, while one that fails leaves the
// whole entry in the list without effect. Templated names are skipped silently, unknown ones with
// a message, and in both cases the remaining classes still apply.
const std::vector<ClassListCase> classListCases {
    { "LaterClassOverrides", "a b", "a, b", { "width=0:10", "color=ff00ff00" }, {} },
    { "EarlierClassOverridden", "b a", "b, a", { "width=0:10", "color=ffff0000" }, {} },
    { "InheritingClass", "c", "c", { "inherit-from=a", "width=0:10", "height=0:3", "color=ffff0000" }, {} },
    { "ConditionHoldsNameReplaced", "windows:b", "b", { "color=ff00ff00" }, {} },
    { "ConditionFailsNameKept", "linux:b", "linux:b", {}, {} },
    { "FeatureOffCondition", "!feature=Off:b", "b", { "color=ff00ff00" }, {} },
    { "TemplatedNameSkipped", "{{kind}} b", "{{kind}}, b", { "color=ff00ff00" }, {} },
    { "UnknownClassReportedOthersApply", "missing b", "missing, b", { "color=ff00ff00" }, { "3 Using unknown style class: missing" } },
    { "Empty", "", "", {}, {} },
};

INSTANTIATE_TEST_SUITE_P (StyleSheets, ClassList, testing::ValuesIn (classListCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Restyling components from the class table.

class Restyling : public StyleSheetsFixture, public testing::Test
{
protected:
    // The fixture owns the component; a parent only keeps a plain pointer to it. Components made
    // with styled set to false stand for those that take no styles.
    FakeComponent& make (const std::string& name, const char* classText, FakeComponent* parent, bool styled = true)
    {
        nodes.push_back (std::make_unique<FakeComponent> (name, &log, styled));
        auto& node = *nodes.back();
        node.declared.classes.addTokens (classText, false);
        if (parent != nullptr)
            parent->children.push_back (&node);
        return node;
    }

    // Held through pointers so that the references returned by make stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<FakeComponent>> nodes;
    Lines log;
};

// The declared style is built anew, not merged: the background goes because no class sets it, and
// the colour returns to the one from class a.
TEST_F (Restyling, ReapplyRebuildsTheDeclaredStyleFromTheClassesAndDropsScriptValues)
{
    readHead (pageRules);
    auto& pad = make ("pad", "a", nullptr);
    pad.declared.backgroundColor.setFromText ("#123456"); // as a script setter would
    pad.declared.color.setFromText ("#0000ff");

    sheets.reapplyStyles (pad, false);

    EXPECT_EQ (setProperties (pad.declared), (Lines { "width=0:10", "color=ffff0000" }));
    EXPECT_EQ (pad.applied, 1);
}

// With no classes the rebuilt style is empty, so even the width of 5 is dropped, and the component
// is still told to apply the result.
TEST_F (Restyling, ComponentWithoutClassesIsLeftWithNothingSet)
{
    readHead (pageRules);
    auto& pad = make ("pad", "", nullptr);
    pad.declared.width.setFromText ("5");

    sheets.reapplyStyles (pad, false);

    EXPECT_TRUE (setProperties (pad.declared).empty());
    EXPECT_TRUE (pad.declared.classes.isEmpty());
    EXPECT_EQ (pad.applied, 1);
}

// The unstyled component keeps its width of 77 despite its class and is not logged, yet its child
// is reached. Without recursion only the root is visited.
TEST_F (Restyling, RecursionGoesParentsFirstAndPassesComponentsThatTakeNoStyles)
{
    readHead (pageRules);
    auto& root = make ("root", "b", nullptr);
    auto& plain = make ("plain", "a", &root, false);
    make ("inner", "a", &plain);
    make ("second", "c", &root);
    plain.declared.width.setFromText ("77");

    sheets.reapplyStyles (root, true);

    EXPECT_EQ (log, (Lines { "root", "inner", "second" }));
    EXPECT_EQ (setProperties (plain.declared), Lines { "width=0:77" });

    log.clear();
    sheets.reapplyStyles (root, false);
    EXPECT_EQ (log, Lines { "root" });
}

// The tree is a single chain, so its depth equals its size. Both walks, parents first and children
// first, have to manage that depth.
TEST_F (Restyling, TenThousandNestedComponentsAreRestyled)
{
    readHead (pageRules);
    auto* parent = &make ("n0", "a", nullptr);
    auto& root = *parent;
    for (int i = 1; i < 10000; ++i)
        parent = &make ("n" + std::to_string (i), "a", parent);

    sheets.reapplyStyles (root, true);
    EXPECT_EQ (log.size(), 10000u);

    log.clear();
    EXPECT_TRUE (sheets.setClassStyle ("a", "width", "20", &root));
    EXPECT_EQ (log.size(), 10000u);
    // After the loop, parent points to the innermost component, so this proves that the change got
    // all the way down.
    EXPECT_EQ (parent->declared.width.getValue(), 20);
}

// The size comes from the body class and is handed to the callback once. The child then loses its
// own width of 9, as in any other restyling.
TEST_F (Restyling, BodyStylesPlaceTheRootAtItsDeclaredSizeThenRestyleTheChildren)
{
    readHead (pageRules);
    auto& root = make ("body", "body", nullptr);
    auto& child = make ("child", "b", &root);
    child.declared.width.setFromText ("9");
    std::vector<std::pair<int, int>> placed;

    sheets.reapplyBodyStyles (root, [&] (int width, int height) { placed.emplace_back (width, height); });

    EXPECT_EQ (placed, (std::vector<std::pair<int, int>> { { 800, 600 } }));
    EXPECT_EQ (setProperties (root.declared), (Lines { "width=0:800", "height=0:600" }));
    EXPECT_EQ (log, (Lines { "body", "child" }));
    EXPECT_EQ (setProperties (child.declared), Lines { "color=ff00ff00" });
}

//==============================================================================
// A script changes one property of a class.

TEST_F (Restyling, ClassStyleChangeRestylesItsUsersChildrenFirst)
{
    readHead (pageRules);
    auto& root = make ("root", "a", nullptr);
    auto& user = make ("user", "b a", &root);
    auto& other = make ("other", "b", &root);
    make ("deep", "a", &user);

    ASSERT_TRUE (sheets.setClassStyle ("a", "color", "#0000ff", &root));

    EXPECT_EQ (log, (Lines { "deep", "user", "root" }));
    EXPECT_EQ (root.declared.color.getValue(), juce::Colour (0xff0000ff));
    EXPECT_EQ (user.laidOut, 1);
    EXPECT_EQ (other.applied, 0);
    // The class, and a class that inherits from it, read the new value.
    EXPECT_EQ (sheets.getClassStyle ("a")->color.getValue(), juce::Colour (0xff0000ff));
    EXPECT_EQ (sheets.getClassStyle ("c")->color.getValue(), juce::Colour (0xff0000ff));
}

// The two mistakes differ in their answer: an unknown class gives false, but an unknown property
// of a known class gives true and only a message.
TEST_F (Restyling, ClassStyleOfAnUnknownClassOrPropertyIsReported)
{
    readHead (pageRules);
    auto& root = make ("root", "a", nullptr);

    EXPECT_FALSE (sheets.setClassStyle ("missing", "color", "#0000ff", &root));
    EXPECT_TRUE (sheets.setClassStyle ("a", "colour", "#0000ff", &root));

    EXPECT_EQ (console, (Lines { "3 Using unknown style class: missing", "3 Unsupported style property: colour" }));
    EXPECT_EQ (sheets.getClassStyle ("a")->color.getValue(), juce::Colour (0xffff0000));
}

//==============================================================================
// Requests from another thread reach the message thread; what has gone meanwhile is skipped.

TEST_F (Restyling, RequestFromAnotherThreadIsCarriedOutOnTheMessageThread)
{
    readHead (pageRules);
    auto& pad = make ("pad", "a", nullptr);
    juce::WeakReference<StyledComponent> weak (&pad);

    std::thread script ([&] { sheets.reapplyStyles (weak, true); });
    script.join();
    // Joining the thread shows that the request has been made, and no message has been handled
    // since, so nothing may have been applied yet.
    EXPECT_EQ (pad.applied, 0);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pad.applied == 1; }));
    EXPECT_EQ (setProperties (pad.declared), (Lines { "width=0:10", "color=ffff0000" }));
}

TEST_F (Restyling, ComponentDeletedBeforeTheRequestArrivesIsSkipped)
{
    readHead (pageRules);
    auto& pad = make ("pad", "a", nullptr);
    auto& kept = make ("kept", "a", nullptr);
    juce::WeakReference<StyledComponent> weakPad (&pad), weakKept (&kept);

    std::thread script ([&] {
        sheets.reapplyStyles (weakPad, false);
        sheets.reapplyStyles (weakKept, false);
    });
    script.join();
    // The component made first, pad, is deleted while its request is still waiting; its weak
    // reference then reads as null.
    nodes.front().reset();

    // The request for kept was made second, so once it has been carried out the one for pad has
    // had its turn.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return kept.applied == 1; }));
    EXPECT_EQ (log, Lines { "kept" });
}

// The component is still alive here, so an empty log can only mean that the request was dropped
// with its style sheets.
TEST (StyleSheetsThreads, RequestForStyleSheetsDeletedMeanwhileIsDropped)
{
    Lines log;
    FakeComponent pad ("pad", &log);
    juce::WeakReference<StyledComponent> weak (&pad);
    auto sheets = std::make_unique<StyleSheets>();

    std::thread script ([&] { sheets->reapplyStyles (weak, false); });
    script.join();
    sheets.reset();

    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (log.empty());
}
} // namespace sorvane_style_sheets_apply_test
