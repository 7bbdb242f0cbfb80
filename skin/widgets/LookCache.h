#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace sorvane
{
/** A widget's drawn looks, one image per look it shows, installed as the widget's cached
    component image: when the window repaints, the image of the widget's current look is
    drawn instead of painting the widget again, and a look is painted only the first time
    it shows. It also carries the widget's batched repaints: while the widget says it
    batches, a repaint the widget (or `juce::Button` for it) asks for joins the
    `TimedRepainter`'s next batch instead of reaching the window at once.

    The widget answers which look it shows as a key (a few state bits, and the size and
    scale of the drawing, which the cache checks itself) and calls `clear` whenever
    something else that it draws changes (style, text, colours, images). A widget that
    cannot name its look (its content moves with time) answers no key; one with children,
    an effect, a transparency or a transform (its own or an ancestor's) is not drawn from
    images either. Either is painted as if there were no cache.

        class Pad : public juce::Button, private LookCache::Client
        {
            Pad() { setCachedComponentImage (new LookCache (*this, *this)); }
            std::optional<LookCache::Key> getLookKey() override { return toggled ? 1 : 0; }
            bool isBatchingRepaints() const override { return applyingState; }
        };

    Owned by its component (JUCE deletes it with the component or when it is replaced).
    Message thread only. */
class LookCache final : public juce::CachedComponentImage
{
public:
    using Key = std::uint32_t;

    /** What the cache asks of its widget. */
    class Client
    {
    public:
        virtual ~Client() = default;
        /** The look the widget shows now; nothing when it must be painted directly. */
        virtual std::optional<Key> getLookKey() = 0;
        /** Whether a repaint asked for now waits for the next batch. */
        virtual bool isBatchingRepaints() const = 0;
    };

    /** The looks reach this far past the widget's bounds: an outline's edge pixels are then
        drawn as on the page, and what an unclipped widget paints just outside is kept. */
    static constexpr int margin = 2;
    /** At most this many looks are kept; one more drops them all. */
    static constexpr int maxLooks = 8;

    LookCache (juce::Component& owner, Client& client);

    /** Drops every look: the next paint of each is done again. */
    void clear();
    int getNumLooks() const noexcept { return (int) looks.size(); }
    /** How many looks were painted into images since the cache was made. */
    int getNumLooksPainted() const noexcept { return looksPainted; }

    /** Paints the widget through the image of its look, or directly without a key. */
    void paint (juce::Graphics& g) override;
    /** False, after asking for a batched repaint, while the widget batches. */
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    /** A look's image, in the pieces that are drawn: the rows it covers opaquely across its
        width as an RGB image, which the renderer copies, and the rows above and below them
        as ARGB images, which it blends. Positions are in the image's pixels. */
    struct Look
    {
        struct Piece
        {
            juce::Image image;
            juce::Point<int> position;
        };
        Key key;
        std::vector<Piece> pieces;
    };

    bool canDrawFromImage() const;
    const Look& lookFor (Key key, juce::Rectangle<int> imageBounds, float scale);
    static std::vector<Look::Piece> cutIntoPieces (const juce::Image& image);

    juce::Component& owner;
    Client& client;
    std::vector<Look> looks;
    juce::Rectangle<int> lookBounds;
    float lookScale = 0.0f;
    int looksPainted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookCache)
};
} // namespace sorvane
