#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/SkinSourceBinaryData.h"

#include <gtest/gtest.h>

#include <map>

// A layout manager with fake "block" and "button" widgets and an in-memory skin, for the
// tests of page loading.
namespace sorvane_page_test
{
using sorvane::LayoutComponent;
using sorvane::LayoutManager;

/** A widget of the kind every test page uses; its type name is its element name. */
template <const char* typeName>
class FakeWidget : public juce::Component, public sorvane::ComponentAdditionalBehaviour
{
public:
    juce::String getTypeName() const override { return typeName; }
    void initialiseFromElement (const sorvane::LayoutComponentStyle&, const juce::String& elementText, sorvane::SkinSource*,
                                sorvane::ScriptHost*, const juce::XmlElement*) override
    {
        initialText = elementText;
    }
    juce::String initialText;
};

// Inline, so that every test file names one and the same FakeBlock and FakeButton: a plain
// constexpr array is one object per file, and each file's FakeWidget<blockName> would be a type
// of its own that another file's dynamic_cast does not find.
inline constexpr char blockName[] = "block";
inline constexpr char buttonName[] = "button";
using FakeBlock = FakeWidget<blockName>;
using FakeButton = FakeWidget<buttonName>;

/** A skin held in memory: file name to text. */
class MemorySkin
{
public:
    std::map<juce::String, std::string> files;

    sorvane::SkinSourceBinaryData& source()
    {
        if (made == nullptr)
            made = std::make_unique<sorvane::SkinSourceBinaryData> ("", [this] (const juce::String& name, int& size) -> const void* {
                auto found = files.find (name.replaceCharacter ('\\', '/'));
                if (found == files.end())
                {
                    size = 0;
                    return nullptr;
                }
                size = (int) found->second.size();
                return found->second.data();
            });
        return *made;
    }

private:
    std::unique_ptr<sorvane::SkinSourceBinaryData> made;
};

struct ConsoleLine
{
    juce::String text;
    int severity;
};

/** Each case gets a fresh layout manager with the fake widgets and a console it reads. */
class LayoutPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        deleteAll();
        sorvane::LayoutComponentFactory::setPluginInstaller ([] (sorvane::LayoutComponentFactory& factory) {
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<FakeBlock>>());
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<FakeButton>>());
        });
        layout().setConsoleWriter ([this] (const juce::String& text, int severity) { console.push_back ({ text, severity }); });
        layout().setFeatureQuery ([this] (const juce::String& name) { return featuresOn.contains (name); });
    }

    void TearDown() override
    {
        deleteAll();
        sorvane::LayoutComponentFactory::setPluginInstaller (nullptr);
        EXPECT_EQ (LayoutComponent::getNumLive(), 0) << "a layout component outlived its page";
    }

    static void deleteAll()
    {
        LayoutManager::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        sorvane::LookAndFeelCache::deleteInstance();
    }

    static LayoutManager& layout() { return LayoutManager::getInstance(); }

    int load (const std::string& page)
    {
        skin.files["application.xml"] = page;
        return layout().loadPage (&skin.source(), 0, true, true, true, nullptr);
    }

    LayoutComponent* find (const juce::String& id) const
    {
        return dynamic_cast<LayoutComponent*> (LayoutManager::getInstance().getComponent (id, false));
    }

    bool reported (const juce::String& text, int severity) const
    {
        for (auto& line : console)
            if (line.text == text && line.severity == severity)
                return true;
        return false;
    }

    MemorySkin skin;
    std::vector<ConsoleLine> console;
    juce::StringArray featuresOn;
};

} // namespace sorvane_page_test
