/*
 * Matches an input device's name to a known controller and builds or deletes the process-wide list
 * that is searched. A search compares full names first and falls back to names stripped of their
 * device number. Creation fills a new list with the built-in documents, then optionally the
 * user's, before installing it as the instance.
 */
#include "midi/devices/MidiControllerList.h"

#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerKind.h"

namespace midi
{
juce::String MidiControllerList::withoutDeviceNumber (const juce::String& name)
{
    const auto open = name.lastIndexOfChar ('(');
    if (open < 0)
        return name.trim();
    const auto close = name.indexOfChar (open, ')');
    if (close < 0)
        return name.trim();

    // Only a number as the system writes it: no sign of its own making, no leading zero.
    const auto group = name.substring (open, close + 1);
    // For "Deck (02)" the digits parse to 2, which is written back as "(2)" and differs from
    // "(02)", so the name stays whole.
    const auto number = name.substring (open + 1).getIntValue();
    if (group != "(" + juce::String (number) + ")")
        return name.trim();
    return name.upToFirstOccurrenceOf ("(", false, true).trimEnd().trim();
}

core::Ref<control::Controller> MidiControllerList::findControllerForDevice (const juce::String& deviceName) const
{
    const auto device = deviceName.trim();
    // An exact match further down must win over an earlier model match: with "Deck" listed before
    // "Deck (2)", device "Deck (2)" gets the latter.
    std::vector<std::pair<juce::String, core::Ref<control::Controller>>> seen;
    for (int i = 0; i < getCount (true); ++i)
    {
        auto controller = getController (i);
        const auto pcDevice = controller->getDocument().getInfo().getProperty (control::ControllerInfo::pcDevice);
        if (pcDevice.trim() == device)
            return controller;
        seen.emplace_back (pcDevice, controller);
    }

    const auto deviceModel = withoutDeviceNumber (deviceName);
    for (const auto& [pcDevice, controller] : seen)
        if (withoutDeviceNumber (pcDevice) == deviceModel)
            return controller;
    return {};
}

void createMidiControllerList (const std::vector<BuiltinControllerDocument>& builtins, bool loadUserControllers)
{
    deleteMidiControllerList();
    auto list = std::make_unique<MidiControllerList>();
    auto& factory = control::ControllerFactory::getInstance();
    for (const auto& document : builtins)
        list->add (factory.createBuiltinController (document.data, document.size), document.hidden, true, false);
    if (loadUserControllers)
        factory.loadControllers (control::ControllerKind::midi, *list);
    // Until this hand-over the unique_ptr owns the list and frees it if loading throws.
    MidiControllerList::setInstance (list.release());
}

void deleteMidiControllerList()
{
    MidiControllerList::deleteInstance();
}
} // namespace midi
