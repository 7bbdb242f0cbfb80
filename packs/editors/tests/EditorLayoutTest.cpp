/*
 * Checks the pixel layout of the new-pack and pack-details editors against fixed rectangles. Each
 * test builds an editor for one form and edition and compares the bounds of its parts. The
 * expected numbers follow from the form's width, a 20-pixel margin and the row height, so a change
 * to any of these in an editor shifts many of them together.
 */
#include "packs/editors/NewPackDetails.h"
#include "packs/editors/PackDetails.h"
#include "packs/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::NewPackDetails;
using quelbrane_engine::PackDetails;
using Box = juce::Rectangle<int>;

class EditorLayoutTest : public pack_editor_testing::EditorFixture
{
};

TEST_F (EditorLayoutTest, NewPackPlainForm)
{
    NewPackDetails editor (false, {}, {});
    // W 700: A 660, C 330, D 310, E 155, F 155, G 51.
    EXPECT_EQ (editor.getGridPreview().getBounds(), Box (370, 20, 310, 440));
    // The list column ends at 350: 195 plus 155. Lists are 4 pixels lower than their 40-pixel rows
    // and sit 2 pixels down, hence y 102 and height 36.
    EXPECT_EQ (editor.getNameLabel().getBounds(), Box (20, 20, 310, 40));
    EXPECT_EQ (editor.getColumnsList().getBounds(), Box (525, 20, 51, 40));
    // Starts two list widths after the columns list: 525 plus 2 times 51 is 627.
    EXPECT_EQ (editor.getRowsList().getBounds(), Box (627, 20, 51, 40));
    EXPECT_EQ (editor.getBpmLabel().getBounds(), Box (195, 60, 155, 40));
    EXPECT_EQ (editor.getKeyList().getBounds(), Box (195, 102, 155, 36));
    EXPECT_EQ (editor.getQuantiseList().getBounds(), Box (195, 142, 155, 36));
    EXPECT_EQ (editor.getOkButton().getBounds(), Box (360, 420, 150, 40));
    EXPECT_EQ (editor.getCancelButton().getBounds(), Box (530, 420, 150, 40));
    EXPECT_EQ (editor.getNameLabel().getFont().getHeight(), 40.0f);
}

TEST_F (EditorLayoutTest, NewPackExtendedFormWithTheDrummingGrid)
{
    recreate (editionWith (false, true));
    NewPackDetails editor (true, {}, {});
    // W 1000: A 610, C 305, D 285, E 143, F 142, G 47; X0 670, R 330, T 132.
    EXPECT_EQ (editor.getGridPreview().getBounds(), Box (345, 20, 285, 440));
    EXPECT_EQ (editor.getColumnsList().getBounds(), Box (488, 20, 47, 40));
    // The drumming grid adds this fourth row of settings, which starts at y 180.
    EXPECT_EQ (editor.getDrumQuantiseList().getBounds(), Box (183, 182, 142, 36));
    EXPECT_EQ (editor.getUserPackToggle().getBounds(), Box (822, 22, 158, 36));
    EXPECT_EQ (editor.getFieldCaption (NewPackDetails::authorField).getBounds(), Box (670, 60, 132, 40));
    EXPECT_EQ (editor.getField (NewPackDetails::authorField).getBounds(), Box (822, 62, 158, 36));
    // The eighth field from the author on, in steps of 40 pixels: 62 plus 7 times 40 is 342.
    EXPECT_EQ (editor.getField (NewPackDetails::productIdField).getBounds(), Box (822, 342, 158, 36));
    EXPECT_EQ (editor.getOkButton().getBounds(), Box (660, 420, 150, 40));
}

// One form of the pack-details editor with the bounds expected in it.
struct DetailsCase
{
    bool extended;
    bool drumming;
    Box list, add, shortDescription, longDescription, firstField;
};

class PackDetailsLayoutTest : public EditorLayoutTest, public ::testing::WithParamInterface<DetailsCase>
{
};

TEST_P (PackDetailsLayoutTest, FollowsTheRowHeightAndTheExtendedColumn)
{
    const auto& c = GetParam();
    // The edition is chosen before the editor is built, and the pack is added after that, so it is
    // in the database the editor reads.
    recreate (editionWith (false, c.drumming));
    PackDetails editor (c.extended, juce::String (addPack ("Urban")));
    const auto m = 640;
    // Four rows of 35 or five rows of 28 both fill the 140 pixels of the artwork's height.
    const auto r = c.drumming ? 28 : 35;
    EXPECT_EQ (editor.getWidth(), c.extended ? 960 : 640);
    EXPECT_EQ (editor.getSessionList().getBounds(), c.list);
    EXPECT_EQ (editor.getAddButton().getBounds(), c.add);
    EXPECT_EQ (editor.getArtwork().getBounds(), Box (160, 20, 140, 140));
    EXPECT_EQ (editor.getNameLabel().getBounds(), Box (320, 20, m - 340, r));
    EXPECT_EQ (editor.getBpmLabel().getY(), 20 + r);
    EXPECT_EQ (editor.getBpmLabel().getRight(), m - 20);
    // Only the vertical place and height are compared; x and width are set to 0 on the actual
    // bounds.
    EXPECT_EQ (editor.getKeyList().getBounds().withX (0).withWidth (0), Box (0, 22 + 2 * r, 0, r - 4));
    EXPECT_EQ (editor.getShortDescription().getBounds(), c.shortDescription);
    // Both descriptions are 130 - r high, 95 or 102, and the lower one ends at 460, 20 pixels
    // above the bottom edge.
    EXPECT_EQ (editor.getLongDescription().getBounds(), c.longDescription);
    // In the plain form the field has no width and lies at x 660, beyond the 640-pixel editor. In
    // the extended form it ends at 940, one margin before the right edge.
    EXPECT_EQ (editor.getField (PackDetails::authorField).getBounds(), c.firstField);
    // The session list's rows do not follow r; they are 38 pixels high in both forms.
    EXPECT_EQ (editor.getSessionList().getRowHeight(), 38);
}

// H 480: D = 130 - r. Extended: M 640, R 320, T 128.
INSTANTIATE_TEST_SUITE_P (Forms, PackDetailsLayoutTest,
                          ::testing::Values (DetailsCase { false, false, Box (20, 20, 120, 385), Box (20, 425, 120, 35),
                                                           Box (160, 215, 460, 95), Box (160, 365, 460, 95),
                                                           Box (660, 57, 0, 31) },
                                             DetailsCase { true, true, Box (20, 20, 120, 392), Box (20, 432, 120, 28),
                                                           Box (160, 208, 460, 102), Box (160, 358, 460, 102),
                                                           Box (788, 50, 152, 24) }));
} // namespace
