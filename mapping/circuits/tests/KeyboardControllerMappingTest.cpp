#include "control/controllers/Controller.h"
#include "mapping/circuits/KeyboardControllerMapping.h"
#include "mapping/circuits/tests/KeyboardMappingTestSupport.h"
#include "resources/Resources.h"
#include "testing/TempFolder.h"

namespace keyboard_mapping_testing
{
namespace keyboard_controller_mapping_tests
{
using namespace control;
using juce::KeyPress;
using juce::ModifierKeys;

core::Ref<Controller> builtInLayout (const char* resource)
{
    const auto text = resources::get (resource);
    jassert (text.exists());
    return core::Ref<Controller> (new BuiltinController (text.data, text.size));
}

class KeyboardControllerMappingTest : public KeyboardMappingTest
{
protected:
    // Drops the fixture's reference to the mapping, and with it the fixture's hold on the pool and
    // the set.
    void releaseSets() override { mapping = nullptr; }

    /** A key going down and up as the window reports it to the pool: the key
        code and modifiers of the key press, the key held meanwhile (a keypad key
        may arrive with the main row's code). */
    void pressAndRelease (const KeyPress& delivered, int heldKeyCode)
    {
        auto& pool = mapping->getKeyEventPool();
        const int held = KeyboardEvent::normalise (KeyPress (heldKeyCode)).getKeyCode();
        // The key is down before the pool hears of it, so that a look at the keyboard during
        // keyPressed finds it held.
        keyboard.hold (held, delivered.getModifiers().getRawFlags());
        pool.keyPressed (delivered, nullptr);
        keyboard.let (held);
        // Cleared before the release is reported, so a shifted key such as '!' goes up with no
        // modifier left, and none carries over to a later press.
        keyboard.modifiers = {};
        pool.keyStateChanged (false, nullptr);
    }

    // Needs the centre and the aliases at member initialisation, so the base constructor has to
    // provide them.
    core::Ref<KeyboardControllerMapping> mapping { new KeyboardControllerMapping (*centre, aliases) };
};

TEST_F (KeyboardControllerMappingTest, IsOfTheKeyboardKindWithOneSetThatItsPoolFeedsUnderOneLock)
{
    EXPECT_EQ (mapping->getKind(), ControllerMapping::keyboard);
    EXPECT_EQ (mapping->getInputMappings(), &mapping->getKeyboardMappings());
    EXPECT_EQ (mapping->getOutputMappings(), nullptr);
    EXPECT_EQ (&mapping->getOwner(), &aliases);

    auto& pool = mapping->getKeyEventPool();
    EXPECT_TRUE (pool.getOutputPin()->isConnectedTo (mapping->getKeyboardMappings().getInputPin()));
    // Compares the lock references themselves: the pool and the set must share one lock, not
    // merely have equal ones of their own.
    EXPECT_EQ (pool.getCircuitLockRef(), mapping->getKeyboardMappings().getCircuitLockRef());
}

TEST_F (KeyboardControllerMappingTest, ChoosingAControllerOfAnotherKindEmptiesTheKeyboardMappings)
{
    mapping->setController (builtInLayout ("keyboard/layouts/pc-qwerty.mappings"));
    // Makes sure there is something to lose; without the 85 mappings the zero below would prove
    // nothing.
    ASSERT_EQ (mapping->getKeyboardMappings().getNumMappings(), 85);

    const juce::String midiText = "<main><version major=\"1\" minor=\"0\"/><controller kind=\"midi\"><id ID=\"9\"/><properties/><icon/>"
                                  "<mappings><input-mappings/><output-mappings/></mappings></controller></main>";
    // The length is counted in UTF-8 bytes without the terminating null, which is what goes with
    // the raw pointer.
    mapping->setController (core::Ref<Controller> (new BuiltinController (midiText.toRawUTF8(), midiText.getNumBytesAsUTF8())));

    EXPECT_EQ (mapping->getKeyboardMappings().getNumMappings(), 0);
}

TEST_F (KeyboardControllerMappingTest, AnEditSavedToTheUsersFileKeepsTheMappingsThatWereNotTaken)
{
    // One mapping the program takes, one whose control is not registered in this
    // run, one whose preset this program does not know.
    const juce::String notRegistered = "<mapping name=\"later\" control=\"@ctl[0x71][0x1][][0x1]\"><keyboard keys=\"B\"/>"
                                       "<preset name=\"Holder Button\"><parameters/></preset></mapping>";
    const juce::String unknownPreset = "<mapping control=\"fam(Column)[0x1].ColumnMute\"><keyboard keys=\"C\"/>"
                                       "<preset name=\"Wobble Button\"><parameters/></preset></mapping>";
    const juce::String taken = "<mapping control=\"fam(PadColumn1)[0x1].State\"><keyboard keys=\"A\"/>"
                               "<preset name=\"Holder Button\"><parameters/></preset></mapping>";
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("Keyboard").getChildFile ("5.mappings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The order in the file is taken, not registered, unknown preset. The checks on the saved file
    // go by these positions: 0, 1 and 2.
    ASSERT_TRUE (file.replaceWithText ("<main><version major=\"1\" minor=\"0\"/><controller kind=\"keyboard\"><id ID=\"5\"/>"
                                       "<properties Model=\"Mine\"/><icon/><mappings><input-mappings>"
                                       + taken + notRegistered + unknownPreset + "</input-mappings><output-mappings/></mappings></controller></main>"));

    core::Ref<CustomController> controller (new CustomController (file, ControllerKind::keyboard, false));
    mapping->setController (controller);
    auto& set = mapping->getKeyboardMappings();
    // One of the three is taken into the set. The other two exist from here on outside it, and a
    // save that wrote the set alone would lose them.
    ASSERT_EQ (set.getNumMappings(), 1);

    // Index -1 adds the event. The change is what makes the document save at all.
    set.addMappingFor (addressOf ("fam(Column)[0x2].ColumnMute"), keys ("D"), instanceOf ("Toggler Button"), -1);
    // The edit reaches the document through the message loop, so the loop has to run until a save
    // is pending; moving the clock earlier would find nothing to save.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return controller->getDocument().isSavePending(); }));
    clock.advance (ControllerDocument::saveDelayMs);
    ASSERT_FALSE (controller->getDocument().hasChangedSinceSaved());

    const auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    const auto* input = saved->getChildByName ("controller")->getChildByName ("mappings")->getChildByName ("input-mappings");
    ASSERT_NE (input, nullptr);
    // Three elements from the file and the added one: 3 + 1 = 4.
    ASSERT_EQ (input->getNumChildElements(), 4);
    // The mappings that were not taken must come back unchanged and in their old places, down to
    // the order of their attributes.
    EXPECT_TRUE (input->getChildElement (1)->isEquivalentTo (juce::parseXML (notRegistered).get(), false));
    EXPECT_TRUE (input->getChildElement (2)->isEquivalentTo (juce::parseXML (unknownPreset).get(), false));
    // The new mapping comes after the old ones, at position 3.
    EXPECT_EQ (input->getChildElement (3)->getChildByName ("keyboard")->getStringAttribute ("keys"), "D");
}

TEST_F (KeyboardControllerMappingTest, MenusShowTheShortcutsOfTheKeyboardMappings)
{
    const int preferences = 0x3001;
    const KeyPress ownKey ('x', ModifierKeys::commandModifier, 0);
    auto& keyMappings = *centre->getCommandManager().getKeyMappings();
    // A key of JUCE's own for the command, to show when it stays and when it is replaced.
    keyMappings.addKeyPress (preferences, ownKey);
    juce::PopupMenu without;
    // The mapping has not been added to the centre yet, so adding the menu item must leave the key
    // as it is.
    centre->addCommandItem (without, preferences, "Preferences");
    EXPECT_EQ (keyMappings.getKeyPressesAssignedToCommand (preferences), juce::Array<KeyPress> { ownKey })
        << "without keyboard mappings JUCE's own stay";

    const auto address = addressOf ("app(Preferences)");
    auto& keys = mapping->getKeyboardMappings();
    // Two keys for one control, to check that both are shown and in the order they were mapped.
    // The space key below belongs to another control and must not turn up.
    keys.addMappingFor (address, KeyboardEvent (KeyPress (',', ModifierKeys::ctrlModifier, 0)), instanceOf ("Trigger Button"), -1);
    keys.addMappingFor (address, KeyboardEvent (KeyPress (KeyPress::F2Key)), instanceOf ("Trigger Button"), -1);
    keys.addMappingFor (addressOf ("fam(BeatClock)[0x1].StartStop"), KeyboardEvent (KeyPress (KeyPress::spaceKey)),
                        instanceOf ("Toggler Button"), -1);
    centre->addControllerMapping (mapping);

    juce::PopupMenu menu;
    // Adding the item is what brings the command's keys up to date: the own key gives way to the
    // two mapped ones.
    centre->addCommandItem (menu, preferences, "Preferences");
    EXPECT_EQ (keyMappings.getKeyPressesAssignedToCommand (preferences),
               (juce::Array<KeyPress> { KeyPress (',', ModifierKeys::ctrlModifier, 0), KeyPress (KeyPress::F2Key) }));
    // Takes the mapping out of the centre again before the fixture lets go of its own reference.
    centre->clearControllerMappings();
}

//==============================================================================
/** One key of a built-in layout as X delivers it, and the commands its press and
    its release give. */
struct KeyCase
{
    const char* layout;
    KeyPress delivered;
    // Equal to the delivered code except for the keypad case, where '2' is delivered while
    // numberPad2 is held.
    int heldKeyCode;
    const char* control;
    const char* onPress;
    // Null when the release must give no command, as with toggles, steps and triggers.
    const char* onRelease;
};

// Lets GoogleTest name a failing case by its layout and key instead of printing the bytes of the
// struct.
std::ostream& operator<< (std::ostream& out, const KeyCase& c)
{
    return out << c.layout << " " << c.delivered.getTextDescription();
}

const char* const qwerty = "keyboard/layouts/pc-qwerty.mappings";
const char* const azerty = "keyboard/layouts/pc-azerty.mappings";
constexpr int shift = ModifierKeys::shiftModifier;

// Builds a case whose held key is the delivered one, with 0 as the text character. The keypad case
// differs in this and is written out in the table.
KeyCase key (const char* layout, int code, const char* control, const char* onPress, const char* onRelease = nullptr, int modifiers = 0)
{
    return { layout, KeyPress (code, ModifierKeys (modifiers), 0), code, control, onPress, onRelease };
}

// Some cases belong together. A plain ',' on the QWERTY layout plays a pad, while with ctrl it
// opens the preferences, so modifiers count in the match. '2' appears twice, told apart by the key
// held. '1' plays PadColumn1 on QWERTY, but on AZERTY it comes with shift and plays
// DrummingPadColumn1.
const KeyCase keyCases[] = {
    key (qwerty, '1', "fam(PadColumn1)[0x1].State", "SetLogic(true)", "SetLogic(false)"),
    key (qwerty, '!', "fam(DrummingPadColumn1)[0x1].State", "SetLogic(true)", "SetLogic(false)", shift),
    key (qwerty, 'q', "fam(PadColumn1)[0x2].State", "SetLogic(true)", "SetLogic(false)"),
    key (qwerty, 'K', "fam(DrummingPadColumn8)[0x3].State", "SetLogic(true)", "SetLogic(false)", shift),
    key (qwerty, ',', "fam(PadColumn8)[0x4].State", "SetLogic(true)", "SetLogic(false)"),
    key (qwerty, '<', "fam(DrummingPadColumn8)[0x4].State", "SetLogic(true)", "SetLogic(false)", shift),
    key (qwerty, '/', "fam(Column)[0x8].ColumnMute", "ToggleLogic"),
    key (qwerty, KeyPress::spaceKey, "fam(BeatClock)[0x1].StartStop", "ToggleLogic"),
    key (qwerty, '`', "fam(Session)[0x1].GridViewIndex", "AddInteger(1)"),
    key (qwerty, KeyPress::leftKey, "fam(FocusedPad)[@].FocusColumn", "AddInteger(-1)"),
    key (qwerty, KeyPress::downKey, "fam(FocusedPad)[@].FocusRow", "AddInteger(1)"),
    { qwerty, KeyPress ('2'), KeyPress::numberPad2, "fam(FocusedFx)[0x1].ToggleRollOnequarter", "SetLogic(true)", "SetLogic(false)" },
    key (qwerty, '2', "fam(PadColumn2)[0x1].State", "SetLogic(true)", "SetLogic(false)"),
    key (qwerty, ',', "app(Preferences)", "Trigger", nullptr, ModifierKeys::ctrlModifier),
    key (azerty, '&', "fam(PadColumn1)[0x1].State", "SetLogic(true)", "SetLogic(false)"),
    key (azerty, '1', "fam(DrummingPadColumn1)[0x1].State", "SetLogic(true)", "SetLogic(false)", shift),
    key (azerty, 0xe9, "fam(PadColumn2)[0x1].State", "SetLogic(true)", "SetLogic(false)"),
    key (azerty, 0xa7, "fam(PadColumn6)[0x1].State", "SetLogic(true)", "SetLogic(false)"),
    key (azerty, 'a', "fam(PadColumn1)[0x2].State", "SetLogic(true)", "SetLogic(false)"),
    key (azerty, 'q', "fam(PadColumn1)[0x3].State", "SetLogic(true)", "SetLogic(false)"),
    key (azerty, '?', "fam(DrummingPadColumn7)[0x4].State", "SetLogic(true)", "SetLogic(false)", shift),
    key (azerty, '.', "fam(DrummingPadColumn8)[0x4].State", "SetLogic(true)", "SetLogic(false)", shift),
    key (azerty, 'm', "fam(Column)[0x7].ColumnMute", "ToggleLogic"),
    key (azerty, 0xe7, "fam(Column)[0x1].ColumnMute", "ToggleLogic"),
    key (azerty, 0xb2, "fam(Session)[0x1].GridViewIndex", "AddInteger(1)"),
    key (azerty, KeyPress::rightKey, "fam(FocusedPad)[@].FocusColumn", "AddInteger(1)"),
};

// The fixture already derives from the GoogleTest class, so the parameter comes in through the
// interface alone; TestWithParam would bring in a second test base.
class KeyboardLayoutKeys : public KeyboardControllerMappingTest,
                           public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P (KeyboardLayoutKeys, APressAndReleaseBecomeTheLayoutsCommandsOnTheControlCentre)
{
    const auto& c = GetParam();
    mapping->setController (builtInLayout (c.layout));
    ASSERT_EQ (mapping->getKeyboardMappings().getNumMappings(), 85);

    const auto target = addressOf (c.control);
    // A control name that does not resolve fails here, not as a puzzling difference between
    // commands.
    ASSERT_TRUE (target.isValid());
    // Parses the action and prints it as a command on the target, so that both sides of the
    // comparison are written by the same code and the spelling in the table does not matter.
    const auto text = [&target] (const char* action) {
        ControlAction parsed;
        EXPECT_TRUE (parsed.fromString (action)) << action;
        return ControlCommand (target, parsed).toString();
    };

    // For '1' on QWERTY this gives two entries, SetLogic(true) then SetLogic(false); for '/' just
    // the one ToggleLogic.
    juce::StringArray expected { text (c.onPress) };
    if (c.onRelease != nullptr)
        expected.add (text (c.onRelease));

    pressAndRelease (c.delivered, c.heldKeyCode);
    // Compares the whole list in order, so an extra command on a release fails as surely as a
    // missing one.
    EXPECT_EQ (handledCommands(), expected);
}

INSTANTIATE_TEST_SUITE_P (BuiltInLayouts, KeyboardLayoutKeys, ::testing::ValuesIn (keyCases));

TEST_F (KeyboardControllerMappingTest, AnUnmappedKeyReachesNoControl)
{
    mapping->setController (builtInLayout (qwerty));
    pressAndRelease (KeyPress (KeyPress::F7Key), KeyPress::F7Key);
    // Shift with the 1 key arrives as '!' in the QWERTY cases above. A '9' that arrives with shift
    // therefore matches no mapping, although it is an ordinary digit.
    pressAndRelease (KeyPress ('9', ModifierKeys (shift), 0), '9');
    EXPECT_TRUE (handledCommands().isEmpty());
}
} // namespace keyboard_controller_mapping_tests
} // namespace keyboard_mapping_testing
