#pragma once

#include "control/aliases/AliasTranslator.h"
#include "skin/core/ColourIdRegistry.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/SkinSourceFile.h"
#include "skin/widgets/ColourIdProviders.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/TempFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace stage_page_test
{
/** The test skin: a folder beside this file, written by hand (see its application.xml). */
inline juce::File stageFolder() { return juce::File (__FILE__).getSiblingFile ("skins").getChildFile ("stage"); }

struct ConsoleLine
{
    int severity;
    juce::String text;

    bool operator== (const ConsoleLine& other) const { return severity == other.severity && text == other.text; }
};

inline std::ostream& operator<< (std::ostream& out, const ConsoleLine& line)
{
    return out << line.severity << " " << line.text;
}

/** Knows no alias at all: every control address text of a page is unregistered. */
class NoAliases final : public control::AliasTranslator
{
public:
    bool textToAddress (const juce::String&, control::ControlAddress&) override { return false; }
    juce::String addressToText (const control::ControlAddress&) override { return {}; }
};

/** The process-wide layout manager made afresh and set up on a window of its own, with the
    widget plug-ins installed, JUCE's colour id names registered (as the program registers
    them at start), the "stageExtras" feature
    switched on, an alias resolver that knows nothing, and every console line of the
    manager (its skin source's included) kept. The
    window stays off the desktop: the page is laid out and painted all the same. Deleting
    the harness deletes the manager, and with it the page, and the look-and-feel catalogue. */
class PageHarness
{
public:
    PageHarness()
    {
        sorvane::installWidgetPlugins();
        sorvane::registerColourIdProviders (sorvane::ColorIdTable::getInstance());
        sorvane::LayoutManager::deleteInstance();
        auto& layout = manager();
        layout.setConsoleWriter ([this] (const juce::String& text, int severity) { console.push_back ({ severity, text }); });
        layout.setFeatureQuery ([] (const juce::String& name) { return name == "stageExtras"; });
        layout.setAliasResolver (&aliases);
        window.setSize (640, 400);
        layout.setUp (&window, nullptr, 0, 0, false, false);
    }

    ~PageHarness()
    {
        sorvane::LayoutManager::deleteInstance();
        // The catalogue is process-wide: the next page starts from an empty one.
        sorvane::LookAndFeelCache::deleteInstance();
    }

    static sorvane::LayoutManager& manager() { return sorvane::LayoutManager::getInstance(); }

    /** A source over a skin folder; loading a page of it sends its console lines to the
        manager's console. */
    static std::unique_ptr<sorvane::SkinSourceFile> openSkin (const juce::File& folder)
    {
        return std::make_unique<sorvane::SkinSourceFile> (folder.getFullPathName(), 0);
    }

    /** Styles and layout, no scripts: what the program does on a skin switch minus the
        script engine, which tests do not start. */
    int load (sorvane::SkinSource& source) { return manager().loadPage (&source, 0, true, false, true, nullptr); }

    sorvane::LayoutComponent* find (const juce::String& id) const
    {
        return dynamic_cast<sorvane::LayoutComponent*> (manager().getComponent (id, false));
    }

    NoAliases aliases;
    juce::DocumentWindow window { "stage", juce::Colours::black, 0, false };
    std::vector<ConsoleLine> console;
};

/** A skin written into a temporary folder: a manifest, the page and any other files. */
class SkinOnTheFly
{
public:
    explicit SkinOnTheFly (const std::map<juce::String, juce::String>& files)
    {
        folder.file ("manifest.xml").replaceWithText ("<manifest default=\"true\"><name>Fly</name></manifest>");
        for (const auto& [name, text] : files)
        {
            const auto file = folder.file (name);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text);
        }
    }

    quelbrane_testing::TempFolder folder;
};

/** A page whose body holds the given elements in a 200 x 100 body. */
inline juce::String pageWithBody (const juce::String& bodyContent)
{
    return R"(<application><head><style><box width="200" height="100"/></style></head><body class="box">)"
           + bodyContent + "</body></application>";
}

/** `depth` elements, each the only child of the one before. */
inline juce::String nestedBlocks (int depth)
{
    juce::String text;
    text.preallocateBytes ((size_t) depth * 16);
    for (int i = 0; i < depth; ++i)
        text << "<block>";
    for (int i = 0; i < depth; ++i)
        text << "</block>";
    return text;
}
} // namespace stage_page_test
