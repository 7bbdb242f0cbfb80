/*
 * Holds a short run of images in a vector that is replaced as a whole. Constructors forward to the
 * matching set, and each set passes its images to assign, so filling happens in one place. The
 * size queries read the first image, which allSameSize then uses as its yardstick.
 */
#include "foundation/trelm/ImageList.h"

#include <algorithm>

namespace trelm
{
ImageList::ImageList (const juce::Image& first) { set (first); }

ImageList::ImageList (const juce::Image& first, const juce::Image& second) { set (first, second); }

ImageList::ImageList (const juce::Image& first, const juce::Image& second, const juce::Image& third)
{
    set (first, second, third);
}

ImageList::ImageList (const juce::Image& first, const juce::Image& second, const juce::Image& third,
                      const juce::Image& fourth)
{
    set (first, second, third, fourth);
}

void ImageList::set (const juce::Image& first) { assign ({ first }); }

void ImageList::set (const juce::Image& first, const juce::Image& second) { assign ({ first, second }); }

void ImageList::set (const juce::Image& first, const juce::Image& second, const juce::Image& third)
{
    assign ({ first, second, third });
}

void ImageList::set (const juce::Image& first, const juce::Image& second, const juce::Image& third,
                     const juce::Image& fourth)
{
    assign ({ first, second, third, fourth });
}

juce::Image ImageList::get (int index) const
{
    // The sign is tested before the cast to size_t, since a negative index would turn into a huge
    // unsigned one.
    if (index < 0 || index >= count())
        return {};
    return images[static_cast<size_t> (index)];
}

int ImageList::width() const { return images.empty() ? 0 : images.front().getWidth(); }

int ImageList::height() const { return images.empty() ? 0 : images.front().getHeight(); }

bool ImageList::allSameSize() const
{
    // For an empty list the predicate never runs and all_of gives true.
    return std::all_of (images.begin(), images.end(), [this] (const juce::Image& image)
    {
        return image.getWidth() == width() && image.getHeight() == height();
    });
}

void ImageList::assign (std::initializer_list<juce::Image> newImages)
{
    // Clearing first makes this a replacement: going from four images to two leaves a count of 2.
    images.clear();
    images.reserve (newImages.size());
    images.insert (images.end(), newImages.begin(), newImages.end());
}
} // namespace trelm
