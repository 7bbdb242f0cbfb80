/*
 * Pins a short ordered list of images: filling it by constructor or set, reading it back, and the
 * size questions it answers. The order tests give each image its own width, so a list of widths is
 * enough to tell which images are stored and where. An empty list, or an index outside it, gives a
 * null image or size 0 instead of failing.
 */
#include "foundation/trelm/ImageList.h"

#include <gtest/gtest.h>

namespace
{
using trelm::ImageList;

juce::Image imageOf (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

// Reads the list through count() and get(), so it checks those two along with the stored order.
std::vector<int> widthsOf (const ImageList& list)
{
    std::vector<int> widths;
    for (int i = 0; i < list.count(); ++i)
        widths.push_back (list.get (i).getWidth());
    return widths;
}

TEST (ImageList, ConstructorsKeepTheImagesInOrder)
{
    const auto a = imageOf (1, 5), b = imageOf (2, 5), c = imageOf (3, 5), d = imageOf (4, 5);

    EXPECT_EQ (widthsOf (ImageList (a)), (std::vector<int> { 1 }));
    EXPECT_EQ (widthsOf (ImageList (a, b)), (std::vector<int> { 1, 2 }));
    EXPECT_EQ (widthsOf (ImageList (a, b, c)), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (widthsOf (ImageList (a, b, c, d)), (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ (widthsOf (ImageList()), (std::vector<int> {}));
}

TEST (ImageList, SetReplacesTheWholeList)
{
    const auto a = imageOf (1, 5), b = imageOf (2, 5), c = imageOf (3, 5), d = imageOf (4, 5);
    // Starts with four images so that the first set, with one image, has to drop leftovers; the
    // following calls grow the list again one image at a time.
    ImageList list (a, b, c, d);

    list.set (c);
    EXPECT_EQ (widthsOf (list), (std::vector<int> { 3 }));
    list.set (d, a);
    EXPECT_EQ (widthsOf (list), (std::vector<int> { 4, 1 }));
    list.set (b, c, d);
    EXPECT_EQ (widthsOf (list), (std::vector<int> { 2, 3, 4 }));
    list.set (d, c, b, a);
    EXPECT_EQ (widthsOf (list), (std::vector<int> { 4, 3, 2, 1 }));

    list.clear();
    EXPECT_EQ (list.count(), 0);
}

TEST (ImageList, GetSharesTheStoredImageAndIsNullOutsideTheList)
{
    const auto a = imageOf (1, 5);
    const ImageList list (a, imageOf (2, 5));

    // JUCE images compare equal when they share the same pixel data, not when their contents look
    // alike, so this proves that the pixels were not copied.
    EXPECT_EQ (list.get (0), a);
    EXPECT_TRUE (list.get (-1).isNull());
    EXPECT_TRUE (list.get (2).isNull());
}

TEST (ImageList, SizeIsTheFirstImagesAndZeroWhenEmpty)
{
    EXPECT_EQ (ImageList().width(), 0);
    EXPECT_EQ (ImageList().height(), 0);

    // The second image is larger, so a size taken from the last or the largest image would be
    // noticed.
    const ImageList list (imageOf (10, 20), imageOf (30, 40));
    EXPECT_EQ (list.width(), 10);
    EXPECT_EQ (list.height(), 20);

    // A list that has been emptied must report 0 again and not the size it had before.
    ImageList cleared (imageOf (10, 20));
    cleared.clear();
    EXPECT_EQ (cleared.width(), 0);
}

TEST (ImageList, AllSameSizeComparesEveryImageWithTheFirst)
{
    // An empty list and a single image count as the same size because nothing differs. The row
    // where just the fourth image differs catches a check that stops after the first pair.
    struct Case { const char* what; ImageList list; bool expected; };
    const Case cases[] = {
        { "empty", ImageList(), true },
        { "one", ImageList (imageOf (10, 20)), true },
        { "equal sizes", ImageList (imageOf (10, 20), imageOf (10, 20), imageOf (10, 20)), true },
        { "heights differ", ImageList (imageOf (10, 20), imageOf (10, 21)), false },
        { "widths differ", ImageList (imageOf (10, 20), imageOf (11, 20)), false },
        { "only the last differs", ImageList (imageOf (4, 4), imageOf (4, 4), imageOf (4, 4), imageOf (5, 4)), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.list.allSameSize(), c.expected) << c.what;
}
} // namespace
