#include "skin/widgets/ColourIdProviders.h"

#include "skin/core/ColourIdRegistry.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace sorvane
{
namespace
{
struct NamedColourId
{
    const char* name;
    int id;
};

// The name is the class and the enumerator as written in code, so a skin author finds it in
// JUCE's documentation.
#define SORVANE_COLOUR_ID(type, id) NamedColourId { #type "::" #id, juce::type::id }

const NamedColourId juceColourIds[] = {
    SORVANE_COLOUR_ID (AlertWindow, backgroundColourId),
    SORVANE_COLOUR_ID (AlertWindow, textColourId),
    SORVANE_COLOUR_ID (AlertWindow, outlineColourId),
    SORVANE_COLOUR_ID (BubbleComponent, backgroundColourId),
    SORVANE_COLOUR_ID (BubbleComponent, outlineColourId),
    SORVANE_COLOUR_ID (CaretComponent, caretColourId),
    SORVANE_COLOUR_ID (ComboBox, backgroundColourId),
    SORVANE_COLOUR_ID (ComboBox, textColourId),
    SORVANE_COLOUR_ID (ComboBox, outlineColourId),
    SORVANE_COLOUR_ID (ComboBox, buttonColourId),
    SORVANE_COLOUR_ID (ComboBox, arrowColourId),
    SORVANE_COLOUR_ID (ComboBox, focusedOutlineColourId),
    SORVANE_COLOUR_ID (DirectoryContentsDisplayComponent, highlightColourId),
    SORVANE_COLOUR_ID (DirectoryContentsDisplayComponent, textColourId),
    SORVANE_COLOUR_ID (DocumentWindow, textColourId),
    SORVANE_COLOUR_ID (DrawableButton, textColourId),
    SORVANE_COLOUR_ID (DrawableButton, textColourOnId),
    SORVANE_COLOUR_ID (DrawableButton, backgroundColourId),
    SORVANE_COLOUR_ID (DrawableButton, backgroundOnColourId),
    SORVANE_COLOUR_ID (FileBrowserComponent, currentPathBoxBackgroundColourId),
    SORVANE_COLOUR_ID (FileBrowserComponent, currentPathBoxTextColourId),
    SORVANE_COLOUR_ID (FileBrowserComponent, currentPathBoxArrowColourId),
    SORVANE_COLOUR_ID (FileBrowserComponent, filenameBoxBackgroundColourId),
    SORVANE_COLOUR_ID (FileBrowserComponent, filenameBoxTextColourId),
    SORVANE_COLOUR_ID (GroupComponent, outlineColourId),
    SORVANE_COLOUR_ID (GroupComponent, textColourId),
    SORVANE_COLOUR_ID (HyperlinkButton, textColourId),
    SORVANE_COLOUR_ID (Label, backgroundColourId),
    SORVANE_COLOUR_ID (Label, textColourId),
    SORVANE_COLOUR_ID (Label, outlineColourId),
    SORVANE_COLOUR_ID (Label, backgroundWhenEditingColourId),
    SORVANE_COLOUR_ID (Label, textWhenEditingColourId),
    SORVANE_COLOUR_ID (Label, outlineWhenEditingColourId),
    SORVANE_COLOUR_ID (ListBox, backgroundColourId),
    SORVANE_COLOUR_ID (ListBox, outlineColourId),
    SORVANE_COLOUR_ID (ListBox, textColourId),
    SORVANE_COLOUR_ID (PopupMenu, backgroundColourId),
    SORVANE_COLOUR_ID (PopupMenu, textColourId),
    SORVANE_COLOUR_ID (PopupMenu, headerTextColourId),
    SORVANE_COLOUR_ID (PopupMenu, highlightedBackgroundColourId),
    SORVANE_COLOUR_ID (PopupMenu, highlightedTextColourId),
    SORVANE_COLOUR_ID (ProgressBar, backgroundColourId),
    SORVANE_COLOUR_ID (ProgressBar, foregroundColourId),
    SORVANE_COLOUR_ID (ResizableWindow, backgroundColourId),
    SORVANE_COLOUR_ID (ScrollBar, backgroundColourId),
    SORVANE_COLOUR_ID (ScrollBar, thumbColourId),
    SORVANE_COLOUR_ID (ScrollBar, trackColourId),
    SORVANE_COLOUR_ID (Slider, backgroundColourId),
    SORVANE_COLOUR_ID (Slider, thumbColourId),
    SORVANE_COLOUR_ID (Slider, trackColourId),
    SORVANE_COLOUR_ID (Slider, rotarySliderFillColourId),
    SORVANE_COLOUR_ID (Slider, rotarySliderOutlineColourId),
    SORVANE_COLOUR_ID (Slider, textBoxTextColourId),
    SORVANE_COLOUR_ID (Slider, textBoxBackgroundColourId),
    SORVANE_COLOUR_ID (Slider, textBoxHighlightColourId),
    SORVANE_COLOUR_ID (Slider, textBoxOutlineColourId),
    SORVANE_COLOUR_ID (TabbedButtonBar, tabOutlineColourId),
    SORVANE_COLOUR_ID (TabbedButtonBar, tabTextColourId),
    SORVANE_COLOUR_ID (TabbedButtonBar, frontOutlineColourId),
    SORVANE_COLOUR_ID (TabbedButtonBar, frontTextColourId),
    SORVANE_COLOUR_ID (TabbedComponent, backgroundColourId),
    SORVANE_COLOUR_ID (TabbedComponent, outlineColourId),
    SORVANE_COLOUR_ID (TableHeaderComponent, textColourId),
    SORVANE_COLOUR_ID (TableHeaderComponent, backgroundColourId),
    SORVANE_COLOUR_ID (TableHeaderComponent, outlineColourId),
    SORVANE_COLOUR_ID (TableHeaderComponent, highlightColourId),
    SORVANE_COLOUR_ID (TextButton, buttonColourId),
    SORVANE_COLOUR_ID (TextButton, buttonOnColourId),
    SORVANE_COLOUR_ID (TextButton, textColourOffId),
    SORVANE_COLOUR_ID (TextButton, textColourOnId),
    SORVANE_COLOUR_ID (TextEditor, backgroundColourId),
    SORVANE_COLOUR_ID (TextEditor, textColourId),
    SORVANE_COLOUR_ID (TextEditor, highlightColourId),
    SORVANE_COLOUR_ID (TextEditor, highlightedTextColourId),
    SORVANE_COLOUR_ID (TextEditor, outlineColourId),
    SORVANE_COLOUR_ID (TextEditor, focusedOutlineColourId),
    SORVANE_COLOUR_ID (TextEditor, shadowColourId),
    SORVANE_COLOUR_ID (ToggleButton, textColourId),
    SORVANE_COLOUR_ID (ToggleButton, tickColourId),
    SORVANE_COLOUR_ID (ToggleButton, tickDisabledColourId),
    SORVANE_COLOUR_ID (Toolbar, backgroundColourId),
    SORVANE_COLOUR_ID (Toolbar, separatorColourId),
    SORVANE_COLOUR_ID (Toolbar, buttonMouseOverBackgroundColourId),
    SORVANE_COLOUR_ID (Toolbar, buttonMouseDownBackgroundColourId),
    SORVANE_COLOUR_ID (Toolbar, labelTextColourId),
    SORVANE_COLOUR_ID (Toolbar, editingModeOutlineColourId),
    SORVANE_COLOUR_ID (TooltipWindow, backgroundColourId),
    SORVANE_COLOUR_ID (TooltipWindow, textColourId),
    SORVANE_COLOUR_ID (TooltipWindow, outlineColourId),
    SORVANE_COLOUR_ID (TreeView, backgroundColourId),
    SORVANE_COLOUR_ID (TreeView, linesColourId),
    SORVANE_COLOUR_ID (TreeView, dragAndDropIndicatorColourId),
    SORVANE_COLOUR_ID (TreeView, selectedItemBackgroundColourId),
    SORVANE_COLOUR_ID (TreeView, oddItemsColourId),
    SORVANE_COLOUR_ID (TreeView, evenItemsColourId),
};

#undef SORVANE_COLOUR_ID
} // namespace

void registerColourIdProviders (ColourIdRegistry& registry)
{
    for (auto& entry : juceColourIds)
        registry.registerColourId (entry.name, entry.id);
}
} // namespace sorvane
