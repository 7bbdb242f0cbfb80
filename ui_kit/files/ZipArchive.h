#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

struct zip;

namespace kelt
{
/** Caps that stop an extraction before a hostile archive fills memory or disk.
    An entry is refused when its declared size passes maxEntrySize, when the
    archive's extractions together would pass maxTotalSize, when it is larger
    than ratioFloor and expands more than maxRatio times its stored size, or
    when the extraction folder's volume has less room than it needs. The bytes
    actually read are held to the declared size, so a lying header stops too. */
struct ZipExtractionLimits
{
    int64_t maxEntrySize = int64_t (2) << 30;
    int64_t maxTotalSize = int64_t (8) << 30;
    int64_t maxRatio = 1100;
    int64_t ratioFloor = int64_t (1) << 20;
};

/** Opens a zip archive (optionally with a password) and extracts its entries one
    after another into a folder, e.g.
        ZipReader reader (archive, password);
        reader.setExtractionFolder (folder);
        for (int i = 0; i < reader.getNumEntries(); ++i)
            if (! reader.extractNextEntry (extracted)) DBG (reader.getLastError());

    Every call of extractNextEntry consumes one entry, whether or not it could be
    extracted, so a caller goes on with the next one after a failure. Nothing is
    ever written outside the extraction folder: entry names that are absolute or
    climb with "..", symbolic-link entries and paths through links that lead out
    of the folder are refused, and only files are overwritten, never folders.
    Entries are streamed to disk under the limits of ZipExtractionLimits.

    Owned by its user; message thread (or any one thread at a time). */
class ZipReader
{
public:
    ZipReader (const juce::File& archiveFile, const juce::String& password = {});
    ~ZipReader();

    /** Closes the archive; false when libzip reported a failure. */
    bool close();

    /** The archive comment, empty when not open or when there is none. */
    juce::String getComment() const;
    int getNumEntries() const;

    /** The name of the entry that the next extraction reads. */
    bool getCurrentEntryName (juce::String& name) const;

    /** When set, entries lose their folder part (folder entries then create nothing). */
    void setJunkPaths (bool shouldJunkPaths) { junkPaths = shouldJunkPaths; }
    void setExtractionFolder (const juce::File& folder) { extractionFolder = folder; }
    void setLimits (const ZipExtractionLimits& newLimits) { limits = newLimits; }

    /** Extracts the current entry and moves to the next one; the target (file or
        folder) comes back through the parameter. False on any failure, with the
        reason in getLastError; a partly written file is never left behind. */
    bool extractNextEntry (juce::File& target);

    /** Why the last failure happened (open or extraction); empty after a success. */
    const juce::String& getLastError() const { return lastError; }

private:
    bool fail (const juce::String& reason);
    bool extractFolder (const juce::File& target);
    bool extractFile (int64_t index, const juce::File& target, int64_t declaredSize, bool noChecksum);

    int entryIndex = 0;
    juce::File archiveFile;
    juce::String password;
    bool junkPaths = false;
    juce::File extractionFolder;
    ::zip* archive = nullptr;
    bool isOpen = false;
    ZipExtractionLimits limits;
    int64_t extractedBytes = 0;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE (ZipReader)
};

/** Creates a zip archive and adds files to it, compressed or stored; the archive is
    written when it is closed (or destroyed), and the added files must exist until
    then. An archive already at the place is replaced whole (none of its entries stay);
    one that receives no entry is not written, and an old one there is removed. With a password every added entry is encrypted (AES-256 unless another
    method is chosen), and an entry that cannot be encrypted is not added.

    Owned by its user; message thread (or any one thread at a time). */
class ZipWriter
{
public:
    enum class Encryption
    {
        aes256,
        traditional // the old PKWARE scheme: weak, but read by every unzip
    };

    /** The comment is kept, not written into the archive. */
    ZipWriter (const juce::File& archiveFile, const juce::String& comment = {}, const juce::String& password = {});
    ~ZipWriter();

    /** Writes and closes the archive; false when it could not be written. */
    bool close();

    /** Applies to the files added afterwards. */
    void setEncryption (Encryption method) { encryption = method; }

    /** Adds the file under its own name, replacing an entry of that name. */
    bool addFile (const juce::File& file, bool compress);

    /** Adds the file under "folder/name", or under its name when the folder text is empty. */
    bool addFileInFolder (const juce::File& file, const juce::String& folder, bool compress);

    const juce::String& getLastError() const { return lastError; }

private:
    bool addEntry (const juce::File& file, const juce::String& entryName, bool compress);
    bool fail (const juce::String& reason);

    ::zip* archive = nullptr;
    juce::File archiveFile;
    juce::String comment;
    juce::String password;
    Encryption encryption = Encryption::aes256;
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE (ZipWriter)
};
} // namespace kelt
