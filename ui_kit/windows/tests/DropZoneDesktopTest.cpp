/*
 * Tests a drop zone that lies over other drop targets and either hands a drag to the one
 * underneath or takes it itself. Most tests call the zone's drag methods directly with points in
 * the zone's coordinates and compare the strings that the recording targets logged. The last two
 * send a real XDND drag from a separate X client, so they have to pump the message loop until the
 * events arrive.
 */
#include "ui_kit/windows/DropZone.h"

#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros would change the names above.
#include "ui_kit/windows/tests/XdndSourceClient.h"

namespace drop_zone_test
{
/** Records every drag event it gets, with positions in its own coordinates. */
struct Sibling : juce::Component, juce::DragAndDropTarget, juce::FileDragAndDropTarget
{
    explicit Sibling (bool interested = true) : wants (interested) {}

    // One flag answers for items and for files, so a sibling wants both kinds of drag or neither.
    bool isInterestedInDragSource (const SourceDetails&) override { return wants; }
    void itemDragEnter (const SourceDetails& d) override { log ("enter", d.localPosition.roundToInt()); }
    void itemDragMove (const SourceDetails& d) override { log ("move", d.localPosition.roundToInt()); }
    void itemDragExit (const SourceDetails&) override { events.add ("exit"); }
    void itemDropped (const SourceDetails& d) override { log ("drop", d.localPosition.roundToInt()); }

    bool isInterestedInFileDrag (const juce::StringArray&) override { return wants; }
    void fileDragEnter (const juce::StringArray& f, int x, int y) override { logFiles ("enter", f, x, y); }
    void fileDragMove (const juce::StringArray& f, int x, int y) override { logFiles ("move", f, x, y); }
    void fileDragExit (const juce::StringArray&) override { events.add ("exit"); }
    void filesDropped (const juce::StringArray& f, int x, int y) override { logFiles ("drop", f, x, y); }

    // Gives entries such as "enter 15, 25"; the tests compare these texts, so the format is part
    // of what they expect.
    void log (const juce::String& what, juce::Point<int> p) { events.add (what + " " + p.toString()); }
    void logFiles (const juce::String& what, const juce::StringArray& f, int x, int y)
    {
        // Keeps only the latest list, while events keeps the whole sequence.
        files = f;
        log (what, { x, y });
    }

    bool wants;
    juce::StringArray events, files;
};

/** A parent that takes the file drags nobody under the point wants. */
struct Parent : Sibling
{
};

/** An overlay zone whose own hooks the test sets. */
struct Zone : juce::Component, kelt::DropZone
{
    bool isInterestedInOwnDrag (const juce::var&, juce::Component*) override { return ownDrags; }
    void ownItemDropped (const juce::var& d, juce::Component*, int x, int y) override
    {
        // Logged as the item or the joined file names, then the position, as in "item 40, 50".
        ownDrops.add (d.toString() + " " + juce::Point<int> (x, y).toString());
    }
    bool isInterestedInOwnFileDrag (const juce::StringArray&) override { return ownFiles; }
    void ownFilesDropped (const juce::StringArray& f, int x, int y) override
    {
        ownDrops.add (f.joinIntoString (",") + " " + juce::Point<int> (x, y).toString());
    }

    // Both start off, so a test has to switch on the kind of drag that the zone may take for
    // itself.
    bool ownDrags = false, ownFiles = false;
    juce::StringArray ownDrops;
};

/** A parent with two siblings side by side under a zone that covers them both, on the
    desktop because a zone takes drags only while it shows. */
class DropZoneOverSiblings : public ::testing::Test
{
protected:
    // The offsets explain the numbers in the tests. The zone starts at (5, 5) and left at (10,
    // 10), so the zone's (20, 30) is the parent's (25, 35) and left's (15, 25). The zone is added
    // last and so lies in front of both siblings.
    DropZoneOverSiblings()
    {
        parent.setBounds (0, 0, 300, 200);
        parent.addAndMakeVisible (left);
        left.setBounds (10, 10, 100, 100);
        parent.addAndMakeVisible (right);
        right.setBounds (150, 10, 100, 100);
        parent.addAndMakeVisible (zone);
        zone.setBounds (5, 5, 290, 190);
        parent.setVisible (true);
        parent.addToDesktop (0);
    }

    void SetUp() override
    {
        if (! kit_testing::hasDisplay())
            GTEST_SKIP() << "no display";
    }

    // The tests pass the point in the coordinates of the zone they ask, as JUCE does for a
    // target's localPosition.
    juce::DragAndDropTarget::SourceDetails at (juce::Point<int> p) { return { juce::var ("item"), &source, p }; }

    /** Drags the files from another X client onto the parent's window at a point of the parent. */
    bool dragFromOutside (juce::Point<int> inParent)
    {
        kit_testing::XdndSourceClient client;
        auto* peer = parent.getPeer();
        if (! client.isOpen() || peer == nullptr)
            return false;
        const auto onScreen = parent.localPointToGlobal (inParent);
        // Two positions are sent, the second 2 right and 3 down of the first, so the drop lands at
        // inParent + (2, 3).
        client.start ({ (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                        { onScreen, onScreen + juce::Point<int> (2, 3) }, files, "text/uri-list", true });
        // The window dragged onto belongs to this process, so the message loop has to run for the
        // client to get its answers. A drag that ends without being finished counts as a failure
        // too.
        return quelbrane_testing::pumpUntil ([&] { return client.isDone(); }, 8000) && client.getResult().finished;
    }

    Parent parent;
    juce::Component source;
    Sibling left, right;
    Zone zone;
    const juce::StringArray files { "/tmp/a.wav" };
};

// The zone wants files itself here, yet the sibling under the point goes first. The move to (25,
// 35) becomes left's (20, 30) by the same shift of 5 as the enter, and after the drop the zone
// holds no target.
TEST_F (DropZoneOverSiblings, AFileDragReachesTheSiblingUnderneathInItsOwnCoordinates)
{
    zone.ownFiles = true;
    ASSERT_TRUE (zone.isInterestedInFileDrag (files));
    zone.fileDragEnter (files, 20, 30);
    EXPECT_EQ (zone.getCurrentTarget(), &left);
    EXPECT_FALSE (zone.isPassThrough());
    zone.fileDragMove (files, 25, 35);
    zone.filesDropped (files, 25, 35);

    EXPECT_EQ (left.events, juce::StringArray ({ "enter 15, 25", "move 20, 30", "drop 20, 30" }));
    EXPECT_EQ (left.files, files);
    EXPECT_TRUE (zone.ownDrops.isEmpty());
    EXPECT_EQ (zone.getCurrentTarget(), nullptr);
}

TEST_F (DropZoneOverSiblings, WithDefaultHooksAndNoInterestedSiblingTheZoneWantsNothing)
{
    left.wants = right.wants = false;
    struct PlainZone : juce::Component, kelt::DropZone
    {
    } plainZone;
    parent.addAndMakeVisible (plainZone);
    // This zone starts at the parent's origin, so its points are the parent's: (20, 30) lies in
    // left, while (120, 30) falls between left's right edge at 110 and right's left edge at 150.
    plainZone.setBounds (parent.getLocalBounds());
    kelt::DropZone* plain = &plainZone;

    EXPECT_FALSE (plain->isInterestedInFileDrag (files));
    EXPECT_FALSE (plain->isInterestedInDragSource (at ({ 20, 30 })));
    // A file sibling does not make the zone interested in files: JUCE asks the zone first.
    left.wants = true;
    EXPECT_FALSE (plain->isInterestedInFileDrag (files));
    EXPECT_TRUE (plain->isInterestedInDragSource (at ({ 20, 30 })));
    EXPECT_FALSE (plain->isInterestedInDragSource (at ({ 120, 30 })));  // between the siblings
    // The other zone over the same siblings is not asked, so the two never ask each other.
    zone.ownDrags = true;
    EXPECT_FALSE (plain->isInterestedInDragSource (at ({ 120, 30 })));
}

TEST_F (DropZoneOverSiblings, AHiddenZoneTakesNoDragOfItsOwn)
{
    // With both hooks on and no sibling interested, the hidden parent is the one thing left that
    // can make the zone refuse.
    zone.ownFiles = zone.ownDrags = true;
    left.wants = right.wants = false;
    parent.setVisible (false);
    parent.removeFromDesktop();
    EXPECT_FALSE (zone.isInterestedInFileDrag (files));
    EXPECT_FALSE (zone.isInterestedInDragSource (at ({ 20, 30 })));
}

// A single move does the whole handover: left gets its exit, then right gets an enter and a move
// at the same point. The zone's (160, 40) is the parent's (165, 45), which is (15, 35) in right.
TEST_F (DropZoneOverSiblings, MovingAcrossSiblingsHandsTheDragOver)
{
    zone.itemDragEnter (at ({ 20, 30 }));
    zone.itemDragMove (at ({ 160, 40 }));
    zone.itemDropped (at ({ 160, 40 }));

    EXPECT_EQ (left.events, juce::StringArray ({ "enter 15, 25", "exit" }));
    EXPECT_EQ (right.events, juce::StringArray ({ "enter 15, 35", "move 15, 35", "drop 15, 35" }));
}

TEST_F (DropZoneOverSiblings, WithoutASiblingTheZoneTakesTheDragItself)
{
    zone.ownFiles = zone.ownDrags = true;
    left.wants = right.wants = false;
    // The tracked position is checked after the moves below, so tracking is switched on first.
    zone.setTrackMouse (true);

    struct Case
    {
        const char* what;
        bool files;
    };
    for (auto c : { Case { "files", true }, Case { "items", false } })
    {
        SCOPED_TRACE (c.what);
        // Both cases run on the same zone, so the first case's drop must not be left in the list
        // for the second.
        zone.ownDrops.clear();
        if (c.files)
        {
            zone.fileDragEnter (files, 20, 30);
            // Pass-through is on while the zone handles the drag itself, and off when a sibling
            // has it, as the first test checks.
            EXPECT_TRUE (zone.isPassThrough());
            zone.fileDragMove (files, 40, 50);
            EXPECT_EQ (zone.getTrackedPosition(), juce::Point<int> (40, 50));
            zone.filesDropped (files, 40, 50);
            EXPECT_EQ (zone.ownDrops, juce::StringArray ({ "/tmp/a.wav 40, 50" }));
        }
        else
        {
            zone.itemDragEnter (at ({ 20, 30 }));
            EXPECT_TRUE (zone.isPassThrough());
            zone.itemDragMove (at ({ 40, 50 }));
            EXPECT_EQ (zone.getTrackedPosition(), juce::Point<int> (40, 50));
            zone.itemDropped (at ({ 40, 50 }));
            EXPECT_EQ (zone.ownDrops, juce::StringArray ({ "item 40, 50" }));
        }
        EXPECT_FALSE (zone.isPassThrough());
        EXPECT_TRUE (left.events.isEmpty());
    }
}

TEST_F (DropZoneOverSiblings, ItsOwnDragShowsTheZoneCursorAndPutsTheOldOneBack)
{
    zone.ownFiles = true;
    // With no sibling interested, the drag falls to the zone itself, which is the case that
    // changes the cursor.
    left.wants = right.wants = false;
    zone.fileDragEnter (files, 20, 30);
    // Nothing is under the mouse here, so the zone's own component shows the cursor.
    EXPECT_EQ (zone.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    zone.fileDragExit (files);
    EXPECT_EQ (zone.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_TRUE (zone.ownDrops.isEmpty());
}

TEST_F (DropZoneOverSiblings, ADeletedTargetIsForgotten)
{
    auto doomed = std::make_unique<Sibling>();
    // Index 0 puts it behind the other children, so the zone still covers it. The zone's (130,
    // 155) is the parent's (135, 160), inside the area from (120, 150) to (170, 180).
    parent.addAndMakeVisible (*doomed, 0);
    doomed->setBounds (120, 150, 50, 30);
    zone.ownFiles = true;
    zone.fileDragEnter (files, 130, 155);
    EXPECT_EQ (zone.getCurrentTarget(), doomed.get());
    doomed.reset();
    EXPECT_EQ (zone.getCurrentTarget(), nullptr);
    // The drag goes on after its target is gone: the zone takes the drop itself, at the position
    // in its own coordinates.
    zone.filesDropped (files, 130, 155);
    EXPECT_EQ (zone.ownDrops, juce::StringArray ({ "/tmp/a.wav 130, 155" }));
}

TEST_F (DropZoneOverSiblings, TheOverlayIsDarkWithALightOutlineAndNothingOnTheZoneItself)
{
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // Matches the image's size, so the overlay painted for left fills the image and its
        // outline runs along the edges.
        left.setSize (200, 100);
        zone.paintZone (g, left);
    }
    const auto centreLeft = image.getPixelAt (40, 10);  // away from the outline and the words
    // White at 255 has to come out near 102, so the overlay leaves about 40 percent of what lies
    // beneath.
    EXPECT_NEAR (centreLeft.getRed(), 255 * 0.4, 2);
    const auto outline = image.getPixelAt (2, 50);
    EXPECT_GT (outline.getRed(), 180);
    bool wordsDrawn = false;
    // Scans the middle row for one bright pixel instead of testing a fixed one, because where the
    // strokes of the letters fall depends on the font.
    for (int x = 60; x < 140 && ! wordsDrawn; ++x)
        wordsDrawn = image.getPixelAt (x, 50).getRed() > 180;
    EXPECT_TRUE (wordsDrawn);

    juce::Image untouched (juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g (untouched);
        // Passing the zone as the component to paint over must draw nothing, so the cleared image
        // stays transparent.
        zone.paintZone (g, zone);
    }
    EXPECT_EQ (untouched.getPixelAt (25, 25).getAlpha(), 0);
}

TEST_F (DropZoneOverSiblings, FilesDraggedFromAnotherClientPassThroughTheZone)
{
    zone.ownFiles = true;
    // The drag needs a native window to aim at, and the zone takes drags only while it shows.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return parent.getPeer() != nullptr && parent.isShowing(); }));

    ASSERT_TRUE (dragFromOutside ({ 20, 30 }));
    // At least an enter, a move and a drop have to be logged before the entries are read.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return left.events.size() >= 3; }));  // drops come asynchronously
    // JUCE's window hears of the drag once it read the file list, at the first or second position.
    EXPECT_TRUE (left.events[0] == "enter 10, 20" || left.events[0] == "enter 12, 23") << left.events[0];
    // The second point is the parent's (22, 33), and left starts at (10, 10), which gives (12,
    // 23).
    EXPECT_EQ (left.events.strings.getLast(), "drop 12, 23");
    EXPECT_EQ (left.files, files);
    // The parent wants files as well, so an empty log shows that the sibling took the drag before
    // it.
    EXPECT_TRUE (parent.events.isEmpty());
    EXPECT_EQ (zone.getCurrentTarget(), nullptr);
    EXPECT_FALSE (zone.isPassThrough());
}

TEST_F (DropZoneOverSiblings, AZoneThatWantsNoFilesLetsTheDragPassAsIfItWereAbsent)
{
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return parent.getPeer() != nullptr && parent.isShowing(); }));

    // Both siblings end at y 110, so y 150 is below them. The zone's ownFiles is still off, and
    // the drag goes on to the parent, which gets the drop at (130, 150) + (2, 3).
    ASSERT_TRUE (dragFromOutside ({ 130, 150 }));  // over the zone, not over a sibling
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return parent.events.contains ("drop 132, 153"); }));
    EXPECT_TRUE (left.events.isEmpty());
    EXPECT_TRUE (zone.ownDrops.isEmpty());
}
} // namespace drop_zone_test
