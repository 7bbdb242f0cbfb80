#pragma once

#include <juce_core/juce_core.h>

namespace program
{
/** The program's version: three numbers and a build name ("Alpha", "Beta",
    "Preview", "RC" or "Release", optionally followed by a number, as in "Beta3").

    Three text forms: the plain one shown to users ("2.1.0 Beta2"), the numeric one
    sent to the update server ("2.1.0.1.2": the build code 0 alpha, 1 beta, 2 RC,
    3 release, then the build number), and `parse` for versions received in the
    numeric form.
*/
class Version
{
public:
    Version() = default;
    Version (int major, int minor, int patch, const juce::String& buildName);

    static Version parse (const juce::String& text);

    bool isAlpha() const;
    bool isBeta() const;
    bool isReleaseCandidate() const;
    bool isRelease() const;

    juce::String getBuildText (bool full) const;
    juce::String getBuildNumberSuffix() const;
    juce::String getNumericBuildCode() const;
    juce::String toString (bool withBuild, bool numeric) const;

    int getMajor() const noexcept { return major; }
    int getMinor() const noexcept { return minor; }
    int getPatch() const noexcept { return patch; }
    const juce::String& getBuildName() const noexcept { return buildName; }

private:
    int major = 0, minor = 0, patch = 0;
    juce::String buildName;
};
} // namespace program
