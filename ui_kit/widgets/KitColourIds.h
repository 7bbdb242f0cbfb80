#pragma once

/** The colour ids of the kit's own widgets, for `setColour` and `findColour` and for the
    look-and-feel documents of skins, which name them in full
    ("kelt::ScrollBoxColourIds::outline"). The numbers are part of the skin format: they
    never change. Header only; any thread. */
namespace trelm
{
struct TableEditorColourIds final
{
    enum Id : int
    {
        rowBackground = 0x20200100,
        rowText = 0x20200101,
        activeHighlightedText = 0x20200102,
        passiveHighlightedText = 0x20200103,
        activeHighlight = 0x20200104,
        passiveHighlight = 0x20200105,
        rowAlternateBackground = 0x20200106,
        rowAlternateText = 0x20200107,
        lines = 0x20200108,
        headerSortingIndicator = 0x20200109,
        headerHighlight = 0x2020010A,
        headerSelection = 0x2020010B,
        disabledText = 0x2020010C,
        background = 0x2020010D,
        rowBackgroundPlayed = 0x2020010E,
        activeHighlightPlayed = 0x2020010F,
        passiveHighlightPlayed = 0x20200110,
        rowAlternateBackgroundPlayed = 0x20200111,
        rowTextPlayed = 0x20200112,
    };
};

struct ValuesListBoxColourIds final
{
    enum Id : int
    {
        rowBackground = 0x20200300,
        rowText = 0x20200301,
        activeHighlightedText = 0x20200302,
        passiveHighlightedText = 0x20200303,
        activeHighlight = 0x20200304,
        passiveHighlight = 0x20200305,
        rowAlternateBackground = 0x20200306,
        rowAlternateText = 0x20200307,
    };
};
} // namespace trelm

namespace kelt
{
struct HeaderComponentColourIds final
{
    // "innactiveText" is spelt as skins already name it.
    enum Id : int
    {
        background = 0x20100100,
        text = 0x20100101,
        activeText = 0x20100102,
        innactiveText = 0x20100103,
        topLine = 0x20100104,
        gradientStart = 0x20100105,
        gradientStop = 0x20100106,
        bottomLine = 0x20100107,
        highlight = 0x20100108,
        subText = 0x20100109,
    };
};

struct KeltTreeViewColourIds final
{
    enum Id : int
    {
        highlight = 0x20100200,
    };
};

struct ScrollBoxColourIds final
{
    enum Id : int
    {
        background = 0x20100300,
        outline = 0x20100301,
        text = 0x20100302,
    };
};

struct TransientInfoColourIds final
{
    enum Id : int
    {
        background = 0x20100400,
        outline = 0x20100401,
        text = 0x20100402,
    };
};
} // namespace kelt
