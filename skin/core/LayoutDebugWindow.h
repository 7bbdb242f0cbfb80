#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
namespace sorvane
{
class LayoutDebugBodyProxy : public juce::Component
{
public:
    void setContent (juce::Component* c) { content = c; if (c) addAndMakeVisible (c); }
    juce::Component* getContent() const { return content; }
    void setTracking (bool t) { tracking = t; }
    bool isTracking() const { return tracking; }
    juce::Component::SafePointer<juce::Component> content; bool tracking = false;
};
class LayoutDebugWindow : public juce::DocumentWindow
{
public:
    LayoutDebugWindow (juce::ApplicationCommandManager*, std::function<juce::Component*()>) : juce::DocumentWindow ("Layout", juce::Colours::black, 7) {}
    void refreshStructure() {}
    LayoutDebugBodyProxy* makeBodyProxy() { return new LayoutDebugBodyProxy(); }
};
}
