/*
 * Opens the graph wrapper's MIDI selector window with one fake input plugged, and checks that the
 * window holds the program's own selector and lists the device. A choice made in the selector must
 * then reach the wrapper's chip, on the input pin and the output pin alike.
 */
#include "mapping/core/Pins.h"
#include "mapping/mapped/ViewerWrappers.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiSetup.h"
#include "midi/editors/MidiIOSelector.h"
#include "shell/ProgramMidi.h"
#include "shell/tests/MidiStartTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
TEST (MidiIOSelectorWindowInProgram, TheGraphsSelectorObjectOpensTheMidiDeviceSelectorAndHearsItsChoice)
{
    midi::MidiSetup::deleteInstance();
    midi::MidiInputs::deleteInstance();
    {
        shell_testing::MidiStartParts parts;
        parts.devices.plugInput ("Deck IN");
        quelbrane_program::ProgramMidi seams;
        seams.setMidiAndLayoutTranslator (&parts.aliases);
        seams.bindMidiSetup (parts.centre);

        core::Ref<mapped::MidiIOSelector> wrapper (new mapped::MidiIOSelector());
        wrapper->showWindow();
        ASSERT_NE (wrapper->getWindow(), nullptr);
        auto* selector = dynamic_cast<midi::MidiIOSelector*> (wrapper->getWindow()->getContentComponent());
        ASSERT_NE (selector, nullptr) << "the program's selector, not a stand-in";
        EXPECT_EQ (selector->getComboBox().getItemText (0), "Deck IN");

        selector->setInput ("Deck IN");
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        auto& chip = *wrapper->getChip();
        EXPECT_EQ (mapping::pinText (*chip.getOutputPin ("midiIn")), "Deck IN");
        EXPECT_EQ (mapping::pinText (*chip.getOutputPin ("midiOut")), "Deck IN");

        // The selector maker is static and would outlive this block, so it is emptied here. The
        // wrapper goes before it, and both singletons go while the fake devices are still alive.
        wrapper = nullptr;
        mapped::MidiIOSelector::setSelectorMaker ({});
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
    }
}
} // namespace
