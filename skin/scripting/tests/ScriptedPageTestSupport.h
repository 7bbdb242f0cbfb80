/*
 * Gives page tests a layout manager and a script manager made afresh for each case and fed from a
 * map of file names to contents. load stores the markup as application.xml and has the layout
 * manager read it through source, whose callback looks names up in files. SetUp deletes leftovers
 * before it installs anything.
 */
#pragma once

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/SkinSourceBinaryData.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>

namespace scripted_page_testing
{
/** A layout manager set up with scripting, the block widget and a skin held in memory: the
    program's own pieces, with a fresh script manager for each case. */
class ScriptedPageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sorvane::GuiActionManager::deleteInstance();
        sorvane::LayoutManager::deleteInstance();
        sorvane::installWidgetPlugins();
        sorvane::installScripting();
        // Looks in files at each request, so a test may add or replace a file after SetUp. The
        // pointer leads into the map's own string and holds only until that entry changes; an
        // unknown name gives null and size 0.
        source = std::make_unique<sorvane::SkinSourceBinaryData> ("", [this] (const juce::String& name, int& size) -> const void* {
            auto found = files.find (name.replaceCharacter ('\\', '/'));
            size = found != files.end() ? (int) found->second.size() : 0;
            return found != files.end() ? found->second.data() : nullptr;
        });
        sorvane::LayoutManager::getInstance().setConsoleWriter ([] (const juce::String&, int) {});
        sorvane::LayoutManager::getInstance().setUp (nullptr, nullptr, 0, 0, false, true);
    }

    void TearDown() override
    {
        // This hook and the property setter are static and would carry over into later tests.
        sorvane::ScriptHost::setProvider (nullptr);
        sorvane::LayoutManager::setComponentPropertySetter (nullptr);
        sorvane::LayoutManager::deleteInstance();
        sorvane::GuiActionManager::deleteInstance();
        EXPECT_EQ (sorvane::LayoutComponent::getNumLive(), 0);
    }

    int load (const std::string& page)
    {
        files["application.xml"] = page;
        return sorvane::LayoutManager::getInstance().loadPage (source.get(), 0, true, true, true, nullptr);
    }

    // Null when the component found is not a LayoutComponent.
    static sorvane::LayoutComponent* find (const juce::String& id)
    {
        return dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent (id, false));
    }

    std::map<juce::String, std::string> files;
    std::unique_ptr<sorvane::SkinSourceBinaryData> source;
};
} // namespace scripted_page_testing
