/*
 * Reads a skin out of a zip archive. The constructor opens the archive, and readEntry checks each
 * name and entry before unpacking it whole into memory; text, images and drawables are decoded
 * from those bytes. Nothing is handed out as a stream.
 */
#include "skin/core/SkinSourceZip.h"

#include "foundation/platform/SafeImageLoading.h"

namespace sorvane
{
SkinSourceZip::SkinSourceZip (const juce::String& p, int skinIndex) : SkinSourceFile (p, skinIndex, NoManifest {})
{
    // Set before initFromPath, since readEntry uses archive without a null check.
    archive = std::make_unique<juce::ZipFile> (juce::File::getCurrentWorkingDirectory().getChildFile (p));
    applicationEntry = archive->getIndexOfFileName ("application.xml");
    initFromPath();
}

SkinSourceZip::~SkinSourceZip() = default;

// The inherited version would list the folder around the archive, because path is a file here.
void SkinSourceZip::getFileList (juce::StringArray&) const {}

bool SkinSourceZip::readEntry (const juce::String& name, juce::MemoryBlock& bytes) const
{
    const auto entryName = name.replaceCharacter ('\\', '/');
    // The manifest step asks for the archive's own path: there is no such entry.
    if (entryName.isEmpty() || name == path)
        return false;
    if (! SkinSource::isSafeRelativeName (entryName))
    {
        report (4, "Skin file refused: " + name + " is outside the skin archive.");
        return false;
    }
    const auto index = archive->getIndexOfFileName (entryName);
    const auto* entry = archive->getEntry (index);
    // getIndexOfFileName gives -1 for an unknown name, and getEntry answers null for an index out
    // of range, so this one test covers both.
    if (entry == nullptr)
        return false;
    // The recorded size is checked before anything is unpacked.
    if (entry->isSymbolicLink || entry->uncompressedSize > maxTextBytes)
    {
        report (4, "Skin file refused: " + name + (entry->isSymbolicLink ? " is a link." : " is too large."));
        return false;
    }
    std::unique_ptr<juce::InputStream> stream (archive->createStreamForEntry (index));
    if (stream == nullptr)
        return false;
    bytes.reset();
    stream->readIntoMemoryBlock (bytes);
    return true;
}

juce::String SkinSourceZip::readFile (const juce::String& name)
{
    juce::MemoryBlock bytes;
    if (! readEntry (name, bytes))
        return {};
    return textFromBytes (bytes.getData(), bytes.getSize());
}

juce::Image SkinSourceZip::loadImage (const juce::String& name)
{
    // Both spellings of a path share one cached image.
    const auto key = name.replaceCharacter ('\\', '/');
    return cachedImage (key, [&] {
        juce::MemoryBlock bytes;
        return readEntry (key, bytes) ? core::loadImage (bytes.getData(), bytes.getSize()) : juce::Image();
    });
}

std::unique_ptr<juce::Drawable> SkinSourceZip::loadDrawable (const juce::String& name)
{
    if (name.isEmpty())
        return nullptr;
    juce::MemoryBlock bytes;
    if (! readEntry (name.upToFirstOccurrenceOf ("?", false, false), bytes))
        return nullptr;
    return drawableFromBytes (bytes.getData(), bytes.getSize(), name, true);
}

std::unique_ptr<juce::InputStream> SkinSourceZip::createInputStream (const juce::String&) { return nullptr; }

} // namespace sorvane
