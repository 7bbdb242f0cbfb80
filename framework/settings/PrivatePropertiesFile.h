#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace settings
{
/** The properties file of the settings file: JUCE's properties file, read as JUCE
    reads it, but written only the way that suits a file holding credentials.

    Every write goes through one temporary file beside the target ("<name>.tmp"),
    created owner-only, synced, renamed over the target, and then the folder is
    synced so that the rename itself survives a crash. JUCE's own writer, which
    creates files with the default mode, is switched off: reached as a
    `juce::PropertiesFile`, `save` writes nothing and answers false, so the
    writes are this class's `save` and `saveIfNeeded` (and its destructor, for
    changes not yet written). Settings upgraders get this class.

    Opening a file tidies what earlier runs left beside it: temporaries of a
    crashed save are deleted and copies set aside ("<name>.bad-...") are made
    owner-only.

    Message thread only, like JUCE's properties file.
*/
class PrivatePropertiesFile : public juce::PropertiesFile
{
public:
    /** `options` as for JUCE's properties file; its own saving is switched off. */
    PrivatePropertiesFile (const juce::File& file, juce::PropertiesFile::Options options);
    /** Writes the changes made since the last write. */
    ~PrivatePropertiesFile() override;

    /** Writes every property; false when there is no file or the write failed. */
    bool save();
    /** Writes when something changed since the last write; true when nothing had to be written. */
    bool saveIfNeeded();

    /** Writes the properties in JUCE's XML form, the way described above. */
    static bool writeAtomically (const juce::StringPairArray& properties, const juce::File& file);
    /** Whether JUCE's properties file can read the value back when it is written
        as an element: its reader copies the element with the single-line writer,
        which crashes on an element that follows text inside it. Other values are
        written as plain text. Recurses as deep as the value (bounded by the
        guarded parse that made it). */
    static bool isStorableAsElement (const juce::XmlElement& value);
    /** Where a save of `file` writes before the rename. */
    static juce::File getTemporaryFile (const juce::File& file);
    /** Deletes temporaries of `file` left by a crash (also the numbered ones of
        older builds) and makes its set-aside copies owner-only. */
    static void tidyFolderOf (const juce::File& file);
    /** Makes a file readable and writable by its owner only. */
    static bool makeOwnerOnly (const juce::File& file);

private:
    JUCE_DECLARE_NON_COPYABLE (PrivatePropertiesFile)
};
} // namespace settings
