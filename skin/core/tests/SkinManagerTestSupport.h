/*
 * Builds the surroundings that the skin manager tests share. The fixture connects a settings
 * store, a recording script host and a console list to the layout manager, then gives the skin
 * manager the layout's settings and a source that reads from a map of files. The map stays
 * reachable through the files member, so a test can add a file after the source was made. Helpers
 * write user skins to disk and read back what the page was built with. The managers are shared
 * instances, so they are deleted before and after each test.
 */
#pragma once

#include "framework/settings/SettingsManager.h"
#include "skin/core/InternalSettings.h"
#include "skin/core/SkinManager.h"
#include "skin/core/SkinSourceBinaryData.h"
#include "skin/core/tests/LayoutPageTestSupport.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

// A skin manager over a compiled-in skin of two skins held in memory, with user skins in a
// scratch folder, a layout manager with fake widgets and a script manager that records.
namespace sorvane_skin_manager_test
{
using sorvane::SkinManager;
using sorvane::SkinSource;

// With the top bit set, both keys are negative once stored in an int. The same two are handed to
// the layout manager in SetUp(), so they must match the ones the provider below reports.
constexpr int internalKey = 0xFF020012;
constexpr int dataSourceKey = 0xFF020013;

/** The program's two string settings the skin engine keeps its state in. */
class SkinSettings : public settings::SettingsProvider
{
public:
    // Has to agree with the number of keys that getKeys() adds.
    int getNumKeys() const override { return 2; }
    void getKeys (juce::Array<int>& keys) const override { keys.addArray ({ internalKey, dataSourceKey }); }
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        // Any key other than internalKey gets the second name, which is enough for the two keys
        // listed above. The default is an empty string, so a test starts without user skins or
        // stored parameter values.
        registrar.declare (key == internalKey ? "Sorvane Internal Settings" : "Sorvane DataSources Settings",
                           settings::PropertyValue (juce::String()));
    }
};

using Files = std::map<juce::String, std::string>;

/** The compiled-in skin: two skins, "a/" and "b/", each with a page showing its keyword. */
inline Files builtInFiles()
{
    // The block's text is nothing but the placeholder {{bg}}, so reading the block shows which
    // value was filled in when the page was built. Both skins share this page and differ in the
    // default of {{bg}}.
    const std::string page = R"(<page><head><lookAndFeel source="laf.xml"/></head><body><block id="shown">{{bg}}</block></body></page>)";
    const std::string laf = R"(<lookAndFeels><lookAndFeel name="skin" id="skin"><icons active="true"><close icon="close.svg"/></icons></lookAndFeel></lookAndFeels>)";
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#ff0000"/></svg>)";
    // The root manifest sends the source to one folder per skin, and paths inside a skin are
    // relative to that folder. The first skin names a preview p.png that is not in the map, which
    // the preview test relies on. Its parameters cover different editor types, a hidden script,
    // presets and an editor type called slider; changing a default here changes the texts and
    // script calls the tests expect.
    return {
        { "manifest.xml", R"(<manifest hasMultipleSkins="true">
            <skin><relativeRootPath>a/</relativeRootPath><manifestPath>a/manifest.xml</manifestPath></skin>
            <skin><relativeRootPath>b/</relativeRootPath><manifestPath>b/manifest.xml</manifestPath></skin>
          </manifest>)" },
        { "a/manifest.xml", R"(<manifest default="true"><name>Alpha</name><description>First</description><preview>p.png</preview>
            <parameters>
              <keyword displayName="Text" paramName="{{fg}}" defaultParamValue="ffffff" paramEditorType="color"/>
              <keyword displayName="Back" paramName="{{bg}}" defaultParamValue="ff222529" paramEditorType="color"/>
              <keyword displayName="Accent" paramName="{{accent}}" defaultParamValue="ff0000" paramEditorType="colorSwatches:ff0000; &quot;#00ff00&quot; ;0000ff"/>
              <keyword displayName="Wide" paramName="{{wide}}" defaultParamValue="false" paramEditorType="boolean"/>
              <script displayName="Dark" paramName="setDark" defaultParamValue="false" paramEditorType="boolean"/>
              <script paramName="setMode" defaultParamValue="1" visible="false" paramEditorType="boolean"/>
              <keyword displayName="Light" paramName="light" defaultParamValue="" paramEditorType="button"/>
              <keyword displayName="Odd" paramName="{{odd}}" defaultParamValue="x" paramEditorType="slider"/>
              <preset presetName="light" displayName="Light" paramEditorType="button"><keyword paramName="{{bg}}" paramValue="ffeeeeee"/></preset>
              <preset presetName="quiet" displayName="Quiet" paramEditorType="menu"><keyword paramName="{{bg}}" paramValue="ff000000"/></preset>
            </parameters></manifest>)" },
        { "a/application.xml", page },
        { "a/laf.xml", laf },
        { "a/close.svg", svg },
        { "b/manifest.xml", R"(<manifest><name>Beta</name><parameters>
              <keyword displayName="Back" paramName="{{bg}}" defaultParamValue="ff333333" paramEditorType="color"/>
            </parameters></manifest>)" },
        { "b/application.xml", page },
        { "b/laf.xml", laf },
        { "b/close.svg", svg },
    };
}

// The loader holds a share of the map, so the files live at least as long as the source does, and
// later additions are visible to it.
inline std::unique_ptr<SkinSource> makeBuiltInSource (std::shared_ptr<Files> files)
{
    return std::make_unique<sorvane::SkinSourceBinaryData> ("", [files] (const juce::String& name, int& size) -> const void* {
        // Names may arrive with backslashes while the map's keys use forward slashes.
        auto found = files->find (name.replaceCharacter ('\\', '/'));
        if (found == files->end())
        {
            // A missing file is reported as a null pointer with size 0.
            size = 0;
            return nullptr;
        }
        size = (int) found->second.size();
        // Points into the string held by the map, without a copy. Adding other files leaves it
        // valid because a std::map does not move its elements; replacing or erasing this entry
        // would not.
        return found->second.data();
    });
}

// SetUp() and TearDown() mirror each other: what is registered in static places at the start has
// to be taken back at the end, because those places outlive the fixture object.
class SkinManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Another test in the same process may have left instances behind, and their state would
        // leak into this one.
        deleteAll();
        // The provider, the component installer and the script host are in place before the layout
        // manager is created and set up, so that it finds them from the start.
        store.addProvider (provider);
        sorvane::LayoutComponentFactory::setPluginInstaller ([] (sorvane::LayoutComponentFactory& factory) {
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<sorvane_page_test::FakeBlock>>());
        });
        sorvane::ScriptHost::setProvider ([this] { return &host; });
        auto& layout = sorvane::LayoutManager::getInstance();
        layout.setConsoleWriter ([this] (const juce::String& text, int) { console.add (text); });
        layout.setUp (nullptr, &store, internalKey, dataSourceKey, false, true);
        // Taken from the layout after setUp() has connected them to the store. The manager and
        // internal() then work on the same settings, so a skin added by a test is seen by the
        // manager at once.
        skins().setInternalSettings (&layout.getInternalSettings());
        skins().setBuiltInSource (makeBuiltInSource (files));
    }

    void TearDown() override
    {
        // Comes first, while the store, the script host and the console list still exist. Deleting
        // a manager can still save values or write messages, and the callbacks given out in
        // SetUp() point into this fixture.
        deleteAll();
        sorvane::ScriptHost::setProvider (nullptr);
        sorvane::LayoutComponentFactory::setPluginInstaller (nullptr);
        store.removeProvider (provider);
    }

    static void deleteAll()
    {
        // The layout goes before the skin manager, so its page is gone while the source it was
        // built from still exists.
        sorvane::LayoutManager::deleteInstance();
        SkinManager::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        sorvane::LookAndFeelCache::deleteInstance();
    }

    // Asked for on each call and not kept, because tests may delete the instance part way through.
    static SkinManager& skins() { return SkinManager::getInstance(); }
    static sorvane::LayoutManager& layout() { return sorvane::LayoutManager::getInstance(); }
    sorvane::InternalSettings& internal() { return layout().getInternalSettings(); }

    /** A user skin folder "name" in the scratch folder with one page; its path. */
    juce::String writeUserSkin (const juce::String& name, const juce::String& skinName)
    {
        auto folder = temp.file (name);
        folder.createDirectory();
        // The skin's name is also the default of {{bg}}, so a page showing "One" was built from
        // the skin "One" with unchanged values. The name goes into the XML without escaping and
        // must therefore contain no markup characters such as < or &.
        folder.getChildFile ("manifest.xml")
            .replaceWithText ("<manifest><name>" + skinName + "</name><description>About " + skinName + "</description><parameters>"
                              "<keyword paramName=\"{{bg}}\" defaultParamValue=\"" + skinName + "\"/></parameters></manifest>");
        folder.getChildFile ("application.xml").replaceWithText (R"(<page><body><block id="shown">{{bg}}</block></body></page>)");
        return folder.getFullPathName();
    }

    /** The text of the page's "shown" block as it was built. */
    juce::String shownText() const
    {
        // A missing component, one of another type and one with a different behaviour all end in
        // "<no page>". A comparison then fails with a readable text instead of crashing on a null
        // pointer. The text is the one given when the block was built, so a later change of a
        // keyword does not show until the page is loaded again.
        auto* component = dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent ("shown", false));
        auto* block = component != nullptr ? dynamic_cast<sorvane_page_test::FakeBlock*> (component->getBehaviour()) : nullptr;
        return block != nullptr ? block->initialText : juce::String ("<no page>");
    }

    int countCalls (const juce::String& call) const
    {
        // Compares whole entries, so the caller has to give the full recorded text, including the
        // "sync skinParameter: " in front.
        int n = 0;
        for (auto& c : host.calls)
            n += c == call ? 1 : 0;
        return n;
    }

    // A fresh map for each fixture, so files added by one test are not seen by the next.
    std::shared_ptr<Files> files = std::make_shared<Files> (builtInFiles());
    SkinSettings provider;
    settings::SettingsManager store;
    script_host_testing::RecordingScriptHost host;
    quelbrane_testing::TempFolder temp;
    juce::StringArray console;
};
} // namespace sorvane_skin_manager_test
