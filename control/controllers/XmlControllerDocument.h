#pragma once

#include "control/controllers/ControllerDocument.h"
#include "foundation/core/GuardedXml.h"

namespace control
{
/** A controller document in the "*.mappings" XML form:

        <main>
          <version major="1" minor="0"/>
          <controller kind="keyboard">
            <id ID="2449570333"/>
            <properties Model=".." Manufacturer=".." Version=".." Publisher=".."
                        PCDevice=".." MacDevice=".." HiRes=".."/>
            <icon Data="5696.xyz..."/>       (a PNG in JUCE's MemoryBlock base-64 form)
            <mappings><input-mappings/><output-mappings/></mappings>
          </controller>
        </main>

    Only major version 1 is read (any minor); a file that does not parse, lacks
    one of the elements, is of another kind or of another major version is
    refused ("Loading Failed", and `getRefusal` says why) and leaves the document
    as it was. Files travel between machines, so every text goes through the
    guarded parse (core::GuardedXml): a hostile file is refused, never parsed;
    comments and processing instructions after the root are fine. A file that
    is read replaces the whole content: nothing of an earlier file survives.
    Elements and attributes the program does not know are kept and written back.

    Saves are atomic: the text goes to "<name>.tmp" beside the file, is synced
    and renamed over it, so a crash leaves the old file or the new one. A file
    already there that this program cannot read (a damaged file, or one from a
    later version) is first moved aside to "<name>.bad-<time>", never overwritten.

    A user document is opened on its file (kind -1 takes the file's kind);
    header-only, it reads the kind and nothing else, which is how a folder scan
    looks at files before reading the ones of its kind in full. A built-in
    document is read from text compiled into the program and never saves itself.

    Message thread only. */
class XmlControllerDocument : public ControllerDocument
{
public:
    /** Opens the file (its folder is created if need be) and loads it. */
    XmlControllerDocument (const juce::File& file, int kind, bool headerOnly);
    /** Reads the document from text (UTF-8, `size` bytes); no file. */
    XmlControllerDocument (const void* text, size_t size, bool builtin);
    /** The empty skeleton of the kind; no file. */
    explicit XmlControllerDocument (int kind);
    /** Saves a change still waiting for its delayed save. */
    ~XmlControllerDocument() override;

    int getKind() const override;
    bool isBuiltin() const override { return builtin; }

    /** Loads the document's file. On failure the document holds the empty
        skeleton (kind and flags unchanged) and the answer is false. */
    bool load();

    /** Reads a whole document from text; false, with the document unchanged,
        when the text is refused. Header-only, only the kind is taken. */
    bool parseXml (const juce::String& text);

    /** The kind named by a "controller" element's attribute "kind"
        ("keyboard" 0, "midi" 1, case-sensitive); -1 for anything else. */
    static int readKind (const juce::XmlElement& controller);

    /** Why the last read of a text or file was refused, for a log or a message;
        empty after a read that succeeded. */
    const juce::String& getRefusal() const noexcept { return refusal; }

    /** Whether the file holds a document this program can read (any kind). */
    static bool isReadableFile (const juce::File& file);

    /** The whole document tree as it was last read or written. */
    const juce::XmlElement& getTree() const noexcept { return *tree; }

    /** "Model(Manufacturer)". */
    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    juce::Result saveDocument (const juce::File& file) override;
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened (const juce::File& file) override;

private:
    void resetToSkeleton();
    bool readParsed (core::GuardedXml::Result read);
    bool readController (std::unique_ptr<juce::XmlElement> parsed, const juce::XmlElement& controller, int major);
    void updateTreeForSaving();
    juce::Result writeAtomically (const juce::File& file) const;

    std::unique_ptr<juce::XmlElement> tree;
    /** The icon as last read and the text it was read from: an icon whose pixels
        are still those is written back as that text, since encoding it again would
        not give the same bytes (partly transparent pixels lose precision in
        JUCE's premultiplied images). */
    juce::Image readIcon;
    juce::String readIconData;
    juce::String refusal;
    mutable int kind = -1;
    const bool builtin = false;
    bool headerOnly = false;

    JUCE_DECLARE_NON_COPYABLE (XmlControllerDocument)
};
} // namespace control
