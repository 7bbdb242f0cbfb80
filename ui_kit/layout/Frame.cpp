/*
 * Draws a titled outline around one child component and keeps that child inset by the border. The
 * outline runs through the middle of the border, clear of the content. A new title only needs a
 * repaint, because the child's bounds depend on the border and the frame's size alone.
 */
#include "ui_kit/layout/Frame.h"

#include <cmath>

namespace kelt
{
Frame::Frame (juce::Component* content, const juce::String& t, juce::BorderSize<int> b)
    : title (t), border (b)
{
    if (content != nullptr)
    {
        addAndMakeVisible (content);
        // Adding a child does not trigger resized, so the content gets its first bounds here.
        resized();
    }
}

Frame::~Frame()
{
    deleteAllChildren();
}

void Frame::setTitle (const juce::String& newTitle)
{
    if (newTitle == title)
        return;
    title = newTitle;
    repaint();
}

void Frame::resized()
{
    if (getNumChildComponents() > 0)
        getChildComponent (0)->setBoundsInset (border);
}

void Frame::paint (juce::Graphics& g)
{
    const auto half = [] (int v) { return juce::roundToInt (v * 0.5); };
    const int top = half (border.getTop()), left = half (border.getLeft());
    const int bottom = getHeight() - half (border.getBottom());
    const int right = getWidth() - half (border.getRight());

    g.setColour (juce::Colours::darkgrey.withAlpha (0.5f));
    const auto font = g.getCurrentFont().boldened();
    g.setFont (font);

    const int gap = (border.getLeft() + border.getRight()) / 2;
    const int titleWidth = (int) std::ceil (font.getStringWidthFloat (title));

    // Four gaps make a line stub and a blank on each side of the title. With kitBorder the gap is
    // 20, so a title 100 wide needs 180; a shorter edge gets an unbroken line.
    if (title.isNotEmpty() && right - left >= titleWidth + 4 * gap)
    {
        g.drawHorizontalLine (top, (float) left, (float) (left + gap));
        g.drawHorizontalLine (top, (float) (left + 3 * gap + titleWidth), (float) right);
        g.drawText (title, left + 2 * gap, 1, titleWidth, border.getTop(),
                    juce::Justification::centred, false);
    }
    else
    {
        g.drawHorizontalLine (top, (float) left, (float) right);
    }

    g.drawVerticalLine (left, (float) top, (float) bottom);
    g.drawVerticalLine (right, (float) top, (float) bottom);
    g.drawHorizontalLine (bottom, (float) left, (float) right);
}
} // namespace kelt
