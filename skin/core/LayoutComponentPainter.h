#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sorvane
{
class LayoutComponentStyle;
class SkinSource;

/** A painter a layout component draws with itself: the drop highlight (a background and a
    border over the children while something is dragged over it) and the drag image. The
    widget library installs makers for its full background and border painters at start-up
    (`setMaker`); without them a plain painter fills the "background-color" or strokes the
    "border-color" (width from "border-top", at least 1 pixel), so the engine draws a
    highlight on its own too.

        auto painter = LayoutComponentPainter::make (LayoutComponentPainter::Kind::border);
        painter->applyStyle (style, skin);
        painter->setSize (getWidth(), getHeight());
        painter->paint (g);

    Threads: message thread only, the maker installation included. */
class LayoutComponentPainter
{
public:
    enum class Kind { background, border };
    using Maker = std::function<std::unique_ptr<LayoutComponentPainter> (Kind)>;

    virtual ~LayoutComponentPainter() = default;

    /** Takes what the style sets; a later style merges over it. */
    virtual void applyStyle (const LayoutComponentStyle& style, SkinSource* skin) = 0;
    virtual void setSize (int width, int height) = 0;
    virtual void paint (juce::Graphics& g) = 0;

    /** A painter of the kind from the installed maker, else the plain one; never null. */
    static std::unique_ptr<LayoutComponentPainter> make (Kind kind);
    /** Installs the maker (null puts the plain painters back). */
    static void setMaker (Maker maker);
};
} // namespace sorvane
