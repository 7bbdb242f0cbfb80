// Pages a skin author gets wrong: each is reported on the console, nothing crashes, and the
// load answers as a load of such a page should.

#include "StagePageTestSupport.h"

#include "foundation/core/GuardedXml.h"

#include <gtest/gtest.h>

namespace stage_page_test
{
using sorvane::LayoutManager;

// Each test writes a small skin through load, then compares the answer, the console lines and the
// components the manager ended up with. In these tests the answer is 3 when the root page itself
// cannot be read, and 0 when only something below it fails.
class BrokenPage : public ::testing::Test
{
protected:
    // The keys are paths inside the skin folder and the values are the file texts. The folder and
    // the opened source are kept in members, so a test can rewrite a file and reload after this
    // returns.
    int load (const std::map<juce::String, juce::String>& files)
    {
        fly = std::make_unique<SkinOnTheFly> (files);
        source = harness.openSkin (fly->folder.folder);
        return harness.load (*source);
    }

    /** What the guarded reader says of a text it refuses. */
    static juce::String refusalOf (const juce::String& text)
    {
        // Parsing the same text here gives the expected console line the reader's own wording, so
        // a reworded refusal does not break these tests. A text that parses after all fails the
        // root check instead of passing with an empty refusal.
        const auto read = core::GuardedXml::parse (text);
        EXPECT_EQ (read.root, nullptr);
        return read.refusal;
    }

    PageHarness harness;
    std::unique_ptr<SkinOnTheFly> fly;
    std::unique_ptr<sorvane::SkinSourceFile> source;
};

TEST_F (BrokenPage, PageThatIsNotXmlIsReportedAsTheSkinRootAndLoadsNothing)
{
    // The head element is never closed, so the closing tag does not match the innermost open
    // element.
    const juce::String page = "<application><head></application>";
    EXPECT_EQ (load ({ { "application.xml", page } }), 3);
    EXPECT_EQ (harness.console, (std::vector<ConsoleLine> { { 4, "Skin root, " + refusalOf (page) } }));
    EXPECT_EQ (harness.manager().getRootComponent(), nullptr);
    EXPECT_FALSE (harness.manager().isPageLoaded());
    EXPECT_FALSE (harness.manager().isLoading());
}

TEST_F (BrokenPage, EmptyPageLoadsNothingWithoutAMessage)
{
    // The answer is the same 3 as for broken XML; only the silent console tells the two cases
    // apart.
    EXPECT_EQ (load ({ { "application.xml", "" } }), 3);
    EXPECT_TRUE (harness.console.empty());
    EXPECT_EQ (harness.manager().getRootComponent(), nullptr);
}

TEST_F (BrokenPage, TenThousandNestedElementsAreRefusedAsTheSkinRoot)
{
    // Every element is closed here, so it is the depth that the reader refuses and not the syntax.
    const auto page = pageWithBody (nestedBlocks (10000));
    EXPECT_EQ (load ({ { "application.xml", page } }), 3);
    EXPECT_EQ (harness.console, (std::vector<ConsoleLine> { { 4, "Skin root, " + refusalOf (page) } }));
    EXPECT_EQ (harness.manager().getRootComponent(), nullptr);
}

TEST_F (BrokenPage, MissingIncludeIsBuiltAsTheElementItself)
{
    // The include fails but the page does not: the answer is 0, and the block keeps its own id.
    EXPECT_EQ (load ({ { "application.xml", pageWithBody (R"(<block id="fallback" source="modules/absent.xml"/>)") } }), 0);
    EXPECT_NE (harness.find ("fallback"), nullptr);
    EXPECT_EQ (harness.console,
               (std::vector<ConsoleLine> { { 4, "Element not found: modules/absent.xml does not exist." } }));
}

TEST_F (BrokenPage, IncludeThatIsNotXmlIsReportedAndBuiltAsTheElementItself)
{
    const juce::String module = "<module><body><block id=\"inner\"></body>";
    // The file is written without the query while the source attribute carries ?x=1. The file is
    // still found, and the console line repeats the attribute as the page gave it.
    EXPECT_EQ (load ({ { "application.xml", pageWithBody (R"(<block id="fallback" source="modules/broken.xml?x=1"/>)") },
                       { "modules/broken.xml", module } }),
               0);
    EXPECT_NE (harness.find ("fallback"), nullptr);
    EXPECT_EQ (harness.find ("inner"), nullptr);
    EXPECT_EQ (harness.console, (std::vector<ConsoleLine> { { 4, "modules/broken.xml?x=1, " + refusalOf (module) } }));
}

TEST_F (BrokenPage, IncludeOfTenThousandNestedElementsIsRefusedLikeBrokenXml)
{
    const auto module = "<module><body>" + nestedBlocks (10000) + "</body></module>";
    EXPECT_EQ (load ({ { "application.xml", pageWithBody (R"(<block id="fallback" source="modules/deep.xml"/>)") },
                       { "modules/deep.xml", module } }),
               0);
    EXPECT_NE (harness.find ("fallback"), nullptr);
    EXPECT_EQ (harness.console, (std::vector<ConsoleLine> { { 4, "modules/deep.xml, " + refusalOf (module) } }));
}

TEST_F (BrokenPage, ModuleThatIncludesItselfStopsWithAMessage)
{
    // One reading of the module builds one "round" block and then asks for the module again, so
    // the number of such blocks equals the number of includes that were read.
    const juce::String module = R"(<module><body><block id="round"/><block source="modules/loop.xml"/></body></module>)";
    EXPECT_EQ (load ({ { "application.xml", pageWithBody (R"(<block id="host"><block source="modules/loop.xml"/></block>)") },
                       { "modules/loop.xml", module } }),
               0);
    ASSERT_NE (harness.find ("host"), nullptr);
    EXPECT_EQ (harness.console,
               (std::vector<ConsoleLine> { { 4, "Include nested too deeply, not read: modules/loop.xml" } }));
    // Each round of the cycle built its "round" block until the include depth ran out.
    EXPECT_EQ (harness.manager().getComponentsById ("round").size(), LayoutManager::maxIncludeDepth);
}

TEST_F (BrokenPage, IncludesChainingDeepModulesStopBuildingPastTheElementDepth)
{
    // Each module is 200 elements deep, within what one file may nest, and includes itself
    // at its bottom: three rounds would pass the depth the manager builds to.
    juce::String links;
    for (int i = 0; i < 200; ++i)
        links << "<block id=\"link\">";
    links << "<block source=\"modules/chain.xml\"/>";
    for (int i = 0; i < 200; ++i)
        links << "</block>";
    EXPECT_EQ (load ({ { "application.xml", pageWithBody (R"(<block source="modules/chain.xml"/>)") },
                       { "modules/chain.xml", "<module><body>" + links + "</body></module>" } }),
               0);
    // One line is expected although the cut falls inside a long chain: what lies below the refused
    // element is not reported again.
    EXPECT_EQ (harness.console, (std::vector<ConsoleLine> { { 4, "Elements nested too deeply, not built below: block" } }));
    const auto built = harness.manager().getComponentsById ("link").size();
    // More than 400 links means that two whole modules were built and the third was begun, so the
    // limit cut inside a module and not at an include. The links all nest in one another, which is
    // why their count cannot pass maxElementDepth.
    EXPECT_GT (built, 2 * 200);
    EXPECT_LE (built, LayoutManager::maxElementDepth);
}

TEST_F (BrokenPage, ReloadAfterAFailedLoadServesTheFixedPage)
{
    EXPECT_EQ (load ({ { "application.xml", "<application>" } }), 3);
    // The text is replaced in the same folder, because the source opened by the failed load still
    // points there.
    fly->folder.file ("application.xml").replaceWithText (pageWithBody (R"(<block id="fixed"/>)"));
    // The call answers false here even though the page gets built, so the lookup below is what
    // proves the reload.
    EXPECT_FALSE (harness.manager().reloadSkin (true, false, true));
    EXPECT_NE (harness.find ("fixed"), nullptr);
}
} // namespace stage_page_test
