#pragma once

#include "skin/core/SkinSource.h"

#include <optional>

namespace sorvane
{
/** A skin on disk: a folder with "manifest.xml", or a single manifest or page document.
    Every name is read from the folder that holds the manifest, and only from there: a name
    that is absolute, climbs with "..", or resolves (through symbolic links) to a place
    outside that folder is refused with a console error, and reads nothing.

    Owned by its creator; message thread only. */
class SkinSourceFile : public SkinSource
{
public:
    SkinSourceFile (const juce::String& path, int skinIndex);
    ~SkinSourceFile() override;

    void setManifestFile (const juce::String& manifestPath) override;
    void getFileList (juce::StringArray& list) const override;
    juce::String readFile (const juce::String& path) override;
    juce::Image loadImage (const juce::String& path) override;
    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& path) override;
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& path) override;
    void releaseCachedResources() override;

    /** The file a name stands for inside the skin folder, or nothing (after a console error)
        when the name would lead outside it. */
    std::optional<juce::File> resolve (const juce::String& name) const;

protected:
    /** For sources that read their manifest elsewhere: no manifest read here. */
    struct NoManifest {};
    SkinSourceFile (const juce::String& path, int skinIndex, NoManifest);

    std::unique_ptr<juce::File> root;

private:
    /** The bytes of a file inside the skin folder. False after a console error when the name
        is refused or the file is larger than maxTextBytes; false when the file is missing,
        reported only when asked (a page is expected to be there, a drawable may be absent). */
    bool readBytes (const juce::String& name, juce::MemoryBlock& bytes, bool reportMissing) const;

    juce::String manifestName;
};

} // namespace sorvane
