/*
 * Serves skin text, images and drawables from memory: reads pass through find, which puts the name
 * in the lookup's form and accepts only non-empty bytes, and a miss gives an empty string, a null
 * image or a null drawable.
 */
#include "skin/core/SkinSourceBinaryData.h"

#include "foundation/platform/SafeImageLoading.h"

namespace sorvane
{
SkinSourceBinaryData::SkinSourceBinaryData (const juce::String& name, ResourceLookup l) : SkinSource (name, -1), lookup (std::move (l))
{
    initFromPath();
}

bool SkinSourceBinaryData::find (const juce::String& name, const void*& data, int& size) const
{
    // Zeroed first, so a lookup that returns a pointer without setting size counts as a miss.
    size = 0;
    data = lookup != nullptr ? lookup (name.replaceCharacter ('/', '\\'), size) : nullptr;
    return data != nullptr && size > 0;
}

juce::String SkinSourceBinaryData::readFile (const juce::String& name)
{
    const void* data = nullptr;
    int size = 0;
    return find (name, data, size) ? textFromBytes (data, (size_t) size) : juce::String();
}

juce::Image SkinSourceBinaryData::loadImage (const juce::String& name)
{
    return cachedImage (name, [&] {
        const void* data = nullptr;
        int size = 0;
        return find (name, data, size) ? core::loadImage (data, (size_t) size) : juce::Image();
    });
}

std::unique_ptr<juce::Drawable> SkinSourceBinaryData::loadDrawable (const juce::String& name)
{
    // "a.svg?x" is looked up as "a.svg", while drawableFromBytes still gets the whole name.
    const auto fileName = name.upToFirstOccurrenceOf ("?", false, false);
    const void* data = nullptr;
    int size = 0;
    if (! find (fileName, data, size))
        return nullptr;
    return drawableFromBytes (data, (size_t) size, name, fileName.endsWith ("xml"));
}

} // namespace sorvane
