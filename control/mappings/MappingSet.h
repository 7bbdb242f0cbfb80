#pragma once

#include "control/addresses/ControlAddress.h"
#include "mapping/core/Chip.h"

#include <map>
#include <memory>

namespace control
{
class AliasTranslator;

/** What an input set keeps for one mapped address; each controller kind that
    keeps such a table derives its own record (the base keeps none). */
class MappingTableRecord
{
public:
    virtual ~MappingTableRecord() = default;
};

/** The mapped addresses of an input set, with a record each. */
using MappingTable = std::map<ControlAddress, std::unique_ptr<MappingTableRecord>>;

/** The root of the two kinds of mapping set that connect one controller to the
    control bus: the input set (controller events to commands) and the output set
    (control states to the controller's lights and displays). A set is a chip:
    events or states arrive on its input pins.

    Threads: a set is one circuit with the preset circuits it runs, all sharing
    the set's `mapping::CircuitLock`. The thread that delivers events or states
    (the message thread for keys, a MIDI input thread, the state thread) holds
    that lock while it drives the set, and every operation here holds it too, so
    the message thread never reads or edits a set's mappings while another thread
    runs them. Each public operation takes the lock and calls the protected
    operation of the same name with the suffix "Locked", which a concrete set
    implements; the lock is released before listeners are told. The lock is
    re-entrant, so a concrete set may call public operations from its own. */
class MappingSet : public mapping::Chip
{
public:
    MappingSet() = default;

    /** Replaces the mappings by those of an element of a controller document,
        reading control texts with the translator; true when it was read. */
    bool readXml (const juce::XmlElement& element, AliasTranslator& translator);
    /** The mappings as a new element (null when the set writes none), control
        texts written by the translator. */
    std::unique_ptr<juce::XmlElement> createXml (AliasTranslator& translator);
    /** Retries the mappings whose control text named no control when they were
        read; the stamp marks each one resolved now. */
    void resolveMappings (int32_t stamp, AliasTranslator& translator);
    /** Removes every mapping. */
    void clear();

protected:
    virtual bool readXmlLocked (const juce::XmlElement& element, AliasTranslator& translator) = 0;
    virtual std::unique_ptr<juce::XmlElement> createXmlLocked (AliasTranslator& translator) = 0;
    virtual void resolveMappingsLocked (int32_t stamp, AliasTranslator& translator) = 0;
    virtual void clearLocked() = 0;

    /** Called after `clear` and after a `readXml` that succeeded, once the lock
        is released, on the thread that made the change. */
    virtual void mappingsReplaced() {}

    /** Called after each operation here has released the circuit lock, on the
        thread that ran it: a concrete set deletes there what its operations took
        out of the circuit, since a timed chip must not go while the lock is held
        (its destructor waits for a timer call under way, which takes the lock).
        The thread may still hold the lock from further out (a key-event pool
        drives the set under it): `CircuitLock::isHeldByCurrentThread` tells. */
    virtual void circuitLockReleased() {}

    /** Holds the circuit lock for one operation, then calls `circuitLockReleased`. */
    class OperationLock
    {
    public:
        explicit OperationLock (MappingSet& s) : set (s) { set.getCircuitLock().enter(); }
        ~OperationLock()
        {
            set.getCircuitLock().exit();
            set.circuitLockReleased();
        }

        OperationLock (const OperationLock&) = delete;
        OperationLock& operator= (const OperationLock&) = delete;

    private:
        MappingSet& set;
    };
};
} // namespace control
