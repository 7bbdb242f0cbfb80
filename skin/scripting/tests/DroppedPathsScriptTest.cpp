/*
 * Checks that file paths handed to drag-and-drop handlers survive the trip into JavaScript
 * unchanged. A layout component builds each handler call, the host passes it to a script host that
 * runs it in V8, and the collected answers are compared with the original paths. Both routes are
 * covered: files dragged in from outside, and a browser drag whose text carries a prefix.
 */
#include "skin/core/LayoutComponent.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "skin/scripting/tests/OneShotScriptEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dropped_paths_script_test
{
using sorvane::LayoutComponent;
using SourceDetails = juce::DragAndDropTarget::SourceDetails;

/** Runs every handler call in V8 and keeps what it answered. */
class V8Scripts : public script_host_testing::RecordingScriptHost
{
public:
    int executeScript (const juce::String& code, juce::String& result, const juce::String&, int, bool) override
    {
        // The answer is kept as UTF-8 bytes, so the comparison does not depend on a second
        // conversion; `result` gets the same text for the component.
        answers.push_back (engine.run (code));
        result = juce::String::fromUTF8 (answers.back().c_str());
        return 0;
    }

    script_testing::OneShotEngine engine;
    std::vector<std::string> answers;
};

class V8Host : public layout_component_test::RecordingHost
{
public:
    // getScriptHost is const but hands out a non-const pointer, hence the mutable member.
    sorvane::ScriptHost* getScriptHost() const override { return &scripts; }
    mutable V8Scripts scripts;
};

/** Names a Linux folder may hold: every plain separator, quotes, a control character and
    characters beyond 16 bits. */
juce::StringArray awkwardPaths()
{
    return { "/music/a|b.wav", "/music/c, d.wav", "/music/line\nend.wav", "/music/say \"hi\" \\ 'so'.wav",
             "/music/bell\a.wav", juce::String (juce::CharPointer_UTF8 ("/music/caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5.wav")) };
}

/** The paths as the script's own strings. */
std::vector<std::string> utf8Of (const juce::StringArray& paths)
{
    std::vector<std::string> texts;
    for (const auto& path : paths)
        texts.push_back (path.toStdString());
    return texts;
}

/** A handler that reads its argument with JSON.parse and answers the path at `index`. */
juce::String pathReader (int index) { return "(t => JSON.parse (t)[" + juce::String (index) + "])"; }

struct DroppedPaths : ::testing::Test
{
    // Declared before `target`, so the host exists when the component is built and is destroyed
    // after it.
    V8Host host;
    LayoutComponent target { nullptr, nullptr, nullptr, false };
    const juce::StringArray files = awkwardPaths();
};

TEST_F (DroppedPaths, FilesDraggedInReadBackWithJsonParseAsTheirPaths)
{
    for (int i = 0; i < files.size(); ++i)
    {
        // One handler per index: six paths give six answers in order, and the drop then adds "6",
        // the length of the parsed array.
        target.isInterestedInFileDrop = pathReader (i);
        target.isInterestedInFileDrag (files);
    }
    target.onFileDropped = "(t => JSON.parse (t).length)";
    target.filesDropped (files, 1, 1);

    auto wanted = utf8Of (files);
    wanted.push_back (std::to_string (files.size()));
    EXPECT_EQ (host.scripts.answers, wanted);
}

TEST_F (DroppedPaths, ABrowserDragOfFilesReadsBackWithJsonParseAfterItsPrefix)
{
    juce::Component source;
    const SourceDetails item { juce::var ("filesystem|" + LayoutComponent::filePathsText (files)), &source, {} };
    for (int i = 0; i < files.size(); ++i)
    {
        // indexOf finds the first bar, at index 10 behind "filesystem", so the text is cut from 11
        // on and the bar inside "a|b.wav" stays untouched.
        target.isInterestedInDrop = "(d => " + pathReader (i) + " (d.substring (d.indexOf ('|') + 1)))";
        target.isInterestedInDragSource (item);
    }
    EXPECT_EQ (host.scripts.answers, utf8Of (files));
}
} // namespace dropped_paths_script_test
