#include "ui_kit/files/ZipArchive.h"

#include <zip.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace kelt
{
namespace zip_archive
{
juce::String errorText (int code)
{
    zip_error_t error;
    zip_error_init_with_code (&error, code);
    const juce::String text (zip_error_strerror (&error));
    zip_error_fini (&error);
    return text;
}

juce::String errorText (::zip* archive)
{
    return juce::String (zip_error_strerror (zip_get_error (archive)));
}

// The entry's path below the extraction folder with "/" separators; false when the
// name would leave the folder. Absolute, drive-letter and ".." names are refused
// outright rather than cleaned, since no honest archive contains them. Archives
// made on Windows may use "\" as the separator, so it counts as one. A folder
// entry whose path is junked comes back empty.
bool relativeEntryPath (const juce::String& name, bool junkPaths, juce::String& relative, bool& isFolder)
{
    const auto path = name.replaceCharacter ('\\', '/');
    isFolder = path.endsWithChar ('/');
    if (path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':'))
        return false;

    auto parts = juce::StringArray::fromTokens (path, "/", "");
    parts.removeEmptyStrings (false);
    parts.removeString (".");
    if (parts.isEmpty() || parts.contains (".."))
        return false;
    if (junkPaths)
        relative = isFolder ? juce::String() : parts[parts.size() - 1];
    else
        relative = parts.joinIntoString ("/");
    return true;
}

juce::String realPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved) : juce::String();
}

// Whether the path, followed through every symbolic link that already exists on
// it, still lies in the folder (or is the folder). A link planted in the folder
// beforehand must not carry the extraction elsewhere.
bool resolvesInside (const juce::File& folder, juce::File path)
{
    const auto root = realPath (folder);
    if (root.isEmpty())
        return false;
    while (! path.exists() && ! path.isSymbolicLink() && path != folder)
        path = path.getParentDirectory();
    const auto resolved = realPath (path);
    return resolved.isNotEmpty() && (resolved == root || resolved.startsWith (root + "/"));
}

bool isSymbolicLinkEntry (::zip* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes (archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// WinZip AES entries of the second kind (7-Zip writes them) store no CRC and rely on
// their authentication code instead; this libzip still checks the CRC of 0 at their
// end and fails every one, so for them that one error is passed over.
bool hasNoChecksum (const zip_stat_t& stat)
{
    const bool aes = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0
                     && (stat.encryption_method == ZIP_EM_AES_128 || stat.encryption_method == ZIP_EM_AES_192
                         || stat.encryption_method == ZIP_EM_AES_256);
    return aes && (stat.valid & ZIP_STAT_CRC) != 0 && stat.crc == 0;
}

zip_uint16_t libzipMethod (ZipWriter::Encryption method)
{
    return method == ZipWriter::Encryption::traditional ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256;
}
} // namespace zip_archive

ZipReader::ZipReader (const juce::File& file, const juce::String& pass)
    : archiveFile (file), password (pass)
{
    int code = 0;
    archive = zip_open (archiveFile.getFullPathName().toRawUTF8(), ZIP_CHECKCONS | ZIP_RDONLY, &code);
    if (archive == nullptr)
    {
        fail ("cannot open " + archiveFile.getFullPathName() + ": " + zip_archive::errorText (code));
        return;
    }
    if (password.isNotEmpty() && zip_set_default_password (archive, password.toRawUTF8()) != 0)
    {
        fail ("cannot set the password: " + zip_archive::errorText (archive));
        zip_discard (archive);
        archive = nullptr;
        return;
    }
    isOpen = true;
}

ZipReader::~ZipReader()
{
    close();
}

bool ZipReader::close()
{
    if (archive == nullptr)
        return true;
    // A read-only archive has nothing to write; discarding cannot fail.
    const bool closed = zip_close (archive) == 0;
    if (! closed)
        zip_discard (archive);
    archive = nullptr;
    isOpen = false;
    return closed;
}

juce::String ZipReader::getComment() const
{
    if (! isOpen)
        return {};
    int length = 0;
    const char* text = zip_get_archive_comment (archive, &length, 0);
    return text != nullptr ? juce::String::fromUTF8 (text, length) : juce::String();
}

int ZipReader::getNumEntries() const
{
    return isOpen ? (int) juce::jlimit ((zip_int64_t) 0, (zip_int64_t) INT_MAX, zip_get_num_entries (archive, 0)) : 0;
}

bool ZipReader::getCurrentEntryName (juce::String& name) const
{
    if (! isOpen)
        return false;
    const char* text = zip_get_name (archive, (zip_uint64_t) entryIndex, 0);
    if (text == nullptr)
        return false;
    name = juce::String::fromUTF8 (text);
    return true;
}

bool ZipReader::fail (const juce::String& reason)
{
    lastError = reason;
    DBG ("ZipReader: " << reason);
    return false;
}

bool ZipReader::extractNextEntry (juce::File& target)
{
    lastError = {};
    if (! isOpen)
        return fail ("the archive is not open");

    // The entry is consumed before anything can fail, so a caller always moves on.
    const auto index = (zip_uint64_t) entryIndex++;
    zip_stat_t stat;
    if (zip_stat_index (archive, index, 0, &stat) != 0)
        return fail ("cannot examine entry " + juce::String ((int64_t) index) + ": " + zip_archive::errorText (archive));
    const auto name = juce::String::fromUTF8 ((stat.valid & ZIP_STAT_NAME) != 0 ? stat.name : "");
    if (extractionFolder == juce::File())
        return fail ("no extraction folder");

    bool isFolder = false;
    juce::String relative;
    if (! zip_archive::relativeEntryPath (name, junkPaths, relative, isFolder))
        return fail ("entry name leaves the extraction folder: " + name);
    if (relative.isEmpty())
    {
        target = extractionFolder;
        return true;
    }
    target = extractionFolder.getChildFile (relative);
    if (! target.isAChildOf (extractionFolder))
        return fail ("entry name leaves the extraction folder: " + name);
    if (zip_archive::isSymbolicLinkEntry (archive, index))
        return fail ("symbolic link entries are not extracted: " + name);
    if (! extractionFolder.createDirectory())
        return fail ("cannot create the extraction folder");
    if (! zip_archive::resolvesInside (extractionFolder, target.getParentDirectory()))
        return fail ("entry path leads out of the extraction folder: " + name);

    if (isFolder)
        return extractFolder (target);

    if ((stat.valid & ZIP_STAT_SIZE) == 0 || (stat.valid & ZIP_STAT_COMP_SIZE) == 0)
        return fail ("entry sizes unknown: " + name);
    const auto size = (int64_t) juce::jmin (stat.size, (zip_uint64_t) INT64_MAX);
    const auto stored = (int64_t) juce::jmin (stat.comp_size, (zip_uint64_t) INT64_MAX);
    if (size > limits.maxEntrySize)
        return fail ("entry larger than the limit: " + name);
    if (size > limits.maxTotalSize - extractedBytes)
        return fail ("the archive expands past the limit at: " + name);
    if (size > limits.ratioFloor && size / juce::jmax ((int64_t) 1, stored) > limits.maxRatio)
        return fail ("entry expands past the compression ratio limit: " + name);
    if (size > extractionFolder.getBytesFreeOnVolume())
        return fail ("not enough free space for: " + name);

    return extractFile ((int64_t) index, target, size, zip_archive::hasNoChecksum (stat));
}

bool ZipReader::extractFolder (const juce::File& target)
{
    if (target.existsAsFile() || target.isSymbolicLink())
        return fail ("a file is in the way of folder " + target.getFullPathName());
    if (! target.createDirectory())
        return fail ("cannot create folder " + target.getFullPathName());
    return true;
}

bool ZipReader::extractFile (int64_t index, const juce::File& target, int64_t declaredSize, bool noChecksum)
{
    if (target.isDirectory() && ! target.isSymbolicLink())
        return fail ("a folder is in the way of file " + target.getFullPathName());
    if (! target.getParentDirectory().createDirectory())
        return fail ("cannot create folder " + target.getParentDirectory().getFullPathName());
    // Created folders are checked again: a link could have been raced in meanwhile.
    if (! zip_archive::resolvesInside (extractionFolder, target.getParentDirectory()))
        return fail ("entry path leads out of the extraction folder: " + target.getFullPathName());
    // A link at the target is replaced, never written through.
    if (target.isSymbolicLink() && ! target.deleteFile())
        return fail ("cannot replace link " + target.getFullPathName());

    zip_file_t* entry = zip_fopen_index (archive, (zip_uint64_t) index, 0);
    if (entry == nullptr)
        return fail ("cannot open entry: " + zip_archive::errorText (archive));

    // Written beside the target and moved over it at the end, so a failure leaves
    // any earlier file in place and no partial one behind.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    bool complete = false;
    juce::String reason;
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen())
            reason = "cannot write " + target.getFullPathName();
        char block[16384];
        int64_t total = 0;
        while (reason.isEmpty())
        {
            const auto read = zip_fread (entry, block, sizeof (block));
            if (read < 0 && noChecksum && total == declaredSize && zip_error_code_zip (zip_file_get_error (entry)) == ZIP_ER_CRC)
                break;
            if (read < 0)
                reason = "cannot read entry: " + juce::String (zip_error_strerror (zip_file_get_error (entry)));
            else if (read == 0)
                break;
            else if ((total += read) > declaredSize)
                reason = "entry holds more than its declared size";
            else if (! out.write (block, (size_t) read))
                reason = "cannot write " + target.getFullPathName();
        }
        if (reason.isEmpty() && total != declaredSize)
            reason = "entry holds less than its declared size";
        out.flush();
        if (reason.isEmpty() && ! out.getStatus().wasOk())
            reason = "cannot write " + target.getFullPathName();
        complete = reason.isEmpty();
        if (complete)
            extractedBytes += total;
    }
    zip_fclose (entry);
    if (! complete)
        return fail (reason);
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot move the extracted file to " + target.getFullPathName());
    return true;
}

ZipWriter::ZipWriter (const juce::File& file, const juce::String& text, const juce::String& pass)
    : archiveFile (file), comment (text), password (pass)
{
    int code = 0;
    // An archive written over an old one starts empty: entries of the old one must not survive.
    archive = zip_open (archiveFile.getFullPathName().toRawUTF8(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr)
    {
        fail ("cannot create " + archiveFile.getFullPathName() + ": " + zip_archive::errorText (code));
        return;
    }
    if (password.isNotEmpty() && zip_set_default_password (archive, password.toRawUTF8()) != 0)
    {
        fail ("cannot set the password: " + zip_archive::errorText (archive));
        zip_discard (archive);
        archive = nullptr;
    }
}

ZipWriter::~ZipWriter()
{
    close();
}

bool ZipWriter::fail (const juce::String& reason)
{
    lastError = reason;
    DBG ("ZipWriter: " << reason);
    return false;
}

bool ZipWriter::close()
{
    if (archive == nullptr)
        return true;
    const bool written = zip_close (archive) == 0;
    if (! written)
    {
        fail ("cannot write " + archiveFile.getFullPathName() + ": " + zip_archive::errorText (archive));
        // libzip keeps a handle whose close failed; nothing more can be written through it.
        zip_discard (archive);
    }
    archive = nullptr;
    return written;
}

bool ZipWriter::addFile (const juce::File& file, bool compress)
{
    return addEntry (file, file.getFileName(), compress);
}

bool ZipWriter::addFileInFolder (const juce::File& file, const juce::String& folder, bool compress)
{
    return addEntry (file, folder.isNotEmpty() ? folder + "/" + file.getFileName() : file.getFileName(), compress);
}

bool ZipWriter::addEntry (const juce::File& file, const juce::String& entryName, bool compress)
{
    lastError = {};
    if (archive == nullptr)
        return fail ("the archive is not open");
    if (! file.existsAsFile())
        return fail ("no file " + file.getFullPathName());

    zip_source_t* source = zip_source_file (archive, file.getFullPathName().toRawUTF8(), 0, (zip_int64_t) file.getSize());
    if (source == nullptr)
        return fail ("cannot read " + file.getFullPathName() + ": " + zip_archive::errorText (archive));
    const auto index = zip_file_add (archive, entryName.toRawUTF8(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0)
    {
        zip_source_free (source);
        return fail ("cannot add " + entryName + ": " + zip_archive::errorText (archive));
    }

    auto refuse = [this, index, &entryName] (const juce::String& what) {
        // Better no entry than one that is not what the caller asked for.
        const auto reason = what + " " + entryName + ": " + zip_archive::errorText (archive);
        zip_delete (archive, (zip_uint64_t) index);
        return fail (reason);
    };
    if (! compress && zip_set_file_compression (archive, (zip_uint64_t) index, ZIP_CM_STORE, 0) != 0)
        return refuse ("cannot store");
    // The default password only reads; written entries are encrypted one by one.
    if (password.isNotEmpty()
        && zip_file_set_encryption (archive, (zip_uint64_t) index, zip_archive::libzipMethod (encryption), password.toRawUTF8()) != 0)
        return refuse ("cannot encrypt");
    return true;
}
} // namespace kelt
