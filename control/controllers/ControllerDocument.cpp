/*
 * Holds one controller's id, info and mappings tree in memory and decides when they reach the
 * disk. The setters for info and for the two mapping children end in changedByUser, which raises
 * JUCE's changed flag and restarts a timer; the timer callback then writes through saveIfChanged
 * and saveNow. setMappings and replaceContent swap data without touching flag or timer, so they
 * cause no save by themselves.
 */
#include "control/controllers/ControllerDocument.h"

namespace control
{
namespace controllerdocument
{
constexpr const char* inputMappingsTag = "input-mappings";
constexpr const char* outputMappingsTag = "output-mappings";
} // namespace controllerdocument

ControllerDocument::ControllerDocument()
    : juce::FileBasedDocument ("mappings", "*.mappings;*.mappings.xml", "Import Mapping", "Export Mapping"),
      mappings (createEmptyMappings())
{
}

ControllerDocument::~ControllerDocument()
{
    // The subclass part is already destroyed here, so a waiting save can no longer be written; its
    // destructor has to do that first, with cancelPendingSave.
    stopTimerForGood();
}

std::unique_ptr<juce::XmlElement> ControllerDocument::createEmptyMappings()
{
    auto element = std::make_unique<juce::XmlElement> ("mappings");
    element->createNewChildElement (controllerdocument::inputMappingsTag);
    element->createNewChildElement (controllerdocument::outputMappingsTag);
    return element;
}

const juce::XmlElement* ControllerDocument::findChild (const juce::XmlElement& parent, juce::StringRef tag)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName() == tag)
            return child;
    return nullptr;
}

juce::XmlElement* ControllerDocument::findChild (juce::XmlElement& parent, juce::StringRef tag)
{
    // The static_cast selects the const overload; without it this function would call itself
    // forever. Casting const away again is fine because the caller's parent is not const.
    return const_cast<juce::XmlElement*> (findChild (static_cast<const juce::XmlElement&> (parent), tag));
}

void ControllerDocument::setInfo (const ControllerInfo& newInfo)
{
    info = newInfo;
    changedByUser();
}

const juce::XmlElement* ControllerDocument::getInputMappings() const
{
    return findChild (*mappings, controllerdocument::inputMappingsTag);
}

const juce::XmlElement* ControllerDocument::getOutputMappings() const
{
    return findChild (*mappings, controllerdocument::outputMappingsTag);
}

void ControllerDocument::setInputMappings (const juce::XmlElement& element, bool setChanged)
{
    replaceMappingsChild (controllerdocument::inputMappingsTag, element, setChanged);
}

void ControllerDocument::setOutputMappings (const juce::XmlElement& element, bool setChanged)
{
    replaceMappingsChild (controllerdocument::outputMappingsTag, element, setChanged);
}

void ControllerDocument::replaceMappingsChild (const char* name, const juce::XmlElement& element, bool setChanged)
{
    // When the child is missing, nothing is replaced and the document is not marked changed
    // either.
    auto* current = findChild (*mappings, name);
    if (current == nullptr)
        return;

    // The tree takes ownership of the copy and deletes the old child, so pointers obtained earlier
    // from getInputMappings or getOutputMappings for this child dangle afterwards.
    auto* copy = new juce::XmlElement (element);
    copy->setTagName (name);
    mappings->replaceChildElement (current, copy);

    if (setChanged)
        changedByUser();
}

void ControllerDocument::setMappings (const juce::XmlElement& element)
{
    // The copy is completed before the old tree is released, so the document's own mappings may be
    // passed in.
    auto copy = std::make_unique<juce::XmlElement> (element);
    copy->setTagName ("mappings");
    for (const auto* name : { controllerdocument::inputMappingsTag, controllerdocument::outputMappingsTag })
        if (findChild (*copy, name) == nullptr)
            copy->createNewChildElement (name);
    mappings = std::move (copy);
}

void ControllerDocument::replaceContent (const ControllerInfo& newInfo, std::unique_ptr<juce::XmlElement> newMappings,
                                         uint32_t newId)
{
    info = newInfo;
    // The new tree must not be null, because getMappings dereferences it unchecked.
    mappings = std::move (newMappings);
    id = newId;
}

void ControllerDocument::changedByUser()
{
    if (isBuiltin())
        return;

    changed();
    // Edits at 0, 400 and 900 ms lead to one save, at about 1900 ms.
    startTimer (saveDelayMs);
}

void ControllerDocument::saveIfChanged()
{
    if (isBuiltin() || getFile() == juce::File() || ! hasChangedSinceSaved())
        return;

    // JUCE's failure message needs a screen; without one the failure stays in the
    // changed flag, and the next change tries again.
    const bool canShowMessage = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    saveNow (canShowMessage);
}

juce::FileBasedDocument::SaveResult ControllerDocument::saveNow (bool showMessageOnFailure)
{
    if (getFile() == juce::File())
        return failedToWriteToFile;

    // No wait cursor: saves are small, and they also run where no display exists.
    return saveAs (getFile(), false, false, showMessageOnFailure, false);
}

void ControllerDocument::forgetFile()
{
    stopTimer();
    setFile ({});
    // Cleared last, because JUCE's setFile itself marks the document changed when the file
    // differs.
    setChangedFlag (false);
}

bool ControllerDocument::cancelPendingSave()
{
    // Read before stopping, since a stopped timer no longer tells whether a save was waiting.
    const bool wasWaiting = isTimerRunning();
    stopTimer();
    return wasWaiting;
}

void ControllerDocument::timerCallback()
{
    saveIfChanged();
    // Stopped whether or not the write succeeded, so each wait gives one attempt.
    stopTimer();
}
} // namespace control
