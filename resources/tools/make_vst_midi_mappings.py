#!/usr/bin/env python3
"""Writes the plug-in's four controller documents for its "VST MIDI" device.

The plug-in's host sends MIDI notes on channel 1; each document maps a note per pad to a pad
control and sends the pad's state back on the same note. Run from the repository root:
    python3 resources/tools/make_vst_midi_mappings.py
"""
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "midi", "vst")

PRESET = """          <preset name="Holder Button">
            <parameters>
              <parameter object="invert" key="on" value="off"/>
            </parameters>
          </preset>
"""


def midi(note, value):
    return '<midi type="Note" parameter="0x%x" channel="0x1" value="%d"/>' % (note, value)


def document(model, manufacturer, controller_id, inputs, outputs, device_events):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", "<main>",
             '  <version major="1" minor="0"/>',
             '  <controller kind="midi">',
             '    <id ID="%d"/>' % controller_id,
             '    <properties Model="%s" Manufacturer="%s" Version="1.2" Publisher="Tarnweld"' % (model, manufacturer),
             '                PCDevice="VST MIDI" MacDevice="VST MIDI" HiRes="off"/>',
             '    <icon Data=""/>',
             "    <mappings>",
             "      <input-mappings>"]
    for alias, note, value in inputs:
        lines += ["        <mapping>",
                  "          <events>",
                  "            " + midi(note, value),
                  "          </events>",
                  "          <controls>",
                  '            <control alias="%s"/>' % alias,
                  "          </controls>",
                  PRESET.rstrip("\n"),
                  "        </mapping>"]
    lines.append("      </input-mappings>")
    lines.append("      <output-mappings>")
    for alias, state, note, value in outputs:
        lines += ["        <mapping>",
                  '          <control alias="%s" value="%s"/>' % (alias, state),
                  "          " + midi(note, value),
                  "        </mapping>"]
    if device_events:
        lines += ['        <device-event name="Startup"/>', '        <device-event name="Shutdown"/>']
    lines += ["      </output-mappings>", "    </mappings>", "  </controller>", "</main>", ""]
    return "\n".join(lines)


def kestrune(base, manufacturer):
    inputs, outputs = [], []
    for column in range(1, 9):
        for row in range(1, 5):
            note = base + 16 * ((column - 1) // 4) + 4 * (4 - row) + ((column - 1) % 4)
            inputs.append(("fam(DrummingPadColumn%d)[0x%x].State" % (column, row), note, 96))
    inputs.sort(key=lambda entry: entry[1])
    for alias, note, _ in inputs:
        outputs.append((alias.replace(".State", ".Play"), "false", note, 0))
    return document("VST Kestrune", manufacturer, 324743210, inputs, outputs, True)


def grid(model, controller_id, control, note_of):
    inputs, outputs = [], []
    for column in range(1, 11):
        for row in range(1, 11):
            inputs.append(("fam(PadColumn%d)[0x%x].%s" % (column, row, control), note_of(column, row), 127))
    inputs.sort(key=lambda entry: entry[1])
    for alias, note, _ in inputs:
        outputs.append((alias, "true", note, 127))
        outputs.append((alias, "false", note, 0))
    return document(model, "MIDI", controller_id, inputs, outputs, False)


FILES = {
    "kestrune-ableton.mappings": kestrune(12, "Ableton MIDI"),
    "kestrune.mappings": kestrune(24, "MIDI"),
    "drumming-mirror.mappings": grid("VST Drumming (Mirror MIDI)", 324743210, "Play",
                                     lambda c, r: 12 + 10 * (r - 1) + (c - 1)),
    "vst.mappings": grid("VST", 1234084399, "DirectPlayState", lambda c, r: 10 * (c - 1) + r),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, text in FILES.items():
        with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
            f.write(text)
