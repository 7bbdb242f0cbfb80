#include "shell/QuelbraneProgramer.h"

#include "shell/ProgramEditor.h"
#include "skin/core/SkinSource.h"

namespace quelbrane_program
{
QuelbraneProgramer::QuelbraneProgramer (const juce::String& name, const juce::String& companyName,
                                        const juce::String& applicationIdentifier, const juce::String& analyticsTrackingId,
                                        const program::Version& version, const juce::URL& mainWebAddress,
                                        const juce::URL& secondWebAddress)
    : Program (name, companyName, applicationIdentifier, analyticsTrackingId, version, mainWebAddress, secondWebAddress)
{
}

QuelbraneProgramer::~QuelbraneProgramer() = default;

juce::String QuelbraneProgramer::getSkinFilePath() { return {}; }
std::unique_ptr<sorvane::SkinSource> QuelbraneProgramer::createSkinSource() { return nullptr; }
juce::String QuelbraneProgramer::getDisplayName() { return {}; }
juce::String QuelbraneProgramer::getPluginFileName() { return {}; }
juce::Component* QuelbraneProgramer::createAboutComponent() { return nullptr; }
void QuelbraneProgramer::getBuiltInControllerMappings (std::vector<BuiltInControllerDocument>&) {}
int QuelbraneProgramer::getProductVariant() { return 0; }
void QuelbraneProgramer::onProgramVersionChanged() {}

quelbrane_engine::SessionAudioProcessor* QuelbraneProgramer::getSessionProcessor() const
{
    return editor != nullptr ? editor->getSessionProcessor() : nullptr;
}
} // namespace quelbrane_program
