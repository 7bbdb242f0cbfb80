#include "framework/program/MainWindowMarker.h"

namespace program
{
namespace
{
juce::Component::SafePointer<juce::Component>& markedWindow()
{
    static juce::Component::SafePointer<juce::Component> window;
    return window;
}
} // namespace

void MainWindowMarker::setMainWindow (juce::Component* window)
{
    markedWindow() = window;
}

juce::Component* MainWindowMarker::getMainWindow()
{
    return markedWindow().getComponent();
}

bool MainWindowMarker::isMovingOrSizing()
{
    auto* window = getMainWindow();
    if (window == nullptr)
        return false;

    // A drag that began on the window itself (not on its content) moves or sizes it.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
        if (auto* source = desktop.getDraggingMouseSource (i))
            if (source->getComponentUnderMouse() == window)
                return true;
    return false;
}
} // namespace program
