/*
 * Turns XML text into the content of a controller document and back. Text or a file goes through
 * the guarded parse into `readParsed`, which checks the outer elements; `readController` then
 * checks the rest and hands info, mappings and id to the base class, while a header-only read
 * stops after keeping the tree. The parsed tree stays in the document, because a save runs the
 * other way: `updateTreeForSaving` copies the current content into that same tree, and
 * `writeAtomically` writes it out. A refused read touches nothing but `refusal`; only `load` then
 * empties the document.
 */
#include "control/controllers/XmlControllerDocument.h"

#include "control/controllers/ControllerIcon.h"
#include "control/controllers/ControllerKind.h"
#include "foundation/core/GuardedXml.h"

#include <cstdio>
#include <cstring>

namespace control
{
namespace xmldocument
{
constexpr const char* rootTag = "main";
constexpr const char* versionTag = "version";
constexpr const char* controllerTag = "controller";
constexpr const char* idTag = "id";
constexpr const char* propertiesTag = "properties";
constexpr const char* iconTag = "icon";
constexpr const char* mappingsTag = "mappings";
constexpr const char* inputMappingsTag = "input-mappings";
constexpr const char* outputMappingsTag = "output-mappings";

constexpr int readableMajorVersion = 1;

// Holds the elements but no attributes, so the skeleton itself would not pass `isReadableTree`:
// its major version reads as 0. `updateTreeForSaving` fills in version, kind, id and properties
// before a tree is written.
std::unique_ptr<juce::XmlElement> createSkeleton()
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->createNewChildElement (versionTag);
    auto* controller = root->createNewChildElement (controllerTag);
    controller->createNewChildElement (idTag);
    controller->createNewChildElement (propertiesTag);
    controller->createNewChildElement (iconTag);
    auto* mappings = controller->createNewChildElement (mappingsTag);
    mappings->createNewChildElement (inputMappingsTag);
    mappings->createNewChildElement (outputMappingsTag);
    return root;
}

const juce::XmlElement* child (const juce::XmlElement& parent, const char* tag)
{
    return ControllerDocument::findChild (parent, tag);
}

// Finds the child or appends an empty one, so the result can be written to at once. A header-only
// read keeps a tree without checking its inner parts, so a save cannot count on finding them.
juce::XmlElement& childToWrite (juce::XmlElement& parent, const char* tag)
{
    if (auto* found = ControllerDocument::findChild (parent, tag))
        return *found;
    return *parent.createNewChildElement (tag);
}

/** Same size, format and pixel bytes. */
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // An invalid image equals nothing, not even another invalid one, so an empty `readIcon` never
    // counts as a match. Bytes of different formats or sizes could not be compared row by row.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);
    // Counts only the pixels of a row, not its line stride, since padding at a row's end may
    // differ between equal images. At 4 bytes a pixel, a row of 64 pixels compares 256 bytes.
    const auto rowBytes = (size_t) (a.getWidth() * pixelsA.pixelStride);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pixelsA.getLinePointer (y), pixelsB.getLinePointer (y), rowBytes) != 0)
            return false;
    return true;
}

bool hasControllerParts (const juce::XmlElement& controller)
{
    // This loop must come first: it proves that the mappings element exists before it is
    // dereferenced below.
    for (const auto* tag : { idTag, propertiesTag, iconTag, mappingsTag })
        if (child (controller, tag) == nullptr)
            return false;

    const auto& mappings = *child (controller, mappingsTag);
    return child (mappings, inputMappingsTag) != nullptr && child (mappings, outputMappingsTag) != nullptr;
}

/** The whole structure this program reads, whatever the kind. */
bool isReadableTree (const juce::XmlElement* root)
{
    if (root == nullptr || root->getTagName() != rootTag)
        return false;
    const auto* version = child (*root, versionTag);
    const auto* controller = child (*root, controllerTag);
    // A missing "major" attribute reads as 0 and is refused like any other version than 1.
    return version != nullptr && controller != nullptr && version->getIntAttribute ("major") == readableMajorVersion
           && hasControllerParts (*controller);
}

juce::File temporaryFileFor (const juce::File& file)
{
    // Stays in the file's own folder, so the later rename does not cross file systems, where it
    // would fail. "77.mappings" gives "77.mappings.tmp".
    return file.getSiblingFile (file.getFileName() + ".tmp");
}

bool renameFile (const juce::File& from, const juce::File& to)
{
    // A POSIX rename replaces an existing target in one step, so a reader finds either the old
    // file or the new one under that name.
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

/** Moves a file this program cannot read out of the way of a save. */
bool setAside (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto name = file.getFileName() + ".bad-" + stamp;
    auto target = file.getSiblingFile (name);
    // The stamp counts whole seconds, so a second file set aside within the same second finds the
    // name taken and gets "-2", the next one "-3". Without this the rename would overwrite the
    // earlier copy.
    for (int n = 2; target.exists(); ++n)
        target = file.getSiblingFile (name + "-" + juce::String (n));
    return renameFile (file, target);
}
} // namespace xmldocument

using namespace xmldocument;

XmlControllerDocument::XmlControllerDocument (const juce::File& file, int documentKind, bool readHeaderOnly)
    : tree (createSkeleton()), kind (documentKind), headerOnly (readHeaderOnly)
{
    file.getParentDirectory().createDirectory();
    // The file must be set before `load`, which reads from `getFile()`. Virtual calls made from
    // here stop at this class: an override in a derived class is not reached while the constructor
    // runs.
    setFile (file);
    load();
}

XmlControllerDocument::XmlControllerDocument (const void* text, size_t size, bool isBuiltinDocument)
    : tree (createSkeleton()), builtin (isBuiltinDocument)
{
    // The kind is still unset here, so the document takes the one the text names. The answer is
    // not passed on: after a refused text the document is an empty skeleton without a kind, and
    // `getRefusal` tells why.
    parseXml (juce::String::fromUTF8 (static_cast<const char*> (text), (int) size));
}

XmlControllerDocument::XmlControllerDocument (int documentKind) : tree (createSkeleton()), kind (documentKind)
{
}

XmlControllerDocument::~XmlControllerDocument()
{
    // Here rather than in the base: the save needs this class's tree and writer.
    if (cancelPendingSave())
        saveIfChanged();
}

int XmlControllerDocument::getKind() const
{
    // A valid kind is returned as it is; otherwise the tree is asked again at each call, until it
    // names a valid one. This is why `kind` is mutable.
    if (! ControllerKind::isValid (kind))
        if (const auto* controller = child (*tree, controllerTag))
            kind = readKind (*controller);
    return kind;
}

int XmlControllerDocument::readKind (const juce::XmlElement& controller)
{
    return ControllerKind::fromName (controller.getStringAttribute ("kind"));
}

bool XmlControllerDocument::isReadableFile (const juce::File& file)
{
    // Files travel between machines: the guarded parse refuses what could crash
    // or stall the parser, and a text cut short or padded after its root.
    return isReadableTree (core::GuardedXml::parseFile (file).root.get());
}

void XmlControllerDocument::resetToSkeleton()
{
    // The new tree names no kind, so `kind` keeps its value, and the id is passed through
    // unchanged. The remembered icon goes too, since it belongs to the tree that is dropped.
    tree = createSkeleton();
    readIcon = {};
    readIconData = {};
    replaceContent (ControllerInfo(), createEmptyMappings(), getId());
}

bool XmlControllerDocument::load()
{
    if (loadFrom (getFile(), false, false).failed())
    {
        resetToSkeleton();
        return false;
    }

    saveIfChanged();
    return true;
}

bool XmlControllerDocument::parseXml (const juce::String& text)
{
    return readParsed (core::GuardedXml::parse (text));
}

bool XmlControllerDocument::readParsed (core::GuardedXml::Result read)
{
    // Set before any check, so the reason left by an earlier read does not outlive this one. The
    // checks below overwrite it with their own reason when the text parses but does not fit.
    refusal = read.refusal;
    auto parsed = std::move (read.root);
    if (parsed == nullptr)
        return false;

    const auto* version = child (*parsed, versionTag);
    const auto* controller = child (*parsed, controllerTag);
    if (parsed->getTagName() != rootTag || version == nullptr || controller == nullptr)
    {
        refusal = "not a controller document (no <main> with <version> and <controller>)";
        return false;
    }
    const int major = version->getIntAttribute ("major");

    // Accepts a major version or a kind that a full read would refuse, and leaves info, mappings
    // and id alone. The flag is cleared, so the next read of this document is a full one.
    if (headerOnly)
    {
        tree = std::move (parsed);
        getKind();
        headerOnly = false;
        return true;
    }

    // Moving the pointer leaves the elements where they are, so `controller` stays valid inside
    // the call. After a refusal the parsed tree is gone, and neither `controller` nor `version`
    // may be used any more.
    if (readController (std::move (parsed), *controller, major))
        return true;
    refusal = "a controller document of another kind or version, or without all its parts";
    return false;
}

// All checks and conversions work on locals, and the members are assigned only once nothing can be
// refused any more. Keep new checks above the assignment of `tree`, or a refused file would leave
// the document half replaced.
bool XmlControllerDocument::readController (std::unique_ptr<juce::XmlElement> parsed, const juce::XmlElement& controller,
                                            int major)
{
    // A document without a kind adopts the file's: kind -1 with a "midi" file gives 1. One that
    // has a kind insists on it: kind 0 with a "midi" file compares 1 with 0 and is refused.
    const int fileKind = readKind (controller);
    const bool kindTaken = kind == ControllerKind::none;
    const int newKind = kindTaken ? fileKind : kind;

    // Only major version 1 is this program's: a later major version may mean
    // anything, and a save would destroy what it holds.
    if (fileKind != newKind || major != readableMajorVersion || ! hasControllerParts (controller))
        return false;

    // A fresh info and fresh mappings: nothing of what the document held before
    // may pass for this file's content.
    ControllerInfo newInfo;
    const auto& properties = *child (controller, propertiesTag);
    for (int i = 0; i < ControllerInfo::propertyCount; ++i)
    {
        const auto name = ControllerInfo::getPropertyName (i);
        // An absent attribute leaves the property as a fresh `ControllerInfo` has it, rather than
        // setting it to an empty text.
        if (properties.hasAttribute (name))
            newInfo.setProperty (i, properties.getStringAttribute (name));
    }
    const auto iconData = child (controller, iconTag)->getStringAttribute ("Data");
    const auto decodedIcon = ControllerIcon::decode (iconData);
    newInfo.setIcon (decodedIcon);
    // Kept only when the info stores the decoded pixels as they are (an icon of 64 x 64).
    const bool iconKept = decodedIcon.isValid() && samePixels (newInfo.getIcon(), decodedIcon);

    const auto& storedMappings = *child (controller, mappingsTag);
    auto newMappings = createEmptyMappings();
    // The stored element is copied because the parsed tree is kept whole as `tree`.
    // `replaceChildElement` deletes the old child and takes ownership of the copy.
    newMappings->replaceChildElement (findChild (*newMappings, inputMappingsTag),
                                      new juce::XmlElement (*child (storedMappings, inputMappingsTag)));
    newMappings->replaceChildElement (findChild (*newMappings, outputMappingsTag),
                                      new juce::XmlElement (*child (storedMappings, outputMappingsTag)));

    // Read as 64 bits and then narrowed, since ids use the full unsigned 32-bit range: 2449570333
    // is above 2147483647, the largest signed 32-bit value. A missing id gives 0.
    const auto newId = (uint32_t) child (controller, idTag)->getStringAttribute ("ID").getLargeIntValue();

    tree = std::move (parsed);
    kind = newKind;
    readIcon = iconKept ? newInfo.getIcon() : juce::Image();
    readIconData = iconKept ? iconData : juce::String();
    replaceContent (newInfo, std::move (newMappings), newId);

    if (kindTaken && ! builtin)
        changed();
    return true;
}

juce::String XmlControllerDocument::getDocumentTitle()
{
    return getInfo().getProperty (ControllerInfo::model) + "(" + getInfo().getProperty (ControllerInfo::manufacturer) + ")";
}

juce::Result XmlControllerDocument::loadDocument (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        refusal = "the file does not exist";
        return juce::Result::fail ("File does not exist.");
    }

    if (readParsed (core::GuardedXml::parseFile (file)))
        return juce::Result::ok();
    return juce::Result::fail ("Loading Failed");
}

juce::Result XmlControllerDocument::saveDocument (const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("File could not be created");

    // The tree is updated even if the write then fails. That does no harm, since the next save
    // sets all these values again.
    updateTreeForSaving();
    return writeAtomically (file);
}

// Edits the tree as it was read instead of building a new one; that is how attributes and elements
// unknown to this program reach the written file.
void XmlControllerDocument::updateTreeForSaving()
{
    auto& version = childToWrite (*tree, versionTag);
    version.setAttribute ("major", "1");
    version.setAttribute ("minor", "0");

    auto& controller = childToWrite (*tree, controllerTag);
    const int treeKind = readKind (controller);
    // A kind named by the tree wins over the member. The member is written only where the tree
    // names none, as in a fresh skeleton, and an invalid kind is not written at all.
    if (treeKind != ControllerKind::none)
        kind = treeKind;
    if (ControllerKind::isValid (kind))
        controller.setAttribute ("kind", ControllerKind::getName (kind));

    childToWrite (controller, idTag).setAttribute ("ID", juce::String (getId()));

    auto& properties = childToWrite (controller, propertiesTag);
    for (int i = 0; i < ControllerInfo::propertyCount; ++i)
        properties.setAttribute (ControllerInfo::getPropertyName (i), getInfo().getProperty (i));

    // Starts from a new element, so that a document whose icon was removed does not keep the old
    // "Data".
    auto* icon = new juce::XmlElement (iconTag);
    if (getInfo().hasIcon())
        icon->setAttribute ("Data", samePixels (getInfo().getIcon(), readIcon) ? readIconData : ControllerIcon::encode (getInfo().getIcon()));
    // `replaceChildElement` takes ownership of `icon` only if the element to replace really is a
    // child; `childToWrite` makes sure that there is one.
    controller.replaceChildElement (&childToWrite (controller, iconTag), icon);

    controller.replaceChildElement (&childToWrite (controller, mappingsTag), new juce::XmlElement (getMappings()));
}

juce::Result XmlControllerDocument::writeAtomically (const juce::File& file) const
{
    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    juce::MemoryOutputStream text;
    tree->writeTo (text, format);

    // One temporary name per file: what a crashed save left is replaced, and the
    // name does not match the folder scan's wildcard.
    const auto temporary = temporaryFileFor (file);
    // `juce::FileOutputStream` appends to an existing file, so a leftover must go first or the new
    // text would follow the old. If it cannot be deleted because it is a folder, opening the
    // stream fails below.
    temporary.deleteFile();
    {
        // The stream lives in its own block so that the file is closed before it is renamed.
        juce::FileOutputStream out (temporary);
        const bool written = out.openedOk() && out.write (text.getData(), text.getDataSize());
        out.flush(); // syncs the data to the disk before the rename makes it the file
        // Both checks are needed: the stream buffers, so `write` can succeed and the error show up
        // only in the status after the flush.
        if (! written || out.getStatus().failed())
        {
            temporary.deleteFile();
            return juce::Result::fail ("Saving Failed");
        }
    }

    // Comes after the temporary is complete, so a failed write leaves even an unreadable file in
    // its place. A readable file skips `setAside` and is simply replaced by the rename.
    if (file.existsAsFile() && ! isReadableFile (file) && ! setAside (file))
    {
        temporary.deleteFile();
        return juce::Result::fail ("Saving Failed");
    }

    if (! renameFile (temporary, file))
    {
        temporary.deleteFile();
        return juce::Result::fail ("Saving Failed");
    }
    return juce::Result::ok();
}

juce::File XmlControllerDocument::getLastDocumentOpened()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

// Nothing is remembered, so `getLastDocumentOpened` answers with the user's documents folder each
// time.
void XmlControllerDocument::setLastDocumentOpened (const juce::File&)
{
}
} // namespace control
