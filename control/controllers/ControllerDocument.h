#pragma once

#include "control/controllers/ControllerInfo.h"
#include "foundation/core/TimerSource.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <memory>

namespace control
{
/** The stored side of one controller: its id, its info and its "mappings"
    element (with "input-mappings" and "output-mappings", whose contents belong
    to the mapping sets of the controller's kind), kept in a "*.mappings" file.

    Changes made through `setInfo`, `setInputMappings` and `setOutputMappings`
    are saved 1000 ms after the last of them (each restarts the wait), unless
    the document is built into the program; a subclass saves what is still
    pending when it is destroyed. The file format is the subclass's
    (`XmlControllerDocument`).

    Message thread only (the save runs from a timer of the timer source in
    force when the document is made, the message thread's in the program). */
class ControllerDocument : public juce::FileBasedDocument, private core::PumpedTimer
{
public:
    static constexpr int saveDelayMs = 1000;

    ControllerDocument();
    ~ControllerDocument() override;

    /** The controller kind (ControllerKind), -1 when none is known. */
    virtual int getKind() const = 0;
    /** True for documents compiled into the program: they never save themselves. */
    virtual bool isBuiltin() const = 0;

    uint32_t getId() const noexcept { return id; }
    /** Leaves the changed flag alone. */
    void setId (uint32_t newId) noexcept { id = newId; }

    const ControllerInfo& getInfo() const noexcept { return info; }
    /** Takes a copy of the info; a user document marks itself changed and saves
        1000 ms later. */
    void setInfo (const ControllerInfo& newInfo);

    const juce::XmlElement& getMappings() const noexcept { return *mappings; }
    const juce::XmlElement* getInputMappings() const;
    const juce::XmlElement* getOutputMappings() const;

    /** Replace "input-mappings" or "output-mappings" by a copy of the element
        (retagged to the child's name); with `setChanged`, a user document marks
        itself changed and saves 1000 ms later. */
    void setInputMappings (const juce::XmlElement& element, bool setChanged);
    void setOutputMappings (const juce::XmlElement& element, bool setChanged);

    /** Replaces the whole "mappings" element by a copy; a child it lacks is
        added empty, so a document always has both. The changed flag is left alone. */
    void setMappings (const juce::XmlElement& element);

    /** Saves to the document's file when something changed since the last save,
        showing JUCE's message when that fails (when there is a screen to show it
        on). Nothing happens for a built-in document or one without a file. */
    void saveIfChanged();

    /** Writes the document to its file now, without asking for a file;
        `showMessageOnFailure` shows JUCE's message when the write fails. */
    SaveResult saveNow (bool showMessageOnFailure);

    /** Drops the document's file (its file was deleted): no file, no pending
        change, no waiting save. */
    void forgetFile();

    /** Whether a delayed save is waiting. */
    bool isSavePending() const noexcept { return isTimerRunning(); }

    static std::unique_ptr<juce::XmlElement> createEmptyMappings();

    /** The first child with exactly this tag (stored names are case-sensitive). */
    static const juce::XmlElement* findChild (const juce::XmlElement& parent, juce::StringRef tag);
    static juce::XmlElement* findChild (juce::XmlElement& parent, juce::StringRef tag);

protected:
    /** Stops a waiting save; true when one was waiting. For destructors, which
        save what is pending while their own data still exists. */
    bool cancelPendingSave();

    /** Replaces info, mappings and id at once: used when a file was read. */
    void replaceContent (const ControllerInfo& newInfo, std::unique_ptr<juce::XmlElement> newMappings, uint32_t newId);

private:
    void timerCallback() override;
    void replaceMappingsChild (const char* name, const juce::XmlElement& element, bool setChanged);
    void changedByUser();

    uint32_t id = 0;
    ControllerInfo info;
    std::unique_ptr<juce::XmlElement> mappings;

    JUCE_DECLARE_NON_COPYABLE (ControllerDocument)
};
} // namespace control
