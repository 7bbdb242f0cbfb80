// libFuzzer target for the readers of a MIDI controller's mappings, which come from the
// user's controller folder. The input is XML text:
// - a "main" document goes whole through a controller mapping, as a chosen controller's
//   document does (properties, "HiRes", both mapping elements, the start-up messages);
// - any other element is read by a MIDI input set and a MIDI output set.
//
// Besides crashes and sanitizer reports, it stops when what a set writes is not stable:
// a set that reads what it wrote must write the very same again (a file saved and loaded
// again keeps its mappings).

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "control/controllers/Controller.h"
#include "foundation/core/GuardedXml.h"
#include "midi/devices/MidiControllerMapping.h"
#include "midi/devices/MidiEventMappingSet.h"
#include "midi/devices/MidiOutMappingSet.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/MidiGraphPresets.h"
#include "testing/MessagePump.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace
{
const control::ControlAddress fader (control::ControlFamily (3), control::ControlInstance (1), control::ControlNumber (1));
const control::ControlAddress pad (control::ControlFamily (3), control::ControlInstance (1), control::ControlNumber (3));

/** A fader and a pad with a state, so that mappings resolve, circuits are built and
    automatic feedback has a control to show. */
class Controls : public control::Controllable
{
public:
    int getNumControls() override { return 2; }
    bool getControlDescription (int index, control::ControlDescription& d) override
    {
        if (index < 0 || index > 1)
            return false;
        d.address = index == 0 ? fader : pad;
        d.category = "Mixer";
        d.name = index == 0 ? "A" : "Pad";
        d.direction = index == 0 ? control::In : control::InOut;
        d.valueType = index == 0 ? control::ControlValue::Normal : control::ControlValue::Logic;
        return true;
    }
    bool performAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override
    {
        return handleAction (command, modifiers);
    }
    bool handleAction (const control::ControlCommand&, const control::Modifiers&) override { return true; }
    Controllable* getNextControllable() override { return nullptr; }
    bool findControlDescription (const control::ControlAddress& address, control::ControlDescription& d) override
    {
        return (address == fader && getControlDescription (0, d)) || (address == pad && getControlDescription (1, d));
    }
    bool getControlValue (const control::ControlAddress&, control::ControlValue&) override { return false; }
};

/** Two aliases, and every control's canonical text. */
class Aliases : public control::AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, control::ControlAddress& address) override
    {
        if (text == "fam(Mixer)[0x1].A")
            address = fader;
        else if (text == "fam(Mixer)[0x1].Pad")
            address = pad;
        else
            return address.fromString (text);
        return true;
    }
    juce::String addressToText (const control::ControlAddress& address) override
    {
        if (address == fader)
            return "fam(Mixer)[0x1].A";
        if (address == pad)
            return "fam(Mixer)[0x1].Pad";
        return address.toString();
    }
};

struct World
{
    World()
    {
        centre.setRootControllable (&controls);
        centre.registerControllable (&controls);
        centre.finishRegistration();
        while (centre.isRegistrationThreadRunning())
            juce::Thread::sleep (1);
        auto& presets = midi::MidiPresetRegistry::getInstance();
        presets.registerPreset (midi_mapping_testing::faderPreset ("Test Fader", 1));
        presets.registerPreset (midi_mapping_testing::buttonPreset ("Test Button", 2));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // No system device is ever opened.
    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    Controls controls;
    control::ControlCenter centre;
    Aliases aliases;
};

World& world()
{
    static World instance;
    return instance;
}

juce::String textOf (const std::unique_ptr<juce::XmlElement>& element)
{
    // Not JUCE's single-line form: it writes an element that follows a text through a
    // null line ending, and crashes (the program never writes that form of outside XML).
    return element == nullptr ? juce::String ("(none)") : element->toString (juce::XmlElement::TextFormat().withoutHeader());
}

[[noreturn]] void fail (const char* what, const juce::String& first, const juce::String& second)
{
    std::fprintf (stderr, "MIDI mapping fuzzer: %s\n  first:  [%s]\n  second: [%s]\n", what, first.toRawUTF8(), second.toRawUTF8());
    __builtin_trap();
}

/** Reads the element into a new set of the kind, writes it, and reads and writes the
    written text once more: the two writes must agree. */
template <typename MakeSet>
void checkStable (const juce::XmlElement& element, MakeSet makeSet, const char* what)
{
    auto& w = world();
    auto first = makeSet();
    if (! first->readXml (element, w.aliases))
        return;
    const auto written = first->createXml (w.aliases);
    if (written == nullptr)
        return;
    auto second = makeSet();
    if (! second->readXml (*written, w.aliases))
        fail (what, textOf (written), "(refused)");
    const auto again = second->createXml (w.aliases);
    if (textOf (written) != textOf (again))
        fail (what, textOf (written), textOf (again));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& w = world();
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    // Read as the program reads outside XML.
    const auto element = core::GuardedXml::parse (text).root;
    if (element == nullptr)
        return 0;

    if (element->hasTagName ("main"))
    {
        core::Ref<midi::MidiControllerMapping> mapping (new midi::MidiControllerMapping (w.centre, w.aliases));
        const auto utf8 = text.toStdString();
        mapping->setController (core::Ref<control::Controller> (new control::BuiltinController (utf8.data(), utf8.size())));
        mapping->resolveMappings (1);
        mapping->propertiesChanged();
        mapping->setController ({});
        mapping = nullptr;
        // What the mapping posted runs now, not piled up over the run.
        quelbrane_testing::flushPostedMessages();
        return 0;
    }

    checkStable (
        *element, [&] { return core::Ref<midi::MidiEventMappingSet> (new midi::MidiEventMappingSet (w.centre)); },
        "an input set wrote another text after reading its own");
    checkStable (
        *element, [&] { return core::Ref<midi::MidiOutMappingSet> (new midi::MidiOutMappingSet (nullptr, &w.centre)); },
        "an output set wrote another text after reading its own");
    quelbrane_testing::flushPostedMessages();
    return 0;
}
