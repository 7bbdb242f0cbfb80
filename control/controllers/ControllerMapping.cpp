#include "control/controllers/ControllerMapping.h"

namespace control
{
ControllerMapping::ControllerMapping (int mappingKind) : kind (mappingKind)
{
}

ControllerMapping::~ControllerMapping() = default;

int ControllerMapping::getKind() const
{
    return kind;
}

void ControllerMapping::setController (core::Ref<Controller> newController)
{
    if (newController == controller)
        return;

    controller = newController;

    auto* document = controller != nullptr ? dynamic_cast<XmlControllerDocument*> (&controller->getDocument()) : nullptr;
    if (document != nullptr && document->getKind() == getKind())
        readMappings (document->getInputMappings(), document->getOutputMappings());
    else
        clearMappings();

    propertiesChanged();
    core::UnaryNotification<ControllerMapping, ControllerMappingListener, core::Ref<Controller>,
                            &ControllerMappingListener::controllerChanged>
        notification (controller);
    notify (this, notification);
}

void ControllerMapping::clearMappings()
{
}

void ControllerMapping::readMappings (const juce::XmlElement*, const juce::XmlElement*)
{
}

void ControllerMapping::propertiesChanged()
{
}
} // namespace control
