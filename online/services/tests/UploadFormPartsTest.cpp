#include "online/services/UploadFormParts.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
struct TagsCase
{
    const char* typed;
    int tagLimit;
    int fixedTags;
    juce::StringArray expected;
    const char* fieldAfter;
};

TEST (UploadFormParts, TheTagsFieldSplitsAtCommasAndKeepsWithinTheLimit)
{
    const TagsCase cases[] = {
        { "", -1, 0, {}, "" },
        { "a,b", -1, 0, { "a", "b" }, "a,b" },
        { " a , b", -1, 0, { " a ", " b" }, " a , b" }, // pieces are not trimmed
        { "a,,b,", -1, 0, { "a", "", "b", "" }, "a,,b," },
        { "a,b,c,d", 5, 2, { "a", "b", "c" }, "a,b,c" },
        { "a,b,c", 5, 2, { "a", "b", "c" }, "a,b,c" },
        { "a,b", 1, 2, {}, "" },
        { "a", 0, 0, {}, "" },
    };
    for (auto& c : cases)
    {
        juce::TextEditor editor;
        editor.setText (c.typed, false);
        EXPECT_EQ (readTagsField (editor, c.tagLimit, c.fixedTags), c.expected) << c.typed;
        EXPECT_EQ (editor.getText(), juce::String (c.fieldAfter)) << c.typed;
    }
}

TEST (UploadFormParts, ARequiredTitlesOutlineIsRedOnlyWhileItIsEmpty)
{
    juce::TextEditor editor;
    const auto own = editor.getLookAndFeel().findColour (juce::TextEditor::outlineColourId);
    markRequiredTitle (editor);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xffff0000));
    editor.setText ("Set", false);
    markRequiredTitle (editor);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), own);
}

TEST (UploadFormParts, TheButtonDrawingsFillTheirSizeAndDifferWhenHighlighted)
{
    for (int size : { 18, 60, 80 })
    {
        auto normal = makeAddImageDrawing (size, false);
        auto over = makeAddImageDrawing (size, true);
        EXPECT_EQ (normal->getDrawableBounds().getSmallestIntegerContainer(), juce::Rectangle<int> (0, 0, size, size));
        auto* a = dynamic_cast<juce::DrawablePath*> (normal.get());
        auto* b = dynamic_cast<juce::DrawablePath*> (over.get());
        ASSERT_TRUE (a != nullptr && b != nullptr);
        EXPECT_NE (a->getFill().colour, b->getFill().colour);
        EXPECT_EQ (makeRemoveImageDrawing (size, false)->getDrawableBounds().getSmallestIntegerContainer(),
                   juce::Rectangle<int> (0, 0, size, size));
    }
}
} // namespace
} // namespace remote_media
