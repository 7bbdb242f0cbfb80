#include "skin/widgets/StylableImageSliderComponent.h"

namespace sorvane
{
void StylableImageSliderComponent::showGhostControlValue (double normal)
{
    setGhostValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, normal)));
}

bool StylableImageSliderComponent::callValueListeners()
{
    const juce::Component::BailOutChecker checker (this);
    for (int i = valueListeners.size(); --i >= 0;)
    {
        // A listener may remove others (or itself) while it is told.
        if (i >= valueListeners.size())
            continue;
        valueListeners.getUnchecked (i)->imageSliderValueChanged (*this);
        if (checker.shouldBailOut())
            return false;
    }
    return true;
}
} // namespace sorvane
