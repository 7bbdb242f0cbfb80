/*
 * Converts a version between its numbers plus build name, a readable text and a dotted numeric
 * text. The build name alone decides the stage, through case-sensitive substring tests made in a
 * fixed order, so a name holding both "Alpha" and "RC" counts as alpha. Parsing reverses the
 * numeric form: "1.2.3.1.4" becomes 1.2.3 with build "Beta4", which is written back as the same
 * text.
 */
#include "framework/program/Version.h"

namespace program
{
Version::Version (int ma, int mi, int pa, const juce::String& build) : major (ma), minor (mi), patch (pa), buildName (build) {}

bool Version::isAlpha() const { return buildName.contains ("Alpha"); }
bool Version::isBeta() const { return buildName.contains ("Beta") || buildName.contains ("Preview"); }
bool Version::isReleaseCandidate() const { return buildName.contains ("RC"); }
bool Version::isRelease() const { return buildName.contains ("Release"); }

juce::String Version::getBuildText (bool full) const
{
    if (isAlpha())
        return full ? buildName : "Alpha";
    if (isBeta())
        return full ? buildName : "Beta";
    if (isReleaseCandidate())
        return full ? buildName : "RC";
    return {};
}

juce::String Version::getBuildNumberSuffix() const
{
    if (! (isAlpha() || isBeta() || isReleaseCandidate()))
        return {};
    // "RC2" gives ".2"; a name without trailing digits reads as 0 and gets no suffix.
    const int number = buildName.getTrailingIntValue();
    return number > 0 ? "." + juce::String (number) : juce::String();
}

// These codes must match the switch in `parse`. A build name of no known stage gives an empty
// code.
juce::String Version::getNumericBuildCode() const
{
    if (isAlpha())
        return "0" + getBuildNumberSuffix();
    if (isBeta())
        return "1" + getBuildNumberSuffix();
    if (isReleaseCandidate())
        return "2" + getBuildNumberSuffix();
    if (isRelease())
        return "3";
    return {};
}

juce::String Version::toString (bool withBuild, bool numeric) const
{
    auto text = juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
    if (! withBuild)
        return text;
    if (numeric)
        return text + "." + getNumericBuildCode();
    return text + " " + getBuildText (true);
}

Version Version::parse (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", {});

    // Parts absent from the text keep their default-constructed values.
    Version version;
    if (parts.size() > 0)
        version.major = parts[0].getIntValue();
    if (parts.size() > 1)
        version.minor = parts[1].getIntValue();
    if (parts.size() > 2)
        version.patch = parts[2].getIntValue();
    if (parts.size() > 3)
    {
        // Text that is not a number reads as 0, hence Alpha.
        switch (parts[3].getIntValue())
        {
            case 0: version.buildName = "Alpha"; break;
            case 1: version.buildName = "Beta"; break;
            case 2: version.buildName = "RC"; break;
            default: version.buildName = "Release"; break;
        }
    }
    if (parts.size() > 4)
        version.buildName += juce::String (parts[4].getIntValue());
    return version;
}
} // namespace program
