/*
 * Exercises SettingsFile against real files in a temporary folder: loading in two phases, the
 * document a save writes, the permissions it gets, and what becomes of content that cannot be
 * used. The usual sequence is to construct the file, attach the provider from everyKind(), run
 * loadBothPhases() and only then change or save, because save() is refused while loading is half
 * done. Tests address values by integer key, while the document on disk uses the declared names.
 * Setting aside an unreadable file and removing leftover temporaries already happen in the
 * constructor, so some tests never call load().
 */
#include "FolderSyncProbe.h"
#include "SettingsTestProviders.h"
#include "framework/settings/SettingsFile.h"
#include "testing/CapturedLog.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using quelbrane_testing::TempFolder;
using settings::CmdLineOptions;
using settings::PropertyValue;
using settings::SettingsFile;
using settings_testing::TableProvider;

namespace
{
// Found through the path this source was compiled from, so the tests need the source tree in place
// when they run.
const juce::File dataFolder = juce::File (__FILE__).getSiblingFile ("data");

// Compared as exact text after a round trip, so its spacing, quoting and attribute order must be
// just what writing the element back produces.
const char* const xmlState = "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>";

/** One key of every kind the settings file stores. */
TableProvider everyKind()
{
    // The first argument is the key that setEveryKind() and the tests pass to getValue and
    // setValue, so the numbers must be changed together. The declared name is what appears in the
    // document.
    TableProvider provider;
    provider.add (0, [] (auto& r) { r.declare ("kiosk", PropertyValue (false)); });
    provider.add (1, [] (auto& r) { r.declare ("launches", PropertyValue (0)); });
    provider.add (2, [] (auto& r) { r.declare ("gain", PropertyValue (1.0)); });
    provider.add (3, [] (auto& r) { r.declare ("third", PropertyValue (0.0)); });
    provider.add (4, [] (auto& r) { r.declare ("title", PropertyValue ("")); });
    provider.add (5, [] (auto& r) { r.declare ("windowSize", PropertyValue (settings::IntPairPropertyValue (1280, 720))); });
    provider.add (6, [] (auto& r) { r.declare ("recent", PropertyValue (settings::StringArrayPropertyValue())); });
    provider.add (7, [] (auto& r) { r.declare ("controller", PropertyValue (settings::ControllerMappingPropertyValue())); });
    provider.add (8, [] (auto& r) { r.declare ("deviceState", PropertyValue ("")); });
    provider.add (9, [] (auto& r) {
        r.declare ("notStored", PropertyValue (5));
        // Left out of the document: key 9 must come back as its declared 5 whatever was set before
        // saving.
        r.setStored (false);
    });
    return provider;
}

// Gives each key a value other than its declared default, so a value that was not written or not
// read shows up as a difference.
void setEveryKind (SettingsFile& file)
{
    file.setValue (0, PropertyValue (true));
    file.setValue (1, PropertyValue (-12));
    file.setValue (2, PropertyValue (0.1));
    file.setValue (3, PropertyValue (1.0 / 3.0));
    // Holds a two-byte UTF-8 character along with angle brackets, an ampersand and quotes, which
    // XML has to escape.
    file.setValue (4, PropertyValue (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 <&> \"quoted\""))));
    file.setValue (5, PropertyValue (settings::IntPairPropertyValue (1920, -8)));
    // An entry with a space and one with quotes check that the array's single text form can still
    // be split into the same three entries.
    file.setValue (6, PropertyValue (settings::StringArrayPropertyValue (juce::StringArray ("one", "two words", "say \"x\""))));
    file.setValue (7, PropertyValue (settings::ControllerMappingPropertyValue ("Pad In", "Pad Out", 3, true, false, true)));
    file.setValue (8, PropertyValue (xmlState));
    // Differs from the declared 5, so a stored key 9 would be noticed.
    file.setValue (9, PropertyValue (6));
}

// Leaves the file in the state where save() is allowed. The flags are passed together in the
// second call; SaveIsRefusedUntilBothLoadPhasesRan shows that they may also come one at a time.
void loadBothPhases (SettingsFile& file)
{
    file.load (false, false);
    file.load (true, true);
}

int permissionsOf (const juce::File& file)
{
    // Zeroed first, so if stat fails the result is 0, which matches none of the expected modes.
    struct stat info {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return (int) (info.st_mode & 0777);
}

/** The usual file-creation mask of a desktop session while it lives. */
struct ScopedUmask
{
    // umask returns the mask it replaces, which the destructor puts back. The mask belongs to the
    // whole process, so later tests would inherit it otherwise.
    explicit ScopedUmask (mode_t mask) : previous (::umask (mask)) {}
    ~ScopedUmask() { ::umask (previous); }
    mode_t previous;
};

const char* const storedToken = "<PROPERTIES><VALUE name=\"token\" val=\"secret\"/></PROPERTIES>";
} // namespace

TEST (SettingsFile, WritesTheGoldenDocument)
{
    TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    // legacyKey is declared by no provider. A save must carry such entries over instead of
    // dropping them.
    target.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                            "  <VALUE name=\"legacyKey\" val=\"kept as it was\"/>\n</PROPERTIES>\n");
    {
        SettingsFile file (target, CmdLineOptions());
        auto provider = everyKind();
        file.addProvider (provider);
        loadBothPhases (file);
        setEveryKind (file);
        ASSERT_TRUE (file.save());
    }
    const auto golden = dataFolder.getChildFile ("every-kind.settings");
    // After a deliberate change of the stored form, regenerate with
    // QUELBRANE_UPDATE_GOLDEN=1 and check the difference before committing it.
    if (juce::SystemStats::getEnvironmentVariable ("QUELBRANE_UPDATE_GOLDEN", {}).isNotEmpty())
        target.copyFileTo (golden);
    EXPECT_EQ (target.loadFileAsString(), golden.loadFileAsString());
}

TEST (SettingsFile, GoldenDocumentReadsBackIdenticallyAndIsWrittenUnchanged)
{
    TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    ASSERT_TRUE (dataFolder.getChildFile ("every-kind.settings").copyFileTo (target));
    {
        SettingsFile file (target, CmdLineOptions());
        auto provider = everyKind();
        file.addProvider (provider);
        loadBothPhases (file);

        // A SettingsFile without a path serves as the reference: it holds the values set in memory
        // and never touches the disk.
        SettingsFile expected;
        auto expectedProvider = everyKind();
        expected.addProvider (expectedProvider);
        setEveryKind (expected);
        // Stops at 8 because key 9 is not stored: the loaded file has its default 5 there, while
        // the reference holds 6.
        for (int key = 0; key <= 8; ++key)
            EXPECT_FALSE (file.getValue (key).differs (expected.getValue (key))) << key << " " << file.getValue (key).toText();
        EXPECT_EQ (file.getValue (3).getDouble(), 1.0 / 3.0);
        EXPECT_EQ (file.getValue (9).getInt(), 5);
        EXPECT_EQ (file.getPropertiesFile().getValue ("legacyKey"), "kept as it was");
        // Nothing was changed since loading, so the save must reproduce the golden text exactly.
        ASSERT_TRUE (file.save());
    }
    EXPECT_EQ (target.loadFileAsString(), dataFolder.getChildFile ("every-kind.settings").loadFileAsString());
}

TEST (SettingsFile, XmlValueComesBackAsTheSameText)
{
    TempFolder temp;
    const auto target = temp.file ("x.settings");
    {
        SettingsFile file (target, CmdLineOptions());
        auto provider = everyKind();
        file.addProvider (provider);
        loadBothPhases (file);
        file.setValue (8, PropertyValue (xmlState));
        file.save();
    }
    auto doc = juce::parseXML (target);
    ASSERT_NE (doc, nullptr);
    auto* element = doc->getChildByAttribute ("name", "deviceState");
    ASSERT_NE (element, nullptr);
    // A text that is a whole XML document is stored as a child element of its VALUE and not as an
    // escaped val attribute.
    EXPECT_FALSE (element->hasAttribute ("val"));
    ASSERT_NE (element->getChildByName ("DEVICESETUP"), nullptr);

    SettingsFile reread (target, CmdLineOptions());
    auto provider = everyKind();
    reread.addProvider (provider);
    loadBothPhases (reread);
    EXPECT_EQ (reread.getValue (8).getString(), xmlState);
}

TEST (SettingsFile, SaveIsRefusedUntilBothLoadPhasesRan)
{
    TempFolder temp;
    const auto target = temp.file ("blocked.settings");
    SettingsFile file (target, CmdLineOptions());
    auto provider = everyKind();
    file.addProvider (provider);

    // A first call without flags starts loading and blocks saving. load (true, false) alone does
    // not lift the block; it ends once load (false, true) has run as well.
    file.load (false, false);
    EXPECT_TRUE (file.isSaveBlocked());
    EXPECT_FALSE (file.save());
    // A refused save must not leave so much as an empty file behind.
    EXPECT_FALSE (target.exists());

    file.load (true, false);
    EXPECT_TRUE (file.isSaveBlocked());
    EXPECT_FALSE (file.save());
    file.load (false, true);
    EXPECT_FALSE (file.isSaveBlocked());
    EXPECT_TRUE (file.save());
    EXPECT_TRUE (file.fileExists());
}

TEST (SettingsFile, SaveBeforeAnyLoadWritesTheFile)
{
    TempFolder temp;
    const auto target = temp.file ("early.settings");
    // Saving is blocked only by a load that has begun and not finished. Here none has begun, so
    // the file is written at once.
    SettingsFile file (target, CmdLineOptions());
    EXPECT_FALSE (file.fileExists());
    EXPECT_TRUE (file.save());
    EXPECT_TRUE (file.fileExists());
}

TEST (SettingsFile, SecondPhaseLoadsTheNamedGroups)
{
    // Writes its name into a log shared by all the groups, so the log shows both which groups were
    // loaded and in what order.
    struct RecordingGroup : settings::SettingsGroup
    {
        RecordingGroup (const juce::String& name, juce::StringArray& log) : settings::SettingsGroup (name), log (log) {}
        juce::Component* createComponent() override { return nullptr; }
        void loadFrom (juce::PropertySet&) override { log.add (getName()); }
        juce::StringArray& log;
    };

    juce::StringArray log;
    SettingsFile file;
    for (auto* name : { "Midi", "Keyboard", "Soundcard", "Other" })
        file.addGroup (new RecordingGroup (name, log));

    file.load (true, false);
    EXPECT_EQ (log, juce::StringArray ("Soundcard"));
    file.load (false, true);
    // The groups were added as Midi, Keyboard, Soundcard, Other, but Keyboard comes before Midi
    // here, so loading follows its own list of names and not the order of adding. Other is on
    // neither list and stays unloaded.
    EXPECT_EQ (log, juce::StringArray ("Soundcard", "Keyboard", "Midi"));
}

TEST (SettingsFile, ChangesReachThePropertiesByTimerButTheDiskOnlyBySave)
{
    TempFolder temp;
    const auto target = temp.file ("timer.settings");
    SettingsFile file (target, CmdLineOptions());
    auto provider = everyKind();
    file.addProvider (provider);
    loadBothPhases (file);
    // Puts a first version on disk, so that the later comparison has something to hold against.
    ASSERT_TRUE (file.save());
    const auto onDisk = target.loadFileAsString();

    file.setValue (1, PropertyValue (1));
    file.setValue (1, PropertyValue (2));
    // setValue does not update the properties at once, so pump until the timer has done it. Only
    // the final 2 is waited for; the 1 before it need not be seen.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return file.getPropertiesFile().getValue ("launches") == "2"; }, 5000));
    // The properties already hold 2 at this point, but the document on disk must still be the one
    // from the first save.
    EXPECT_EQ (target.loadFileAsString(), onDisk);

    ASSERT_TRUE (file.save());
    EXPECT_TRUE (target.loadFileAsString().contains ("name=\"launches\" val=\"2\""));
}

TEST (SettingsFile, OptionsReplaceOnlyKeysTheFileHolds)
{
    TempFolder temp;
    const auto target = temp.file ("options.settings");
    target.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                            "  <VALUE name=\"launches\" val=\"4\"/>\n</PROPERTIES>\n");
    // launches is in the file with 4, so the option turns it into 40. gain is not in the file, so
    // its option is ignored and the declared 1.0 stays.
    CmdLineOptions options;
    options.setValue ("launches", "40");
    options.setValue ("gain", "0.25");

    SettingsFile file (target, options);
    auto provider = everyKind();
    file.addProvider (provider);
    loadBothPhases (file);
    EXPECT_EQ (file.getValue (1).getInt(), 40);
    EXPECT_EQ (file.getValue (2).getDouble(), 1.0);
}

TEST (SettingsFile, WrittenFileIsOwnerOnlyAndLeavesNoTemporaryFile)
{
    TempFolder temp;
    const auto target = temp.file ("secret.settings");
    target.replaceWithText ("<PROPERTIES/>");
    ::chmod (target.getFullPathName().toRawUTF8(), 0644);

    SettingsFile file (target, CmdLineOptions());
    auto provider = everyKind();
    file.addProvider (provider);
    loadBothPhases (file);
    file.setValue (4, PropertyValue ("token"));
    ASSERT_TRUE (file.save());

    // The file existed with mode 0644 before the save, so the old mode must not be carried over to
    // the new content.
    EXPECT_EQ (permissionsOf (target), 0600);
    // The target is the one entry allowed; a forgotten temporary would make it two.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (SettingsFile, UnreadableFileIsKeptAsideBeforeDefaultsAreWritten)
{
    // Four ways to be unreadable: cut off in the middle, no XML at all, a well-formed document
    // with the wrong root, and an empty file.
    const char* const damaged[] = { "<PROPERTIES><VALUE name=\"a\" val=\"1\"", "not xml at all", "<OTHER/>", "" };
    for (auto* content : damaged)
    {
        // A fresh folder for each case, so that a copy set aside for one content cannot be taken
        // for that of another.
        TempFolder temp;
        const auto target = temp.file ("Quelbrane.settings");
        target.replaceWithText (content);

        SettingsFile file (target, CmdLineOptions());
        auto provider = everyKind();
        file.addProvider (provider);
        loadBothPhases (file);
        EXPECT_EQ (file.getValue (1).getInt(), 0);

        const auto aside = file.getSetAsideFile();
        ASSERT_TRUE (aside.existsAsFile()) << content;
        EXPECT_TRUE (aside.getFileName().startsWith ("Quelbrane.settings.bad-"));
        EXPECT_EQ (aside.loadFileAsString(), content);

        // Saving puts a new document at the original path, and the copy set aside must not be
        // touched by it.
        ASSERT_TRUE (file.save());
        EXPECT_EQ (aside.loadFileAsString(), content);
        EXPECT_NE (juce::parseXMLIfTagMatches (target, "PROPERTIES"), nullptr);
    }
}

// content is a function, so the text of several megabytes is built when its test runs and not when
// the suite is registered. reason is a fragment expected in the log line.
struct HostileFile
{
    const char* name;
    std::function<juce::String()> content;
    const char* reason;

    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw
    // bytes of the struct.
    friend void PrintTo (const HostileFile& c, std::ostream* os) { *os << c.name; }
};

struct HostileSettingsFile : ::testing::TestWithParam<HostileFile>
{
};

// A settings file copied from elsewhere or restored from a backup is read only
// once it is known to be harmless; otherwise it is kept aside and the log says why.
TEST_P (HostileSettingsFile, IsKeptAsideUnreadWithItsReason)
{
    TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    const auto content = GetParam().content();
    // The null line ending makes JUCE write the text unconverted, so the copy set aside can be
    // compared with it as it is.
    ASSERT_TRUE (target.replaceWithText (content, false, false, nullptr));

    // Must exist before the SettingsFile, whose constructor already examines the content and may
    // log.
    quelbrane_testing::CapturedLog log;
    SettingsFile file (target, CmdLineOptions());
    auto provider = everyKind();
    file.addProvider (provider);
    loadBothPhases (file);

    // Each of the documents offers 7 for launches, so the default 0 shows that not even its
    // harmless part was read.
    EXPECT_EQ (file.getValue (1).getInt(), 0);
    const auto aside = file.getSetAsideFile();
    ASSERT_TRUE (aside.existsAsFile());
    EXPECT_EQ (aside.loadFileAsString(), content);
    // One line has to carry everything: the reason for the refusal and the path where the file is
    // now.
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains (GetParam().reason)) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains (aside.getFullPathName())) << log.lines[0];
}

// The last argument makes each name part of the test's name, so names must be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P (
    Files, HostileSettingsFile,
    ::testing::Values (
        HostileFile { "DeepNesting",
                      [] {
                          // The deep part sits behind an ordinary launches entry, so the refusal
                          // has to cover the whole document and not just the value that holds the
                          // nesting.
                          std::string nesting;
                          for (int i = 0; i < 400000; ++i)
                              nesting += "<n>";
                          for (int i = 0; i < 400000; ++i)
                              nesting += "</n>";
                          return "<PROPERTIES><VALUE name=\"launches\" val=\"7\"/><VALUE name=\"title\">" + juce::String (nesting)
                                 + "</VALUE></PROPERTIES>";
                      },
                      "nested deeper" },
        HostileFile { "EntityExpansion",
                      [] {
                          // launches becomes 7 only if the parser expands the entity n, so a
                          // result of 7 would show that declarations were followed.
                          return juce::String ("<!DOCTYPE PROPERTIES [<!ENTITY n \"7\">]>"
                                               "<PROPERTIES><VALUE name=\"launches\" val=\"&n;\"/></PROPERTIES>");
                      },
                      "declarations" },
        // JUCE's reader copies such a value with a writer that crashes on it.
        HostileFile { "ValueWithAnElementAfterText",
                      [] {
                          return juce::String ("<PROPERTIES><VALUE name=\"launches\" val=\"7\"/>"
                                               "<VALUE name=\"title\"><a>t<b><c/></b></a></VALUE></PROPERTIES>");
                      },
                      "element after text" }),
    [] (const ::testing::TestParamInfo<HostileFile>& info) { return std::string (info.param.name); });

struct XmlLikeText
{
    const char* name;
    const char* text;

    friend void PrintTo (const XmlLikeText& c, std::ostream* os) { *os << c.name; }
};

struct XmlLikeTextValue : ::testing::TestWithParam<XmlLikeText>
{
};

// Only a whole, harmless document that JUCE's reader can copy is stored as an
// element; any other text is stored as it is and reads back unchanged.
TEST_P (XmlLikeTextValue, ReadsBackUnchanged)
{
    TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    // Shared by both files, so it is declared outside the block and outlives them.
    auto provider = everyKind();
    {
        SettingsFile file (target, CmdLineOptions());
        file.addProvider (provider);
        loadBothPhases (file);
        file.setValue (4, PropertyValue (juce::String (GetParam().text)));
        ASSERT_TRUE (file.save());
    }

    SettingsFile reread (target, CmdLineOptions());
    reread.addProvider (provider);
    loadBothPhases (reread);

    // ElementAfterText and Declaration hold what the reader refuses in a settings file. Stored as
    // elements, they could get the whole file set aside on the next start.
    EXPECT_EQ (reread.getSetAsideFile(), juce::File());
    EXPECT_EQ (reread.getValue (4).getString(), juce::String (GetParam().text));
}

// Each text looks like XML but fails one condition. For "<a/> and more", storing just the element
// would lose the words after it.
INSTANTIATE_TEST_SUITE_P (Texts, XmlLikeTextValue,
                          ::testing::Values (XmlLikeText { "ElementAfterText", "<a>t<b><c/></b></a>" },
                                             XmlLikeText { "TextAfterTheRoot", "<a/> and more" },
                                             XmlLikeText { "Declaration", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>" }),
                          [] (const ::testing::TestParamInfo<XmlLikeText>& info) { return std::string (info.param.name); });

TEST (SettingsFile, ReadableFileIsNotSetAside)
{
    TempFolder temp;
    const auto target = temp.file ("fine.settings");
    target.replaceWithText ("<PROPERTIES/>");
    SettingsFile file (target, CmdLineOptions());
    // A default juce::File means that nothing was set aside. The folder count confirms that no
    // copy was made under some other name either.
    EXPECT_EQ (file.getSetAsideFile(), juce::File());
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (SettingsFile, BadNumberTextsReadAsZero)
{
    TempFolder temp;
    const auto target = temp.file ("bad-numbers.settings");
    target.replaceWithText ("<PROPERTIES><VALUE name=\"launches\" val=\"many\"/><VALUE name=\"kiosk\" val=\"yes\"/>"
                            "<VALUE name=\"gain\" val=\"loud\"/><VALUE name=\"windowSize\" val=\"\"/></PROPERTIES>");
    SettingsFile file (target, CmdLineOptions());
    auto provider = everyKind();
    file.addProvider (provider);
    loadBothPhases (file);
    // A number text that cannot be read gives zero and not the declared default: gain was declared
    // as 1.0 but reads "loud" as 0.0, and "yes" is no true.
    EXPECT_EQ (file.getValue (1).getInt(), 0);
    EXPECT_FALSE (file.getValue (0).getBool());
    EXPECT_EQ (file.getValue (2).getDouble(), 0.0);
    // The empty text for windowSize behaves differently: the pair keeps its declared 1280,720.
    EXPECT_EQ (file.getValue (5).toText(), "1280,720");
}

TEST (SettingsFile, ChangedPropertiesAreWrittenSecurelyWhenDestroyed)
{
    TempFolder temp;
    const auto target = temp.file ("on-exit.settings");
    {
        SettingsFile file (target, CmdLineOptions());
        // Changed directly in the properties and never saved, so the destructor at the end of the
        // block has to write it.
        file.getPropertiesFile().setValue ("written", "at destruction");
    }
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_EQ (permissionsOf (target), 0600);
    EXPECT_TRUE (target.loadFileAsString().contains ("at destruction"));
}

TEST (SettingsFile, WithoutAFileNothingIsWritten)
{
    SettingsFile file;
    auto provider = everyKind();
    file.addProvider (provider);
    loadBothPhases (file);
    // There is no path to write to, so save() reports failure even though both phases have run.
    EXPECT_FALSE (file.save());
    EXPECT_FALSE (file.fileExists());
}

TEST (SettingsFile, LeftoverTemporariesAreRemovedWhenTheFileIsOpened)
{
    struct Case
    {
        const char* name;
        bool removed;
    };
    // This program's temporaries (older builds numbered them), and files that only look alike.
    const Case cases[] = {
        { "Quelbrane.settings.tmp", true },   { "Quelbrane.settings.tmp2", true },
        { "Quelbrane.settings.tmp17", true }, { "Quelbrane.settings.tmpl", false },
        { "Other.settings.tmp", false },      { "Quelbrane.settings.tmp.keep", false },
    };
    TempFolder temp;
    for (const auto& c : cases)
        temp.file (c.name).replaceWithText (storedToken);

    // Opening is enough; the leftovers must be gone before any load or save.
    SettingsFile file (temp.file ("Quelbrane.settings"), CmdLineOptions());
    for (const auto& c : cases)
        EXPECT_EQ (temp.file (c.name).exists(), ! c.removed) << c.name;
}

TEST (SettingsFile, SavesUseOneTemporaryNameAndLeaveNoneBehind)
{
    TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    SettingsFile file (target, CmdLineOptions());
    // Left by another instance that died while saving, after this one opened the file.
    temp.file ("Quelbrane.settings.tmp").replaceWithText (storedToken);

    for (int i = 0; i < 3; ++i)
    {
        // A new value each round gives each save something to write. The last one is 2, which is
        // what the document must hold afterwards.
        file.getPropertiesFile().setValue ("save", juce::String (i));
        ASSERT_TRUE (file.save());
    }
    // The stray file has disappeared as well: a save uses that same name for its temporary and
    // moves it over the target, so nothing is left to pile up.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (target.loadFileAsString().contains ("name=\"save\" val=\"2\""));
    EXPECT_EQ (permissionsOf (target), 0600);
}

TEST (SettingsFile, CopiesSetAsideAreOwnerOnly)
{
    TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    // Cut off before the closing tags, so it counts as unreadable, yet it still holds the token.
    // That is why the copy needs a strict mode too.
    target.replaceWithText ("<PROPERTIES><VALUE name=\"token\" val=\"secret\"");
    ::chmod (target.getFullPathName().toRawUTF8(), 0644);
    // One kept aside by an older build, with the mode the file had then.
    const auto older = temp.file ("Quelbrane.settings.bad-20240101-120000");
    older.replaceWithText (storedToken);
    ::chmod (older.getFullPathName().toRawUTF8(), 0664);

    // No load is needed, as the constructor sets the file aside and also tightens the older copy
    // lying beside it.
    SettingsFile file (target, CmdLineOptions());
    ASSERT_TRUE (file.getSetAsideFile().existsAsFile());
    EXPECT_EQ (permissionsOf (file.getSetAsideFile()), 0600);
    EXPECT_EQ (permissionsOf (older), 0600);
    // Only the mode of the older copy may change, never its content.
    EXPECT_EQ (older.loadFileAsString(), storedToken);
}

TEST (SettingsFile, TheFolderIsSyncedOnceTheNewFileIsInPlace)
{
    TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    juce::uint64 device = 0, inode = 0;
    // Device and inode identify the folder, so that the probe can tell its syncs from those of
    // other files and folders.
    ASSERT_TRUE (settings_testing::FolderSyncProbe::identify (temp.folder, device, inode));

    SettingsFile file (target, CmdLineOptions());
    file.getPropertiesFile().setValue ("token", "secret");
    std::vector<bool> syncsAfterTheRename;
    {
        // Runs at the moment of a sync and looks at the target right then: true means that the new
        // document was already in place. Before the first save the target does not exist and reads
        // as empty, so a sync that came too early would record false.
        settings_testing::FolderSyncProbe probe ([&] (juce::uint64 d, juce::uint64 i) {
            if (d == device && i == inode)
                syncsAfterTheRename.push_back (target.loadFileAsString().contains ("secret"));
        });
        ASSERT_TRUE (file.save());
    }
    // Exactly one entry, and it is true: the folder was synced once, after the rename and not
    // before it.
    EXPECT_EQ (syncsAfterTheRename, std::vector<bool> { true });
}

TEST (SettingsFile, WhatUpgradersSaveIsOwnerOnlyAndAtomic)
{
    // With mask 022 a new file would normally get mode 0644, so a result of 0600 must come from
    // the saving code and not from a strict mask in the test's environment.
    const ScopedUmask desktopMask (022);
    TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    SettingsFile file (target, CmdLineOptions());
    auto& properties = file.getPropertiesFile();

    properties.setValue ("token", "secret");
    // Saves through the properties object itself, past SettingsFile::save(), and must still give
    // the same mode and leave no temporary.
    ASSERT_TRUE (properties.save());
    EXPECT_EQ (permissionsOf (target), 0600);
    EXPECT_TRUE (target.loadFileAsString().contains ("val=\"secret\""));
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    properties.setValue ("token", "renewed");
    EXPECT_TRUE (properties.saveIfNeeded());
    EXPECT_EQ (permissionsOf (target), 0600);
    EXPECT_TRUE (target.loadFileAsString().contains ("val=\"renewed\""));

    // Reached as JUCE's own class, the file never takes JUCE's world-readable road.
    properties.setValue ("token", "third");
    // The casts pick JUCE's own save functions by static type. What is asserted afterwards is the
    // mode and the number of files, not that "third" reached the disk.
    static_cast<juce::PropertiesFile&> (properties).save();
    static_cast<juce::PropertiesFile&> (properties).saveIfNeeded();
    EXPECT_EQ (permissionsOf (target), 0600);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
