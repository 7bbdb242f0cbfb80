#pragma once

#include "ui_kit/editors/TextValueEditor.h"

// Fixtures shared by the text value editor tests.
namespace text_value_editor_tests
{
using trelm::Value;

// A text editor of whole numbers, standing in for the value types' own.
struct NumberEditor : trelm::TextValueEditor
{
    NumberEditor() { setMultiLine (false); }
    ~NumberEditor() override { releaseValue(); }
    bool accepts (const Value& v) const override { return v.isInt32(); }
    juce::String toText (const Value& v) const override { return juce::String (v.getInt32()); }
    bool isValidText (const juce::String&) const override { return true; }
    bool fromText (const juce::String& text, Value& v) override
    {
        if (! text.containsOnly ("-0123456789") || text.isEmpty())
            return false;
        if (text.getIntValue() != v.getInt32())
            v.set ((int32_t) text.getIntValue());
        return true;
    }
};
} // namespace text_value_editor_tests
