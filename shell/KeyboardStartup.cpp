#include "shell/KeyboardStartup.h"

#include "control/centre/ControlCenter.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/KeyboardControllerList.h"
#include "framework/localisation/Localisation.h"
#include "framework/settings/CustomValues.h"
#include "framework/settings/SettingsManager.h"
#include "mapping/circuits/KeyboardControllerMapping.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/circuits/KeyboardPresets.h"
#include "mapping/circuits/PresetCircuit.h"
#include "mapping/mapped/PluginHolder.h"
#include "resources/Resources.h"

namespace quelbrane_shell
{
KeyboardStartup::KeyboardStartup (control::ControlCenter& c, control::AliasTranslator* translator, settings::SettingsManager* s,
                                  const juce::File& programFolder, const juce::String& languageCode)
    : centre (c), settings (s)
{
    // Before any mapping is read: reading one builds its preset's circuit. The program's
    // start-up set the graph plug-in and registered the presets already, with the MIDI
    // ones; a path started alone does both here.
    if (auto& presets = control::KeyboardPresetRegistry::getInstance(); presets.getNumPresets() == 0)
    {
        mapping::PresetCircuit::setGraphPlugin (mapped::PluginHolder::getInstance().getPlugin (programFolder.getFullPathName()));
        control::registerKeyboardPresets (presets, [this] { return trelm::Id (++lastPresetId); });
    }

    addBuiltinController ("keyboard/layouts/pc-qwerty.mappings");
    addBuiltinController ("keyboard/layouts/pc-azerty.mappings");

    mapping = new control::KeyboardControllerMapping (centre, translator != nullptr ? *translator : canonicalTexts);
    auto& list = control::KeyboardControllerList::getInstance();
    // A stored id that no document has leaves the keyboard without a controller:
    // the language's choice would be a guess over the user's own.
    if (const auto storedId = readStoredControllerId(); storedId != 0)
        mapping->setController (list.findController (storedId));
    else if (const int position = chooseControllerPosition (languageCode, list.getCount (false)); position >= 0)
        mapping->setController (list.getController (position));
    centre.addControllerMapping (mapping);

    // From here on a change is the user's choice, and stored.
    mapping->addListener (this);
}

KeyboardStartup::~KeyboardStartup()
{
    // Taking the path down is no choice of controller.
    mapping->removeListener (this);

    // Every controller mapping refers to the centre, and ours to a translator
    // that may be this object's own: the centre lets go of them first.
    centre.clearControllerMappings();
    jassert (mapping->getReferenceCount() == 1);
    mapping = nullptr;

    if (auto* list = control::KeyboardControllerList::getInstanceWithoutCreating())
        for (auto it = builtins.rbegin(); it != builtins.rend(); ++it)
            list->remove (it->get());
    builtins.clear();

    // The presets went with the mappings' circuits; the plug-in outlives every circuit.
    control::KeyboardPresetRegistry::deleteInstance();
    mapping::PresetCircuit::setGraphPlugin (nullptr);
    mapped::PluginHolder::deleteInstance();
}

void KeyboardStartup::addBuiltinController (const char* resourceName)
{
    const auto document = resources::get (resourceName);
    jassert (document.exists());
    if (! document.exists())
        return;
    if (auto controller = control::ControllerFactory::getInstance().createBuiltinController (document.data, document.size))
    {
        control::KeyboardControllerList::getInstance().add (controller, false, true, false);
        builtins.push_back (controller);
    }
}

uint32_t KeyboardStartup::readStoredControllerId() const
{
    if (settings == nullptr)
        return 0;
    const auto stored = settings->getValue (keyboardControllerMappingKey).getCustomAs<settings::ControllerMappingPropertyValue>();
    return stored.has_value() ? (uint32_t) stored->getController() : 0;
}

void KeyboardStartup::controllerChanged (control::ControllerMapping*, core::Ref<control::Controller> controller)
{
    if (settings == nullptr)
        return;
    const auto id = controller != nullptr ? controller->getDocument().getId() : 0u;
    // The id is stored in the value's 32-bit field as it is, read back the same way.
    const settings::ControllerMappingPropertyValue value ({}, {}, (int) id, false, false, false);
    settings->setValue (keyboardControllerMappingKey, settings::PropertyValue (value));
}

int KeyboardStartup::chooseControllerPosition (const juce::String& languageCode, int numControllers)
{
    if (numControllers <= 0)
        return -1;
    return languageCode == "fr" && numControllers > 1 ? 1 : 0;
}

juce::String KeyboardStartup::getInterfaceLanguageCode()
{
    auto language = pelmora::none;
    if (auto* localisation = pelmora::Localisation::getInstanceWithoutCreating())
        language = localisation->getCurrentLanguage();
    if (language == pelmora::none)
        language = pelmora::getUserInterfaceLanguage();
    return language == pelmora::none ? juce::String() : language.getCode();
}

bool KeyboardStartup::CanonicalTexts::textToAddress (const juce::String& text, control::ControlAddress& address)
{
    return address.fromString (text);
}

juce::String KeyboardStartup::CanonicalTexts::addressToText (const control::ControlAddress& address)
{
    return address.toString();
}
} // namespace quelbrane_shell
