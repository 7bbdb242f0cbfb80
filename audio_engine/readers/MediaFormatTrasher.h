#pragma once

#include "foundation/core/Singleton.h"

#include <juce_core/juce_core.h>

#include <map>

namespace juce
{
class AudioFormatReader;
}

namespace vorx
{
class ExtendedAudioFormatReader;

/** The one place where media readers are shared by media name and where they are deleted.

    A media name is the file path, or for a clip "path?start=S&lengthInMs=L". Names that
    begin with "SampleMemory_" are temporary and rebind() replaces them.

    Every operation holds the trasher's lock for its whole run, the deletion of a last
    reader included, so readers may be acquired and released from any thread.

    A process-wide service (core::Singleton), deleted at the program's shutdown or by JUCE's
    shutdown clean-up. It never deletes readers when it goes: they keep their use counts,
    and since every extended reader lives by its count, one released after a new trasher
    was made still goes with its last user and no earlier. */
class MediaFormatTrasher : public core::Singleton<MediaFormatTrasher>
{
public:
    ~MediaFormatTrasher();

    /** The reader registered under name with one more user, or null. */
    ExtendedAudioFormatReader* acquire (const juce::String& name);

    /** Registers reader under name, or shares: when another reader holds the name, reader
        is replaced by it (one more user) and the answer is false; the caller then releases
        its own reader. */
    bool registerOrShare (const juce::String& name, ExtendedAudioFormatReader*& reader);

    /** One user less. An extended reader, registered or not, goes with its last user (and
        a registered one leaves the registry then); any other reader at once. */
    void release (juce::AudioFormatReader* reader);

    /** Gives reader a (real) name. When name already belongs to another reader, that
        reader is returned with one more user, which the caller now holds; else null. */
    ExtendedAudioFormatReader* rebind (ExtendedAudioFormatReader* reader, const juce::String& name);

    bool isRegistered (const juce::String& name) const;
    juce::String getNameOf (const ExtendedAudioFormatReader* reader) const;

private:
    friend class core::Singleton<MediaFormatTrasher>;
    MediaFormatTrasher() = default;
    std::map<juce::String, ExtendedAudioFormatReader*>::iterator find (const ExtendedAudioFormatReader*);

    juce::CriticalSection lock;
    std::map<juce::String, ExtendedAudioFormatReader*> registry;
};
} // namespace vorx
