// The toolkit's own cost of an idle window: a JUCE application showing one empty window
// the size of the program's, and nothing else. The idle benchmark measures it beside the
// program, so the program's figure can be read against what any window costs on the
// machine and display at hand.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class FloorWindow final : public juce::DocumentWindow
{
public:
    FloorWindow() : juce::DocumentWindow ("floor", juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setSize (1280, 800);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class FloorApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "window floor"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override { window = std::make_unique<FloorWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<FloorWindow> window;
};
} // namespace

START_JUCE_APPLICATION (FloorApplication)
