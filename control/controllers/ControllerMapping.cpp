#include "control/controllers/ControllerMapping.h"

#include "control/controllers/XmlControllerDocument.h"

namespace control
{
ControllerMapping::ControllerMapping (core::Ref<EventMappingSet> input, core::Ref<OutputMappingSet> output, AliasTranslator& translator)
    : inputSet (std::move (input)), outputSet (std::move (output)), owner (translator)
{
    jassert (inputSet != nullptr);
    inputSet->addListener (this);
}

ControllerMapping::~ControllerMapping()
{
    cancelPendingUpdate();
    inputSet->removeListener (this);
}

void ControllerMapping::propertiesChanged()
{
}

void ControllerMapping::controlStateChanged (const ControlState&)
{
}

void ControllerMapping::setController (core::Ref<Controller> newController)
{
    if (newController == controller)
        return;

    // An edit still waiting to be written back belongs to the controller it was
    // made for, not to the one that comes next.
    handleUpdateNowIfNeeded();

    controller = newController;

    if (auto* document = getUsableDocument())
        loadSets (*document);
    else
        emptySets();

    propertiesChanged();
    core::UnaryNotification<ControllerMapping, ControllerMappingListener, core::Ref<Controller>,
                            &ControllerMappingListener::controllerChanged>
        notification (controller);
    notify (this, notification);
}

XmlControllerDocument* ControllerMapping::getUsableDocument() const
{
    auto* document = controller != nullptr ? dynamic_cast<XmlControllerDocument*> (&controller->getDocument()) : nullptr;
    return document != nullptr && document->getKind() == getKind() ? document : nullptr;
}

void ControllerMapping::loadSets (const XmlControllerDocument& document)
{
    {
        const QuietInput quiet (*this);
        inputSet->clear();
        auto* input = document.getInputMappings();
        inputRefused = input != nullptr && ! inputSet->readXml (*input, owner);
    }

    outputRefused = false;
    if (outputSet != nullptr)
    {
        outputSet->clear();
        if (auto* output = document.getOutputMappings())
        {
            outputRefused = ! outputSet->readXml (*output, owner);
            outputSet->sendDeviceEvent ("Startup", 0);
        }
        inputSet->setOutputMappingSet (outputSet.get());
    }
}

void ControllerMapping::emptySets()
{
    inputRefused = outputRefused = false;
    {
        const QuietInput quiet (*this);
        inputSet->clear();
    }

    if (outputSet != nullptr)
    {
        outputSet->sendDeviceEvent ("Shutdown", 0);
        outputSet->clear();
    }
}

void ControllerMapping::resolveMappings (int32_t stamp)
{
    if (controller == nullptr)
        return;

    {
        const QuietInput quiet (*this);
        inputSet->resolveMappings (stamp, owner);
    }

    if (outputSet != nullptr)
        outputSet->resolveMappings (stamp, owner);
}

void ControllerMapping::updateOutputFromInput()
{
    if (outputSet != nullptr)
        outputSet->updateFromInputMappings (inputSet->getMappingTable());
}

void ControllerMapping::mappingsChanged (EventMappingSet*)
{
    triggerAsyncUpdate();
}

void ControllerMapping::handleAsyncUpdate()
{
    // Only a document of this mapping's kind takes its mappings: a controller of
    // another kind counts as none.
    auto* document = getUsableDocument();
    if (document == nullptr)
        return;

    const auto input = inputSet->createXml (owner);
    if (input == nullptr)
        return;
    // An element a set refused stays in the document as it was read: the set holds
    // none of it, so writing the set's mappings over it would lose it from disk.
    if (! inputRefused)
        document->setInputMappings (*input, true);

    if (outputSet != nullptr)
    {
        updateOutputFromInput();
        if (const auto output = outputSet->createXml (owner); output != nullptr && ! outputRefused)
            document->setOutputMappings (*output, true);
    }
}
} // namespace control
