#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelt
{
/** A mix-in for an overlay component that lies over other components of the same parent
    and must not swallow the drags meant for them: while something is dragged over it, it
    passes the drag-and-drop and file-drag events on to the interested sibling underneath
    (in that sibling's coordinates), and takes a drag itself only when no sibling wants it
    and its own hooks (`isInterestedInOwnDrag`, `isInterestedInOwnFileDrag`) accept it.

    Other drop zones are never taken for siblings, so overlapping zones do not ask each
    other back.

    A file drag reaches the siblings only once the zone accepted it, as JUCE asks the zone
    first: a zone that should pass file drags on answers `isInterestedInOwnFileDrag` true.

        struct Overlay : juce::Component, kelt::DropZone
        {
            bool isInterestedInOwnFileDrag (const juce::StringArray&) override { return true; }
            void ownFilesDropped (const juce::StringArray& files, int x, int y) override { ... }
        };

    The class that mixes it in must be a juce::Component. Message thread only. */
class DropZone : public juce::DragAndDropTarget,
                 public juce::FileDragAndDropTarget,
                 public juce::ComponentListener
{
public:
    DropZone();
    ~DropZone() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void componentBeingDeleted (juce::Component& component) override;

    virtual bool isInterestedInOwnDrag (const juce::var& description, juce::Component* source);
    virtual void ownItemDropped (const juce::var& description, juce::Component* source, int x, int y);
    virtual bool isInterestedInOwnFileDrag (const juce::StringArray& files);
    virtual void ownFilesDropped (const juce::StringArray& files, int x, int y);
    virtual juce::MouseCursor getZoneCursor();
    /** The translucent "Drop Zone" overlay over `target`; nothing on the zone's own component. */
    virtual void paintZone (juce::Graphics& g, juce::Component& target);

    /** While on, a drag the zone handles itself repaints it at every move. */
    void setTrackMouse (bool shouldTrack) noexcept { trackMouse = shouldTrack; }
    /** True while the zone handles the drag in progress itself. */
    bool isPassThrough() const noexcept { return passThrough; }
    /** The sibling that receives the drag in progress, or null. */
    juce::Component* getCurrentTarget() const noexcept { return currentTarget; }
    /** Where the drag the zone handles itself is, in the zone's coordinates. */
    juce::Point<int> getTrackedPosition() const noexcept { return trackedPosition; }

private:
    juce::Component& getZoneComponent();
    juce::Component* findSibling (juce::Point<int> position, const std::function<bool (juce::Component&)>& wants);
    juce::Component* findDragTarget (const SourceDetails& details);
    juce::Component* findFileTarget (const juce::StringArray& files, juce::Point<int> position);
    void setCurrentTarget (juce::Component* target);
    SourceDetails inTargetCoordinates (const SourceDetails& details) const;
    juce::Point<int> inTargetCoordinates (juce::Point<int> position) const;
    void beginOwnDrag();
    void endDrag();

    juce::Component* currentTarget = nullptr;
    juce::MouseCursor savedCursor;
    bool cursorSaved = false;
    bool passThrough = false;
    bool trackMouse = false;
    juce::Component::SafePointer<juce::Component> dragSource;
    juce::Component::SafePointer<juce::Component> componentUnderMouse;
    juce::MouseCursor zoneCursor;
    juce::Point<int> trackedPosition;

    JUCE_DECLARE_NON_COPYABLE (DropZone)
};
} // namespace kelt
