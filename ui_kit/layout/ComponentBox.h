#pragma once

#include "foundation/layout/RelativeBounds.h"
#include "ui_kit/mixins/ComponentMixins.h"
#include "ui_kit/painting/SlicedImagePainter.h"

#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace trelm
{
/** The base of the layout boxes: a component that owns its children and gives
    them their bounds whenever it is resized, following the orientation its
    Rocking mixin holds (1 = vertical). Clicks pass through to the children.
    Message thread only. */
class ComponentBox : public juce::Component,
                     public Rocking,
                     public Orientable
{
public:
    explicit ComponentBox (float marginRatio);
    ~ComponentBox() override;

    virtual void paintPlaceholder (juce::Graphics& g) = 0;
    virtual void layOut() {}
    virtual int getMaximumChildren() const { return std::numeric_limits<int>::max(); }

    void resized() override { layOut(); }
    void childrenChanged() override;
    /** Hands the box's orientation to every rocking child, then lays out. */
    void stateChanged() override;

    void setMarginRatio (float ratio);
    /** roundToInt of the smaller side times the ratio; 0 for an empty box. */
    int getMargin() const;
    bool isVertical() const { return getState() == 1; }

protected:
    float marginRatio;
};

/** Equal rows (vertical) or columns, with margins. */
class FlatBox : public ComponentBox
{
public:
    explicit FlatBox (float marginRatio) : ComponentBox (marginRatio) {}
    void layOut() override;
    void paintPlaceholder (juce::Graphics& g) override;
};

/** Two children split by a ratio (a fraction, or minus a length in pixels). */
class DualBox : public FlatBox
{
public:
    DualBox (float marginRatio, float ratio) : FlatBox (marginRatio), ratio (ratio) {}
    void layOut() override;
    void paintPlaceholder (juce::Graphics& g) override;
    int getMaximumChildren() const override { return 2; }
    void setRatio (float newRatio);
    void setInverseRatio (float x) { setRatio (1.0f - x); }

private:
    float ratio;
};

/** Three parts around a centre whose length is a ratio; filled in reverse
    child order when the box is vertical and not inverted. */
class ButterflyBox : public ComponentBox
{
public:
    ButterflyBox (float marginRatio, float ratio) : ComponentBox (marginRatio), ratio (ratio) {}
    void layOut() override;
    void paintPlaceholder (juce::Graphics& g) override;
    int getMaximumChildren() const override { return 3; }
    void setRatio (float newRatio);

private:
    float ratio;
};

/** Every child over the whole area. */
class StackBox : public ComponentBox
{
public:
    StackBox() : ComponentBox (0.0f) {}
    void layOut() override;
    void paintPlaceholder (juce::Graphics&) override {}
};

/** Places child i at position i (a position text read into RelativeBounds),
    relative to the box's size. Positions without a child are skipped;
    children without a position keep their bounds. */
class PositioningBox : public ComponentBox
{
public:
    PositioningBox() : ComponentBox (0.0f) {}
    void layOut() override;
    void paintPlaceholder (juce::Graphics&) override {}
    int getMaximumChildren() const override { return (int) positions.size(); }

    /** Appends the position of the next child; lays out again. */
    void addPosition (const RelativeBounds& position);
    /** Empties the list (no new layout). */
    void clearPositions() { positions.clear(); }
    const std::vector<RelativeBounds>& getPositions() const noexcept { return positions; }

private:
    std::vector<RelativeBounds> positions;
};

/** One child, sized through a constrainer and optionally centred. */
class ConstrainingBox : public ComponentBox
{
public:
    ConstrainingBox() : ComponentBox (0.0f) {}
    void layOut() override;
    void paintPlaceholder (juce::Graphics&) override {}
    int getMaximumChildren() const override { return 1; }

    juce::ComponentBoundsConstrainer& getConstrainer() noexcept { return constrainer; }
    void setCentring (bool horizontally, bool vertically);

private:
    juce::ComponentBoundsConstrainer constrainer;
    bool centreHorizontally = false, centreVertically = false;
};

/** A named place for one exchangeable component (its component name is the
    slot name); an empty slot shows a light grey outline. */
class ComponentSlot : public ComponentBox
{
public:
    explicit ComponentSlot (const juce::String& name);
    void layOut() override;
    void paint (juce::Graphics& g) override;
    void paintPlaceholder (juce::Graphics& g) override;
    int getMaximumChildren() const override { return 1; }
};

/** A checkerboard of square cells in two colours. */
class CheckerBoardLayer : public juce::Component
{
public:
    CheckerBoardLayer (int cellSize, juce::Colour first, juce::Colour second);
    void paint (juce::Graphics& g) override;

private:
    int cellSize;
    juce::Colour first, second;
};

/** A plain colour fill. */
class ColorLayer : public juce::Component
{
public:
    explicit ColorLayer (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }

private:
    juce::Colour colour;
};

/** A nine-slice image over the whole area. */
class SlicedImageLayer : public juce::Component
{
public:
    SlicedImageLayer (const juce::Image& image, int stretchRow, int stretchColumn);
    void resized() override { painter.setSize (getWidth(), getHeight()); }
    void paint (juce::Graphics& g) override;

private:
    kelt::SlicedImagePainter painter;
};

/** A drawable made from image data (an image file or an SVG document),
    stretched over the whole area. */
class ScaledImageLayer : public juce::Component
{
public:
    /** Nothing is drawn when the data is not an image JUCE can read. */
    ScaledImageLayer (const void* data, size_t size);
    void paint (juce::Graphics& g) override;
    bool hasDrawable() const noexcept { return drawable != nullptr; }

private:
    std::unique_ptr<juce::Drawable> drawable;
};

/** Gives its first child the whole area and draws a drop shadow under it
    (black at alpha 0.8, radius 2, offset 10, 10). A glow (red at alpha 0.5,
    radius 5) is set up but not applied. */
class EffectBox : public juce::Component
{
public:
    EffectBox();
    void resized() override;

    juce::DropShadowEffect& getShadow() noexcept { return shadow; }
    juce::GlowEffect& getGlow() noexcept { return glow; }

private:
    juce::DropShadowEffect shadow;
    juce::GlowEffect glow;
};

/** Slot operations over any component that holds a box tree. */
ComponentSlot* findSlot (juce::Component& root, const juce::String& name);
juce::Component* getSlotContent (juce::Component& root, const juce::String& name);
/** Replaces the slot's content (deleting the old); without such a slot the
    component is deleted and the answer is false. */
bool setSlotContent (juce::Component& root, juce::Component* content, const juce::String& name);
juce::Component* takeSlotContent (juce::Component& root, const juce::String& name);
void swapSlotContents (juce::Component& root, const juce::String& first, const juce::String& second);
juce::StringArray getSlotNames (juce::Component& root);

/** Assembles a tree of boxes with named slots from a sequence of calls; the
    root handed out by finish belongs to the caller, roots left unfinished are
    deleted with the builder. Kinds: 0 flat, 1 stack,
    2 dual, 3 butterfly, 4 positioning, 5 constraining; any other kind makes
    no box, and the step that asked for it changes nothing. */
class BoxBuilder
{
public:
    ~BoxBuilder();

    static ComponentBox* makeBox (int kind, float number, const juce::String& name);
    void pushRoot (int kind, float number, const juce::String& name);
    void beginBox (int kind, float number, const juce::String& name);
    /** Appends the position to the current box, which must be a positioning
        box (otherwise nothing happens), then as beginBox. */
    void beginPositionedBox (const juce::String& position, int kind, float number, const juce::String& name);
    void addSlot (const juce::String& name);
    /** Appends the position to the current positioning box, then as addSlot. */
    void addPositionedSlot (const juce::String& position, const juce::String& name);
    void addCheckerBoard (juce::Colour first, juce::Colour second);
    void addColour (juce::Colour colour);
    void addSlicedImage (const void* data, size_t size, int stretchRow, int stretchColumn, bool opaque = false);
    void addOpaqueSlicedImage (const void* data, size_t size, int stretchRow, int stretchColumn)
    {
        addSlicedImage (data, size, stretchRow, stretchColumn, true);
    }
    void addScaledImage (const void* data, size_t size);
    void setBoxLookAndFeel (juce::LookAndFeel* lookAndFeel);
    void constrain (int minWidth, int minHeight, int maxWidth, int maxHeight, bool centreH, bool centreV);
    void enableRocking();
    void end();
    /** Ends the boxes still open down to the root they were opened in and hands
        that root to the caller; null when no root is left. */
    juce::Component* finish();

    ComponentBox* current() const { return stack.empty() ? nullptr : stack.back(); }
    /** The current box when it is a positioning box, else null. */
    PositioningBox* currentPositioningBox() const { return dynamic_cast<PositioningBox*> (current()); }

private:
    std::deque<ComponentBox*> stack;
};
} // namespace trelm
