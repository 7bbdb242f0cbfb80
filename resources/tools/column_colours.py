"""The column colours the page starts with, shared by the module generators: the colour id
(0..15, a class "columnColour<id>" of styles/style.main.xml) each column's "ColorId" has
until the pack says otherwise, as the sample database gives its columns."""

DEFAULT_COLOR_IDS = [9, 13, 14, 2, 1, 10, 6, 4, 8, 7]
PALETTE_SIZE = 16


def colour_class(column):
    """The colour class of column 1..10 at start."""
    return "columnColour%d" % DEFAULT_COLOR_IDS[column - 1]


def all_colour_classes():
    return " ".join("columnColour%d" % i for i in range(PALETTE_SIZE))
