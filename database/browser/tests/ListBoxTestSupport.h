#pragma once

#include "database/tests/DatabaseFixture.h"
#include "database/view/DatabaseView.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/ScriptHost.h"
#include "skin/core/StyleSheets.h"
#include "skin/core/tests/LayoutPageTestSupport.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace list_box_testing
{
/** A "label" widget: shows its element text with the row's arguments filled in, in white. */
class TextCell : public juce::Component, public sorvane::ComponentAdditionalBehaviour
{
public:
    juce::String getTypeName() const override { return "label"; }
    void initialiseFromElement (const sorvane::LayoutComponentStyle&, const juce::String& elementText, sorvane::SkinSource*,
                                sorvane::ScriptHost*, const juce::XmlElement*) override
    {
        text.setText (elementText);
    }
    bool applyTemplateArguments (const juce::StringPairArray& arguments) override
    {
        const auto before = text.getText();
        text.setArguments (arguments);
        repaint();
        return text.getText() != before;
    }
    bool hasTemplateArguments() const override { return text.hasArgumentNames(); }
    void addTemplateArgumentNames (juce::StringArray& names) const override { names.addArray (text.getArgumentNames()); }
    juce::String getText() const override { return text.getText(); }
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::white);
        g.fillRect (getLocalBounds().removeFromLeft (juce::jmin (getWidth(), text.getText().length() * 4)));
    }

    sorvane::TemplatedText text;
};

/** A script manager that runs what it is given in JUCE's small script engine, where
    "select" records its argument and "hack" records that injected code ran. */
class RunningScriptHost : public script_host_testing::RecordingScriptHost
{
public:
    RunningScriptHost()
    {
        auto* calls = new juce::DynamicObject();
        calls->setMethod ("select", [this] (const juce::var::NativeFunctionArgs& args) {
            selected.add (args.numArguments > 0 ? args.arguments[0].toString() : juce::String ("<none>"));
            return juce::var();
        });
        calls->setMethod ("hack", [this] (const juce::var::NativeFunctionArgs&) {
            ++hacks;
            return juce::var();
        });
        engine.registerNativeObject ("calls", calls);
        engine.execute ("function select (text) { calls.select (text); } function hack() { calls.hack(); }");
    }

    int executeScript (const juce::String& code, juce::String& result, const juce::String& sourceName, int flags,
                       bool synchronous) override
    {
        sources.add (sourceName);
        scripts.add (code);
        errors.add (engine.execute (code).getErrorMessage());
        return RecordingScriptHost::executeScript (code, result, sourceName, flags, synchronous);
    }

    juce::JavascriptEngine engine;
    juce::StringArray scripts, sources, selected, errors;
    int hacks = 0;
};

/** The layout manager with "block" and "label" widgets, a few row classes ("h24", "h40",
    "h0", "h30", "h50": heights; "w100", "w50": widths) and a script manager that runs
    scripts; the page's layout components must all be gone when it goes. */
class SkinForRows
{
public:
    SkinForRows()
    {
        deleteLayout();
        sorvane::LayoutComponentFactory::setPluginInstaller ([] (sorvane::LayoutComponentFactory& factory) {
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<sorvane_page_test::FakeBlock>>());
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<TextCell>>());
        });
        sorvane::ScriptHost::setProvider ([this] { return &host; });
        layout().setConsoleWriter ([] (const juce::String&, int) {});
        layout().setUp (nullptr, nullptr, 0, 0, false, true);
        layout().getStyleSheets().readStyleSheetText (
            R"x(<sheet><head><style><h24 height="24"/><h40 height="40"/><h0 height="0"/><h30 height="30"/>
                <h50 height="50"/><w100 width="100%"/><w50 width="50%"/></style></head></sheet>)x",
            "rows.xml");
    }

    ~SkinForRows()
    {
        deleteLayout();
        sorvane::LayoutComponentFactory::setPluginInstaller (nullptr);
        sorvane::ScriptHost::setProvider (nullptr);
        EXPECT_EQ (sorvane::LayoutComponent::getNumLive(), 0) << "a row outlived its list box";
    }

    static void deleteLayout()
    {
        sorvane::LayoutManager::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        sorvane::LookAndFeelCache::deleteInstance();
    }

    static sorvane::LayoutManager& layout() { return sorvane::LayoutManager::getInstance(); }

    RunningScriptHost host;
};

/** The text the row's first "label" shows; empty when the row has no component. */
inline juce::String shownText (juce::Component* row)
{
    if (row == nullptr)
        return {};
    if (auto* cell = dynamic_cast<TextCell*> (row))
        return cell->text.getText();
    for (auto* child : row->getChildren())
    {
        const auto found = shownText (child);
        if (found.isNotEmpty())
            return found;
    }
    return {};
}

/** A mouse event for calling a list's click operations directly. */
inline juce::MouseEvent clickOn (juce::Component& component)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, juce::Time(), {}, juce::Time(), 1, false };
}

/** A sample database with a view on "sampleTracks" sorted by name, and the skin for rows. */
class ListBoxFixture : public samples_testing::DatabaseFixture
{
protected:
    ListBoxFixture()
    {
        db().setReady (true);
        view = db().createView();
        view->setQuery ("sampleTracks", {}, {}, { "" }, { "name" }, "name", true, {}, {}, false);
    }

    ~ListBoxFixture() override { db().deleteView (view); }

    int64_t addTrack (const juce::String& name, double bpm = 120.0, int64_t id = 0)
    {
        juce::NamedValueSet values;
        if (id > 0)
            values.set ("id", samples::toVar (id));
        values.set ("name", name);
        values.set ("filePath", "/music/" + juce::String (++trackCount) + ".wav");
        values.set ("bpm", bpm);
        return db().insertOrFail ("sampleTracks", values);
    }

    SkinForRows skin;
    RunningScriptHost& host = skin.host;
    samples::DatabaseView* view = nullptr;

private:
    int trackCount = 0;
};
} // namespace list_box_testing
