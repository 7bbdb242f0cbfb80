#!/usr/bin/env python3
"""Writes resources/skin/modules/grid.xml: ten columns of ten pads, every pad bound to its
own pad controls. The skin has no element that repeats itself, so the hundred pads are
written out here and the result is committed.

    make_grid_module.py            rewrite the module
    make_grid_module.py --check    exit 1 when the committed module is not what this writes
"""
import os
import sys

sys.dont_write_bytecode = True  # the shared module below leaves no cache in the source tree
from column_colours import colour_class

COLUMNS = 10
ROWS = 10
FIRST_PAD_FAMILY = 6  # column 1's pad family; the rows are the family's instances 1..10

# Control numbers of a pad (the pad's control table).
STATE = 0x1B
PAD_STATE = 0x1D
MEDIA_NAME = 0x05
MEDIA_PROGRESS = 0x29
PLAY_MODE = 0x28
QUANTIZE_PENDING = 0x38

# Pad states and play modes as the pad publishes them.
PAD_EMPTY = 0
PAD_LOADED = 1
PAD_PLAYING = 3
PLAY_MODE_MARKS = ["\u21bb", "\u2192", "\u2195", "\u21a6"]  # loop, one-shot, gate, one-shot restart

MODULE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "skin", "modules", "grid.xml")


def address(column, row, number):
    return "@ctl[0x%x][0x%x][][0x%x]" % (FIRST_PAD_FAMILY + column - 1, row, number)


def pad(column, row):
    at = lambda number: address(column, row, number)
    pid = "pad-%d-%d" % (column, row)
    marks = "".join('<option id="%d">%s</option>' % (i + 1, mark) for i, mark in enumerate(PLAY_MODE_MARKS))
    # Each pad sits in a cell of the column; the cell's room around the pad is the gap.
    lines = [
        '      <button id="%s" class="gridPad" onLeftHolderControlAddressOut="%s"' % (pid, at(STATE)),
        '              isInterestedInFileDrop="(function(j){return getIntegerControlState(\'%s\')==%d;})"'
        % (at(PAD_STATE), PAD_EMPTY),
        '              onFileDropped="(function(j){dropFilesOnPad(%d,%d,j);})"' % (column, row),
        # Rows of the page's lists (a track, a pad, a file) load on any pad, loaded or not.
        '              isInterestedInDrop="(function(d){return isPadDrop(d);})"',
        '              onDropped="(function(d){dropOnPad(%d,%d,d);})"' % (column, row),
        '              dropHighlightClass="gridPadDrop">',
        # The pad itself is the empty tile, so a pad no state has reached yet looks empty;
        # the overlays light by the state the pad publishes.
        # The column's colour class comes first: the overlay's own class keeps it clear while unlit.
        '        <button id="%s-loaded" class="%s gridPadLoaded" controlAddressIn="%s">' % (pid, colour_class(column), at(PAD_STATE))
        + '<param name="editable" value="false"/><param name="controlValue" value="%d"/></button>' % PAD_LOADED,
        '        <button id="%s-playing" class="gridPadPlaying" controlAddressIn="%s">' % (pid, at(PAD_STATE))
        + '<param name="editable" value="false"/><param name="controlValue" value="%d"/></button>' % PAD_PLAYING,
        '        <block id="%s-waiting" class="gridPadWaiting" controlAddressIn="%s"/>' % (pid, at(QUANTIZE_PENDING)),
        '        <progress id="%s-progress" class="gridPadProgress" controlAddressIn="%s"><param name="style" value="Line"/></progress>'
        % (pid, at(MEDIA_PROGRESS)),
        '        <block id="%s-name" class="gridPadName" controlAddressIn="%s"/>' % (pid, at(MEDIA_NAME)),
        '        <button id="%s-mode" class="gridPadMode" controlAddressIn="%s">' % (pid, at(PLAY_MODE))
        + '<param name="editable" value="false"/><param name="controlOffset" value="1"/>' + marks + '</button>',
        '        <block id="%s-key" class="gridPadKey {{keyLook}}">{{key}}</block>' % pid,
        '      </button>',
    ]
    return "\n".join(['      <block class="gridCell">'] + ["  " + line for line in lines] + ['      </block>'])


def module():
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<!-- Written by resources/tools/make_grid_module.py: edit the script, not this file.',
        '     Ten columns of ten pads "pad-C-R". A press holds the pad\'s State as its key does, so',
        '     the pad starts or stops by its play mode and the launch quantisation; the overlays',
        '     show a loaded, playing or waiting pad; an empty pad takes a dropped audio file, and any',
        '     pad a track, a pad or a file dragged from the collection\'s lists. -->',
        '<module>',
        '  <head>',
        '    <style source="styles/grid.xml"/>',
        '    <script source="scripts/drops.js"/>',
        '  </head>',
        '  <body>',
    ]
    for column in range(1, COLUMNS + 1):
        parts.append('    <block id="gridColumn-%d" class="gridColumn">' % column)
        parts.extend(pad(column, row) for row in range(1, ROWS + 1))
        parts.append('    </block>')
    parts += ['  </body>', '</module>', '']
    return "\n".join(parts)


def main():
    text = module()
    if sys.argv[1:] == ["--check"]:
        with open(MODULE, encoding="utf-8") as f:
            if f.read() != text:
                sys.stderr.write("%s is not what make_grid_module.py writes: run it\n" % MODULE)
                return 1
        return 0
    with open(MODULE, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
