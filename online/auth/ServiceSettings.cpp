/*
 * Reads settings with a fallback, forms the state text from the program's identity, and passes
 * authorisation pages to a replaceable opener or the default browser.
 */
#include "online/auth/ServiceSettings.h"

#include "framework/program/Program.h"

namespace remote_media
{
juce::String settingOf (const juce::StringPairArray& settings, const char* key, const juce::String& fallback)
{
    // A key present with an empty value gives the empty text, not the fallback.
    auto value = settings.containsKey (key) ? settings.getValue (key, {}) : fallback;
    if (juce::String (key).endsWith ("HOST") || juce::String (key).endsWith ("RELAY"))
        value = value.trimCharactersAtEnd ("/");
    return value;
}

ProgramIdentity ProgramIdentity::current()
{
    if (auto* program = program::Program::getInstance())
        return { program->getApplicationIdentifier(), program->getName() };
    return {};
}

juce::String stateTextOf (const ProgramIdentity& identity)
{
    return "applicationID=" + identity.applicationId + "&applicationFriendlyName=" + identity.name;
}

namespace
{
std::function<void (const juce::URL&)>& browserOpener()
{
    // Created at the first call, so it is ready whichever caller comes first.
    static std::function<void (const juce::URL&)> opener;
    return opener;
}
} // namespace

void openInBrowser (const juce::URL& address)
{
    if (auto& opener = browserOpener())
        opener (address);
    else
        address.launchInDefaultBrowser();
}

void setBrowserOpener (std::function<void (const juce::URL&)> opener)
{
    browserOpener() = std::move (opener);
}
} // namespace remote_media
