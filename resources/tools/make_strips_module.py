#!/usr/bin/env python3
"""Writes resources/skin/modules/strips.xml: one strip per grid column, each bound to its
column's controls (family 0x2, instance = column) and to the column's mini effect (family
0x1f, instance = column + 1). With --check it only tells whether the file is current."""

import pathlib
import sys

sys.dont_write_bytecode = True  # the shared module below leaves no cache in the source tree
from column_colours import colour_class

COLUMNS = 10
MODULE = pathlib.Path(__file__).resolve().parents[1] / "skin" / "modules" / "strips.xml"


def column_address(column, number):
    return f"@ctl[0x2][{column:#x}][][{number:#x}]"


def effect_address(column, number):
    return f"@ctl[0x1f][{column + 1:#x}][][{number:#x}]"


def knob(strip, name, number, default, extra_class=""):
    address = column_address(strip, number)
    classes = "stripKnob" + (" " + extra_class if extra_class else "")
    return (f'<slider-rotary-drawable id="strip-{strip}-{name}" class="{classes}" controlAddressIn="{address}" '
            f'onValueChangedControlAddressOut="{address}">'
            f'<param name="position" value="{default}"/><param name="defaultPosition" value="{default}"/></slider-rotary-drawable>')


def eq_row(strip, band, label, number):
    address = column_address(strip, number)
    return (f'      <block class="stripRow">\n'
            f'        {knob(strip, "eq" + band, number, "0.5")}\n'
            f'        <button id="strip-{strip}-kill{band}" class="stripKill" '
            f'onClick="toggleBandKill(\'strip-{strip}-kill{band}\', \'{address}\')">{label}</button>\n'
            f'      </block>\n')


def strip(column):
    volume = column_address(column, 0x1)
    gain = column_address(column, 0x2)
    x, y = effect_address(column, 0x4), effect_address(column, 0x5)
    on = effect_address(column, 0x2)
    return (
        f'    <block id="strip-{column}" class="strip">\n'
        f'      <block id="strip-{column}-header" class="stripHeader {colour_class(column)}">{column}</block>\n'
        f'      <block class="stripBody">\n'
        f'      <block class="stripKnobs">\n'
        f'      <block class="stripRow">\n'
        f'        {knob(column, "gain", 0x2, "0.5")}\n'
        f'        <block id="strip-{column}-gainText" class="stripValue" controlAddressIn="{gain}">'
        f'<param name="numberOfDecimalPlaces" value="0"/></block>\n'
        f'      </block>\n'
        + eq_row(column, "High", "H", 0x5)
        + eq_row(column, "Mid", "M", 0x4)
        + eq_row(column, "Low", "L", 0x3)
        + f'      <block class="stripRow">\n'
        f'        {knob(column, "filter", 0x9, "0.5", "stripFilter")}\n'
        f'      </block>\n'
        f'      <pad id="strip-{column}-xy" class="stripXY" controlAddressIn="{x};{y}" onValueChangedControlAddressOut="{x};{y}">'
        f'<pad-pin class="stripXYPin" onLeftMouseDownControlAddressOut="{on}" onLeftMouseUpControlAddressOut="{on}"/>'
        f'<param name="defaultPosition" value="0.5,0.5"/></pad>\n'
        f'      </block>\n'
        f'      <block class="stripLevel">\n'
        f'        <block id="strip-{column}-db" class="stripDb"/>\n'
        f'        <block class="stripFaderBox">\n'
        f'        <slider-vertical id="strip-{column}-volume" class="stripFader" controlAddressIn="{volume}" '
        f'onValueChangedControlAddressOut="{volume}"><param name="defaultPosition" value="1.0"/></slider-vertical>\n'
        f'        <progress id="strip-{column}-meter" class="stripMeter" controlAddressIn="{column_address(column, 0x8)}">'
        f'<param name="style" value="VumeterV"/>'
        f'<param name="color" min="0" max="0.6" value="#37d67a"/><param name="color" min="0.6" max="0.85" value="#f2a93b"/>'
        f'<param name="color" min="0.85" max="1.01" value="#ff4d5e"/></progress>\n'
        f'        </block>\n'
        f'        <button id="strip-{column}-stop" class="stripStop" onClickControlAddressOut="{column_address(column, 0xa)}">Stop</button>\n'
        f'      </block>\n'
        f'      </block>\n'
        f'    </block>\n')


def module_text():
    strips = "".join(strip(c) for c in range(1, COLUMNS + 1))
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<!-- Written by resources/tools/make_strips_module.py: edit the script, not this file.\n'
        '     One strip per grid column, under its column of pads: gain, a three-band EQ with a\n'
        '     kill per band, the filter, the column\'s mini effect (X/Y, heard while the pin is\n'
        '     pressed), and the volume fader with its dB value, the level meter and the column\'s\n'
        '     stop. -->\n'
        '<module>\n'
        '  <head>\n'
        '    <style source="styles/strips.xml"/>\n'
        '    <script source="scripts/strips.js"/>\n'
        '    <script source="scripts/columncolours.js"/>\n'
        '  </head>\n'
        '  <body>\n'
        '  <block id="stripColumns" class="stripColumns" onLoad="showAllColumnLevels(); followColumnColours()">\n'
        + strips +
        '  </block>\n'
        '  </body>\n'
        '</module>\n')


def main():
    text = module_text()
    if "--check" in sys.argv[1:]:
        current = MODULE.read_text(encoding="utf-8") if MODULE.exists() else ""
        if current != text:
            print(f"{MODULE} is not what {pathlib.Path(__file__).name} writes: run it again", file=sys.stderr)
            return 1
        return 0
    MODULE.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
