/*
 * Checks how a MIDI controller is found by the name of a device, and how the shared controller
 * list is built and torn down. Small XML documents made here stand for controllers, and their
 * Model text tells the tests which one came back. The lookup tests fill a list of their own, while
 * the life tests go through the global create and delete functions. Those also read and write the
 * user's controller files, so the factory's root folder has to be set before the list is created.
 */
#include "midi/devices/MidiControllerList.h"

#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerKind.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace midi::controllerlisttest
{
using namespace control::documenttexts;

// The arguments go into the XML attributes unescaped, so they must not contain quotes, ampersands
// or angle brackets. An empty pcDevice gives a document that names no device.
juce::String midiDocument (uint32_t id, const juce::String& model, const juce::String& pcDevice = {})
{
    DocumentParts parts;
    parts.kind = " kind=\"midi\"";
    parts.id = "<id ID=\"" + juce::String (id) + "\"/>";
    parts.properties = "<properties Model=\"" + model + "\" PCDevice=\"" + pcDevice + "\"/>";
    return parts.text();
}

// Takes the id last, unlike midiDocument, which takes it first. The size passed on is the UTF-8
// byte count without the terminating zero.
core::Ref<control::Controller> controller (const juce::String& model, const juce::String& pcDevice, uint32_t id)
{
    const auto text = midiDocument (id, model, pcDevice);
    return core::Ref<control::Controller> (new control::BuiltinController (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// A null result becomes "none", so a case table can expect a failed lookup just as it expects a
// model.
juce::String modelOf (const core::Ref<control::Controller>& found)
{
    return found == nullptr ? juce::String ("none") : found->getDocument().getInfo().getProperty (control::ControllerInfo::model);
}

struct DeviceCase
{
    const char* deviceName;
    const char* found;
};

// The order of the additions matters, because the first match wins: A and C share the name "Deck",
// and only A may be returned for it. D, E and F go to the hidden part through the first flag. The
// ids all differ, so none has to be renumbered here.
class FindControllerForDeviceTest : public ::testing::TestWithParam<DeviceCase>
{
protected:
    FindControllerForDeviceTest()
    {
        list.add (controller ("A", "Deck", 1), false, false, false);
        list.add (controller ("B", "  Pad Mk2  ", 2), false, false, false);
        list.add (controller ("C", "Deck", 3), false, false, false);
        list.add (controller ("D", "Hidden Box", 4), true, false, false);
        list.add (controller ("E", "Twin (2)", 5), true, false, false);
        list.add (controller ("F", "Deck (2)", 6), true, false, false);
    }

    MidiControllerList list;
};

// An exact match, ignoring spaces at the ends, is looked for through the whole list before device
// numbers are dropped from both sides. "Twin (5)" equals no entry, so it becomes "Twin", and E's
// "Twin (2)" does too, which makes them match.
TEST_P (FindControllerForDeviceTest, FindsTheFirstMatchExactlyThenWithoutTheDeviceNumber)
{
    EXPECT_EQ (GetParam().found, modelOf (list.findControllerForDevice (GetParam().deviceName)));
}

INSTANTIATE_TEST_SUITE_P (Devices, FindControllerForDeviceTest,
                          ::testing::Values (DeviceCase { "Deck", "A" },         // the first of several in list order
                                             DeviceCase { "Deck (3)", "A" },     // second pass
                                             DeviceCase { "Deck (2)", "F" },     // an exact match beats an earlier loose one
                                             DeviceCase { "Deck (b)", "none" },  // not a number
                                             DeviceCase { "Deck (02)", "none" }, // not as the system writes it
                                             DeviceCase { "Deck (3", "none" },   // no closing parenthesis
                                             DeviceCase { "deck", "none" },      // letter case counts
                                             DeviceCase { "Pad Mk2", "B" },      // the document's spaces at the ends
                                             DeviceCase { " Pad Mk2 (3)", "B" },
                                             DeviceCase { "Hidden Box", "D" },   // the hidden part is searched too
                                             DeviceCase { "Twin", "E" },         // the document's own number goes too
                                             DeviceCase { "Twin (5)", "E" },
                                             DeviceCase { "X MIDI 1", "none" }));

struct FormCase
{
    const char* name;
    const char* form;
};

class DeviceNumberFreeFormTest : public ::testing::TestWithParam<FormCase>
{
};

TEST_P (DeviceNumberFreeFormTest, DropsOnlyADecimalNumberInParentheses)
{
    EXPECT_EQ (GetParam().form, MidiControllerList::withoutDeviceNumber (GetParam().name));
}

// A minus sign still counts as a number, but a leading zero does not. The number has to be in the
// last parentheses, yet the cut is made at the first: "Box (USB) (2)" loses both groups, while
// "Box (USB)" has no number and stays whole.
INSTANTIATE_TEST_SUITE_P (Names, DeviceNumberFreeFormTest,
                          ::testing::Values (FormCase { "Deck (2)", "Deck" }, FormCase { "Deck(12)", "Deck" },
                                             FormCase { " Deck (2) ", "Deck" }, FormCase { "Deck (-1)", "Deck" },
                                             FormCase { "Deck (b)", "Deck (b)" }, FormCase { "Deck (02)", "Deck (02)" },
                                             FormCase { "Deck (2", "Deck (2" }, FormCase { "Deck", "Deck" },
                                             // Cut at the first parenthesis, as the system's numbering has one.
                                             FormCase { "Box (USB) (2)", "Box" }, FormCase { "Box (USB)", "Box (USB)" }));

class MidiControllerListLifeTest : public ::testing::Test
{
protected:
    // Points the factory at a temporary folder, so the files written by these tests stay apart
    // from real user controllers.
    void SetUp() override { ASSERT_TRUE (control::ControllerFactory::getInstance().setRootFolder (temp.folder)); }
    // Runs even when an assertion ends a test early, so the next test does not start with a list
    // left over from this one.
    void TearDown() override { deleteMidiControllerList(); }

    quelbrane_testing::TempFolder temp;
};

TEST_F (MidiControllerListLifeTest, IsMadeFromTheBuiltinDocumentsThenTheUsersWithIdsKeptUnique)
{
    // The user's file has to exist before the list is created, since creation is what reads the
    // folder.
    const auto userFile = control::ControllerFactory::getInstance().getFolder (control::ControllerKind::midi).getChildFile ("5.mappings");
    ASSERT_TRUE (userFile.replaceWithText (midiDocument (5, "User", "Deck")));
    // Named variables keep the texts alive, because the entries below hold only raw pointers into
    // them.
    const auto first = midiDocument (5, "First"), second = midiDocument (5, "Second"), hidden = midiDocument (5, "Hidden");

    EXPECT_EQ (nullptr, MidiControllerList::getInstanceWithoutCreating());
    createMidiControllerList ({ { first.toRawUTF8(), first.getNumBytesAsUTF8(), false },
                                { hidden.toRawUTF8(), hidden.getNumBytesAsUTF8(), true },
                                { second.toRawUTF8(), second.getNumBytesAsUTF8(), false } },
                              true);

    auto* list = MidiControllerList::getInstanceWithoutCreating();
    ASSERT_NE (nullptr, list);
    // False counts the visible controllers and true adds the hidden one. The loop below relies on
    // there being four.
    ASSERT_EQ (3, list->getCount (false));
    ASSERT_EQ (4, list->getCount (true));
    // Ids are unique among the visible controllers only: a hidden one is renumbered away
    // from them, and may then share an id with a later visible one.
    const std::pair<const char*, uint32_t> expected[] = { { "First", 5 }, { "Second", 6 }, { "User", 7 }, { "Hidden", 6 } };
    // Visible controllers come first, so Hidden is at index 3 although it was passed second. All
    // four documents ask for id 5: First keeps it, Hidden moves to 6, Second also gets 6 because
    // hidden ids are not considered, and User finds 5 and 6 taken and gets 7.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (expected[i].first, modelOf (list->getController (i)));
        EXPECT_EQ (expected[i].second, list->getController (i)->getDocument().getId());
    }

    // The user's renumbered file is written at once.
    const auto stored = juce::parseXML (userFile);
    ASSERT_NE (nullptr, stored);
    EXPECT_EQ ("7", stored->getChildByName ("controller")->getChildByName ("id")->getStringAttribute ("ID"));
    // The builtin documents name no device, so only the user's "Deck" can match once "(2)" is
    // dropped.
    EXPECT_EQ ("User", modelOf (list->findControllerForDevice ("Deck (2)")));

    deleteMidiControllerList();
    EXPECT_EQ (nullptr, MidiControllerList::getInstanceWithoutCreating());
    // Deleting when there is no list must do nothing; TearDown depends on this too, as it deletes
    // once more.
    deleteMidiControllerList();
}

TEST_F (MidiControllerListLifeTest, WithoutUserControllersOnlyTheBuiltinDocumentsAreListed)
{
    const auto userFile = control::ControllerFactory::getInstance().getFolder (control::ControllerKind::midi).getChildFile ("9.mappings");
    // A user file is really there, so a count of one shows that the false flag kept it out and not
    // that the folder was empty.
    ASSERT_TRUE (userFile.replaceWithText (midiDocument (9, "User")));
    const auto first = midiDocument (1, "First");

    createMidiControllerList ({ { first.toRawUTF8(), first.getNumBytesAsUTF8(), false } }, false);

    auto* list = MidiControllerList::getInstanceWithoutCreating();
    ASSERT_NE (nullptr, list);
    // Hidden controllers are counted as well, which rules out that the user's one was added but
    // hidden.
    EXPECT_EQ (1, list->getCount (true));
    EXPECT_EQ ("First", modelOf (list->getController (0)));
}
} // namespace midi::controllerlisttest
