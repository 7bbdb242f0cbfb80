/*
 * Checks that a module tells its listeners about delivered MIDI messages and that a scoped
 * installation swaps the module in use, with a test module that delivers messages on demand in
 * place of a device.
 */
#include "midi/devices/PlovModule.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A module whose device the test plays. */
class PlayedModule final : public plov::Module
{
public:
    void sendMidiBuffer (const juce::MidiBuffer&) override {}
    void play (const juce::MidiMessage& message) { deliverMidi (message); }
};

// Keeps the note numbers it hears. With `leaveWhenTold` set, it removes itself from inside the
// callback, while the module is still going through its listeners.
struct Heard final : public plov::ModuleListener
{
    void midiMessageReceived (const juce::MidiMessage& message) override
    {
        notes.push_back (message.getNoteNumber());
        if (leaveWhenTold != nullptr)
            leaveWhenTold->removeListener (this);
    }
    std::vector<int> notes;
    plov::Module* leaveWhenTold = nullptr;
};
} // namespace

TEST (PlovModule, ListenersAreKeptOnceAndToldUntilTheyLeave)
{
    PlayedModule module;
    Heard first, second;
    module.addListener (&first);
    // The second adding must have no effect, or `first` would hear 60 twice. Removing a null
    // listener below must be harmless too.
    module.addListener (&first);
    module.addListener (&second);
    module.removeListener (nullptr);
    second.leaveWhenTold = &module;

    module.play (juce::MidiMessage::noteOn (1, 60, 0.5f));
    module.play (juce::MidiMessage::noteOn (1, 61, 0.5f));

    EXPECT_EQ (first.notes, (std::vector<int> { 60, 61 }));
    EXPECT_EQ (second.notes, (std::vector<int> { 60 })) << "left while it was told";
    EXPECT_TRUE (module.hasListener (&first));
    EXPECT_FALSE (module.hasListener (&second));
}

TEST (PlovModule, TheInstalledModuleIsTheOneInUseForItsScope)
{
    auto& before = plov::Module::get();
    EXPECT_NE (dynamic_cast<plov::NoDeviceModule*> (&before), nullptr);
    {
        PlayedModule module;
        // Declared after the module, so it is destroyed first and puts the former module back
        // while `module` still exists.
        const plov::Module::ScopedModule installed (module);
        EXPECT_EQ (&plov::Module::get(), &module);
    }
    EXPECT_EQ (&plov::Module::get(), &before);
}
