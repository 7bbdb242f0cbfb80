/*
 * Reads a skin from a folder on disk. setManifestFile fixes root, and resolve turns a name asked
 * for afterwards into a file beside or below the manifest, or refuses it. Text, drawables, images
 * and streams all pass through resolve before a file is opened; text and drawables share
 * readBytes, which also applies the size limit. Without a root these reads give empty results.
 */
#include "skin/core/SkinSourceFile.h"

#include "foundation/platform/SafeImageLoading.h"

#include <filesystem>
#include <system_error>

namespace sorvane
{
namespace
{
// weakly_canonical follows links in the part of the path that exists and keeps the rest, so a
// missing file still gets a path and can be reported as missing instead of refused. An error gives
// an empty path, which isWithin turns down.
std::filesystem::path canonicalOf (const juce::File& f)
{
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical (std::filesystem::path (f.getFullPathName().toStdString()), ec);
    return ec ? std::filesystem::path() : p;
}

// Compares whole path components: with outer /skins/a, inner /skins/a/x.png passes, while
// /skins/ab/x.png fails at "ab", which a plain text prefix test would let through. Equal paths
// count as within.
bool isWithin (const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    if (inner.empty() || outer.empty())
        return false;
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}
} // namespace

SkinSourceFile::SkinSourceFile (const juce::String& p, int skinIndex) : SkinSource (p, skinIndex)
{
    embedded = false;
    initFromPath();
}

// Leaves initFromPath to the derived constructor, which calls it once its own members are set.
SkinSourceFile::SkinSourceFile (const juce::String& p, int skinIndex, NoManifest) : SkinSource (p, skinIndex)
{
    embedded = false;
}

SkinSourceFile::~SkinSourceFile() = default;

void SkinSourceFile::setManifestFile (const juce::String& manifestPath)
{
    // Kept as given, because resolve compares names with it exactly to let the manifest through
    // even when it is an absolute path.
    manifestName = manifestPath;
    root = std::make_unique<juce::File> (juce::File::getCurrentWorkingDirectory().getChildFile (manifestPath));
}

std::optional<juce::File> SkinSourceFile::resolve (const juce::String& name) const
{
    if (root == nullptr || name.isEmpty())
        return std::nullopt;
    const auto folder = root->getParentDirectory();
    // The manifest itself is named by the creator, who may use an absolute path.
    if (name == manifestName)
        return *root;

    if (SkinSource::isSafeRelativeName (name))
    {
        const auto file = folder.getChildFile (name.replaceCharacter ('\\', '/'));
        if (isWithin (canonicalOf (file), canonicalOf (folder)))
            return file;
    }
    report (4, "Skin file refused: " + name + " is outside the skin folder.");
    return std::nullopt;
}

void SkinSourceFile::getFileList (juce::StringArray& list) const
{
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (! folder.isDirectory())
        folder = folder.getParentDirectory();
    const auto canonicalFolder = canonicalOf (folder);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        // A link that leads out of the folder is not part of the skin.
        if (isWithin (canonicalOf (file), canonicalFolder))
            list.add (file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
    }
}

juce::String SkinSourceFile::readFile (const juce::String& name)
{
    juce::MemoryBlock bytes;
    return readBytes (name, bytes, true) ? textFromBytes (bytes.getData(), bytes.getSize()) : juce::String();
}

bool SkinSourceFile::readBytes (const juce::String& name, juce::MemoryBlock& bytes, bool reportMissing) const
{
    if (root == nullptr)
        return false;
    const auto file = resolve (name);
    if (! file.has_value())
        return false;
    if (! file->existsAsFile())
    {
        if (reportMissing)
            report (4, "Element not found: " + name + " does not exist.");
        return false;
    }
    // Checked before loading, so an oversized file is not brought into memory.
    if (file->getSize() > maxTextBytes)
    {
        report (4, "Skin file refused: " + name + " is larger than " + juce::String (maxTextBytes) + " bytes.");
        return false;
    }
    bytes.reset();
    return file->loadFileAsData (bytes);
}

juce::Image SkinSourceFile::loadImage (const juce::String& name)
{
    if (root == nullptr || name.isEmpty())
        return {};
    const auto file = resolve (name);
    if (! file.has_value())
        return {};
    // The key is the resolved path, so "img\a.png" and "img/a.png" share one cached image.
    return cachedImage (file->getFullPathName(), [&] {
        return file->getSize() <= maxTextBytes ? core::loadImage (*file) : juce::Image();
    });
}

std::unique_ptr<juce::Drawable> SkinSourceFile::loadDrawable (const juce::String& name)
{
    if (root == nullptr || name.isEmpty())
        return nullptr;
    juce::MemoryBlock bytes;
    if (! readBytes (name.upToFirstOccurrenceOf ("?", false, false), bytes, false))
        return nullptr;
    return drawableFromBytes (bytes.getData(), bytes.getSize(), name, true);
}

std::unique_ptr<juce::InputStream> SkinSourceFile::createInputStream (const juce::String& name)
{
    const auto file = resolve (name);
    if (! file.has_value() || ! file->existsAsFile())
        return nullptr;
    auto stream = std::make_unique<juce::FileInputStream> (*file);
    // An existing file may still fail to open, and the caller then gets null rather than a dead
    // stream.
    return stream->openedOk() ? std::move (stream) : nullptr;
}

void SkinSourceFile::releaseCachedResources() { releaseUnheldImages(); }

} // namespace sorvane
