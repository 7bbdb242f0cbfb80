#pragma once

#include "skin/core/SkinSource.h"

#include <functional>

namespace sorvane
{
/** A skin compiled into the program, read through a resource lookup that answers a stored
    name with its bytes (null and size 0 for a name it does not hold). Names are stored with
    '\' separators; callers may ask with '/'. Nothing is read from disk.

    Owned by its creator; message thread only. */
class SkinSourceBinaryData : public SkinSource
{
public:
    using ResourceLookup = std::function<const void* (const juce::String& name, int& size)>;

    SkinSourceBinaryData (const juce::String& name, ResourceLookup lookup);

    void setManifestFile (const juce::String&) override {}
    void getFileList (juce::StringArray&) const override {}
    juce::String readFile (const juce::String& path) override;
    juce::Image loadImage (const juce::String& path) override;
    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& path) override;
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String&) override { return nullptr; }
    void releaseCachedResources() override {}

private:
    bool find (const juce::String& name, const void*& data, int& size) const;

    ResourceLookup lookup;
};

} // namespace sorvane
