/*
 * Gives the style sheet tests a StyleSheets object wired to in-memory files and recorders, and
 * turns styles into text that can be compared. Head text passes through the guarded parser into
 * the sheets, which fetch files through the skin source; messages and scripts end up in two
 * vectors. A resolved style is then flattened into name=value strings. FakeComponent is a page
 * component that counts the calls made on it.
 */
#pragma once

#include "foundation/core/GuardedXml.h"
#include "skin/core/SkinSourceBinaryData.h"
#include "skin/core/StyleSheets.h"
#include "skin/core/tests/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace style_sheets_test_support
{
using namespace sorvane;
using style_test_support::caseName;

/** A property's value as text, for comparing styles in tables. */
template <typename Property>
juce::String describe (const Property& p)
{
    // Chosen at compile time by exact type; a type not named here must have toString. A position
    // shows its kind before its value, so "50%" gives 1:50 and "10" gives 0:10.
    if constexpr (std::is_same_v<Property, LayoutBool>)
        return p.getValue() ? "true" : "false";
    else if constexpr (std::is_same_v<Property, LayoutInt>)
        return juce::String (p.getValue());
    else if constexpr (std::is_same_v<Property, LayoutFloat>)
        return juce::String (p.getValue());
    else if constexpr (std::is_same_v<Property, LayoutPosition>)
        return juce::String (p.getKind()) + ":" + juce::String (p.getValue());
    else
        return p.toString();
}

/** "name=value" for every set property, in declaration order. */
inline std::vector<std::string> setProperties (const LayoutComponentStyle& style)
{
    std::vector<std::string> found;
    // The visitor walks two styles side by side. Here the same style is passed twice and the
    // second of each pair is ignored.
    LayoutComponentStyle::forEachProperty (style, style, [&] (const char* name, const auto& property, const auto&)
    {
        if (property.isSet)
            found.push_back (std::string (name) + "=" + describe (property).toStdString());
        return true;
    });
    return found;
}

/** A page component made of plain objects; children are not owned. */
struct FakeComponent : public StyledComponent
{
    // The log is borrowed and may be null; otherwise it must outlive the component.
    FakeComponent (std::string n, std::vector<std::string>* l, bool styles = true) : name (std::move (n)), log (l), styled (styles) {}

    LayoutComponentStyle& getDeclaredStyle() override { return declared; }
    bool takesStyles() const override { return styled; }
    void applyDeclaredStyle() override
    {
        ++applied;
        if (log != nullptr)
            log->push_back (name);
    }
    void layOutAfterStyleChange() override { ++laidOut; }
    int getNumStyledChildren() const override { return (int) children.size(); }
    StyledComponent* getStyledChild (int index) const override
    {
        // The sign is tested before the cast, which would turn -1 into a huge index.
        return index >= 0 && index < (int) children.size() ? children[(size_t) index] : nullptr;
    }

    std::string name;
    std::vector<std::string>* log;
    bool styled;
    LayoutComponentStyle declared;
    std::vector<FakeComponent*> children;
    int applied = 0;
    int laidOut = 0;
};

/** Style sheets wired to a skin of files held in memory, a console, a script log and a
    fixed set of feature switches that are on ("On"). */
class StyleSheetsFixture
{
public:
    StyleSheetsFixture()
    {
        // Stored before the source is made, so the manifest is there whenever the source first
        // asks for it.
        files["manifest.xml"] = "<manifest default=\"true\"><name>Sheets</name></manifest>";
        // The pointer handed out belongs to the string in files and holds until that entry is
        // changed or removed; adding other entries does not move it. The callbacks capture this,
        // so the fixture must stay where it was built.
        source = std::make_unique<SkinSourceBinaryData> ("", [this] (const juce::String& name, int& size) -> const void* {
            auto found = files.find (name);
            if (found == files.end())
                return nullptr;
            size = (int) found->second.size();
            return found->second.data();
        });
        // The source's own messages are dropped, so console holds what the sheets report.
        source->setConsole ([] (int, const juce::String&) {});
        sheets.setSkinSource (source.get());
        sheets.setConsoleWriter ([this] (const juce::String& text, int severity) {
            console.push_back (std::to_string (severity) + " " + text.toStdString());
        });
        sheets.setScriptRunner ([this] (const juce::String& text, const juce::String& sourceName) {
            scripts.push_back (sourceName.toStdString() + "|" + text.trim().toStdString());
        });
        // Whole texts are compared, and any other condition is false.
        sheets.setConditionEvaluator ([] (const juce::String& condition) {
            return condition == "windows" || condition == "feature=On" || condition == "!feature=Off";
        });
        sheets.setKeyIsDown ([] (const juce::KeyPress&) { return false; });
    }

    /** Reads a head written as text (the test's own, so parsed by the guarded reader too). */
    void readHead (const juce::String& headText)
    {
        auto read = core::GuardedXml::parse (headText);
        // A failed assertion returns from this function alone; the calling test goes on with
        // nothing read.
        ASSERT_NE (read.root, nullptr) << read.refusal;
        sheets.readHead (*read.root);
    }

    std::vector<std::string> classProperties (const juce::String& className)
    {
        auto* style = sheets.getClassStyle (className);
        // The marker tells an unknown class from a known one with no property set, which gives an
        // empty list.
        return style != nullptr ? setProperties (*style) : std::vector<std::string> { "<none>" };
    }

    // Members are destroyed in reverse order, so sheets goes before source, and source before the
    // files it reads.
    std::map<juce::String, std::string> files;
    std::unique_ptr<SkinSourceBinaryData> source;
    StyleSheets sheets;
    std::vector<std::string> console;
    std::vector<std::string> scripts;
};

inline std::string sheetText (const std::string& rules, const std::string& script = {})
{
    // The rules are inserted unescaped, which lets tests pass malformed XML on purpose.
    return "<sheet><head><style>" + rules + "</style>" + (script.empty() ? "" : "<script>" + script + "</script>")
         + "</head></sheet>";
}
} // namespace style_sheets_test_support
