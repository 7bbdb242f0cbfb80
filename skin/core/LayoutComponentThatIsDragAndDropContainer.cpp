/*
 * Forwards construction to `LayoutComponent` unchanged, since the drag and drop base needs no
 * setup here, and turns down file drags that leave the program.
 */
#include "skin/core/LayoutComponentThatIsDragAndDropContainer.h"

namespace sorvane
{
LayoutComponentThatIsDragAndDropContainer::LayoutComponentThatIsDragAndDropContainer (
    juce::Component* widget, const LayoutComponentStyle* style, SkinSource* skinSource, bool ownsWidget,
    bool childrenNotOwned)
    : LayoutComponent (widget, style, skinSource, ownsWidget, childrenNotOwned)
{
}

LayoutComponentThatIsDragAndDropContainer::~LayoutComponentThatIsDragAndDropContainer() = default;

bool LayoutComponentThatIsDragAndDropContainer::shouldDropFilesWhenDraggedExternally (
    const juce::DragAndDropTarget::SourceDetails&, juce::StringArray&, bool&)
{
    // The file list stays untouched too.
    return false;
}
} // namespace sorvane
