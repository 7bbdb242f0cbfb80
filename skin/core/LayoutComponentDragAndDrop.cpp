/*
 * Carries item and file drags over a layout component from the first question to the drop. Handler
 * scripts run through the current host decide whether a drag is of interest and act on what is
 * dropped. While a drag is over the component, the highlight is painted over its children or, when
 * its behaviour is heavyweight, in a separate desktop window that passes its drag calls back here.
 * That window holds a bare pointer to the background painter, so it has to go before the painter
 * does. Listeners and scripts may delete the component in the middle of a call, which is why the
 * item drag methods check for that before they continue.
 */
#include "skin/core/LayoutComponent.h"

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponentDropWindow.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutComponentPainter.h"
#include "skin/core/ScriptHost.h"
#include "skin/core/ScriptText.h"

namespace sorvane
{
namespace layout_component_drag_and_drop
{
/** The cursors of accepted and refused drags: both the normal cursor, so a refused drag
    looks like an accepted one until the drop is declined. */
juce::MouseCursor dragCursor (bool refused)
{
    juce::ignoreUnused (refused);
    return juce::MouseCursor (juce::MouseCursor::NormalCursor);
}

// Null when the mouse is over none of this application's components, so callers test the result or
// merely compare it.
juce::Component* componentUnderMouse()
{
    return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
}

/** The character as a JSON string holds it: quotes, backslashes and control characters
    escaped, everything else as it is. */
void appendJsonCharacter (juce::String& text, juce::juce_wchar c)
{
    if (c == '"' || c == '\\')
    {
        text << '\\';
        text += c;
    }
    else if (c < 0x20 || c == 0x7f)
    {
        text << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
    }
    else
    {
        text += c;
    }
}
} // namespace layout_component_drag_and_drop

// Builds the JSON array that the file handlers receive as their argument: the two names a"b and c
// become ["a\"b","c"], and an empty list becomes [].
juce::String LayoutComponent::filePathsText (const juce::StringArray& paths)
{
    // Not juce::JSON: it writes a bell as "\a", which JSON.parse refuses, and splits a
    // character beyond 16 bits into an escaped pair that juce's own reader does not join.
    juce::String text ("[");
    for (int i = 0; i < paths.size(); ++i)
    {
        if (i > 0)
            text << ",";
        text << '"';
        // getAndAdvance steps by whole characters, so one beyond 16 bits is copied in one piece
        // instead of as two halves.
        for (auto p = paths[i].getCharPointer(); ! p.isEmpty();)
            layout_component_drag_and_drop::appendJsonCharacter (text, p.getAndAdvance());
        text << '"';
    }
    return text + "]";
}

//==============================================================================
LayoutComponent::Window::Window (LayoutComponentPainter* ownersPainter, LayoutComponent& ownerComponent)
    : painter (ownersPainter), owner (ownerComponent)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setOpaque (false);
    setName (owner.getName() + " Window");
    placeOverOwner();
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

LayoutComponent::Window::~Window()
{
    // The desktop keeps a plain pointer to the listener, so it must be taken off before the window
    // is gone.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    removeFromDesktop();
}

void LayoutComponent::Window::placeOverOwner()
{
    // Also called for a window already in use, which then only moves and shows again. Desktop
    // windows are placed in screen coordinates, hence the owner's screen bounds.
    if (! isOnDesktop())
        addToDesktop (styleFlags);
    setBounds (owner.getScreenBounds());
    setVisible (true);
}

void LayoutComponent::Window::paint (juce::Graphics& g)
{
    if (painter != nullptr)
    {
        // The owner paints with this same painter and sizes it to itself, so the size is set again
        // before each paint here.
        painter->setSize (getWidth(), getHeight());
        painter->paint (g);
        return;
    }
    g.fillAll (juce::Colour (fallbackArgb));
}

void LayoutComponent::Window::itemDragExit (const SourceDetails& details)
{
    // Taken into a local because the calls below can delete this window, after which the member
    // could no longer be read.
    auto& ownerComponent = owner;
    // A listener may delete the owner, and this window with it.
    juce::Component::BailOutChecker checker (&ownerComponent);
    ownerComponent.itemDragExit (details);
    if (checker.shouldBailOut())
        return;
    ownerComponent.restoreCursors();
    // Deletes this window: nothing of it is used after.
    ownerComponent.discardDropWindow();
}

void LayoutComponent::Window::fileDragExit (const juce::StringArray& files)
{
    auto& ownerComponent = owner;
    // No deletion check is needed between these two calls: the owner's file exit runs no listeners
    // or scripts.
    ownerComponent.fileDragExit (files);
    ownerComponent.discardDropWindow();
}

//==============================================================================
void LayoutComponent::createDropPainters()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (dropBackgroundPainter == nullptr)
        dropBackgroundPainter = LayoutComponentPainter::make (LayoutComponentPainter::Kind::background);
    if (dropBorderPainter == nullptr)
        dropBorderPainter = LayoutComponentPainter::make (LayoutComponentPainter::Kind::border);
    dropBackgroundPainter->setSize (getWidth(), getHeight());
    dropBorderPainter->setSize (getWidth(), getHeight());
}

void LayoutComponent::remakeDropPainters()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (dropBackgroundPainter == nullptr && dropBorderPainter == nullptr)
        return;
    // The window paints with the background painter it was given.
    discardDropWindow();
    // Styles applied to the old painters are not carried over here; setDropHighlightStyle has to
    // be called again for the new ones.
    dropBackgroundPainter.reset();
    dropBorderPainter.reset();
    createDropPainters();
}

void LayoutComponent::createDragImagePainter()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (dragImagePainter == nullptr)
        dragImagePainter = LayoutComponentPainter::make (LayoutComponentPainter::Kind::background);
}

// Reaches only painters that already exist: a style given before createDropPainters is not kept
// for later.
void LayoutComponent::setDropHighlightStyle (const LayoutComponentStyle& style, SkinSource* skin)
{
    if (dropBackgroundPainter != nullptr)
        dropBackgroundPainter->applyStyle (style, skin);
    if (dropBorderPainter != nullptr)
        dropBorderPainter->applyStyle (style, skin);
}

void LayoutComponent::setDragImageStyle (const LayoutComponentStyle& style, SkinSource* skin)
{
    if (dragImagePainter == nullptr)
        return;
    dragImagePainter->applyStyle (style, skin);
    hasDragImageClass = true;
}

juce::Image LayoutComponent::createDragImage() const
{
    if (! hasDragImageClass || dragImagePainter == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return {};
    // Cleared on creation, so whatever the painter leaves untouched stays transparent in the drag
    // image.
    juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Graphics g (image);
    dragImagePainter->setSize (getWidth(), getHeight());
    dragImagePainter->paint (g);
    return image;
}

void LayoutComponent::paintOverChildren (juce::Graphics& g)
{
    // An item drag shown in the drop window leaves this flag unset, so its highlight is not
    // painted a second time here.
    if (! dragOver)
        return;
    if (dropBackgroundPainter != nullptr)
        dropBackgroundPainter->paint (g);
    if (dropBorderPainter != nullptr)
        dropBorderPainter->paint (g);
}

bool LayoutComponent::showsNativeWindow() const
{
    auto* behaviour = getBehaviour();
    return behaviour != nullptr && behaviour->isHeavyWeight();
}

// Returns the script's answer as text. The questions run synchronously because callers compare the
// answer with exactly "true" or "false"; the drop handlers run with synchronous false and their
// result is ignored.
juce::String LayoutComponent::runHandler (const juce::String& handler, const juce::String& argument,
                                          const juce::String& name, bool synchronous) const
{
    auto* host = LayoutComponentHost::getCurrent();
    auto* scripts = host != nullptr ? host->getScriptHost() : nullptr;
    if (scripts == nullptr)
        return {};
    juce::String result;
    // A script that cannot run answers nothing: not interested, not refused.
    if (scripts->executeScript (handler + buildScriptCall (argument), result, name, 0, synchronous) < 0)
        return {};
    return result;
}

void LayoutComponent::restoreCursors()
{
    if (contentWatch != nullptr)
        contentWatch->setMouseCursor (cursor);
    if (content != nullptr)
        content->setMouseCursor (cursor);
}

// An existing window is moved rather than rebuilt and keeps the painter it was made with. One made
// without a painter shows the plain fill until it is discarded.
void LayoutComponent::showDropWindow (const juce::MouseCursor& shownCursor)
{
    if (dropWindow == nullptr)
        dropWindow = std::make_unique<Window> (dropBackgroundPainter.get(), *this);
    else
        dropWindow->placeOverOwner();
    dropWindow->setMouseCursor (shownCursor);
}

void LayoutComponent::discardDropWindow()
{
    if (dropWindow != nullptr)
        dropWindow->setVisible (false);
    dropWindow.reset();
}

//==============================================================================
bool LayoutComponent::isInterestedInDragSource (const SourceDetails& details)
{
    if (isInterestedInDrop.isEmpty())
        return false;
    return runHandler (isInterestedInDrop, details.description.toString(), "isInterestedInDragSource", true) == "true";
}

bool LayoutComponent::isItemDragRefused (const SourceDetails& details)
{
    if (canDrag.isEmpty())
        return false;
    return runHandler (canDrag, details.description.toString(), "itemDragEnterForbidden", true) == "false";
}

void LayoutComponent::itemDragEnter (const SourceDetails& details)
{
    // Both the listeners and the refusal script can delete this component, so the checker is asked
    // after each before any member is touched.
    juce::Component::BailOutChecker checker (this);
    callListeners ([this] (Listener& l) { l.layoutComponentItemDragEnter (*this); });
    if (checker.shouldBailOut())
        return;

    const auto shownCursor = layout_component_drag_and_drop::dragCursor (isItemDragRefused (details));
    if (checker.shouldBailOut())
        return;
    if (showsNativeWindow())
    {
        showDropWindow (shownCursor);
    }
    else
    {
        dragOver = true;
        repaint();
    }

    auto* under = layout_component_drag_and_drop::componentUnderMouse();
    // When the drag moves from one component to another, the first gets its usual cursor back
    // before the second takes the drag cursor and is watched instead.
    if (contentWatch != nullptr && contentWatch != under)
    {
        contentWatch->setMouseCursor (cursor);
        watch (nullptr);
    }
    if (under != nullptr)
    {
        under->setMouseCursor (shownCursor);
        watch (under);
    }
}

void LayoutComponent::itemDragExit (const SourceDetails&)
{
    if (contentWatch != nullptr && contentWatch != layout_component_drag_and_drop::componentUnderMouse())
        watch (nullptr);

    juce::Component::BailOutChecker checker (this);
    callListeners ([this] (Listener& l) { l.layoutComponentItemDragExit (*this); });
    if (checker.shouldBailOut())
        return;

    // Hidden, not deleted: this call may have come from the window's own exit method, which is
    // still running and discards the window itself afterwards.
    if (dropWindow != nullptr)
        dropWindow->setVisible (false);
    restoreCursors();
    if (dragOver)
    {
        dragOver = false;
        repaint();
    }
}

void LayoutComponent::itemDropped (const SourceDetails& details)
{
    // Comes before the exit call, which may stop watching the component under the mouse and so
    // lose track of whose cursor to put back.
    restoreCursors();
    juce::Component::BailOutChecker checker (this);
    itemDragExit (details);
    if (checker.shouldBailOut())
        return;
    if (onDropped.isNotEmpty())
        runHandler (onDropped, details.description.toString(), "itemDropped", false);
    // A drop forwarded by the window ends by deleting that window, which works because forwarding
    // is the last thing its method does.
    discardDropWindow();
}

bool LayoutComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (isInterestedInFileDrop.isEmpty())
        return false;
    return runHandler (isInterestedInFileDrop, filePathsText (files), "isInterestedInFileDrag", true)
           == "true";
}

void LayoutComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    // Only a native window would cover the highlight painted here.
    if (showsNativeWindow())
        showDropWindow (layout_component_drag_and_drop::dragCursor (false));
    repaint();
}

void LayoutComponent::fileDragExit (const juce::StringArray&)
{
    if (dropWindow != nullptr)
        dropWindow->setVisible (false);
    if (dragOver)
    {
        dragOver = false;
        repaint();
    }
}

void LayoutComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // Ends the highlight first, so the component already looks normal when the drop script starts.
    fileDragExit (files);
    if (onFileDropped.isNotEmpty())
        runHandler (onFileDropped, filePathsText (files), "filesDropped", false);
    discardDropWindow();
}
} // namespace sorvane
