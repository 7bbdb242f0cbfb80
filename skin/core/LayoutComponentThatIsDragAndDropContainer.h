#pragma once

#include "skin/core/LayoutComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvane
{
/** The layout component at the root of a page (its body): besides the page's layout,
    style and script hooks it hosts juce drag and drop, so that any widget of the page can
    start a drag that the page's drop targets receive.

    Made by the component factory for the page's body element; otherwise exactly a
    `LayoutComponent`. Message thread only. */
class LayoutComponentThatIsDragAndDropContainer : public LayoutComponent,
                                                  public juce::DragAndDropContainer
{
public:
    LayoutComponentThatIsDragAndDropContainer (juce::Component* widget, const LayoutComponentStyle* style,
                                               SkinSource* skinSource, bool ownsWidget, bool childrenNotOwned = false);
    ~LayoutComponentThatIsDragAndDropContainer() override;

    /** False: a drag that leaves the program carries no files to other programs. */
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;

private:
    JUCE_DECLARE_NON_COPYABLE (LayoutComponentThatIsDragAndDropContainer)
};
} // namespace sorvane
