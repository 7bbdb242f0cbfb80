#pragma once

#include "skin/core/LayoutComponent.h"

namespace sorvane
{
/** The transparent desktop window a layout component puts over itself while something is
    dragged over its widget's native window, which would cover anything the component paints:
    it shows the drop highlight (the owner's drop background painter, or a plain yellow-green
    fill without one) and hands every drag and file-drag operation on to the owner.

    It takes no keyboard focus and ignores clicks and keys (desktop style `styleFlags`); it
    follows the mouse as a global mouse listener. Leaving it ends the owner's drag: the
    owner's cursors come back and the owner discards the window, so a window's exit call is
    the last call it makes on itself.

    Made, placed and deleted by its owner (`dropWindow`). Message thread only. */
class LayoutComponent::Window : public juce::Component,
                                public juce::DragAndDropTarget,
                                public juce::FileDragAndDropTarget
{
public:
    /** Temporary window, ignores mouse clicks, ignores key presses. */
    static constexpr int styleFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                                      | juce::ComponentPeer::windowIgnoresKeyPresses;
    /** The fill without a painter: opaque yellow-green. */
    static constexpr juce::uint32 fallbackArgb = 0xFFADFF2F;

    /** Goes onto the desktop over the owner's screen bounds, visible. The painter may be null. */
    Window (LayoutComponentPainter* painter, LayoutComponent& owner);
    ~Window() override;

    /** Puts the window over the owner's screen bounds again, on the desktop and visible. */
    void placeOverOwner();

    void paint (juce::Graphics& g) override;

    bool isInterestedInDragSource (const SourceDetails& details) override { return owner.isInterestedInDragSource (details); }
    void itemDragEnter (const SourceDetails& details) override { owner.itemDragEnter (details); }
    void itemDragMove (const SourceDetails& details) override { owner.itemDragMove (details); }
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override { owner.itemDropped (details); }
    bool shouldDrawDragImageWhenOver() override { return owner.shouldDrawDragImageWhenOver(); }

    bool isInterestedInFileDrag (const juce::StringArray& files) override { return owner.isInterestedInFileDrag (files); }
    void fileDragEnter (const juce::StringArray& files, int x, int y) override { owner.fileDragEnter (files, x, y); }
    void fileDragMove (const juce::StringArray& files, int x, int y) override { owner.fileDragMove (files, x, y); }
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override { owner.filesDropped (files, x, y); }

private:
    LayoutComponentPainter* const painter;
    LayoutComponent& owner;

    JUCE_DECLARE_NON_COPYABLE (Window)
};
} // namespace sorvane
