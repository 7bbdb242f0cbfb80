#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace trelm
{
/** The images of an image-anchored element, one per button-like state, in
    order: up to four when filled. A plain value; JUCE images are shared
    references, so copies of the list share pixel data.

    Message thread, like the images it holds. */
class ImageList
{
public:
    ImageList() = default;
    explicit ImageList (const juce::Image& first);
    ImageList (const juce::Image& first, const juce::Image& second);
    ImageList (const juce::Image& first, const juce::Image& second, const juce::Image& third);
    ImageList (const juce::Image& first, const juce::Image& second, const juce::Image& third,
               const juce::Image& fourth);

    /** Replaces the list's contents with the given images, in order. */
    void set (const juce::Image& first);
    void set (const juce::Image& first, const juce::Image& second);
    void set (const juce::Image& first, const juce::Image& second, const juce::Image& third);
    void set (const juce::Image& first, const juce::Image& second, const juce::Image& third,
              const juce::Image& fourth);

    int count() const noexcept { return static_cast<int> (images.size()); }
    /** The image at the index, or a null image when the index is outside the list. */
    juce::Image get (int index) const;
    void clear() noexcept { images.clear(); }

    /** The first image's size, 0 for an empty list. */
    int width() const;
    int height() const;
    /** True when the list is empty or every image is as large as the first. */
    bool allSameSize() const;

private:
    void assign (std::initializer_list<juce::Image> newImages);

    std::vector<juce::Image> images;
};
} // namespace trelm
