/*
 * Checks the screen that judges a text by the shape of its markup: whether tags, quotes, comments
 * and sections are closed, whether declarations occur and how deep elements nest. A table runs
 * short texts against a depth limit of 3, and a separate test probes the default limit. Each case
 * is a single static call, so their order does not matter.
 */
#include "mapping/graph/XmlTextScreen.h"

#include <gtest/gtest.h>

namespace
{
struct ScreenCase
{
    const char* text;
    bool accepted;
};

struct XmlTextScreening : ::testing::TestWithParam<ScreenCase>
{
};

TEST_P (XmlTextScreening, PassesWellShapedTextsAndStopsTheRest)
{
    // An element closed in its own tag adds no level: "<d/>" passes inside three open elements,
    // while "<d></d>" there is a fourth level and fails. Acceptance does not mean well-formed,
    // since an empty text, plain words and surplus end tags pass too.
    EXPECT_EQ (graph::XmlTextScreen::accepts (juce::String::fromUTF8 (GetParam().text), 3), GetParam().accepted)
        << GetParam().text;
}

// Depth limit 3 in every case.
INSTANTIATE_TEST_SUITE_P (
    Table, XmlTextScreening,
    ::testing::Values (ScreenCase { "<a/>", true }, ScreenCase { "<a></a>", true }, ScreenCase { "<a><b><c/></b></a>", true },
                       ScreenCase { "<a><b><c></c></b></a>", true }, ScreenCase { "<a><b><c><d/></c></b></a>", true },
                       ScreenCase { "<a><b><c><d></d></c></b></a>", false },
                       ScreenCase { "<?xml version=\"1.0\"?>\r\n<a x=\"1>2\" y='</a>'></a>", true },
                       ScreenCase { "<a><!-- <b><c><d><e> --></a>", true }, ScreenCase { "<a><![CDATA[<b><c><d><e>]]></a>", true },
                       ScreenCase { "<a><?pi <b><c><d><e> ?></a>", true }, ScreenCase { "<a>text &amp; more</a>", true },
                       ScreenCase { "", true }, ScreenCase { "plain words", true },
                       ScreenCase { "<a>", false }, ScreenCase { "<a", false }, ScreenCase { "<a x=\"1>", false },
                       ScreenCase { "<a></a", false }, ScreenCase { "<a><!-- open </a>", false },
                       ScreenCase { "<a><![CDATA[ open</a>", false }, ScreenCase { "<?xml version", false },
                       ScreenCase { "<!DOCTYPE a><a/>", false }, ScreenCase { "<a><!ENTITY e \"x\"></a>", false },
                       ScreenCase { "<a/><b>", false }, ScreenCase { "</a></a><b/>", true }));

TEST (XmlTextScreen, TheDefaultLimitAllowsDeepButNotEndlessNesting)
{
    // Writes separate start and end tags, because self-closing ones would not count as a level.
    // The limit is inclusive: maxDepth levels pass and one more fails.
    auto nested = [] (int levels)
    {
        juce::String text;
        for (int i = 0; i < levels; ++i)
            text << "<n>";
        for (int i = 0; i < levels; ++i)
            text << "</n>";
        return text;
    };
    EXPECT_TRUE (graph::XmlTextScreen::accepts (nested (graph::XmlTextScreen::maxDepth)));
    EXPECT_FALSE (graph::XmlTextScreen::accepts (nested (graph::XmlTextScreen::maxDepth + 1)));
}
} // namespace
