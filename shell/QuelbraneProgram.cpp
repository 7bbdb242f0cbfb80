/*
 * Gives the program object its product-specific answers: ids, addresses, window limits, user
 * folder, skin and controller mappings, which the base class asks for through its hooks.
 * Deployment values start as placeholders, are replaced one by one from the environment, and reach
 * the constructor, which passes them to the base and keeps the analytics endpoint until analytics
 * start. The demo edition only changes the ids and names on top of this.
 */
#include "shell/QuelbraneProgram.h"

#include "shell/SkinBinaryData.h"

#include "resources/Resources.h"

namespace quelbrane_program
{
namespace
{
// A flag, not a count, so it is right only while at most one program object lives at a time. It
// has no lock and belongs to the message thread.
bool programExists = false;

// A variable that is set but empty counts as unset, so the environment can replace a value but not
// blank it.
juce::String environmentOr (const char* name, const juce::String& fallback)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    return value.isNotEmpty() ? value : fallback;
}
} // namespace

ProgramDeployment ProgramDeployment::placeholders (bool demoEdition)
{
    // Both analytics strings stay empty here, and are therefore also the fallbacks in
    // fromEnvironment.
    ProgramDeployment deployment;
    deployment.applicationId = demoEdition ? "com.tarnweld.quelbrane-demo" : "com.tarnweld.quelbrane";
    // ".invalid" never resolves: a build without a deployment reaches no one.
    deployment.webAddress = juce::URL ("https://www.tarnweld.invalid/");
    return deployment;
}

ProgramDeployment ProgramDeployment::fromEnvironment (bool demoEdition)
{
    // Each value falls back on its own: with only QUELBRANE_WEB_ADDRESS set, the demo still gets
    // "com.tarnweld.quelbrane-demo".
    auto deployment = placeholders (demoEdition);
    deployment.applicationId = environmentOr ("QUELBRANE_APPLICATION_ID", deployment.applicationId);
    deployment.analyticsTrackingId = environmentOr ("QUELBRANE_ANALYTICS_ID", deployment.analyticsTrackingId);
    deployment.analyticsEndpoint = environmentOr ("QUELBRANE_ANALYTICS_ENDPOINT", deployment.analyticsEndpoint);
    deployment.webAddress = juce::URL (environmentOr ("QUELBRANE_WEB_ADDRESS", deployment.webAddress.toString (false)));
    return deployment;
}

// Static, because the demo edition calls it in its initialiser list, before the object is built.
program::Version QuelbraneProgram::productVersion()
{
    return program::Version (2, 0, 3, "Release");
}

QuelbraneProgram::QuelbraneProgram (const program::Version& version, const juce::String& displayName,
                                    const ProgramDeployment& deployment)
    : QuelbraneProgramer (programName, makerName, deployment.applicationId, deployment.analyticsTrackingId, version,
                          deployment.webAddress, deployment.webAddress),
      displayNameText (displayName),
      analyticsEndpoint (deployment.analyticsEndpoint)
{
    auto& record = getWindowRecord();
    record.backgroundColour = 0xff1d2126;
    // 800 x 500 is the smallest size; the start-up raises the maximum to the largest
    // display, and the window opens at its stored size within those limits.
    record.minimumWidth = 800;
    record.minimumHeight = 500;
    record.maximumWidth = 800;
    record.maximumHeight = 500;
    record.resizable = true;
    record.nativeTitleBar = true;
    record.titleCentred = true;
    programExists = true;
}

QuelbraneProgram::~QuelbraneProgram()
{
    // Runs before the base destructor, so exists() already answers false while the base ends its
    // threads.
    programExists = false;
}

bool QuelbraneProgram::exists() noexcept { return programExists; }

// Must not be empty: the plug-in's update check is skipped without an id.
juce::String QuelbraneProgram::getUpdateApplicationId() { return "QUELBRANE"; }

// Only builds the path; the folder is not created here.
juce::File QuelbraneProgram::getUserFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile (makerName);
}

void QuelbraneProgram::reportProgramEvent (const juce::String&, const juce::String&) {}

juce::String QuelbraneProgram::getSkinFilePath() { return {}; }

std::unique_ptr<sorvane::SkinSource> QuelbraneProgram::createSkinSource()
{
    return createBuiltInSkinSource();
}

// Appends to the list, the base's documents first; a name without a resource is skipped.
void QuelbraneProgram::getBuiltInControllerMappings (std::vector<BuiltInControllerDocument>& documents)
{
    QuelbraneProgramer::getBuiltInControllerMappings (documents);
    for (const char* name : { "midi/controllers/apc-mini.mappings", "midi/controllers/base-ii-velocity.mappings",
                              "midi/controllers/launchpad-mk2.mappings" })
        if (const auto document = resources::get (name); document.exists())
            documents.push_back ({ document.data, document.size, false });
    // The plug-in's host MIDI arrives through the "VST MIDI" device; these map its notes.
    if (isPluginBuild())
        for (const char* name : { "midi/vst/kestrune-ableton.mappings", "midi/vst/kestrune.mappings",
                                  "midi/vst/drumming-mirror.mappings", "midi/vst/vst.mappings" })
            if (const auto document = resources::get (name); document.exists())
                documents.push_back ({ document.data, document.size, false });
}

//==============================================================================
QuelbraneDemoProgram::QuelbraneDemoProgram()
    : QuelbraneProgram (productVersion(), "Quelbrane Demo", ProgramDeployment::fromEnvironment (true))
{
}

juce::String QuelbraneDemoProgram::getUpdateApplicationId() { return "QUELBRANE_DEMO"; }
juce::String QuelbraneDemoProgram::getDisplayName() { return getDisplayNameText(); }
juce::String QuelbraneDemoProgram::getPluginFileName() { return "quelbrane-plugin-demo"; }
} // namespace quelbrane_program
