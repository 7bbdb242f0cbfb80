#pragma once

#include "shell/QuelbraneProgramer.h"

namespace quelbrane_program
{
/** The values a deployment of the product chooses: the application id, the analytics
    property id and endpoint, the maker's web address. The defaults are placeholders that
    identify nothing and send nothing; a deployment sets its own through the environment
    ("QUELBRANE_APPLICATION_ID", "QUELBRANE_ANALYTICS_ID", "QUELBRANE_ANALYTICS_ENDPOINT",
    "QUELBRANE_WEB_ADDRESS"), so that no real id is kept in the sources. */
struct ProgramDeployment
{
    juce::String applicationId;
    juce::String analyticsTrackingId;
    juce::String analyticsEndpoint;
    juce::URL webAddress;

    /** The placeholders: "com.tarnweld.quelbrane" (with "-demo" for the demo edition), no
        analytics, a web address that never resolves. */
    static ProgramDeployment placeholders (bool demoEdition);
    /** The placeholders with whatever the environment sets instead. */
    static ProgramDeployment fromEnvironment (bool demoEdition);
};

/** The product: its name, maker, version, folders and texts, over the program object of
    `QuelbraneProgramer`. A deliverable instantiates one of its editions. Message thread
    only, like the hooks. */
class QuelbraneProgram : public QuelbraneProgramer
{
public:
    static constexpr const char* programName = "Quelbrane";
    static constexpr const char* makerName = "Tarnweld";

    /** The product's version record: 2.0.3 "Release". */
    static program::Version productVersion();

    QuelbraneProgram (const program::Version& version, const juce::String& displayName, const ProgramDeployment& deployment);
    ~QuelbraneProgram() override;

    /** Whether a program object lives in this process: set by the constructor, cleared by
        the destructor. The plug-in makes no second one in a host. Message thread. */
    static bool exists() noexcept;

    juce::String getUpdateApplicationId() override;
    /** The user's music folder joined with the maker's name: packs, samples, recordings. */
    juce::File getUserFolder() override;
    void reportProgramEvent (const juce::String& category, const juce::String& action) override;
    juce::String getSkinFilePath() override;
    /** The program's own skin, compiled in, with its main page "application.xml". */
    std::unique_ptr<sorvane::SkinSource> createSkinSource() override;
    void getBuiltInControllerMappings (std::vector<BuiltInControllerDocument>& documents) override;

    /** The text the edition was built with; the edition's `getDisplayName` answers it. */
    const juce::String& getDisplayNameText() const noexcept { return displayNameText; }

protected:
    juce::String getAnalyticsEndpoint() override { return analyticsEndpoint; }

private:
    juce::String displayNameText;
    juce::String analyticsEndpoint;
};

/** The standalone demo edition: its update id, display name and plug-in file name. */
class QuelbraneDemoProgram : public QuelbraneProgram
{
public:
    using QuelbraneProgram::QuelbraneProgram;

    /** The edition as `main` builds it: "Quelbrane Demo", the deployment's values. */
    QuelbraneDemoProgram();

    juce::String getUpdateApplicationId() override;
    juce::String getDisplayName() override;
    juce::String getPluginFileName() override;
};
} // namespace quelbrane_program
