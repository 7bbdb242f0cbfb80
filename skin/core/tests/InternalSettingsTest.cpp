/*
 * Exercises InternalSettings against a SettingsManager: named values kept as text, the list of
 * user skins, and the one XML document that save writes under a single key and a newly attached
 * object loads. A second group checks which program settings a script may read or change by name.
 * The fixture supplies a provider that declares the keys, a store and a list of console lines;
 * attach connects an object to them, and some tests save from one object and reload into another
 * to see what was really stored.
 */
#include "skin/core/InternalSettings.h"

#include "framework/settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace sorvane_internal_settings_test
{
using settings::PropertyValue;
using sorvane::InternalSettings;

constexpr int internalKey = 0xFF020012;
// Default of the settings with secret names, and the text no console line may contain.
const juce::String secretText ("do-not-leak-4711");

/** The program settings a skin meets: its own document, plain ones and secrets. */
class ProgramSettings : public settings::SettingsProvider
{
public:
    int getNumKeys() const override { return (int) rows.size(); }
    void getKeys (juce::Array<int>& keys) const override
    {
        for (auto& row : rows)
            keys.add (row.key);
    }
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        // A key that no row has declares nothing, which the unknown-key test further down relies
        // on.
        for (auto& row : rows)
            if (row.key == key)
                registrar.declare (row.name, row.defaultValue);
    }

private:
    struct Row
    {
        int key;
        const char* name;
        PropertyValue defaultValue;
    };
    // The defaults cover text, bool, int and double; keys 1 to 3 are also read by number in a
    // later test, so their rows must keep their kinds.
    std::vector<Row> rows {
        { internalKey, "Sorvane Internal Settings", PropertyValue (juce::String()) },
        { 1, "Activate Video", PropertyValue (false) },
        { 2, "Audio Buffer Size", PropertyValue (512) },
        { 3, "Skin Zoom", PropertyValue (1.0) },
        { 4, "Skin Title", PropertyValue ("Quelbrane") },
        { 5, "Dropbox Client Secret", PropertyValue (secretText) },
        { 6, "SOUNDCLOUD_CLIENTSECRET", PropertyValue (secretText) },
        { 7, "Online Access Token", PropertyValue (secretText) },
        { 8, "Pack Password", PropertyValue (secretText) },
        { 9, "Cloud Client Id", PropertyValue (secretText) },
    };
};

// Holds the secret names too, so their refusal must come from the name check and not from their
// absence here. Audio Buffer Size and the skin's own document are left out.
const juce::StringArray scriptable { "Activate Video", "Skin Zoom", "Skin Title", "Dropbox Client Secret",
                                     "SOUNDCLOUD_CLIENTSECRET", "Online Access Token", "Pack Password",
                                     "Cloud Client Id" };

struct ConsoleLine
{
    juce::String text;
    int severity;
};

class InternalSettingsFixture : public ::testing::Test
{
protected:
    // The destructor undoes the registration while provider and store both still exist.
    InternalSettingsFixture() { store.addProvider (provider); }
    ~InternalSettingsFixture() override { store.removeProvider (provider); }

    void attach (InternalSettings& target)
    {
        // The writer captures the fixture, so target must not outlive it.
        target.setConsoleWriter ([this] (const juce::String& text, int severity) { console.push_back ({ text, severity }); });
        target.setScriptableProgramSettings (scriptable);
        // Loading happens here, so a test that wants a stored document has to call storeText
        // before attach.
        target.setSettings (&store, internalKey);
    }

    juce::String storedText() const { return store.getValue (internalKey).getString(); }
    void storeText (const juce::String& text) { store.setValue (internalKey, PropertyValue (text)); }

    ProgramSettings provider;
    settings::SettingsManager store;
    std::vector<ConsoleLine> console;
};

struct FixedState : InternalSettings::StateSource
{
    FixedState (juce::String idToUse, juce::String stateToUse) : id (std::move (idToUse)), state (std::move (stateToUse)) {}
    juce::String getStateIdentifier() const override
    {
        // Counts in a const method, hence the mutable field, so a test can tell that save did not
        // ask at all.
        ++asked;
        return id;
    }
    juce::String getStateText() const override { return state; }
    juce::String id, state;
    mutable int asked = 0;
};

TEST_F (InternalSettingsFixture, ValuesKeepTextAndNumbersAsText)
{
    InternalSettings internal;
    attach (internal);
    EXPECT_TRUE (internal.isValid());
    EXPECT_EQ (internal.getValue ("colour", "none"), "none");

    internal.setValue ("colour", "red");
    internal.setValue ("count", 0);
    internal.setValue ("ratio", 0.25);
    internal.setValue ("shown", true);
    // An empty name is ignored, so the later lookup falls back to the given default.
    internal.setValue ("", 7);

    EXPECT_EQ (internal.getValue ("colour"), "red");
    EXPECT_EQ (internal.getValue ("count"), "0");
    EXPECT_EQ (internal.getValue ("ratio"), "0.25");
    EXPECT_EQ (internal.getValue ("shown"), "1");
    EXPECT_EQ (internal.getValue ("", "absent"), "absent");
}

TEST_F (InternalSettingsFixture, EmptyTextNeverClearsAValueButZeroOverwritesIt)
{
    InternalSettings internal;
    attach (internal);
    internal.setValue ("state", "kept");
    internal.setValue ("state", juce::String());
    EXPECT_EQ (internal.getValue ("state"), "kept");
    // Tested apart from the juce::String above because a literal is a char pointer, which C++
    // converts to bool in preference to a class type if no overload fits it better.
    internal.setValue ("state", "");
    EXPECT_EQ (internal.getValue ("state"), "kept");
    // Zero is a value and not a missing one: it replaces "kept" with "0".
    internal.setValue ("state", 0);
    EXPECT_EQ (internal.getValue ("state"), "0");
    internal.setValue ("", "orphan");
    EXPECT_EQ (internal.getValue ("", "absent"), "absent");
}

TEST_F (InternalSettingsFixture, XmlValuesAreParsedAndBadTextGivesNull)
{
    InternalSettings internal;
    attach (internal);
    internal.setValue ("window", "<STATE x=\"10\" y=\"20\"/>");
    internal.setValue ("plain", "not xml");
    // Well-formed, yet expected to give null, as a value that declares entities is not accepted.
    internal.setValue ("declared", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>");

    auto window = internal.getXmlValue ("window");
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->hasTagName ("STATE"));
    EXPECT_EQ (window->getIntAttribute ("y"), 20);
    EXPECT_EQ (internal.getXmlValue ("plain"), nullptr);
    EXPECT_EQ (internal.getXmlValue ("declared"), nullptr);
    EXPECT_EQ (internal.getXmlValue ("absent"), nullptr);
}

TEST_F (InternalSettingsFixture, UserSkinsAreListedOnceAndSurviveASave)
{
    {
        // The block ends this object before the next one loads, so the list must come out of the
        // store.
        InternalSettings internal;
        attach (internal);
        EXPECT_TRUE (internal.addUserSkin ("/skins/Dark"));
        EXPECT_FALSE (internal.addUserSkin ("/skins/Dark"));
        // Paths are compared by case, so this is another skin and not a duplicate of the first.
        EXPECT_TRUE (internal.addUserSkin ("/skins/dark"));
        EXPECT_TRUE (internal.addUserSkin ("/skins/Light.zip"));
        internal.save ({});
    }

    InternalSettings reloaded;
    attach (reloaded);
    EXPECT_EQ (reloaded.getUserSkins(), juce::StringArray ({ "/skins/Dark", "/skins/dark", "/skins/Light.zip" }));
    EXPECT_EQ (reloaded.getValue ("userSkins"), "/skins/Dark\n/skins/dark\n/skins/Light.zip");

    reloaded.removeUserSkin ("/skins/dark");
    // With /skins/dark gone, index 0 is /skins/Dark; had the removal above ignored case, this
    // would have taken Light.zip and left nothing.
    reloaded.removeUserSkinAt (0);
    EXPECT_EQ (reloaded.getUserSkins(), juce::StringArray ({ "/skins/Light.zip" }));
}

TEST_F (InternalSettingsFixture, StoredDocumentWithTwoLinesGivesTwoSkinsInOrder)
{
    // The break between the two paths is a character reference, because XML turns a raw line break
    // in an attribute into a space. The order is that of the text, not of the alphabet, and Mixer
    // unescapes to an XML text of its own with w as 3.
    storeText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sorvaneInternalSettings>"
               "<VALUE name=\"userSkins\" val=\"/b/Second&#10;/a/First.xml\"/>"
               "<VALUE name=\"Mixer\" val=\"&lt;S w=&quot;3&quot;/&gt;\"/></sorvaneInternalSettings>");
    InternalSettings internal;
    attach (internal);
    EXPECT_EQ (internal.getUserSkins(), juce::StringArray ({ "/b/Second", "/a/First.xml" }));
    auto mixer = internal.getXmlValue ("Mixer");
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (mixer->getIntAttribute ("w"), 3);
}

TEST_F (InternalSettingsFixture, SaveWritesTheDocumentUnderTheKeyAndTwiceTheSame)
{
    InternalSettings internal;
    attach (internal);
    internal.setValue ("Zeta", "last");
    internal.addUserSkin ("/skins/One");
    internal.save ({});
    const auto first = storedText();
    // Saving again without a change must reproduce the text, so a save may not add or reorder
    // anything.
    internal.save ({});

    EXPECT_EQ (storedText(), first);
    EXPECT_TRUE (first.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    auto root = juce::parseXML (first);
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("sorvaneInternalSettings"));
    // These are Zeta and userSkins: the skin list is one value, with its paths on separate lines.
    EXPECT_EQ (root->getNumChildElements(), 2);
    auto* zeta = root->getChildByAttribute ("name", "Zeta");
    ASSERT_NE (zeta, nullptr);
    EXPECT_TRUE (zeta->hasTagName ("VALUE"));
    EXPECT_EQ (zeta->getStringAttribute ("val"), "last");
}

TEST_F (InternalSettingsFixture, SaveCollectsWindowStatesAndKeepsValuesNothingSet)
{
    // No window in the later save supplies OtherPage, so its state has to be carried over from the
    // document loaded here.
    storeText ("<sorvaneInternalSettings><VALUE name=\"OtherPage\" val=\"&lt;W/&gt;\"/></sorvaneInternalSettings>");
    InternalSettings internal;
    attach (internal);

    // Browser is complete; noId has a state but nothing to file it under, and noState has a name
    // but an empty text that must not create a value.
    FixedState browser ("Browser", "<W x=\"4\"/>"), noId ({}, "<W/>"), noState ("Mixer", {});
    internal.save ({ &browser, &noId, &noState });

    InternalSettings reloaded;
    attach (reloaded);
    EXPECT_EQ (reloaded.getValue ("Browser"), "<W x=\"4\"/>");
    EXPECT_EQ (reloaded.getValue ("OtherPage"), "<W/>");
    EXPECT_EQ (reloaded.getValue ("Mixer", "absent"), "absent");
    EXPECT_EQ (reloaded.getValue ("", "absent"), "absent");
}

TEST_F (InternalSettingsFixture, WithoutAStoreNothingIsCollectedOrWritten)
{
    InternalSettings internal;
    EXPECT_FALSE (internal.isValid());
    FixedState browser ("Browser", "<W/>");
    internal.addUserSkin ("/skins/One");
    internal.save ({ &browser });
    // Nothing can be written, so the window is not even asked for its state.
    EXPECT_EQ (browser.asked, 0);
    EXPECT_EQ (internal.getValue ("userSkins", "absent"), "absent");
    EXPECT_TRUE (storedText().isEmpty());
}

/** Stored texts that restore nothing. */
struct UnreadableCase
{
    const char* label;
    const char* text;
};

void PrintTo (const UnreadableCase& row, std::ostream* out) { *out << row.label; }

// The fixture already derives from testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class UnreadableStoredSettings : public InternalSettingsFixture,
                                 public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P (UnreadableStoredSettings, LeaveValuesAndUserSkinsEmpty)
{
    storeText (GetParam().text);
    InternalSettings internal;
    attach (internal);
    EXPECT_TRUE (internal.getUserSkins().isEmpty());
    EXPECT_EQ (internal.getValue ("userSkins", "absent"), "absent");
}

// Truncated and Entities both mention userSkins, so a reader that kept what it could from a bad
// text would be caught by a list that is not empty.
INSTANTIATE_TEST_SUITE_P (Texts, UnreadableStoredSettings,
                          ::testing::Values (UnreadableCase { "Empty", "" },
                                             UnreadableCase { "NotXml", "userSkins=/a" },
                                             UnreadableCase { "Truncated", "<sorvaneInternalSettings><VALUE name=\"userSkins\" val=\"/a\"/>" },
                                             UnreadableCase { "Entities", "<!DOCTYPE s [<!ENTITY p \"/a\">]><s><VALUE name=\"userSkins\" val=\"&p;\"/></s>" }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST_F (InternalSettingsFixture, NonStringOrMissingSettingLoadsNothing)
{
    // The key holds a number here instead of text and must be treated as having no document.
    store.setValue (internalKey, PropertyValue (3));
    InternalSettings internal;
    attach (internal);
    EXPECT_TRUE (internal.getUserSkins().isEmpty());

    InternalSettings unknownKey;
    // No provider row has this key. The object is still valid, since that asks for a store and not
    // for a known setting.
    unknownKey.setSettings (&store, 0x7FFF0000);
    EXPECT_TRUE (unknownKey.isValid());
    EXPECT_TRUE (unknownKey.getUserSkins().isEmpty());
}

/** Who may reach a program setting from a script. */
struct AccessCase
{
    const char* label;
    const char* name;
    bool allowed;
};

void PrintTo (const AccessCase& row, std::ostream* out) { *out << row.label; }

class ScriptProgramSettingAccess : public InternalSettingsFixture,
                                   public ::testing::WithParamInterface<AccessCase>
{
};

TEST_P (ScriptProgramSettingAccess, ReadsAndWritesOnlyAllowedNames)
{
    const auto& row = GetParam();
    InternalSettings internal;
    attach (internal);
    const auto key = store.keyOfName (row.name);
    const auto before = store.getValue (key).toText();

    EXPECT_EQ (internal.isScriptableProgramSetting (row.name), row.allowed);
    const auto read = internal.getProgramSetting (row.name);
    // Sent for every row, including Skin Zoom, whose double default an allowed write replaces with
    // this text.
    internal.setProgramSetting (row.name, "changed by script");

    if (row.allowed)
    {
        EXPECT_EQ (read, before);
        EXPECT_EQ (store.getValue (key).toText(), "changed by script");
        EXPECT_TRUE (console.empty());
        return;
    }

    EXPECT_TRUE (read.isEmpty());
    EXPECT_EQ (store.getValue (key).toText(), before);
    // One warning for the refused read and one for the refused change, in that order.
    ASSERT_EQ (console.size(), 2u);
    for (auto& line : console)
    {
        EXPECT_EQ (line.severity, InternalSettings::warningSeverity);
        EXPECT_TRUE (line.text.contains ("\"" + juce::String (row.name) + "\""));
        // The line may quote the setting's name but not its value.
        EXPECT_FALSE (line.text.contains (secretText));
    }
    EXPECT_TRUE (console[0].text.contains ("read"));
    EXPECT_TRUE (console[1].text.contains ("change"));
}

// Rows are refused for being unlisted, for differing in case from the listed Skin Title, or for a
// name that looks secret though it is listed. The Empty row expects a pair of empty quotes in the
// warning.
INSTANTIATE_TEST_SUITE_P (Names, ScriptProgramSettingAccess,
                          ::testing::Values (AccessCase { "ListedText", "Skin Title", true },
                                             AccessCase { "ListedDouble", "Skin Zoom", true },
                                             AccessCase { "NotListed", "Audio Buffer Size", false },
                                             AccessCase { "OwnDocument", "Sorvane Internal Settings", false },
                                             AccessCase { "OtherCase", "skin title", false },
                                             AccessCase { "Empty", "", false },
                                             AccessCase { "ListedClientSecret", "Dropbox Client Secret", false },
                                             AccessCase { "ListedUpperSecret", "SOUNDCLOUD_CLIENTSECRET", false },
                                             AccessCase { "ListedToken", "Online Access Token", false },
                                             AccessCase { "ListedPassword", "Pack Password", false },
                                             AccessCase { "ListedClientId", "Cloud Client Id", false }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST_F (InternalSettingsFixture, AllowedProgramSettingsTakeEachKindAtOnce)
{
    InternalSettings internal;
    attach (internal);
    // Replaces the list given by attach, which lacks Audio Buffer Size.
    internal.setScriptableProgramSettings ({ "Activate Video", "Audio Buffer Size", "Skin Zoom" });

    internal.setProgramSetting ("Activate Video", true);
    internal.setProgramSetting ("Audio Buffer Size", 256);
    internal.setProgramSetting ("Skin Zoom", 1.5);

    // The store keeps bool, int and double as such, while reading by name gives text: true comes
    // back as "1" and 256 as "256".
    EXPECT_TRUE (store.getValue (1).getBool());
    EXPECT_EQ (store.getValue (2).getInt(), 256);
    EXPECT_DOUBLE_EQ (store.getValue (3).getDouble(), 1.5);
    EXPECT_EQ (internal.getProgramSetting ("Activate Video"), "1");
    EXPECT_EQ (internal.getProgramSetting ("Audio Buffer Size"), "256");
    EXPECT_TRUE (console.empty());
}

TEST_F (InternalSettingsFixture, ScriptThreadWritesWhileTheMessageThreadReads)
{
    InternalSettings internal;
    attach (internal);
    constexpr int rounds = 2000;

    // The script thread writes while this thread reads; the value set's own lock
    // keeps every read whole: absent, or one of the documents written.
    std::thread script ([&internal] {
        // rounds is constexpr, so the lambda can use it without capturing it.
        for (int i = 0; i < rounds; ++i)
        {
            internal.setValue ("scriptState", "<S n=\"" + juce::String (i) + "\"/>");
            internal.setValue ("scriptCount", i);
        }
    });

    // Early reads may find no value yet; a null result is skipped and is not a failure.
    for (int i = 0; i < rounds; ++i)
        if (auto state = internal.getXmlValue ("scriptState"))
        {
            EXPECT_TRUE (state->hasTagName ("S"));
            // The fallback of -1 makes a missing n fail as well.
            EXPECT_GE (state->getIntAttribute ("n", -1), 0);
        }
    script.join();

    // After the join the last round, i = 1999, must be what is left in both values.
    EXPECT_EQ (internal.getXmlValue ("scriptState")->getIntAttribute ("n"), rounds - 1);
    EXPECT_EQ (internal.getValue ("scriptCount"), juce::String (rounds - 1));
}

TEST (InternalSettingsSecrets, NamesThatMarkSecretsAreRecognisedInAnySpelling)
{
    // Spaces, underscores, hyphens and case must make no difference. The letters "key" alone are
    // not enough: api_key and Private Key count, Keyboard Layout does not.
    for (auto* name : { "CLIENT_SECRET", "client-secret", "AuthToken", "refresh token", "Pack Password",
                        "api_key", "ClientID", "Private Key", "credentials" })
        EXPECT_TRUE (InternalSettings::looksLikeSecret (name)) << name;
    for (auto* name : { "Activate Video", "Keyboard Layout", "Audio Buffer Size", "Skin Zoom" })
        EXPECT_FALSE (InternalSettings::looksLikeSecret (name)) << name;
}
} // namespace sorvane_internal_settings_test
