/*
 * Checks how the skin manager merges built-in and user skins into one numbered list, switches
 * between them, and stores their parameter values. The tests go through the manager and then look
 * at the layout manager's page, the settings store, the console and the recorded script calls,
 * because one selection touches all of them. The manager, the layout and the settings behind them
 * are shared instances that the fixture rebuilds for each test. Most tests first pick a skin with
 * resetToBuiltInSkin() or selectSkin(); the built-in skin needs reloadCurrentSkin() after the
 * reset before there is a page to look at.
 */
#include "skin/core/tests/SkinManagerTestSupport.h"

#include "skin/core/SkinParameterEditors.h"

namespace sorvane_skin_manager_test
{
//==============================================================================
// Numbering, names and previews

TEST_F (SkinManagerFixture, TwoBuiltInAndThreeUserSkinsAreNumberedAsOneList)
{
    // The built-in skins take indices 0 and 1, so the user skins follow as 2, 3 and 4 in the order
    // they were added.
    for (auto name : { "one", "two", "three" })
        internal().addUserSkin (writeUserSkin (name, juce::String ("User ") + name));

    EXPECT_EQ (skins().getNumSkins(), 5);
    // With five skins the last valid index is 4. Index 5 is the first one past the end and -1 lies
    // before the start; both answer with the invalid name instead of failing.
    const std::vector<std::tuple<int, bool, juce::String>> cases {
        { 0, false, "Alpha" }, { 1, false, "Beta" }, { 2, true, "User one" }, { 4, true, "User three" },
        { 5, false, SkinManager::invalidSkinName }, { -1, false, SkinManager::invalidSkinName },
    };
    for (const auto& [index, isUser, name] : cases)
    {
        EXPECT_EQ (skins().isUserSkinIndex (index), isUser) << index;
        EXPECT_EQ (skins().getSkinName (index), name) << index;
    }
    // Index 3 is the second user skin, since 3 minus the two built-in ones gives position 1 in the
    // user list. An index out of range has an empty description, while its name would be the
    // invalid name.
    EXPECT_EQ (skins().getSkinDescription (0), "First");
    EXPECT_EQ (skins().getSkinDescription (3), "About User two");
    EXPECT_EQ (skins().getSkinDescription (9), "");
    // Here the index counts inside one source instead of the whole list. An empty path stands for
    // the built-in source with its two skins; a user folder holds one skin, so its index 1 is
    // already invalid.
    EXPECT_EQ (skins().getSkinNameAt ({}, 1), "Beta");
    EXPECT_EQ (skins().getSkinNameAt (internal().getUserSkins()[0], 0), "User one");
    EXPECT_EQ (skins().getSkinNameAt (internal().getUserSkins()[0], 1), SkinManager::invalidSkinName);
}

TEST_F (SkinManagerFixture, WithoutASettingsStoreOnlyBuiltInSkinsCount)
{
    // These settings are not connected to a store. The user skin added to them must not show up,
    // so the count stays at 2 and index 2 is no user skin.
    sorvane::InternalSettings unattached;
    unattached.addUserSkin (writeUserSkin ("one", "One"));
    skins().setInternalSettings (&unattached);
    EXPECT_EQ (skins().getNumSkins(), 2);
    EXPECT_FALSE (skins().isUserSkinIndex (2));
}

TEST_F (SkinManagerFixture, AnUnreadableUserSkinIsInvalidAndCannotBeSelected)
{
    // The folder is not created, so the list has an entry with nothing to read behind it. Unlike
    // an index past the end, whose description is empty, such an entry also gives the invalid name
    // as its description.
    internal().addUserSkin (temp.file ("gone").getFullPathName());
    EXPECT_EQ (skins().getSkinName (2), SkinManager::invalidSkinName);
    EXPECT_EQ (skins().getSkinDescription (2), SkinManager::invalidSkinName);
    // The refusal has to come before a page is built: the layout had no page, and it must still
    // have none.
    EXPECT_FALSE (skins().selectSkin (2));
    EXPECT_FALSE (layout().hasRootComponent());
}

TEST_F (SkinManagerFixture, AUserSkinPreviewIsThePictureBesideItsPath)
{
    const auto withPreview = writeUserSkin ("with", "With");
    const auto without = writeUserSkin ("without", "Without");
    // The stored paths name the manifest file here, not the folder. The preview is looked for next
    // to that file, so the entry for with/manifest.xml leads to with/preview.png.
    internal().addUserSkin (withPreview + "/manifest.xml");
    internal().addUserSkin (without + "/manifest.xml");

    juce::Image picture (juce::Image::RGB, 4, 3, true);
    juce::FileOutputStream out (juce::File (withPreview).getChildFile ("preview.png"));
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (picture, out);
    // The stream is still open when the manager reads the picture, so buffered bytes have to reach
    // the disk first.
    out.flush();

    const auto found = skins().getSkinPreview (2);
    ASSERT_TRUE (found.isValid());
    EXPECT_EQ (found.getWidth(), 4);
    EXPECT_FALSE (skins().getSkinPreview (3).isValid());
    EXPECT_FALSE (skins().getSkinPreview (1).isValid()); // a built-in skin without a preview
    EXPECT_FALSE (skins().getSkinPreview (0).isValid()); // its picture is not there yet

    // The built-in source reads from the same map as the test, so a file added now is found by the
    // next request. The name is the skin's root "a/" joined with "p.png" from its manifest. The
    // failed request above must not be remembered as an answer.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 6, 5, true), png);
    (*files)["a/p.png"] = std::string (static_cast<const char*> (png.getData()), png.getDataSize());
    const auto builtIn = skins().getSkinPreview (0);
    ASSERT_TRUE (builtIn.isValid());
    EXPECT_EQ (builtIn.getWidth(), 6);
    EXPECT_FALSE (skins().getSkinPreview (7).isValid());
}

TEST_F (SkinManagerFixture, RemovingAndInstallingUserSkins)
{
    internal().addUserSkin (writeUserSkin ("one", "One"));
    internal().addUserSkin (writeUserSkin ("two", "Two"));
    // Two built-in and two user skins make 0 to 3 the valid indices, so 4 is past the end.
    // Removing index 2 moves the skin "Two" down from 3 to 2, which means an index kept from
    // before a removal may name another skin.
    EXPECT_FALSE (skins().removeUserSkin (1)); // a built-in skin stays
    EXPECT_FALSE (skins().removeUserSkin (4));
    EXPECT_TRUE (skins().removeUserSkin (2));
    EXPECT_EQ (skins().getNumSkins(), 3);
    EXPECT_EQ (skins().getSkinName (2), "Two");

    // Installing writes the files of the skin in use to the folder and appends that folder to the
    // user list. The list then holds "two" and "copy", so the copy gets index 2 + 1 = 3. It still
    // calls itself "Two" because its manifest was copied with it.
    EXPECT_FALSE (skins().installCurrentSkin (temp.file ("copy"))); // no skin in use
    ASSERT_TRUE (skins().selectSkin (2));
    ASSERT_TRUE (skins().installCurrentSkin (temp.file ("copy")));
    EXPECT_TRUE (temp.file ("copy").getChildFile ("application.xml").existsAsFile());
    EXPECT_EQ (internal().getUserSkins()[1], temp.file ("copy").getFullPathName());
    EXPECT_EQ (skins().getSkinName (3), "Two");
}

//==============================================================================
// Selecting skins

TEST_F (SkinManagerFixture, StartingOnTheBuiltInSkinLoadsItsDefaultSkin)
{
    // The fixture has set the built-in source, but that alone puts no skin in use: the index is -1
    // and there is nothing to reload. resetToBuiltInSkin() makes the choice and
    // reloadCurrentSkin() builds the page, so both are needed in this order.
    EXPECT_EQ (skins().getSelectedSkinIndex(), -1);
    EXPECT_FALSE (skins().reloadCurrentSkin());
    skins().resetToBuiltInSkin();
    ASSERT_TRUE (skins().reloadCurrentSkin());

    EXPECT_EQ (skins().getSkinSource(), skins().getBuiltInSource());
    EXPECT_EQ (layout().getSkinSource(), skins().getBuiltInSource());
    // Skin 0 is chosen because its manifest is the one marked default="true".
    EXPECT_EQ (skins().getCurrentSkinIndex(), 0);
    EXPECT_EQ (skins().getSelectedSkinIndex(), 0);
    // The page text is the placeholder {{bg}}, which is replaced by the parameter's value. The
    // default of the first skin is ff222529 and that of the second ff333333, so the text tells
    // which skin the page was built from.
    EXPECT_EQ (shownText(), "ff222529");
    EXPECT_FALSE (skins().isUserSkinInUse());
    EXPECT_TRUE (skins().isEmbeddedSkinInUse());
    EXPECT_EQ (skins().getCurrentUserSkinPath(), "");
    // An empty name asks for the skin's main page, and the text comes back with the keywords
    // already filled in.
    EXPECT_TRUE (skins().getFileText ({}).contains ("<block id=\"shown\">ff222529</block>"));
}

TEST_F (SkinManagerFixture, SelectingSwitchesBetweenBuiltInAndUserSkins)
{
    const auto userPath = writeUserSkin ("one", "One");
    internal().addUserSkin (userPath);
    skins().resetToBuiltInSkin();
    ASSERT_TRUE (skins().reloadCurrentSkin());

    // Both built-in skins live in one source, so this step changes the skin within the source and
    // not the source itself.
    ASSERT_TRUE (skins().selectSkin (1));
    EXPECT_EQ (skins().getSelectedSkinIndex(), 1);
    EXPECT_EQ (shownText(), "ff333333");

    // A user skin comes with a source of its own, and the layout has to follow to the same one.
    // writeUserSkin() makes the skin's name the default of {{bg}}, which is why the page reads
    // "One".
    ASSERT_TRUE (skins().selectSkin (2));
    EXPECT_TRUE (skins().isUserSkinInUse());
    EXPECT_FALSE (skins().isEmbeddedSkinInUse());
    EXPECT_EQ (skins().getCurrentUserSkinPath(), userPath);
    EXPECT_EQ (skins().getSelectedSkinIndex(), 2);
    EXPECT_EQ (layout().getSkinSource(), skins().getSkinSource());
    EXPECT_EQ (shownText(), "One");

    // The way back has to restore the built-in source in both the manager and the layout. If one
    // of them kept the user skin's source, pages and parameters would come from different skins.
    ASSERT_TRUE (skins().selectSkin (0));
    EXPECT_EQ (skins().getSkinSource(), skins().getBuiltInSource());
    EXPECT_EQ (layout().getSkinSource(), skins().getBuiltInSource());
    EXPECT_EQ (shownText(), "ff222529");
    EXPECT_FALSE (skins().selectSkin (7));
}

// A selection that fails must change nothing. The manager, the layout and the page are compared
// with their state before the attempt, because a source replaced too early would leave them
// disagreeing.
TEST_F (SkinManagerFixture, AnUnreadableUserSkinLeavesTheSkinInUse)
{
    internal().addUserSkin (writeUserSkin ("one", "One"));
    internal().addUserSkin (temp.file ("gone").getFullPathName());
    ASSERT_TRUE (skins().selectSkin (2));
    auto* inUse = skins().getSkinSource();

    EXPECT_FALSE (skins().selectSkin (3));
    EXPECT_EQ (skins().getSkinSource(), inUse);
    EXPECT_EQ (layout().getSkinSource(), inUse);
    EXPECT_EQ (shownText(), "One");
}

// The source of a user skin goes away with the manager. The layout must drop its page and its
// pointer to that source at the same time, or it would go on reading from a deleted object.
TEST_F (SkinManagerFixture, TheUserSkinsPageGoesWithTheManager)
{
    internal().addUserSkin (writeUserSkin ("one", "One"));
    ASSERT_TRUE (skins().selectSkin (2));
    ASSERT_TRUE (layout().hasRootComponent());
    SkinManager::deleteInstance();
    EXPECT_EQ (layout().getSkinSource(), nullptr);
    EXPECT_FALSE (layout().hasRootComponent());
}

TEST_F (SkinManagerFixture, AUserSkinMissingFromTheListHasNoSelectedIndex)
{
    const auto userPath = writeUserSkin ("one", "One");
    internal().addUserSkin (userPath);
    ASSERT_TRUE (skins().selectSkin (2));
    // Position 0 in the user list is index 2 in the combined one. The entry is taken out of the
    // settings directly, so the manager is not asked and the skin stays in use without a place in
    // the list.
    internal().removeUserSkinAt (0);
    // Not the last built-in skin: the skin in use is none of the listed ones.
    EXPECT_EQ (skins().getSelectedSkinIndex(), -1);
}

TEST_F (SkinManagerFixture, UnloadingLetsTheUserSkinGoAndTheLayoutForgetsIt)
{
    internal().addUserSkin (writeUserSkin ("one", "One"));
    ASSERT_TRUE (skins().selectSkin (2));
    // Clearing the page on the layout also reaches the manager, which lets go of its source and
    // sets its index to -1. From then on there is no source to ask, so requests for text, images
    // and drawables have to give empty answers instead of following a null pointer.
    layout().clearPage (true, true, true, true);
    EXPECT_EQ (skins().getSkinSource(), nullptr);
    EXPECT_EQ (skins().getCurrentSkinIndex(), -1);
    EXPECT_EQ (layout().getSkinSource(), nullptr);
    EXPECT_EQ (skins().getSelectedSkinIndex(), -1);
    EXPECT_EQ (skins().getFileText ({}), "");
    EXPECT_FALSE (skins().getImage ("x.png").isValid());
    EXPECT_EQ (skins().getSourceDrawable ("x.svg"), nullptr);
}

// A page can be loaded into the layout from a source the manager was not given. The manager must
// not adopt it: it keeps the built-in source while the layout shows the other page, and it refuses
// the source when it is offered directly.
TEST_F (SkinManagerFixture, ASourceTheManagerDoesNotKnowIsLeftAlone)
{
    sorvane_page_test::MemorySkin other;
    other.files["application.xml"] = R"(<page><body><block id="shown">other</block></body></page>)";
    skins().resetToBuiltInSkin();
    ASSERT_EQ (layout().loadPage (&other.source(), 0, true, true, true, nullptr), 0);
    EXPECT_EQ (skins().getSkinSource(), skins().getBuiltInSource());
    EXPECT_EQ (shownText(), "other");
    EXPECT_FALSE (skins().setSkinSource (&other.source(), 0));
}

/** Selects a skin while it hears that a page has been loaded, once each time it is armed. */
struct SelectingListener : sorvane::LayoutManagerListener
{
    SelectingListener() : sorvane::LayoutManagerListener (true) {}
    void pageLoaded (sorvane::LayoutManager&) override
    {
        if (! armed)
            return;
        // Disarmed before the call below, so that a selection which did load a page could not come
        // back in here and start another one.
        armed = false;
        // The callback returns nothing, so the answer is kept for the test to check afterwards.
        answers.push_back (SkinManager::getInstance().selectSkin (target));
    }
    bool armed = false;
    int target = 0;
    std::vector<bool> answers;
};

TEST_F (SkinManagerFixture, SelectingFromInsideAPageLoadSelectsNothingAndSaysSo)
{
    internal().addUserSkin (writeUserSkin ("one", "One"));
    skins().resetToBuiltInSkin();
    ASSERT_TRUE (skins().reloadCurrentSkin());
    SelectingListener listener;
    // Target 1 is another skin in the same source and target 2 a user skin with its own source.
    // Each is tried during both ways of loading, which gives four rounds.
    for (const int target : { 1, 2 })
        for (const bool duringReload : { false, true })
        {
            SCOPED_TRACE (juce::String (target) + (duringReload ? " during a reload" : " during a load"));
            listener.target = target;
            listener.armed = true;
            if (duringReload)
                EXPECT_FALSE (layout().reloadSkin (true, true, true, -1, true));
            else
                EXPECT_TRUE (skins().reloadCurrentSkin());
            // Asserted first because back() on an empty vector is undefined. An empty list would
            // mean the listener was not called.
            ASSERT_FALSE (listener.answers.empty());
            EXPECT_FALSE (listener.answers.back());
            // The load that was under way has to finish with the skin it started with, so a
            // refused selection leaves no trace in the source, the index or the page.
            EXPECT_EQ (skins().getSkinSource(), skins().getBuiltInSource());
            EXPECT_EQ (skins().getSelectedSkinIndex(), 0);
            EXPECT_EQ (shownText(), "ff222529");
        }
    // One answer per round. A larger number would mean a refused selection had led to another call
    // while the listener was still armed.
    EXPECT_EQ (listener.answers.size(), 4u);
    ASSERT_TRUE (skins().selectSkin (1)); // once the load is over it goes as usual
    EXPECT_EQ (shownText(), "ff333333");
}

//==============================================================================
// Stored parameter values

TEST_F (SkinManagerFixture, ValuesAreSavedWhenTheSkinChangesOrIsUnloadedButNotForTheSameSkin)
{
    skins().resetToBuiltInSkin();
    auto* source = skins().getSkinSource();
    const auto id = source->getIdentifier();
    // Changed in the source's memory; nothing has been written to the settings yet.
    source->setKeyword ("{{bg}}", "ff0a0b0c");

    // Setting the same source with the same index succeeds but counts as no change: nothing is
    // saved, and the edited value is not overwritten by the default.
    EXPECT_TRUE (skins().setSkinSource (source, skins().getCurrentSkinIndex()));
    EXPECT_EQ (internal().getXmlValue (id), nullptr);
    EXPECT_EQ (source->getKeyword ("{{bg}}"), "ff0a0b0c");

    // Unloading is the last chance to save the values, since the source is gone from the manager
    // afterwards. They are stored under the identifier that was read while the skin was still in
    // use.
    skins().unloadSkin();
    auto stored = internal().getXmlValue (id);
    ASSERT_NE (stored, nullptr);
    // The stored element is a property set with the entries "keyword" and "script", so it has to
    // be restored before a value can be read from it.
    juce::PropertySet both;
    both.restoreFromXml (*stored);
    EXPECT_TRUE (both.getValue ("keyword").contains ("ff0a0b0c"));
    EXPECT_EQ (skins().getSkinSource(), nullptr);
    EXPECT_EQ (skins().getCurrentSkinIndex(), -1);
}

TEST_F (SkinManagerFixture, ParameterValuesAreStoredPerSkinAndComeBack)
{
    skins().resetToBuiltInSkin();
    ASSERT_TRUE (skins().reloadCurrentSkin());
    auto* source = skins().getSkinSource();
    // Read while the first skin is current, because its values will be looked for under this
    // identifier after the switch to the second one.
    const auto alphaId = source->getIdentifier();
    source->setKeyword ("{{bg}}", "ff010203");
    source->setScriptParameter ("setMode", "4");

    ASSERT_TRUE (skins().selectSkin (1));
    auto stored = internal().getXmlValue (alphaId);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getTagName(), alphaId); // a valid element name is kept as it is
    juce::PropertySet both;
    both.restoreFromXml (*stored);
    // The entry is itself XML written as text inside the outer element, so it takes a second parse
    // to reach its own tag.
    auto keywords = juce::parseXML (both.getValue ("keyword"));
    ASSERT_NE (keywords, nullptr);
    EXPECT_EQ (keywords->getTagName(), alphaId);
    EXPECT_TRUE (both.getValue ("keyword").contains ("ff010203"));
    EXPECT_TRUE (both.getValue ("script").contains ("setMode"));
    // Both skins have a parameter called {{bg}}. The second one must show its own default and not
    // the value just changed in the first.
    EXPECT_EQ (shownText(), "ff333333");

    // Cleared so that the count below covers just the return to the first skin.
    host.calls.clear();
    ASSERT_TRUE (skins().selectSkin (0));
    // The stored value has to be back before the page is built. Were it loaded later, the source
    // would know ff010203 but the page would still show the default ff222529.
    EXPECT_EQ (skins().getSkinSource()->getKeyword ("{{bg}}"), "ff010203");
    EXPECT_EQ (shownText(), "ff010203");
    // Applied when the values come back, and again once the page is there.
    EXPECT_EQ (countCalls ("sync skinParameter: setMode(4)"), 2);
}

TEST_F (SkinManagerFixture, ValuesOfAUserSkinWhosePathIsNoElementNameComeBack)
{
    // The folder name contains spaces and starts with a digit, and a full path adds separators.
    // None of these fit an XML element name, so the stored element needs a different tag.
    internal().addUserSkin (writeUserSkin ("2 my skins", "Spaced"));
    ASSERT_TRUE (skins().selectSkin (2));
    const auto id = skins().getSkinSource()->getIdentifier();
    skins().getSkinSource()->setKeyword ("{{bg}}", "kept");

    ASSERT_TRUE (skins().selectSkin (0));
    // The value is asked for under the unchanged identifier; the adapted name matters for the
    // element's tag alone.
    auto stored = internal().getXmlValue (id);
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (juce::XmlElement::isValidXmlName (stored->getTagName()));
    // The default of this skin is "Spaced", so reading "kept" proves that the value came from the
    // settings.
    ASSERT_TRUE (skins().selectSkin (2));
    EXPECT_EQ (shownText(), "kept");
}

TEST_F (SkinManagerFixture, StoredValuesReplaceTheDefaultsWhole)
{
    skins().resetToBuiltInSkin();
    auto* source = skins().getSkinSource();
    // Holds a single keyword and no scripts, although the manifest declares more of both. Setting
    // it replaces the whole set, so {{fg}} is gone from the source before the values are saved.
    sorvane::SkinParameterValues only;
    only.keywords.set ("{{bg}}", "ff0a0b0c");
    source->setParameterValues (only);
    skins().saveParameterValues();

    // Emptied so that whatever is found after loading must come from the store. The missing {{fg}}
    // then shows that loading does not mix the manifest's defaults back in.
    source->setParameterValues (sorvane::SkinParameterValues {});
    skins().loadParameterValues();
    EXPECT_EQ (source->getKeyword ("{{bg}}"), "ff0a0b0c");
    EXPECT_FALSE (source->hasParameter ("{{fg}}"));
    EXPECT_EQ (source->getParameterValues().scripts.size(), 0);
}

TEST_F (SkinManagerFixture, AStoredValueThatIsNotXmlIsIgnored)
{
    skins().resetToBuiltInSkin();
    auto* source = skins().getSkinSource();
    // Text that cannot be parsed must leave the values as they are, so {{bg}} keeps the default
    // ff222529 instead of becoming empty.
    internal().setValue (source->getIdentifier(), "not xml at all");
    skins().loadParameterValues();
    EXPECT_EQ (source->getKeyword ("{{bg}}"), "ff222529");
}

TEST_F (SkinManagerFixture, ScriptParametersRunAfterEveryPageLoad)
{
    skins().resetToBuiltInSkin();
    // Choosing a skin may already run its script parameters, so earlier calls are dropped and the
    // counts belong to the reload.
    host.calls.clear();
    ASSERT_TRUE (skins().reloadCurrentSkin());
    EXPECT_EQ (countCalls ("sync skinParameter: setDark(false)"), 1);
    // This parameter is marked visible="false" in the manifest. That does not keep its script call
    // from being made.
    EXPECT_EQ (countCalls ("sync skinParameter: setMode(1)"), 1);
}

// One parameter and the call expected from it. An empty expected text means that the name is
// refused and no call is built.
struct ScriptCallCase
{
    const char* name;
    const char* value;
    const char* expected;
};

class SkinParameterScriptCalls : public ::testing::TestWithParam<ScriptCallCase>
{
};

// The words true and false and plain numbers go into the call as they are; other text becomes a
// quoted string. A quote inside the value is escaped, so 1); steal(' stays one string argument and
// does not end the call early.
TEST_P (SkinParameterScriptCalls, ValuesBecomeLiteralsAndNamesMustBeScriptNames)
{
    const auto& c = GetParam();
    EXPECT_EQ (SkinManager::scriptParameterCall (c.name, c.value), juce::String (c.expected));
}

// A name may have parts joined by dots, as in skin.setMode. "a..b" has an empty part, "2x" starts
// with a digit, and a space or a bracket is not part of a name, so these give an empty call, as
// does an empty name.
INSTANTIATE_TEST_SUITE_P (
    Cases, SkinParameterScriptCalls,
    ::testing::Values (ScriptCallCase { "setDark", "true", "setDark(true)" }, ScriptCallCase { "setDark", "false", "setDark(false)" },
                       ScriptCallCase { "setMode", "-2.5", "setMode(-2.5)" }, ScriptCallCase { "skin.setMode", "3", "skin.setMode(3)" },
                       ScriptCallCase { "setName", "blue", "setName('blue')" },
                       ScriptCallCase { "setName", "1); steal('", "setName('1); steal(\\'')" },
                       ScriptCallCase { "setName", "", "setName('')" }, ScriptCallCase { "set Name", "1", "" },
                       ScriptCallCase { "alert(1);x", "1", "" }, ScriptCallCase { "2x", "1", "" }, ScriptCallCase { "a..b", "1", "" },
                       ScriptCallCase { "", "1", "" }));

TEST_F (SkinManagerFixture, AStoredScriptNameThatIsNotAScriptNameRunsNothing)
{
    skins().resetToBuiltInSkin();
    auto* source = skins().getSkinSource();
    source->setScriptParameter ("x;evil()", "1");
    host.calls.clear();
    // Called directly, the way the layout reports a finished load. The name is checked when the
    // call is built, so a bad one that is already in the source leads to a console message and not
    // to a script call.
    skins().pageLoaded (layout());
    for (auto& call : host.calls)
        EXPECT_FALSE (call.contains ("evil")) << call;
    EXPECT_TRUE (console.contains ("Skin parameter is not a script name: x;evil()"));
}

//==============================================================================
// Drawables

TEST_F (SkinManagerFixture, ADrawableIsLoadedOncePerSkin)
{
    skins().resetToBuiltInSkin();
    ASSERT_TRUE (skins().reloadCurrentSkin());

    // "close" is an icon name and not a file name; the skin's look and feel maps it to close.svg.
    auto first = skins().getDrawable ("close");
    ASSERT_TRUE (first);
    ASSERT_NE (first->getDrawable(), nullptr);
    // The second request returns the same holder, so the file is not loaded again. Unknown and
    // empty names give an empty holder.
    EXPECT_EQ (skins().getDrawable ("close").get(), first.get());
    EXPECT_FALSE (skins().getDrawable ("unknown"));
    EXPECT_FALSE (skins().getDrawable ({}));

    ASSERT_TRUE (skins().selectSkin (1));
    auto again = skins().getDrawable ("close");
    ASSERT_TRUE (again);
    // The comparison is sound because the first holder is still alive here, so the new one cannot
    // have been given the same address.
    EXPECT_NE (again.get(), first.get());
    EXPECT_NE (first->getDrawable(), nullptr); // a holder kept by its user outlives the cache
}

TEST_F (SkinManagerFixture, SourceDrawablesAndImagesAreReadUnderTheNameAsItIs)
{
    skins().resetToBuiltInSkin();
    // No icon names are looked up on this path. "close" works with getDrawable() but finds nothing
    // here, because the file is called close.svg.
    EXPECT_NE (skins().getSourceDrawable ("close.svg"), nullptr);
    EXPECT_EQ (skins().getSourceDrawable ("close"), nullptr);
    EXPECT_EQ (skins().getSourceDrawable ({}), nullptr);
    EXPECT_FALSE (skins().getImage ({}).isValid());
}
} // namespace sorvane_skin_manager_test
