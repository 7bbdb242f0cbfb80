/*
 * Builds the items of a toolbar on request: buttons with icons drawn as vector paths, and a text
 * field that wraps a plain text editor. The toolbar asks the factory for ids, then hands them one
 * at a time to createItem, which goes through makeButton for the buttons and creates the field
 * directly. The console is wired in as listener during creation, so clicks and edits go straight
 * to it and the factory keeps no list of what it made. Both hold the console by reference, so it
 * must outlive them.
 */
#include "skin/scripting/DeveloperConsoleToolbar.h"

#include "skin/scripting/DeveloperConsole.h"

namespace sorvane
{
namespace developer_console_icons
{
/** A 24 x 24 icon: the outline stroked 2 units wide, filled as one shape. */
std::unique_ptr<juce::Drawable> strokedIcon (const juce::Path& outline)
{
    juce::Path shape;
    // The stroke becomes a closed shape that reaches one unit to either side of the outline: a
    // horizontal line at y = 21 covers 20 to 22. The drawable then needs only a fill.
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (shape, outline);
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (shape);
    icon->setFill (juce::Colours::lightgrey);
    return icon;
}
} // namespace developer_console_icons

//==============================================================================
CustomToolbarTextEditor::CustomToolbarTextEditor (juce::TextEditor::Listener& listenerToUse)
    : juce::ToolbarItemComponent (itemId, "Custom Toolbar TextEditor", false),
      listener (listenerToUse)
{
    setComponentID (juce::String (itemId));
    // The base constructor took its label as the component name; this replaces it.
    setName (DeveloperConsoleToolbarItemFactory::searchName);

    editor.setMultiLine (false);
    editor.setTextToShowWhenEmpty ("search", juce::Colour (0xff808080));
    editor.addListener (&listener);
    addAndMakeVisible (editor);
}

CustomToolbarTextEditor::~CustomToolbarTextEditor()
{
    // The editor is a member, so it still exists here and can let go of the listener before it is
    // destroyed.
    editor.removeListener (&listener);
}

bool CustomToolbarTextEditor::getToolbarItemSizes (int, bool isToolbarVertical, int& preferredSize, int& minSize, int& maxSize)
{
    // Returning false tells the toolbar to leave the item out in this orientation; the size
    // arguments stay untouched.
    if (isToolbarVertical)
        return false;
    preferredSize = preferredWidth;
    minSize = minimumWidth;
    maxSize = maximumWidth;
    return true;
}

// Nothing to draw: the editor is a child component and paints itself.
void CustomToolbarTextEditor::paintButtonArea (juce::Graphics&, int, int, bool, bool)
{
}

void CustomToolbarTextEditor::contentAreaChanged (const juce::Rectangle<int>& newArea)
{
    // A 150 x 40 area gives a 148 x 22 editor, a 150 x 20 area 148 x 18. The outer jmax keeps an
    // area under 2 pixels from giving a negative size.
    editor.setSize (juce::jmax (0, newArea.getWidth() - 2), juce::jmax (0, juce::jmin (newArea.getHeight() - 2, maximumEditorHeight)));
    // Centring uses the current size, so it has to follow setSize.
    editor.setCentrePosition (newArea.getCentre());
}

//==============================================================================
DeveloperConsoleToolbarItemFactory::DeveloperConsoleToolbarItemFactory (DeveloperConsoleComponent& consoleToUse)
    : console (consoleToUse)
{
}

DeveloperConsoleToolbarItemFactory::~DeveloperConsoleToolbarItemFactory() = default;

void DeveloperConsoleToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    ids.addArray ({ clearItem, reloadSkinItem, keepLogItem, searchItem });
}

void DeveloperConsoleToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    ids.addArray ({ clearItem, reloadSkinItem, keepLogItem, searchItem });
}

// The caller takes ownership of the new item; an unknown id gives nullptr.
juce::ToolbarItemComponent* DeveloperConsoleToolbarItemFactory::createItem (int itemId)
{
    switch (itemId)
    {
        case clearItem: return makeButton (itemId, clearName, makeEraseIcon(), nullptr);
        case reloadSkinItem: return makeButton (itemId, reloadSkinName, makeReloadIcon(), nullptr);
        case keepLogItem:
        {
            auto* button = makeButton (itemId, keepLogName, makeReloadIcon(), makeDebugIcon());
            // The console is already listening, so the state is set without a notification.
            button->setToggleState (console.isKeepingLog(), juce::dontSendNotification);
            return button;
        }
        case attachDebuggerItem:
        {
            // The console passes the state after the click, so each click flips it first.
            auto* button = makeButton (itemId, attachDebuggerName, makeDebugIcon(), nullptr);
            button->setClickingTogglesState (true);
            return button;
        }
        case searchItem: return new CustomToolbarTextEditor (console);
        default: return nullptr;
    }
}

juce::ToolbarItemComponent* DeveloperConsoleToolbarItemFactory::makeButton (int itemId, const juce::String& label, std::unique_ptr<juce::Drawable> normal, std::unique_ptr<juce::Drawable> toggledOn)
{
    auto* button = new juce::ToolbarButton (itemId, label, std::move (normal), std::move (toggledOn));
    button->setComponentID (juce::String (itemId));
    button->setName (label);
    button->addListener (&console);
    return button;
}

std::unique_ptr<juce::Drawable> DeveloperConsoleToolbarItemFactory::makeEraseIcon()
{
    // An eraser lying on a slant over the line it wipes.
    juce::Path outline;
    outline.startNewSubPath (9.0f, 19.0f);
    outline.lineTo (3.5f, 13.5f);
    outline.lineTo (13.5f, 3.5f);
    outline.lineTo (20.5f, 10.5f);
    outline.lineTo (12.0f, 19.0f);
    outline.closeSubPath();
    outline.startNewSubPath (8.0f, 9.0f);
    outline.lineTo (15.0f, 16.0f);
    outline.startNewSubPath (12.0f, 21.0f);
    outline.lineTo (21.0f, 21.0f);
    return developer_console_icons::strokedIcon (outline);
}

std::unique_ptr<juce::Drawable> DeveloperConsoleToolbarItemFactory::makeReloadIcon()
{
    // Three quarters of a circle ending in an arrow head.
    juce::Path outline;
    // Angles run clockwise from the top: the arc starts at (20, 12), passes the bottom and the
    // left, and ends at (12, 4), the corner of the arrow head below.
    outline.addCentredArc (12.0f, 12.0f, 8.0f, 8.0f, 0.0f, juce::MathConstants<float>::halfPi, juce::MathConstants<float>::twoPi, true);
    outline.startNewSubPath (12.0f, 0.5f);
    outline.lineTo (12.0f, 4.0f);
    outline.lineTo (8.5f, 4.0f);
    return developer_console_icons::strokedIcon (outline);
}

std::unique_ptr<juce::Drawable> DeveloperConsoleToolbarItemFactory::makeDebugIcon()
{
    // A bug: head, body split down the back, three legs a side.
    juce::Path outline;
    outline.addEllipse (9.5f, 2.5f, 5.0f, 4.0f);
    outline.addEllipse (7.0f, 7.0f, 10.0f, 14.0f);
    outline.startNewSubPath (12.0f, 8.0f);
    outline.lineTo (12.0f, 20.0f);
    for (const float y : { 10.0f, 14.0f, 18.0f })
    {
        // Each pass draws one leg and its mirror image about x = 12: for y = 10, (7, 10) to (3,
        // 8.5) and (17, 10) to (21, 8.5).
        outline.startNewSubPath (7.0f, y);
        outline.lineTo (3.0f, y - 1.5f);
        outline.startNewSubPath (17.0f, y);
        outline.lineTo (21.0f, y - 1.5f);
    }
    return developer_console_icons::strokedIcon (outline);
}
} // namespace sorvane
