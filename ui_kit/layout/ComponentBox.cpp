/*
 * Lays out nested boxes that own their children, and builds such trees. Each box type computes its
 * children's bounds in layOut(), which runs again when the children, the state, the margin or a
 * ratio changes. The slot functions look up a ComponentSlot by name below a root and move its
 * content in or out, passing ownership along with the raw pointer. BoxBuilder keeps a stack of
 * open boxes: pushRoot() starts a tree, the begin calls nest and open further boxes, the add calls
 * fill the open one, end() closes it, and finish() hands the root to the caller.
 */
#include "ui_kit/layout/ComponentBox.h"

#include "foundation/core/GuardedXml.h"
#include "foundation/platform/SafeImageLoading.h"

#include <cmath>

namespace trelm
{
ComponentBox::ComponentBox (float ratio) : marginRatio (ratio)
{
    // The box itself lets clicks through to whatever lies behind it, while its children still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
}

ComponentBox::~ComponentBox()
{
    setActive (false);
    setReferenceComponent (nullptr);
    // A box owns its children, so whatever must survive it has to be removed first, as
    // takeSlotContent() does.
    deleteAllChildren();
}

// JUCE calls this when a child is added, removed or reordered. A box that has no area yet, such as
// one still being built, skips the layout.
void ComponentBox::childrenChanged()
{
    if (getWidth() > 0 && getHeight() > 0)
        layOut();
}

// Hands the state to the direct children that are Rocking before laying out this box; other
// children only notice through their new bounds.
void ComponentBox::stateChanged()
{
    for (auto* child : getChildren())
        if (auto* rocking = dynamic_cast<Rocking*> (child))
            rocking->setState (getState());
    layOut();
}

void ComponentBox::setMarginRatio (float ratio)
{
    if (ratio == marginRatio)
        return;
    marginRatio = ratio;
    layOut();
}

// The margin is a share of the shorter side, so it is the same in both directions: a 400 by 200
// box with ratio 0.05 has a margin of 10.
int ComponentBox::getMargin() const
{
    if (getWidth() == 0 || getHeight() == 0)
        return 0;
    return juce::roundToInt ((float) juce::jmin (getWidth(), getHeight()) * marginRatio);
}

namespace
{
// A ratio above 0 is a share of the length; 0 or below is minus a length in pixels.
int lengthFromRatio (float ratio, int length, bool floorShare)
{
    // Of a length of 303, ratio 0.25 gives 75 when floored and 76 when rounded, while ratio -40
    // gives 40 pixels whatever the length. The result is not limited to the length.
    if (ratio > 0.0f)
        return floorShare ? juce::roundToInt (std::floor ((float) length * ratio)) : juce::roundToInt ((float) length * ratio);
    return juce::roundToInt (-ratio);
}

// The position runs along the box's main axis; the margin is the offset across it.
void placeAlong (juce::Component& child, bool vertical, int margin, int position, int breadth, int length)
{
    if (vertical)
        child.setBounds (margin, position, breadth, length);
    else
        child.setBounds (position, margin, length, breadth);
}
} // namespace

void FlatBox::layOut()
{
    // Returning on zero children also protects the division by n below.
    const int n = getNumChildComponents();
    if (n == 0)
        return;
    const int m = getMargin();
    const bool vertical = isVertical();
    const int extent = vertical ? getHeight() : getWidth();
    const int breadth = (vertical ? getWidth() : getHeight()) - 2 * m;
    // There is a margin before each child and one after the last, hence n + 1. With an extent of
    // 320, a margin of 10 and three children, each gets 93 and they start at 10, 113 and 216; the
    // pixel left over by the division stays at the end.
    const int length = (extent - m * (n + 1)) / n;
    int position = m;
    for (auto* child : getChildren())
    {
        placeAlong (*child, vertical, m, position, breadth, length);
        position += length + m;
    }
}

void FlatBox::paintPlaceholder (juce::Graphics& g)
{
    g.fillAll (juce::Colours::red.withAlpha (0.2f));
}

void DualBox::setRatio (float newRatio)
{
    if (newRatio == ratio)
        return;
    ratio = newRatio;
    layOut();
}

void DualBox::layOut()
{
    // The ratio only has a meaning for two children; with another number the box shares its length
    // evenly.
    if (getNumChildComponents() != 2)
    {
        FlatBox::layOut();
        return;
    }
    const int m = getMargin();
    const bool vertical = isVertical();
    const int extent = vertical ? getHeight() : getWidth();
    const int breadth = (vertical ? getWidth() : getHeight()) - 2 * m;
    const int rest = extent - 3 * m;
    // The first length is floored and the second child takes what remains, so rounding loses no
    // pixel: a rest of 303 with ratio 0.25 splits into 75 and 228. A ratio of 0 gives the first
    // child no length.
    const int first = lengthFromRatio (ratio, rest, true);
    placeAlong (*getChildComponent (0), vertical, m, m, breadth, first);
    placeAlong (*getChildComponent (1), vertical, m, m + first, breadth, rest - first);
}

void DualBox::paintPlaceholder (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0, 128, 0).withAlpha (0.2f));
}

void ButterflyBox::setRatio (float newRatio)
{
    if (newRatio == ratio)
        return;
    ratio = newRatio;
    layOut();
}

void ButterflyBox::layOut()
{
    const int n = getNumChildComponents();
    const int m = getMargin();
    const bool vertical = isVertical();
    const int extent = vertical ? getHeight() : getWidth();
    const int breadth = (vertical ? getWidth() : getHeight()) - 2 * m;
    // The centre is sized first and the two sides halve what remains. With an extent of 440, a
    // margin of 10 and ratio 0.5, the centre gets 200 and the sides 100 each, starting at 10, 120
    // and 330.
    const int centre = lengthFromRatio (ratio, extent - 4 * m, false);
    const int side = (extent - 4 * m - centre) / 2;
    const int lengths[] = { side, centre, side };
    const bool reversed = isPortraitUninverted();
    int position = m;
    for (int place = 0; place < 3; ++place)
    {
        // In the reversed case child 2 comes first and child 0 last, while child 1 keeps the
        // centre. A place whose child is absent still takes up its length, and children after the
        // third are not placed.
        const int index = reversed ? 2 - place : place;
        if (index < n)
            placeAlong (*getChildComponent (index), vertical, m, position, breadth, lengths[place]);
        position += lengths[place] + m;
    }
}

void ButterflyBox::paintPlaceholder (juce::Graphics& g)
{
    g.fillAll (juce::Colours::blue.withAlpha (0.2f));
}

// Each child covers the whole box and no margin is applied; JUCE paints later children over
// earlier ones.
void StackBox::layOut()
{
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}

void PositioningBox::addPosition (const RelativeBounds& position)
{
    positions.push_back (position);
    layOut();
}

void PositioningBox::layOut()
{
    // Positions and children are paired by index, so each child needs its own addPosition() call,
    // made in child order. Whichever list is longer has its surplus ignored.
    const int n = juce::jmin (getNumChildComponents(), (int) positions.size());
    for (int i = 0; i < n; ++i)
        getChildComponent (i)->setBounds (positions[(size_t) i].getBounds (getLocalBounds()));
}

void ConstrainingBox::setCentring (bool horizontally, bool vertically)
{
    centreHorizontally = horizontally;
    centreVertically = vertically;
    layOut();
}

void ConstrainingBox::layOut()
{
    auto* child = getChildComponent (0);
    if (child == nullptr)
        return;
    // The flags name the bottom and right edges as the ones being moved, so the limits change the
    // child's size and not its origin.
    constrainer.setBoundsForComponent (child, getLocalBounds(), false, false, true, true);
    // This must follow the constrainer, because centring needs the final size. In a box 500 wide,
    // a child limited to 300 goes to x = 100; one forced to be wider than the box gets a negative
    // x and sticks out on both sides.
    child->setTopLeftPosition (centreHorizontally ? getWidth() / 2 - child->getWidth() / 2 : 0,
                               centreVertically ? getHeight() / 2 - child->getHeight() / 2 : 0);
}

ComponentSlot::ComponentSlot (const juce::String& name) : ComponentBox (0.0f)
{
    // The component name is the key by which findSlot() recognises the slot.
    setName (name);
}

void ComponentSlot::layOut()
{
    if (auto* child = getChildComponent (0))
        child->setBounds (getLocalBounds());
}

// The placeholder shows only while the slot is empty.
void ComponentSlot::paint (juce::Graphics& g)
{
    if (getNumChildComponents() == 0)
        paintPlaceholder (g);
}

void ComponentSlot::paintPlaceholder (juce::Graphics& g)
{
    g.setColour (juce::Colour (211, 211, 211));
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
CheckerBoardLayer::CheckerBoardLayer (int size, juce::Colour a, juce::Colour b) : cellSize (size), first (a), second (b) {}

void CheckerBoardLayer::paint (juce::Graphics& g)
{
    g.fillCheckerBoard (getLocalBounds().toFloat(), (float) cellSize, (float) cellSize, first, second);
}

SlicedImageLayer::SlicedImageLayer (const juce::Image& image, int stretchRow, int stretchColumn)
{
    painter.setImage (image, stretchRow, stretchColumn, false);
    // JUCE keeps the rendered result as an image, so the picture is drawn again only after a
    // resize or repaint.
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, true);
}

void SlicedImageLayer::paint (juce::Graphics& g)
{
    // JUCE does not paint what lies behind an opaque component, so this one must cover every pixel
    // itself; red shows wherever the picture is transparent.
    if (isOpaque())
        g.fillAll (juce::Colours::red);
    painter.paint (g, {});
}

namespace
{
/** What JUCE's createFromImageData does, but pictures go through the safe loader and an
    SVG document (XML, and perhaps a skin's) through the guarded parse rather than JUCE's own. */
std::unique_ptr<juce::Drawable> createDrawable (const void* data, size_t size)
{
    if (const auto image = core::loadImage (data, size); image.isValid())
        return std::make_unique<juce::DrawableImage> (image);

    // Reached only when the data did not load as a picture. Data that is not an SVG document
    // either gives null, and ScaledImageLayer::paint() then draws nothing.
    const auto svg = core::GuardedXml::parse (juce::String::createStringFromData (data, (int) size)).root;
    if (svg != nullptr && svg->hasTagName ("svg"))
        return juce::Drawable::createFromSVG (*svg);
    return {};
}
} // namespace

ScaledImageLayer::ScaledImageLayer (const void* data, size_t size)
    : drawable (createDrawable (data, size))
{
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, true);
}

void ScaledImageLayer::paint (juce::Graphics& g)
{
    // Stretches to both sides of the layer without keeping the drawable's proportions.
    if (drawable != nullptr)
        drawable->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

EffectBox::EffectBox()
{
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.8f), 2, { 10, 10 }));
    glow.setGlowProperties (5.0f, juce::Colours::red.withAlpha (0.5f), { 0, 0 });
    // A component has one effect at a time and does not own it, so the shadow must live as long as
    // it is set here.
    setComponentEffect (&shadow);
}

void EffectBox::resized()
{
    if (auto* child = getChildComponent (0))
        child->setBounds (getLocalBounds());
}

//==============================================================================
ComponentSlot* findSlot (juce::Component& root, const juce::String& name)
{
    // Direct children are checked before any box is entered, so a slot at this level wins over a
    // deeper one of the same name. The root itself is not compared.
    for (auto* child : root.getChildren())
        if (auto* slot = dynamic_cast<ComponentSlot*> (child); slot != nullptr && slot->getName() == name)
            return slot;
    // Only boxes are entered. Slots count as boxes, so a box placed in a slot is searched too, but
    // the inside of any other component is not.
    for (auto* child : root.getChildren())
        if (dynamic_cast<ComponentBox*> (child) != nullptr)
            if (auto* slot = findSlot (*child, name))
                return slot;
    return nullptr;
}

// Null means either that no slot has this name or that the slot is empty.
juce::Component* getSlotContent (juce::Component& root, const juce::String& name)
{
    auto* slot = findSlot (root, name);
    return slot != nullptr ? slot->getChildComponent (0) : nullptr;
}

// Takes ownership of the content in every case: without a matching slot it is deleted and the
// result is false, so the caller must not use it afterwards. Null content empties the slot.
bool setSlotContent (juce::Component& root, juce::Component* content, const juce::String& name)
{
    auto* slot = findSlot (root, name);
    if (slot == nullptr)
    {
        delete content;
        return false;
    }
    auto* old = slot->getChildComponent (0);
    // Without this check, setting the same component again would delete it and then add the dead
    // pointer.
    if (old == content)
        return true;
    if (old != nullptr)
    {
        slot->removeChildComponent (old);
        delete old;
    }
    if (content != nullptr)
        slot->addAndMakeVisible (content);
    return true;
}

// The opposite of setSlotContent(): the slot stays, and the caller now owns the component
// returned.
juce::Component* takeSlotContent (juce::Component& root, const juce::String& name)
{
    auto* slot = findSlot (root, name);
    if (slot == nullptr)
        return nullptr;
    auto* content = slot->getChildComponent (0);
    if (content != nullptr)
        slot->removeChildComponent (content);
    return content;
}

void swapSlotContents (juce::Component& root, const juce::String& first, const juce::String& second)
{
    // Both contents come out before either goes back, because setSlotContent() deletes whatever it
    // finds in the slot. If both names are the same, b is null and a returns to its place.
    auto* a = takeSlotContent (root, first);
    auto* b = takeSlotContent (root, second);
    if (b != nullptr)
        setSlotContent (root, b, first);
    if (a != nullptr)
        setSlotContent (root, a, second);
}

juce::StringArray getSlotNames (juce::Component& root)
{
    juce::StringArray names;
    for (auto* child : root.getChildren())
    {
        if (dynamic_cast<ComponentBox*> (child) == nullptr)
            continue;
        // The first child alone decides. If it is a box, the names inside are listed in place of
        // this child's own; otherwise the child counts as a slot and is listed if it has a name.
        auto* first = child->getChildComponent (0);
        if (first != nullptr && dynamic_cast<ComponentBox*> (first) != nullptr)
            names.addArray (getSlotNames (*child));
        else if (child->getName().isNotEmpty())
            names.add (child->getName());
    }
    return names;
}

//==============================================================================
BoxBuilder::~BoxBuilder()
{
    // Roots left unfinished belong to no one else; each owns the boxes opened in it.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if ((*it)->getParentComponent() == nullptr)
            delete *it;
}

// The number is used by kinds 0, 2 and 3 only. An unknown kind gives null, and the callers then
// add and open nothing, so such a call needs no matching end().
ComponentBox* BoxBuilder::makeBox (int kind, float number, const juce::String& name)
{
    ComponentBox* box = nullptr;
    switch (kind)
    {
        case 0: box = new FlatBox (number); break;
        case 1: box = new StackBox(); break;
        case 2: box = new DualBox (0.0f, number); break;
        case 3: box = new ButterflyBox (0.0f, number); break;
        case 4: box = new PositioningBox(); break;
        case 5: box = new ConstrainingBox(); break;
        default: return nullptr;
    }
    if (name.isNotEmpty())
        box->setName (name);
    return box;
}

// A root has no parent, which is how finish() and the destructor recognise it. A second root may
// be pushed while the first is still open.
void BoxBuilder::pushRoot (int kind, float number, const juce::String& name)
{
    if (auto* box = makeBox (kind, number, name))
        stack.push_back (box);
}

void BoxBuilder::beginBox (int kind, float number, const juce::String& name)
{
    auto* parent = current();
    auto* box = parent != nullptr ? makeBox (kind, number, name) : nullptr;
    if (box == nullptr)
        return;
    parent->addAndMakeVisible (box);
    // The parent owns the box from here on; the stack only tracks what is open. Nested boxes lie
    // above their root, so the destructor, walking from the top, looks at each one before deleting
    // the root that owns it.
    stack.push_back (box);
}

void BoxBuilder::beginPositionedBox (const juce::String& position, int kind, float number, const juce::String& name)
{
    auto* parent = currentPositioningBox();
    auto* box = parent != nullptr ? makeBox (kind, number, name) : nullptr;
    if (box == nullptr)
        return;
    // The position goes in first, so that a layout set off by adding the child already finds it.
    // It also comes after the kind was accepted, since a position without a child would shift the
    // pairing of later ones.
    parent->addPosition (RelativeBounds (position));
    parent->addAndMakeVisible (box);
    stack.push_back (box);
}

void BoxBuilder::addSlot (const juce::String& name)
{
    if (auto* box = current())
        box->addAndMakeVisible (new ComponentSlot (name));
}

void BoxBuilder::addPositionedSlot (const juce::String& position, const juce::String& name)
{
    if (auto* box = currentPositioningBox())
    {
        box->addPosition (RelativeBounds (position));
        box->addAndMakeVisible (new ComponentSlot (name));
    }
}

void BoxBuilder::addCheckerBoard (juce::Colour first, juce::Colour second)
{
    if (auto* box = current())
        box->addAndMakeVisible (new CheckerBoardLayer (8, first, second));
}

void BoxBuilder::addColour (juce::Colour colour)
{
    if (auto* box = current())
        box->addAndMakeVisible (new ColorLayer (colour));
}

void BoxBuilder::addSlicedImage (const void* data, size_t size, int stretchRow, int stretchColumn, bool opaque)
{
    // With no open box, the function returns before the image is loaded.
    auto* box = current();
    if (box == nullptr)
        return;
    auto* layer = new SlicedImageLayer (core::loadCachedImage (data, size), stretchRow, stretchColumn);
    layer->setOpaque (opaque);
    box->addAndMakeVisible (layer);
}

void BoxBuilder::addScaledImage (const void* data, size_t size)
{
    if (auto* box = current())
        box->addAndMakeVisible (new ScaledImageLayer (data, size));
}

void BoxBuilder::setBoxLookAndFeel (juce::LookAndFeel* lookAndFeel)
{
    // The box does not own the look and feel; the caller must keep it alive while the box uses it.
    if (auto* box = current())
        box->setLookAndFeel (lookAndFeel);
}

void BoxBuilder::constrain (int minWidth, int minHeight, int maxWidth, int maxHeight, bool centreH, bool centreV)
{
    if (auto* box = dynamic_cast<ConstrainingBox*> (current()))
    {
        // The limits must be set before setCentring(), whose layout is what applies them. If the
        // open box is of another type, nothing happens.
        box->getConstrainer().setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
        box->setCentring (centreH, centreV);
    }
}

void BoxBuilder::enableRocking()
{
    auto* box = current();
    if (box == nullptr || box->isActive())
        return;
    box->setActive (true);
    // Called directly so that the current state takes effect at once instead of at the next
    // change.
    box->stateChanged();
}

// Closes the innermost open box; an extra call on an empty stack does nothing. Leave the root
// open, since finish() looks for it on the stack.
void BoxBuilder::end()
{
    if (! stack.empty())
        stack.pop_back();
}

// Returns the topmost root, which the caller then owns, or null if none is open. Roots pushed
// earlier stay on the stack for another call.
juce::Component* BoxBuilder::finish()
{
    // Boxes still open are ended first: handing out one inside the tree would leave
    // it owned both by the caller and by its parent, which this builder deletes.
    while (! stack.empty())
    {
        auto* box = stack.back();
        stack.pop_back();
        if (box->getParentComponent() == nullptr)
            return box;
    }
    return nullptr;
}
} // namespace trelm
