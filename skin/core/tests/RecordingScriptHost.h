/*
 * Stands in for a script engine without running any code. Requests to load, run or switch
 * something are appended as text to one list, so a test can check both their order and their
 * number. The listener getters all hand out one shared object, which notes some of the component
 * events it gets in a list of its own.
 */
#pragma once

#include "skin/core/LayoutComponent.h"
#include "skin/core/ScriptHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace script_host_testing
{
/** A script manager that records what the layout manager asks of it, in order. */
class RecordingScriptHost : public sorvane::ScriptHost
{
public:
    // One object fills all six listener roles, so each getter below returns it converted to a
    // different base.
    struct Listeners : sorvane::LayoutComponent::Listener,
                       juce::ComponentListener,
                       juce::Button::Listener,
                       juce::Slider::Listener,
                       juce::TextEditor::Listener,
                       juce::KeyListener
    {
        void buttonClicked (juce::Button*) override {}
        void sliderValueChanged (juce::Slider*) override {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
        void layoutComponentMouseEnter (sorvane::LayoutComponent& c) override { heard.push_back ("enter " + c.id.getText()); }
        void componentMovedOrResized (juce::Component& c, bool, bool) override { heard.push_back ("resized " + c.getComponentID()); }
        // Kept apart from the host's calls, so the order between an event and a call is not
        // recorded.
        std::vector<juce::String> heard;
    } listeners;

    std::vector<juce::String> calls;
    // Null until the setter is called; both pointers are only stored here and never deleted.
    control::AliasTranslator* translator = nullptr;
    sorvane::LayoutManager* manager = nullptr;

    void setAliasTranslator (control::AliasTranslator* t) override { translator = t; }
    void setLayoutManager (sorvane::LayoutManager* m, juce::ApplicationCommandManager*) override { manager = m; }
    void pageComplete() override { calls.push_back ("pageComplete"); }
    void resetScripts() override { calls.push_back ("resetScripts"); }
    int executeScript (const juce::String& code, juce::String& result, const juce::String& sourceName, int, bool synchronous) override
    {
        // Synchronous code "setDark(true)" from "skinParameter" is stored as "sync skinParameter:
        // setDark(true)"; trimming keeps outer white space from breaking a comparison.
        calls.push_back ((synchronous ? "sync " : "async ") + sourceName + ": " + code.trim());
        // Whatever the code is, the caller gets the same answer: "true" and 0.
        result = "true";
        return 0;
    }
    void createContextAndRun (const juce::String& code, const juce::String& sourceName) override
    {
        calls.push_back ("run " + sourceName + ": " + code.trim());
    }
    void resolvePair (const juce::String& switchId, const juce::String& caseId) override
    {
        calls.push_back ("switch " + switchId + " to " + caseId);
    }
    sorvane::LayoutComponent::Listener& getLayoutComponentListener() override { return listeners; }
    juce::ComponentListener& getComponentListener() override { return listeners; }
    juce::Button::Listener& getButtonListener() override { return listeners; }
    juce::Slider::Listener& getSliderListener() override { return listeners; }
    juce::TextEditor::Listener& getTextEditorListener() override { return listeners; }
    juce::KeyListener& getKeyListener() override { return listeners; }
};
} // namespace script_host_testing
