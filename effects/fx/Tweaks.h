#pragma once

#include "effects/fx/Tweakable.h"

#include <vector>

namespace fx
{
/** A list of tweaks gathered from other Tweakables, each under a prefixed name: a macro
    effect's own tweaks and a micro modulator's per-parameter tweaks are such lists.

    Reads and writes go to the source at the entry's index; a write also sends this list's
    changed notification, and a change of a source the list listens to is passed on. Sources
    are neither owned nor counted and must outlive the list (a source that goes first is
    forgotten as a listener subject, but its entries must not be used after). The list removes
    itself from every source it listens to when destroyed. Same thread rules as Tweakable. */
class Tweaks : public Tweakable, public TweakableListener
{
public:
    Tweaks() = default;
    ~Tweaks() override;

    /** Appends source tweak i, named prefix + the source's name. */
    void addTweak (Tweakable& source, int i, const juce::String& prefix = {});
    /** Appends source tweaks first..last (last -1: the source's last tweak), then registers
        the source; a source registered before keeps its first listen flag. */
    void addTweaks (Tweakable& source, int first, int last, bool listen, const juce::String& prefix = {});
    void addAllTweaks (Tweakable& source, bool listen, const juce::String& prefix = {});

    int getNumTweaks() const override;
    const TweakDescriptor& getTweakDescriptor (int i) const override;
    const Tweak& getTweak (int i) override;
    void setTweak (int i, const Tweak& value) override;

    void tweakableChanged (Tweakable& source) override;
    void tweakableDeleted (Tweakable& source) override;

private:
    struct Entry
    {
        Tweakable* source = nullptr;
        int index = 0;
        TweakDescriptor descriptor;
    };

    struct Source
    {
        Tweakable* source = nullptr;
        bool listen = false;
    };

    void registerSource (Tweakable& source, bool listen);

    std::vector<Entry> entries;
    std::vector<Source> sources; // sorted by address
};
} // namespace fx
