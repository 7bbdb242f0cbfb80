/*
 * Turns a text, a style, a size and a state into prepared drawing data that paint puts on screen.
 * Setters store their value, redo the measurement or scroll timing where needed, and mark the
 * layout stale; the next paint runs layout once, which chooses between glyphs, a multi-line text
 * layout and a scrolling image. Scroll progress is a fraction of the text width worked out from
 * the clock, not from counted ticks, so late timer callbacks lose no distance. The timer is
 * started and stopped by layout, and asks the owner for a repaint only when the offset moves by a
 * whole pixel.
 */
#include "skin/widgets/TextPainter.h"

#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/TimedRepainter.h"

#include <cmath>

namespace sorvane
{
std::atomic<int> TextPainter::liveCount { 0 };

TextPainter::TextPainter()
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    ++liveCount;
}

TextPainter::~TextPainter()
{
    // Stopped while the members that timerCallback reads still exist.
    stopTimer();
    --liveCount;
}

//==============================================================================
void TextPainter::applyStyle (const LayoutComponentStyle& style)
{
    colour = style.color;
    overColour = style.colorOver;
    disabledColour = style.colorDisabled;
    activeColour = style.colorActive;
    activeOverColour = style.colorActiveOver;
    activeDisabledColour = style.colorActiveDisabled;
    align = style.textAlign;
    ellipsis = style.textElipsis;
    transform = style.textTransform;
    fontFamily = style.fontFamily;
    fontHeight = style.fontHeight;
    fontStyle = style.fontStyle;
    paddingTop = style.paddingTop.getValue();
    paddingBottom = style.paddingBottom.getValue();
    paddingLeft = style.paddingLeft.getValue();
    paddingRight = style.paddingRight.getValue();
    // Only setIcon reads this, so an icon already held keeps its colours until it is set again.
    desaturateIcon = style.effect.getValue().contains ("desaturate-icon");

    // A font is held only for a style that names a family; while it is null, measure and layout
    // build one from the height and style alone.
    font.reset();
    if (fontFamily.isSet && fontFamily.getValue().isNotEmpty())
        font = std::make_unique<juce::Font> (makeFont());

    // Must come before restartScroll, which derives the scroll rate from the measured width.
    measure();
    restartScroll (true);
    needsLayout = true;
}

juce::Font TextPainter::makeFont() const
{
    const auto pixels = getFontHeightInPixels().value_or ((float) height);
    if (fontFamily.getValue().isNotEmpty())
        return juce::Font (fontFamily.getValue(), juce::jmax (1.0f, pixels), fontStyle.getValue());
    return juce::Font (juce::jmax (1.0f, pixels), fontStyle.getValue());
}

// A percentage of the own size refers to height or width as the style says, any other relative
// value to the height: 50 with a height of 40 gives 20 pixels. A result of zero or less, as for a
// relative height before the first setSize, counts as no font height.
std::optional<float> TextPainter::getFontHeightInPixels() const
{
    if (! fontHeight.isSet)
        return std::nullopt;
    const auto value = (float) fontHeight.getValue();
    float pixels = value;
    if (fontHeight.getKind() == LayoutPosition::percentOfOwnSize)
        pixels = value * (float) (fontHeight.isOfHeight() ? height : width) / 100.0f;
    else if (fontHeight.isRelative())
        pixels = value * (float) height / 100.0f;
    if (pixels <= 0.0f)
        return std::nullopt;
    return pixels;
}

//==============================================================================
juce::String TextPainter::transformText (const juce::String& source, int kind)
{
    switch (kind)
    {
        case 1:
        {
            juce::String out;
            out.preallocateBytes (source.getNumBytesAsUTF8());
            bool startOfWord = true;
            for (auto c : source)
            {
                // Only a blank starts a new word and the other letters keep their case: "nEW
                // big-tab" becomes "NEW Big-tab".
                out += startOfWord ? juce::CharacterFunctions::toUpperCase (c) : c;
                startOfWord = c == ' ';
            }
            return out;
        }
        case 2:  return source.toUpperCase();
        case 3:  return source.toLowerCase();
        default: return source;
    }
}

void TextPainter::setText (const juce::String& newText, bool force)
{
    // A templated text is compared in its unexpanded form, so setting the same template again is a
    // no-op although the text on screen differs from it.
    if (! force && newText == (rawText.isNotEmpty() ? rawText : text))
        return;

    if (isTemplated (newText))
    {
        rawText = newText;
        templated.setText (newText);
        // The arguments held from earlier calls are applied at once, so text and arguments may
        // arrive in either order.
        templated.setArguments (arguments);
        text = templated.getText();
    }
    else
    {
        // An empty rawText marks a plain text; the template methods test it because the template
        // object still holds its previous template.
        rawText.clear();
        text = newText;
    }
    textChanged();
}

void TextPainter::textChanged()
{
    // Braces left after the expansion mean an unresolved argument; paint then skips the icon as
    // well as the text.
    visible = ! text.contains ("{{") && ! text.contains ("}}");
    measure();
    restartScroll (true);
    needsLayout = true;
}

bool TextPainter::applyTemplateArguments (const juce::StringPairArray& newArguments)
{
    // Kept even when the current text is plain, for a template set later.
    arguments.assign (newArguments);
    if (rawText.isEmpty())
        return false;
    const auto before = text;
    if (templated.getTemplateText() == rawText)
    {
        // The template held is this text already: reading it again would only expand it
        // with the old arguments before the new ones.
        templated.setArguments (arguments);
        text = templated.getText();
        textChanged();
    }
    else
    {
        // Forced, because rawText equals itself and setText would return without expanding it.
        setText (rawText, true);
    }
    return text != before;
}

bool TextPainter::hasTemplateArguments() const { return rawText.isNotEmpty() && templated.hasArgumentNames(); }
juce::StringArray TextPainter::getTemplateArgumentNames() const { return rawText.isNotEmpty() ? templated.getArgumentNames() : juce::StringArray(); }

void TextPainter::measure()
{
    // The case transform comes first, as capitals and small letters differ in width.
    displayText = transformText (text, transform.getValue());
    const auto pixels = getFontHeightInPixels();
    if (! pixels.has_value())
    {
        textWidth = -1;
        return;
    }
    auto measuring = font != nullptr ? *font : makeFont();
    // Set on a local copy, so the held font keeps its own height.
    measuring.setHeight (*pixels);
    textWidth = juce::roundToInt (std::ceil (measuring.getStringWidthFloat (displayText)));
}

//==============================================================================
void TextPainter::setSize (int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    if (fontHeight.isRelative() && font != nullptr)
        font = std::make_unique<juce::Font> (makeFont());
    measure();
    // Passing false keeps the scroll position but starts the pause anew, so the text holds still
    // for a moment after the change.
    if (ellipsis.getValue() == 2)
        restartScroll (false);
    needsLayout = true;
}

void TextPainter::setOverAndActive (bool shouldBeOver, bool shouldBeActive)
{
    if (over == shouldBeOver && active == shouldBeActive)
        return;
    over = shouldBeOver;
    active = shouldBeActive;
    if (ellipsis.getValue() == 2)
        restartScroll (false);
    needsLayout = true;
}

void TextPainter::setActive (bool shouldBeActive) { setOverAndActive (over, shouldBeActive); }

void TextPainter::setDisabled (bool shouldBeDisabled)
{
    if (disabled == shouldBeDisabled)
        return;
    disabled = shouldBeDisabled;
    needsLayout = true;
}

juce::Colour TextPainter::chooseColour() const
{
    // Runs from the most specific state to the plain colour, skipping colours the style leaves
    // unset. An active, disabled widget without its combined colour takes the disabled one, not
    // the active one; an active one under the mouse prefers active to over.
    if (active && disabled && activeDisabledColour.isSet)
        return activeDisabledColour.getValue();
    if (disabled && disabledColour.isSet)
        return disabledColour.getValue();
    if (active && over && activeOverColour.isSet)
        return activeOverColour.getValue();
    if (active && activeColour.isSet)
        return activeColour.getValue();
    if (over && overColour.isSet)
        return overColour.getValue();
    return colour.getValue();
}

void TextPainter::setIcon (const juce::Image& newIcon)
{
    icon = newIcon;
    if (desaturateIcon && icon.isValid())
    {
        // A juce::Image shares its pixels between copies; without its own copy, desaturating would
        // also grey the caller's image.
        icon.duplicateIfShared();
        icon.desaturate();
    }
}

void TextPainter::setIconDrawable (const juce::Drawable* drawable)
{
    iconDrawable = drawable != nullptr ? drawable->createCopy() : nullptr;
}

void TextPainter::setClock (Clock newClock)
{
    // An empty function is ignored, so the clock can be called without a check everywhere else.
    if (newClock)
        clock = std::move (newClock);
}

void TextPainter::setDisplayScale (float newScale)
{
    if (newScale > 0.0f && newScale != displayScale)
    {
        displayScale = newScale;
        // The scrolling image is rendered at this scale and has to be drawn again.
        needsLayout = true;
    }
}

juce::Rectangle<int> TextPainter::paddedArea() const
{
    return { paddingLeft, paddingTop, width - paddingLeft - paddingRight, height - paddingTop - paddingBottom };
}

//==============================================================================
void TextPainter::layout()
{
    needsLayout = false;
    drawing = Drawing::nothing;
    glyphs.clear();
    textLayout = {};
    // The colour is fixed here and goes into the text layout or the scroll image, which is why a
    // change of state needs a new layout.
    drawColour = chooseColour();

    const auto pixels = getFontHeightInPixels();
    if (font != nullptr)
        drawFont = *font;
    else
        drawFont = juce::Font (juce::jmax (1.0f, pixels.value_or ((float) height)), fontStyle.getValue());

    // The text is compared with the full width, paddings not deducted. The timer is updated before
    // the early return below, so a text that became empty also stops it.
    scrolls = ellipsis.getValue() == 2 && pixels.has_value() && textWidth > width;
    updateScrollTimer();
    if (displayText.isEmpty() || ! visible || width <= 0 || height <= 0)
        return;

    const auto area = paddedArea().toFloat();
    const auto justification = align.getJustification();
    if (! pixels.has_value())
    {
        // Without a font height the text is fitted into the padded area as a single line.
        glyphs.addFittedText (drawFont, displayText, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              justification, 1, 0.0f);
        drawing = Drawing::glyphs;
    }
    else if (! (scrolls && layoutScrolling (drawFont)))
    {
        // Reached by text that does not scroll, and by scrolling text whose image layoutScrolling
        // declined as too large.
        layoutLines (area, justification, *pixels);
    }
}

// Alignment 0 wraps from the top left; addJustifiedText expects a baseline, hence the added
// ascent. Alignment 7 may take several lines when there is room, and everything else becomes one
// line cut to the area's width.
void TextPainter::layoutLines (juce::Rectangle<float> area, juce::Justification justification, float fontPixels)
{
    if (align.getValue() == 0)
    {
        // Wrapped lines from the top left; drawn once (no single-line pass over them).
        glyphs.addJustifiedText (drawFont, displayText, area.getX(), area.getY() + drawFont.getAscent(),
                                 area.getWidth() + 1.0f, juce::Justification::left);
        drawing = Drawing::glyphs;
    }
    else if (align.getValue() == 7 && fontPixels * 2.0f < (float) height)
    {
        // Needs more height than two font heights: a 12 pixel font gets this layout in a height of
        // 30, but a single line in a height of 24.
        juce::AttributedString attributed;
        attributed.append (displayText, drawFont, drawColour);
        attributed.setJustification (justification);
        textLayout.createLayout (attributed, area.getWidth() + 1.0f);
        textLayoutArea = area;
        drawing = Drawing::textLayout;
    }
    else
    {
        // Laid out at the origin first, then moved into the area by justifyGlyphs. Only ellipsis 1
        // adds dots; other values just cut the text.
        glyphs.addCurtailedLineOfText (drawFont, displayText, 0.0f, 0.0f, area.getWidth(), ellipsis.getValue() == 1);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);
        drawing = Drawing::glyphs;
    }
}

bool TextPainter::layoutScrolling (const juce::Font& drawWith)
{
    // Computed in 64 bits so that the product below cannot overflow before it is compared with the
    // limit. A 300 pixel text in a 200 pixel widget at scale 2 needs 300 * 2 + 20 = 620 image
    // pixels across.
    const auto imageWidth = (juce::int64) std::ceil ((float) juce::jmax (width, textWidth) * displayScale) + 20;
    const auto imageHeight = (juce::int64) std::ceil ((float) height * displayScale);
    if (imageHeight <= 0 || imageWidth * imageHeight > maxScrollImagePixels)
    {
        // layout has already started the timer for this text, so declining must also stop it.
        scrolls = false;
        updateScrollTimer();
        return false;
    }
    scrollImage = juce::Image (juce::Image::ARGB, (int) imageWidth, (int) imageHeight, true);
    juce::Graphics g (scrollImage);
    // Lets the text be drawn in widget units while it fills the image at display resolution.
    g.addTransform (juce::AffineTransform::scale (displayScale));
    g.setColour (drawColour);
    g.setFont (drawWith);
    // Only the vertical part of the alignment is kept; the horizontal position comes from the
    // scroll offset.
    const auto vertical = align.getJustification().getOnlyVerticalFlags() | juce::Justification::left;
    g.drawText (displayText, juce::Rectangle<int> (0, paddingTop, juce::jmax (width, textWidth) + 20, height - paddingTop - paddingBottom),
                vertical, false);
    drawing = Drawing::scrolling;
    return true;
}

void TextPainter::paint (juce::Graphics& g, bool drawText, bool drawIcon)
{
    if (needsLayout)
        layout();
    if (! visible || width <= 0 || height <= 0)
        return;

    const bool hasText = displayText.isNotEmpty();
    if (drawIcon && align.getValue() != 0)
    {
        const juce::RectanglePlacement iconPlacement (292);
        if (icon.isValid())
        {
            // Beside a text the icon keeps to the left: a height of 40 gives a box 50 wide and 38
            // high. Without text it may use the whole widget.
            const auto box = hasText ? juce::Rectangle<float> (2.0f, 1.0f, (float) height * 5.0f / 4.0f, (float) height - 2.0f)
                                     : juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);
            g.setOpacity (1.0f);
            g.drawImage (icon, box, iconPlacement);
        }
        else if (iconDrawable != nullptr)
        {
            const auto side = (float) (height - paddingBottom - paddingTop);
            const auto box = hasText ? juce::Rectangle<float> ((float) paddingLeft, (float) paddingTop, side, side)
                                     : juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);
            iconDrawable->drawWithin (g, box, iconPlacement, 1.0f);
        }
    }

    if (! drawText || ! hasText)
        return;

    switch (drawing)
    {
        case Drawing::glyphs:
            g.setColour (drawColour);
            g.setFont (drawFont);
            glyphs.draw (g);
            break;
        case Drawing::textLayout:
            textLayout.draw (g, textLayoutArea);
            break;
        case Drawing::scrolling:
        {
            // Undoes the display scale, as the image holds displayScale pixels for each widget
            // unit.
            const auto toArea = juce::AffineTransform::scale (1.0f / displayScale);
            g.setOpacity (1.0f);
            g.drawImageTransformed (scrollImage, toArea.translated ((float) -scrollOffset, 0.0f));
            // Once the end of the text comes into view, a second copy follows directly behind it.
            // With a text of 300, a width of 200 and an offset of 150, it starts at x = 150.
            if (textWidth - scrollOffset < width)
                g.drawImageTransformed (scrollImage, toArea.translated ((float) (textWidth - scrollOffset), 0.0f));
            break;
        }
        case Drawing::nothing:
            break;
    }
}

//==============================================================================
double TextPainter::currentProgress (double now) const
{
    // During the pause, or with nothing to scroll, the stored progress stands.
    if (now < scrollStart || scrollRate <= 0.0)
        return scrollProgress;
    // One period moves the text by its full width. At a rate of 0.1 it lasts 10000 ms; from
    // progress 0.25, 5000 ms later gives 0.75, and 8000 ms later wraps round to 0.05.
    const double period = 1000.0 / scrollRate;
    return juce::jlimit (0.0, 1.0, std::fmod (scrollProgress * period + (now - scrollStart), period) / period);
}

void TextPainter::restartScroll (bool fromStart)
{
    const auto now = clock();
    scrollProgress = fromStart ? 0.0 : currentProgress (now);
    if (fromStart)
        scrollOffset = 0;
    scrollStart = now + scrollDelayMs;
    const auto pixels = (double) textWidth / (double) displayScale;
    // A width of 0, or -1 for no font height, gives rate 0, which avoids the division and keeps
    // the scroll still.
    scrollRate = pixels > 0.0 ? scrollSpeed / pixels : 0.0;
    needsLayout = true;
}

void TextPainter::setScrollSpeed (double pixelsPerSecond)
{
    const auto now = clock();
    // Read at the old rate before the speed changes, otherwise the time already elapsed would be
    // counted at the new speed and the text would jump.
    const auto progress = currentProgress (now);
    scrollSpeed = pixelsPerSecond;
    const auto pixels = (double) textWidth / (double) displayScale;
    scrollRate = pixels > 0.0 ? scrollSpeed / pixels : 0.0;
    scrollProgress = progress;
    // The stored progress now covers the time up to this moment, so counting restarts here; a
    // pause still running keeps its end.
    if (now >= scrollStart)
        scrollStart = now;
}

void TextPainter::updateScrollTimer()
{
    // A running timer is left alone, since starting it again would restart its interval with each
    // layout.
    if (scrolls && ! isTimerRunning())
        startTimer (scrollTickMs);
    else if (! scrolls && isTimerRunning())
        stopTimer();
}

void TextPainter::timerCallback()
{
    if (! scrolls)
        return;
    const auto offset = juce::roundToInt (currentProgress (clock()) * (double) textWidth);
    if (offset == scrollOffset)
        return;
    scrollOffset = offset;
    requestOwnerRepaint();
}

void TextPainter::requestOwnerRepaint()
{
    // The safe pointer turns null when the owner is deleted, and a late tick then asks for
    // nothing.
    if (auto* component = owner.getComponent())
        requestRepaint (component);
}
} // namespace sorvane
