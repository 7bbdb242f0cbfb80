/*
 * Checks how a version is written as text, sorted into a channel and read back from text. Versions
 * are built from three numbers and a build name, then compared in their plain, numeric and full
 * forms; the last test chains writing and parsing. In the numeric form alpha is 0, beta 1, release
 * candidate 2 and release 3.
 */
#include "framework/program/Version.h"

#include <gtest/gtest.h>

using program::Version;

TEST (Version, TextFormsOfReleaseAndBetaBuilds)
{
    struct Case
    {
        Version version;
        const char* plain;
        const char* numeric;
        const char* full;
    };
    // The numeric form adds the channel code and then the build number, so RC12 on 3.0.0 gives
    // 3.0.0.2.12. Nightly matches no channel: its code is empty but the separator stays, hence the
    // trailing dot.
    const Case cases[] = {
        { { 2, 0, 3, "Release" }, "2.0.3", "2.0.3.3", "2.0.3 " },
        { { 2, 1, 0, "Beta2" }, "2.1.0", "2.1.0.1.2", "2.1.0 Beta2" },
        { { 1, 4, 7, "Alpha" }, "1.4.7", "1.4.7.0", "1.4.7 Alpha" },
        { { 3, 0, 0, "RC12" }, "3.0.0", "3.0.0.2.12", "3.0.0 RC12" },
        { { 3, 0, 1, "Preview5" }, "3.0.1", "3.0.1.1.5", "3.0.1 Preview5" },
        { { 3, 0, 1, "Nightly" }, "3.0.1", "3.0.1.", "3.0.1 " },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (c.version.toString (false, false), c.plain);
        EXPECT_EQ (c.version.toString (true, true), c.numeric);
        EXPECT_EQ (c.version.toString (true, false), c.full);
    }
}

TEST (Version, ChannelTestsRunAlphaBetaRcReleaseInOrder)
{
    // This name matches two channels. Beta is tried before release, so the code is 1 and not 3,
    // though both predicates hold.
    const Version releaseBeta (1, 0, 0, "ReleaseBeta");
    EXPECT_EQ (releaseBeta.getBuildText (false), "Beta");
    EXPECT_EQ (releaseBeta.getNumericBuildCode(), "1");
    EXPECT_TRUE (releaseBeta.isRelease());
    EXPECT_TRUE (releaseBeta.isBeta());

    EXPECT_EQ (Version (1, 0, 0, "Beta").getBuildText (false), "Beta");
    EXPECT_EQ (Version (1, 0, 0, "Preview").getBuildText (false), "Beta");
    EXPECT_EQ (Version (1, 0, 0, "RC3").getBuildText (false), "RC");
    EXPECT_EQ (Version (1, 0, 0, "Release").getBuildText (true), "");
    EXPECT_EQ (Version (1, 0, 0, "Beta0").getBuildNumberSuffix(), "");
    EXPECT_EQ (Version (1, 0, 0, "Release7").getBuildNumberSuffix(), "");
}

TEST (Version, ParseReadsTheNumericForm)
{
    const auto beta = Version::parse ("2.1.0.1.2");
    EXPECT_EQ (beta.getMajor(), 2);
    EXPECT_EQ (beta.getMinor(), 1);
    EXPECT_EQ (beta.getPatch(), 0);
    EXPECT_EQ (beta.getBuildName(), "Beta2");

    const auto shortText = Version::parse ("2.1");
    EXPECT_EQ (shortText.toString (false, false), "2.1.0");
    EXPECT_EQ (shortText.getBuildName(), "");
    EXPECT_EQ (shortText.toString (true, true), "2.1.0.");

    EXPECT_EQ (Version::parse ("1.2.3.0").getBuildName(), "Alpha");
    EXPECT_EQ (Version::parse ("1.2.3.2").getBuildName(), "RC");
    EXPECT_EQ (Version::parse ("1.2.3.9").getBuildName(), "Release");
    // The empty middle part keeps its place, so 3 is still the patch.
    EXPECT_EQ (Version::parse ("1..3").getPatch(), 3);
}

TEST (Version, NumericFormReadsBackToTheSameChannel)
{
    for (auto& v : { Version (2, 0, 3, "Release"), Version (2, 1, 0, "Beta2"), Version (0, 9, 1, "Alpha4"),
                     Version (5, 5, 5, "RC1"), Version (4, 0, 0, "Preview3") })
    {
        const auto back = Version::parse (v.toString (true, true));
        EXPECT_EQ (back.toString (true, true), v.toString (true, true));
        EXPECT_EQ (back.getBuildText (false), v.getBuildText (false));
    }
    // Preview and beta share code 1, so 4.0.0.1.3 reads back as Beta3.
    EXPECT_EQ (Version::parse (Version (4, 0, 0, "Preview3").toString (true, true)).getBuildName(), "Beta3");
}
