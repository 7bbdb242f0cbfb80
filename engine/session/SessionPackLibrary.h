#pragma once

#include "database/core/Database.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace quelbrane_engine
{
/** What the session asks of the pack library controllable: the details view of a pack,
    and the import of dropped files into the sample database. The pack library made by
    the session's parts factory implements it alongside its controllable.

    Threads: showPackDetails on the message thread; the import operations on the pack
    library's import thread. */
class SessionPackLibrary
{
public:
    /** One import operation over several files; when it ends (the object is deleted) the
        pack library may load the pack it filled. */
    class ImportContext
    {
    public:
        virtual ~ImportContext() = default;
    };

    virtual ~SessionPackLibrary() = default;

    /** Shows the details of the pack whose row id is given as decimal text. */
    virtual void showPackDetails (const juce::String& packIdText) = 0;

    virtual std::unique_ptr<ImportContext> beginImport() = 0;
    /** Imports one file into the sample database: its "sampleTracks" row id, -1 when the
        file could not be imported. */
    virtual std::int64_t importFile (ImportContext& context, const juce::File& file) = 0;
};

/** A part that takes rows of the loaded pack: the master effect slot takes the pack row,
    a mixer channel and a column's effect slot that column's "samplePackColumns" row.
    Message thread. */
class PackRowTarget
{
public:
    virtual ~PackRowTarget() = default;
    virtual void attachPackRow (const samples::Database::ItemPtr& row) = 0;
};

/** The focused effect as a pack load resets it: it follows the given effect slot.
    Message thread. */
class FocusedFxTarget
{
public:
    virtual ~FocusedFxTarget() = default;
    virtual void focusSlot (int slot) = 0;
};
} // namespace quelbrane_engine
