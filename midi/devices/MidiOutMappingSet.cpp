#include "midi/devices/MidiOutMappingSet.h"

#include "control/aliases/AliasTranslator.h"
#include "midi/devices/MidiMessageInvoker.h"

namespace midi
{
MidiOutMappingSet::MidiOutMappingSet (control::Controller* controller)
    : control::OutputMappingSet (controller),
      input (new control::ControlStatePin (this)),
      enablingInput (new mapping::LogicPin (this)),
      output (new MidiBufferPin (this)),
      enabledPin (new mapping::LogicPin (this))
{
    addInputPin ("input", input, "");
    addInputPin ("enablingInput", enablingInput, "on");
    addOutputPin ("output", output);
    addOutputPin ("enabledPin", enabledPin);
}

MidiOutMappingSet::~MidiOutMappingSet()
{
    cancelPendingUpdate();
}

void MidiOutMappingSet::setMessageInvoker (MidiMessageInvoker* invoker)
{
    const OperationLock hold (*this);
    messageInvoker = invoker;
    if (messageInvoker != nullptr)
        messageInvoker->setRefreshAddresses (mappedAddresses);
}

std::set<control::ControlAddress> MidiOutMappingSet::getMappedAddresses()
{
    const OperationLock hold (*this);
    return mappedAddresses;
}

void MidiOutMappingSet::inputChanged (mapping::ChipPin* pin)
{
    if (pin != enablingInput)
        return;

    if (enablingInput->getValue())
    {
        if (! enabledPin->getValue())
        {
            enabledPin->setValue (true);
            sendDeviceEvent ("Startup", 0);
        }
    }
    else if (enabledPin->getValue())
    {
        // The stop's messages are queued while the output is still enabled; the pin
        // goes off only once the message thread has delivered them.
        sendDeviceEvent ("Shutdown", 0);
        triggerAsyncUpdate();
    }
}

void MidiOutMappingSet::handleAsyncUpdate()
{
    const OperationLock hold (*this);
    if (! enablingInput->getValue() && enabledPin->getValue())
        enabledPin->setValue (false);
}

void MidiOutMappingSet::sendDeviceEvent (const juce::String&, int) {}

bool MidiOutMappingSet::readXmlLocked (const juce::XmlElement& element, control::AliasTranslator& translator)
{
    stored = std::make_unique<juce::XmlElement> (element);
    readMappedAddresses (translator);
    return true;
}

void MidiOutMappingSet::readMappedAddresses (control::AliasTranslator& translator)
{
    std::set<control::ControlAddress> addresses;
    if (stored != nullptr)
        for (auto* mapping : stored->getChildWithTagNameIterator ("mapping"))
        {
            auto* controlElement = mapping->getChildByName ("control");
            if (controlElement == nullptr)
                continue;
            control::ControlAddress address;
            const auto alias = controlElement->getStringAttribute ("alias");
            if (alias.isNotEmpty() && translator.textToAddress (alias, address))
                addresses.insert (address);
        }
    setMappedAddresses (std::move (addresses));
}

std::unique_ptr<juce::XmlElement> MidiOutMappingSet::createXmlLocked (control::AliasTranslator&)
{
    if (stored != nullptr)
        return std::make_unique<juce::XmlElement> (*stored);
    return std::make_unique<juce::XmlElement> ("output-mappings");
}

void MidiOutMappingSet::resolveMappingsLocked (int32_t, control::AliasTranslator& translator)
{
    // Aliases that named no control when the element was read may name one now.
    readMappedAddresses (translator);
}

void MidiOutMappingSet::clearLocked()
{
    stored.reset();
    setMappedAddresses ({});
}

void MidiOutMappingSet::setMappedAddresses (std::set<control::ControlAddress> addresses)
{
    mappedAddresses = std::move (addresses);
    if (messageInvoker != nullptr)
        messageInvoker->setRefreshAddresses (mappedAddresses);
}
} // namespace midi
