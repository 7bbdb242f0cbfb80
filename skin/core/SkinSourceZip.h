#pragma once

#include "skin/core/SkinSourceFile.h"

namespace sorvane
{
/** A skin packed as a zip archive. Everything, drawables included, is read from inside the
    archive; an entry is found only by a name a skin may use (no absolute names, no ".."),
    and entries stored as symbolic links or larger than the text limit are refused with a
    console error. An archive that cannot be opened reads as one with no entries.

    Since the path names the archive itself, no manifest entry is found and the source lists
    no skins; "application.xml" is read from the archive's top level.

    Owned by its creator; message thread only. */
class SkinSourceZip : public SkinSourceFile
{
public:
    SkinSourceZip (const juce::String& path, int skinIndex);
    ~SkinSourceZip() override;

    void getFileList (juce::StringArray& list) const override;
    juce::String readFile (const juce::String& path) override;
    juce::Image loadImage (const juce::String& path) override;
    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& path) override;
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& path) override;

    /** The index of "application.xml" at the archive's top level, -1 when there is none. */
    int getApplicationEntry() const noexcept { return applicationEntry; }

private:
    bool readEntry (const juce::String& name, juce::MemoryBlock& bytes) const;

    std::unique_ptr<juce::ZipFile> archive;
    int applicationEntry = -1;
};

} // namespace sorvane
