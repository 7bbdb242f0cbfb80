#!/usr/bin/env python3
"""The performance page with the default pack, from the outside: the real program on the
test display with a JACK server of the test's own, driven with xdotool where the page's own
layout puts its controls, and heard through jack_capture.

    default_page.py <check> <quelbrane-demo> <quelbrane_shell_desktop_tests> <output folder>
                    [--make-references]

Checks: pads, keys, fader, kill, tempo, metronome, record, stopnow, effect, autopilot,
lightshow, packload, trackdrop, collectionedit, nodevice, baddrop, recordings, midilight,
screenshots.
The first start imports the default pack; the second start, which the check drives, shows it
(nodevice starts once, without a JACK server). A check whose controls the page does not show,
or that finds no default pack, ends with status 77 (skipped) and says what it misses.
Screenshots are kept in the output folder; --make-references writes them over the references
in tests/data instead of comparing.
"""

import math
import os
import shutil
import sqlite3
import subprocess
import sys
import time
import wave

from e2e_support import (MAKER, SINE_HZ, SKIPPED, SERVER_PERIOD, Failure, JackServer, OnsetClock, PageLayout, Program,
                         Recorder,
                         Skip, Window, World, add_sine_pack, capture, check_tools, close, decibels, envelope, exact_onsets,
                         first_start, frequency, goertzel, loudness, onsets, photograph, program_outputs, query, read_capture, run,
                         under_display, wait_settled, wait_until, write_sine)

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCES = os.path.join(HERE, "data")
SIZES = ((1280, 800), (2560, 1440))
# The share of pixels that may differ by more than the fuzz from the reference picture.
PICTURE_TOLERANCE = 0.01
PICTURE_FUZZ = "6%"
# Keys of the PC QWERTY layout for the pads of rows 1-4, columns 1-8.
QWERTY_ROWS = ("12345678", "qwertyui", "asdfghjk", "zxcvbnm,")
KEY_NAMES = {",": "comma"}
SOUND = 0.01
# The side area's tab of each pane.
SIDE_TABS = {"padEdit": "sideTab-pad", "effects": "sideTab-fx", "shows": "sideTab-shows", "collection": "sideTab-packs",
             "recordings": "sideTab-rec"}
# Side panes photographed besides the page at start, at 1280 x 800.
PANE_SHOTS = ("effects", "shows", "collection", "recordings")
# The recording the screenshots' recordings pane lists: a fixed name, date (seconds since
# 1970, shown in UTC) and length (ms), so the picture is the same on every machine.
SHOT_RECORDING = ("Evening set", 1797000000, 154000.0)
# The recordings list's background where no row is drawn.
LIST_BACKGROUND = (0x10, 0x14, 0x1c)


class DefaultPack:
    """The pack the first start imported and the second start shows, read from the database."""

    def __init__(self, database, user_folder):
        self.default_packs = os.path.join(user_folder, "Samples", "_default packs")
        loaded = query(database, "SELECT lastLoadedPackId FROM DBInfo WHERE id = 1")
        if not loaded or loaded[0][0] is None:
            raise Skip("the first start imported no default pack")
        self.id = loaded[0][0]
        pack = query(database, "SELECT bpm, quantize FROM samplePacks WHERE id = ?", (self.id,))
        if not pack:
            raise Skip("the first start imported no default pack")
        self.bpm, self.quantize = pack[0]
        self.pads = query(database,
                          "SELECT p.columnNo, p.rowNo, p.playModeId, p.quantize, t.filePath, t.duration, t.beats "
                          "FROM samplePads p JOIN sampleGrids g ON p.sampleGridId = g.id "
                          "JOIN sampleSessions s ON g.sampleSessionId = s.id JOIN sampleTracks t ON p.sampleTrackId = t.id "
                          "WHERE s.samplePackId = ? AND s.isDefault = 1 AND g.gridType = 0 "
                          "ORDER BY p.columnNo, p.rowNo", (self.id,))
        if not self.pads:
            raise Skip("the default pack has no pads")
        # The master's effect as the first start left it, before any check acts.
        self.master_effect = query(database, "SELECT effectId FROM sampleSessions WHERE samplePackId = ? AND isDefault = 1",
                                   (self.id,))

    def loops(self, keyed=False):
        """Looping pads (play mode 0) whose sound starts at their first frame, as (column,
        row, duration, quantize beats), 1-based, so an onset in the output is the start."""
        found = []
        for column, row, mode, quantize, path, duration, _ in self.pads:
            if mode != 0 or (keyed and (column > 7 or row > 3)) or self.lead_in(path) > 0.005:
                continue
            beats = quantize if quantize and quantize > 0 else self.quantize
            found.append((column + 1, row + 1, duration, beats))
        return found

    def lead_in(self, stored_path):
        """Seconds of silence at the start of a pad's file (0 when it cannot be read)."""
        path = stored_path.replace("%DEFAULTSAMPLEPACKSPATH%", self.default_packs)
        try:
            rate, channels = read_capture(path)
        except (OSError, EOFError, wave.Error, Failure):
            return 0.0
        for i, v in enumerate(channels[0]):
            if abs(v) > 0.02:
                return i / float(rate)
        return float("inf")

    def quantum_frames(self, beats, rate):
        return int(round(beats * 60.0 / self.bpm * rate))


class Stage:
    """World, JACK server and the program on its second start, the window at 1280 x 800."""

    def __init__(self, exe, desktop_tests, folder):
        self.world = World("quelbrane-page-")
        self.server = None
        self.program = None
        self.folder = folder
        self.layout = PageLayout(desktop_tests, folder)
        self.exe = exe

    def start(self, needs_pack=True, before_second=None):
        """before_second() runs between the first start and the second (the database is free)."""
        self.server = JackServer(self.world.env)
        self.server.start()
        first_start(self.exe, self.world)
        self.pack = DefaultPack(self.world.database, self.world.user_folder) if needs_pack else None
        if before_second is not None:
            before_second()
        self.starts = 1
        self.launch()

    def launch(self):
        self.starts += 1
        self.program = Program(self.exe, self.world.env, self.world.path("start-%d.txt" % self.starts))
        self.window = Window(self.program, self.world.env)
        self.window.resize(1280, 800)
        self.outputs = program_outputs(self.server)
        wait_settled(self.program.process)

    def restart(self, between=None):
        """Ends the program as a desktop session does and starts it again on the same home;
        between() runs while it is down (the running program keeps its database to itself)."""
        status = self.program.terminate()
        if status != 0:
            raise Failure("the program ended with status %d:\n%s" % (status, self.program.output()))
        if between is not None:
            between()
        self.launch()

    def at(self, id):
        return self.layout.centre(id)

    def click(self, id):
        self.window.click(self.at(id))

    def show_pane(self, pane):
        """Clicks the side area's tab of a pane (a key of SIDE_TABS)."""
        self.layout.require(SIDE_TABS[pane])
        self.click(SIDE_TABS[pane])
        time.sleep(0.5)

    def record(self, seconds, skip=0.25):
        return capture(self.world.env, self.outputs, self.world.path("capture.wav"), seconds, skip)

    def recorder(self, seconds):
        r = Recorder(self.world.env, self.outputs, self.world.path("timeline.wav"), seconds)
        r.wait_ready(self.server)
        return r

    def wait_for_sound(self, seconds=1.0, timeout=30, retry=None):
        """Records until the output sounds; retry() is called between silent tries (a press
        before the pack's samples were read finds empty pads)."""
        deadline = time.monotonic() + timeout
        while True:
            rate, channels = self.record(seconds)
            if loudness(channels[0]) > SOUND:
                return rate, channels
            if time.monotonic() > deadline:
                raise Failure("the output stayed silent:\n" + self.program.output())
            if retry:
                retry()

    def stop(self):
        try:
            if self.program is not None:
                status = self.program.terminate()
                if status != 0:
                    raise Failure("the program ended with status %d:\n%s" % (status, self.program.output()))
        finally:
            if self.program is not None:
                self.program.kill()
            if self.server is not None:
                self.server.stop()
            self.world.remove()


def pad_id(column, row):
    return "pad-%d-%d" % (column, row)


def sounding_spans(channel, rate, threshold=0.02):
    """(first, last) frame of sound in the channel (5 ms windows whose RMS reaches the
    threshold the onsets are found with), or None."""
    size, values = envelope(channel, rate)
    loud = [i for i, v in enumerate(values) if v >= threshold]
    return (loud[0] * size, (loud[-1] + 1) * size) if loud else None


def launch_and_stop(stage, press):
    """A looping pad pressed three times at moments the grid does not know of (the presses
    are a quantum and a fraction apart, so launches that did not wait would fall off the
    grid): the first start must come within a quantum of its press, the restart after the
    stop an exact number of quanta after the first start, the sound must end within a
    quantum of the stopping press, and nothing may sound before the first start."""
    loops = stage.pack.loops(keyed=True)
    if not loops:
        raise Skip("the default pack has no looping pad with a key")
    column, row, duration, beats = loops[0]
    stage.layout.require(pad_id(column, row))
    quantum_s = beats * 60.0 / stage.pack.bpm
    # A first press starts the clock; one before the pack's samples were read finds the pad
    # empty and plays nothing, and one that did start the loop is followed by its stop.
    press(column, row)
    time.sleep(quantum_s + 0.5)
    rate, channels = stage.record(0.5)
    if loudness(channels[0]) > SOUND:
        press(column, row)
        time.sleep(quantum_s + 1.0)
    recorder = stage.recorder(4 * quantum_s + 6)
    started = time.monotonic()
    time.sleep(0.37)
    press(column, row)
    pressed_first = time.monotonic() - started
    time.sleep(quantum_s + 0.6)
    press(column, row)
    pressed_stop = time.monotonic() - started
    time.sleep(quantum_s + 1.13)
    press(column, row)
    rate, channels = recorder.finish()
    left = channels[0]
    quantum = stage.pack.quantum_frames(beats, rate)
    found = onsets(left, rate, threshold=0.02, quiet_ms=800)
    if len(found) < 2:
        raise Failure("pad %d-%d: expected a start and a restart, heard onsets at %s" % (column, row, found))
    first, again = found[0], found[1]
    print("pad %d-%d: pressed at %.2f s, sounded at %.3f s; stopped at %.2f s; restarted at %.3f s (quantum %.3f s)"
          % (column, row, pressed_first, first / rate, pressed_stop, again / rate, quantum_s))
    slack = 2 * SERVER_PERIOD * rate // 48000 + rate // 100
    if first / rate < pressed_first - 0.2 or first / rate > pressed_first + quantum_s + 0.5:
        raise Failure("the first start at %.3f s is not within one quantum after the press at %.2f s"
                      % (first / rate, pressed_first))
    off_grid = (again - first) % quantum
    if min(off_grid, quantum - off_grid) > slack:
        raise Failure("the restart is %d frames off the quantisation grid of the first start (quantum %d)"
                      % (min(off_grid, quantum - off_grid), quantum))
    # The loop must have stopped between the two starts, within a quantum of the press.
    between = left[first:again]
    span = sounding_spans(between, rate)
    if span is None:
        raise Failure("nothing sounded after the first start")
    stopped_at = (first + span[1]) / rate
    if stopped_at > pressed_stop + quantum_s + 0.5:
        raise Failure("the loop sounded until %.2f s, more than a quantum after the stopping press at %.2f s"
                      % (stopped_at, pressed_stop))
    if stopped_at < pressed_stop - 0.3:
        raise Failure("the loop went quiet at %.2f s, before the stopping press at %.2f s" % (stopped_at, pressed_stop))
    print("stopped sounding at %.2f s" % stopped_at)


def check_pads(stage):
    stage.start()
    launch_and_stop(stage, lambda c, r: stage.click(pad_id(c, r)))


def check_keys(stage):
    stage.start()

    def press(column, row):
        key = QWERTY_ROWS[row - 1][column - 1]
        stage.window.key(KEY_NAMES.get(key, key))
    launch_and_stop(stage, press)


def play_first_loop(stage):
    """Starts a looping pad (of the first column whose controls the page shows) and answers
    (column, loop seconds) once it sounds."""
    column, row, duration, _ = stage.pack.loops()[0]
    stage.layout.require(pad_id(column, row))
    stage.click(pad_id(column, row))

    def again():
        stage.click(pad_id(column, row))
        time.sleep(0.3)
        stage.click(pad_id(column, row))
    stage.wait_for_sound(retry=again)
    return column, duration


def check_stop_now(stage):
    """The top bar's stop at once: a playing loop goes quiet within a block or two of the
    click, without waiting for the next quantisation boundary (a quantum is two seconds
    here, so a stop that waited would mostly sound on well past the click)."""
    stage.start()
    stage.layout.require("stopAllNow")
    loops = stage.pack.loops()
    if not loops:
        raise Skip("the default pack has no looping pad")
    play_first_loop(stage)
    recorder = stage.recorder(3.0)
    started = time.monotonic()
    time.sleep(0.8)
    pressed = time.monotonic() - started
    stage.click("stopAllNow")
    rate, channels = recorder.finish()
    span = sounding_spans(channels[0], rate)
    if span is None or span[0] / rate > 0.3:
        raise Failure("the loop was not sounding before the click")
    stopped_at = span[1] / rate
    print("clicked stop at once at %.2f s, the loop sounded until %.3f s" % (pressed, stopped_at))
    if stopped_at > pressed + 0.2:
        raise Failure("the loop sounded until %.3f s, %.0f ms after the click at %.2f s"
                      % (stopped_at, 1000 * (stopped_at - pressed), pressed))
    if stopped_at < pressed - 0.3:
        raise Failure("the loop went quiet at %.3f s, before the click at %.2f s" % (stopped_at, pressed))


def level_over(stage, seconds):
    """The left output's RMS over a whole number of loops, so the loop's phase cancels out."""
    _, channels = stage.record(seconds + 0.25, skip=0.25)
    return loudness(channels[0])


def thumb_centre(stage, fader):
    """Where the fader draws its thumb: the middle of the bright rows (the thumb's rim and
    line; the track is dark) down the fader's centre, and the thumb's height."""
    pixel = stage.window.photograph(stage.world.path("fader.png"))
    x = fader["x"] + fader["width"] // 2
    # The page may lay the strips out a little taller on the program's window than in the
    # layout read in-process: the search reaches past the bottom, short of the stop button.
    rows = range(fader["y"], min(stage.window.height, fader["y"] + fader["height"] + 28))
    bright = [y for y in rows if sum(pixel(x, y)) > 300]
    if not bright:
        raise Failure("no thumb drawn on the fader")
    middle = bright[len(bright) // 2]
    thumb = [y for y in bright if abs(y - middle) <= 14]
    return (thumb[0] + thumb[-1]) / 2.0, thumb[-1] - thumb[0] + 1


def check_fader(stage):
    stage.start()
    loops = stage.pack.loops()
    if not loops:
        raise Skip("the default pack has no looping pad")
    name = "strip-%d-volume" % loops[0][0]
    stage.layout.require(name)
    column, duration = play_first_loop(stage)
    fader = stage.layout.element(name)
    # A double click puts the fader back to its default, the full level.
    stage.window.double_click(stage.at(name))
    time.sleep(0.5)
    full = level_over(stage, duration)
    at_full, thumb = thumb_centre(stage, fader)
    # Dragged down past its end, the thumb sits at the bottom of its travel: zero.
    x = fader["x"] + fader["width"] // 2
    stage.window.drag((x, int(at_full)), (x, fader["y"] + fader["height"] + 300))
    time.sleep(0.5)
    at_zero, _ = thumb_centre(stage, fader)
    if at_zero - at_full < fader["height"] / 2:
        raise Failure("the fader's thumb travels %.1f px only, from %.1f to %.1f" % (at_zero - at_full, at_full, at_zero))
    failures = []
    for share in (0.4, 0.6, 0.8):
        clicked = fader["y"] + int(share * fader["height"])
        stage.window.click((fader["x"] + fader["width"] // 2, clicked))
        time.sleep(0.5)
        level = level_over(stage, duration)
        centre, _ = thumb_centre(stage, fader)
        # A click puts the thumb's centre under the pointer.
        if abs(centre - clicked) > 3:
            failures.append("a click at y %d left the thumb's centre at %.1f" % (clicked, centre))
        shown = (at_zero - centre) / (at_zero - at_full)
        change = decibels(level / full)
        print("column %d: thumb (%d px) at %.1f of %.1f..%.1f shows %.3f = %.2f dB; the level changed by %.2f dB"
              % (column, thumb, centre, at_full, at_zero, shown, decibels(shown), change))
        if not 0.02 < shown < 1.0:
            failures.append("a click %d %% down the fader left its thumb at %.3f" % (100 * share, shown))
        elif abs(change - decibels(shown)) > 0.5:
            failures.append("the fader shows %.2f dB, the level changed by %.2f dB" % (decibels(shown), change))
    # Near the ends a few pixels are many decibels: a click there must put the thumb's centre
    # under the pointer too.
    for clicked in (int(at_full) + 6, int(at_zero) - 6):
        stage.window.click((x, clicked))
        time.sleep(0.5)
        centre, _ = thumb_centre(stage, fader)
        print("a click at y %d puts the thumb's centre at %.1f" % (clicked, centre))
        if abs(centre - clicked) > 2:
            failures.append("a click at y %d left the thumb's centre at %.1f" % (clicked, centre))
    if failures:
        raise Failure("; ".join(failures))


# Frequencies inside each of the columns' equaliser bands (low shelf under 200 Hz, the
# middle peak at 2 kHz, high shelf over 5 kHz), each band summed over a few bins.
BANDS = {"Low": (60, 90, 120), "Mid": (1800, 2000, 2200), "High": (8000, 10000, 12000)}


KEPT_BANDS = {"Low": ("High",), "Mid": ("Low", "High"), "High": ("Low",)}


def band_levels(channel, rate):
    part = channel[:rate]
    return {name: math.sqrt(sum(goertzel(part, rate, hz) ** 2 for hz in freqs)) for name, freqs in BANDS.items()}


def measurable(levels, band):
    """Whether a band holds enough of the loop's sound (within 26 dB of its loudest band) for
    a change of a few decibels in it to be told from the loop's own variation."""
    return levels[band] > 1e-4 and levels[band] >= 0.05 * max(levels.values())


def steady_band_levels(stage, duration, tolerance_db=1.5, tries=5):
    """The loop's band levels over a whole loop, once two loops in a row agree in every band
    that can be measured: the first passes after a start may not sound as the later ones
    do yet."""
    rate, channels = stage.record(duration + 0.25)
    levels = band_levels(channels[0], rate)
    for _ in range(tries):
        rate, channels = stage.record(duration + 0.25)
        again = band_levels(channels[0], rate)
        if all(abs(decibels(max(again[b], 1e-9) / max(levels[b], 1e-9))) <= tolerance_db
               for b in BANDS if measurable(again, b)):
            return again
        levels = again
    raise Failure("the loop's band levels did not settle over %d loops: %s" % (tries + 1, levels))


def check_kill(stage):
    stage.start()
    loops = stage.pack.loops()
    if not loops:
        raise Skip("the default pack has no looping pad")
    for band in BANDS:
        stage.layout.require("strip-%d-kill%s" % (loops[0][0], band))
    column, duration = play_first_loop(stage)
    failures = []
    for band in BANDS:
        before = steady_band_levels(stage, duration)
        stage.click("strip-%d-kill%s" % (column, band))
        time.sleep(0.3)
        rate, channels = stage.record(duration + 0.25)
        after = band_levels(channels[0], rate)
        stage.click("strip-%d-kill%s" % (column, band))
        time.sleep(0.3)
        drops = {name: decibels(max(after[name], 1e-9) / max(before[name], 1e-9)) for name in BANDS}
        print("kill %s on column %d: %s" % (band, column, ", ".join("%s %.1f dB" % d for d in drops.items())))
        if before[band] < 1e-4:
            raise Skip("the loop in column %d has nothing in the %s band to remove" % (column, band))
        if drops[band] > -20.0:
            failures.append("the %s kill lowered its band by %.1f dB only" % (band, drops[band]))
        # A shelf pulled to its floor reaches into the middle band; the far end must stay.
        for other in KEPT_BANDS[band]:
            if measurable(before, other) and abs(drops[other]) > 6.0:
                failures.append("the %s kill moved the %s band by %.1f dB" % (band, other, drops[other]))
    if failures:
        raise Failure("; ".join(failures))


def column_effect(stage, column):
    """(effect name, X, lock) the database holds for a column of the pack's default session."""
    rows = query(stage.world.database,
                 "SELECT e.name, c.effectXParam, c.effectLockParam FROM samplePackColumns c "
                 "JOIN sampleSessions s ON c.sampleSessionId = s.id LEFT JOIN effects e ON c.effectId = e.id "
                 "WHERE s.samplePackId = ? AND s.isDefault = 1 AND c.columnNo = ?", (stage.pack.id, column - 1))
    if not rows:
        raise Failure("the pack has no row for column %d" % column)
    return rows[0]


def master_effect(stage):
    return query(stage.world.database, "SELECT effectId FROM sampleSessions WHERE samplePackId = ? AND isDefault = 1",
                 (stage.pack.id,))


def check_effect(stage):
    """Hi-Pass, locked, at full X on the drum loop's column takes its low band down; the
    column's row keeps the effect, so it is heard again after a restart."""
    stage.start()
    stage.layout.require("sideTab-fx", "fx-preset-1", "fx-lock", "fx-x")
    column, duration = play_first_loop(stage)
    stage.layout.require("fx-slot-%d" % column)
    stage.show_pane("effects")
    stage.click("fx-slot-%d" % column)
    before = steady_band_levels(stage, duration)
    stage.click("fx-preset-1")
    time.sleep(0.3)
    stage.click("fx-lock")
    x, y = stage.at("fx-x")
    # The knob turns with a vertical drag: more than its whole range upwards puts X at 1.
    stage.window.drag((x, y), (x, y - 300), steps=20)
    time.sleep(0.5)
    # Kept to look at: the pane as the check left it.
    stage.window.photograph(os.path.join(stage.folder, "effect-set.png"))
    after = steady_band_levels(stage, duration)
    drop = decibels(max(after["Low"], 1e-9) / max(before["Low"], 1e-9))
    print("Hi-Pass on column %d: low band %.1f dB (%s -> %s)" % (column, drop, before, after))
    if drop > -10.0:
        raise Failure("the Hi-Pass lowered the low band by %.1f dB only" % drop)

    # At once: the program's end must write what it still had to save.
    stored = {}
    stage.restart(between=lambda: stored.update(column=column_effect(stage, column), master=master_effect(stage)))
    name, stored_x, locked = stored["column"]
    print("column %d's row after the restart: %s, X %s, lock %s" % (column, name, stored_x, locked))
    if (name or "").upper() != "HI-PASS" or stored_x is None or stored_x < 0.95 or locked != 1:
        raise Failure("column %d's row holds %s, X %s, lock %s" % (column, name, stored_x, locked))
    if stored["master"] != stage.pack.master_effect:
        raise Failure("the master's effect changed from %s to %s" % (stage.pack.master_effect, stored["master"]))
    play_first_loop(stage)
    again = steady_band_levels(stage, duration)
    back = decibels(max(again["Low"], 1e-9) / max(after["Low"], 1e-9))
    print("after the restart: low band %.1f dB from the locked effect's" % back)
    if abs(back) > 3.0 or decibels(max(again["Low"], 1e-9) / max(before["Low"], 1e-9)) > -10.0:
        raise Failure("after the restart the low band is %.1f dB from the locked effect's" % back)


def pad_drawn_colour(stage, column, row, path):
    """The colour the page draws at the centre of pad (column, row), counted from 1."""
    x, y = stage.at(pad_id(column, row))
    return stage.window.photograph(path)(x, y)


def check_packload(stage):
    """Another pack clicked in the collection replaces the grid; once its sample is
    read, its first pad sounds within 50 ms of a click (the test pack's pad starts at once,
    without quantise). The click's time is taken right before xdotool clicks, the sound's
    by the onset clock on the program's outputs; a recording checks that it is the sine."""
    sine = stage.world.path("sine.wav")
    write_sine(sine)
    added = {}

    def add_pack():
        added["id"] = add_sine_pack(stage.world.database, sine, last_loaded=False)
        added["names"] = [r[0] for r in query(stage.world.database, "SELECT name FROM samplePacks ORDER BY name")]

    stage.start(before_second=add_pack)
    stage.layout.require("sideTab-packs", "collection-browser", pad_id(1, 1), pad_id(2, 1))

    # Every pad of the starter pack holds a sample; the test pack's grid has one. The
    # starter's grid is waited for first: a page not drawn yet reads black, which any grid
    # would differ from, and the check would then time the starter's drum loop.
    def starter_drawn():
        colour = pad_drawn_colour(stage, 2, 1, stage.world.path("before.png"))
        if max(colour[:3]) < 16:
            return None
        time.sleep(0.3)
        return colour if pad_drawn_colour(stage, 2, 1, stage.world.path("before.png")) == colour else None
    starter_pad = wait_until(starter_drawn, 30, "the starter pack's grid drawn (pad 2-1)", step=0.2)
    stage.show_pane("collection")
    row = added["names"].index("Test Sine")

    def test_pack_shown():
        return pad_drawn_colour(stage, 2, 1, stage.world.path("loading.png")) != starter_pad
    # A click that comes before the collection's list is filled finds no row: the
    # performer clicks again.
    for attempt in range(3):
        stage.window.click(stage.layout.row_centre("collection-browser", row))
        try:
            wait_until(test_pack_shown, 10, "the test pack's grid in place of the starter's (pad 2-1 empty)")
            break
        except Failure:
            if attempt == 2:
                raise
            print("the collection's click changed no grid; clicking the row again")
    # Loaded means its sample is read: the pad is played and stopped once first (a press that
    # comes before the sample would wait for it).
    stage.click(pad_id(1, 1))
    stage.wait_for_sound()
    stage.click(pad_id(1, 1))
    wait_until(lambda: loudness(stage.record(0.5)[1][0]) < SOUND, 20, "the test pack's pad stopped")
    wait_settled(stage.program.process)

    clock = OnsetClock(stage.world.env, stage.outputs, threshold=0.02)
    try:
        recorder = stage.recorder(4.0)
        # The window found and the pointer on the pad first: looking them up takes several X
        # tools, which on two busy cores is most of a second that the click has not yet come.
        stage.window.move(stage.at(pad_id(1, 1)))
        time.sleep(0.5)
        clock.arm()
        clicked = time.monotonic()
        stage.window.click_where_pointer_is()
        sounded = clock.onset(3.0)
    finally:
        clock.close()
    rate, channels = recorder.finish()
    found = exact_onsets(channels[0], rate, threshold=0.02, quiet_ms=200)
    if sounded is None or not found:
        raise Failure("the test pack's first pad did not sound after the click")
    latency = sounded - clicked
    print("the test pack's first pad sounded %.1f ms after the click" % (1000 * latency))
    # What sounded first: a late sound of another pack's pad is that pack's, not a late pad.
    pitch = frequency(channels[0][found[0] + rate // 10:found[0] + rate // 2], rate)
    if abs(pitch - SINE_HZ) > 0.02 * SINE_HZ:
        raise Failure("the pad plays %.1f Hz, not the test pack's %.0f Hz sine" % (pitch, SINE_HZ))
    if latency > 0.050:
        raise Failure("the first pad sounded %.0f ms after the click" % (1000 * latency))
    if latency < -0.005:
        raise Failure("the first pad sounded %.0f ms before the click" % (-1000 * latency))


def beat_interval(stage, seconds=6.0):
    """The metronome's beat period in seconds, from its clicks' onsets: the median of the
    intervals, so that one cycle the capture or the program missed under load (a jump of a
    period) does not move it."""
    rate, channels = stage.record(seconds)
    found = exact_onsets(channels[0], rate, threshold=0.02, quiet_ms=100)
    if len(found) < 4:
        raise Failure("the metronome gave %d clicks in %.0f s" % (len(found), seconds))
    intervals = sorted(b - a for a, b in zip(found, found[1:]))
    return intervals[len(intervals) // 2] / rate, found, rate


def start_metronome(stage):
    stage.layout.require("metronome")
    stage.click("metronome")
    # The clock runs from the space bar (QWERTY layout's "StartStop").
    stage.window.key("space")
    time.sleep(0.5)


def check_metronome(stage):
    stage.start()
    start_metronome(stage)
    period, found, rate = beat_interval(stage)
    expected = 60.0 / stage.pack.bpm
    print("metronome: %d clicks, one every %.4f s (the pack's %.0f bpm: %.4f s)" % (len(found), period, stage.pack.bpm, expected))
    if abs(period - expected) > 0.01:
        raise Failure("the clicks come every %.4f s, not every beat (%.4f s)" % (period, expected))
    spread = max(abs((f - found[0]) / rate - round((f - found[0]) / rate / expected) * expected) for f in found)
    if spread > 0.01:
        raise Failure("a click is %.4f s off the beat" % spread)
    stage.click("metronome")
    time.sleep(0.3)
    rate, channels = stage.record(2.0)
    if loudness(channels[0]) > SOUND:
        raise Failure("the metronome went on clicking after it was switched off")


def check_tempo(stage):
    stage.start()
    stage.layout.require("tempoUp", "tempoDown", "tapTempo", "metronome")
    start_metronome(stage)
    base, _, _ = beat_interval(stage)
    bpm = 60.0 / base
    for _ in range(20):
        stage.click("tempoUp")
    time.sleep(0.5)
    up = 60.0 / beat_interval(stage)[0]
    for _ in range(40):
        stage.click("tempoDown")
    time.sleep(0.5)
    down = 60.0 / beat_interval(stage)[0]
    print("tempo: %.3f bpm, %.3f after 20 presses of +, %.3f after 40 of -" % (bpm, up, down))
    # A press is a tenth of a bpm (the buttons' tooltips): a press lost, or one counted twice,
    # is a tenth off.
    for name, got, expected in (("+", up, bpm + 2.0), ("-", down, bpm - 2.0)):
        if abs(got - expected) > 0.05:
            raise Failure("after the presses of %s the clock plays %.3f bpm, not %.3f" % (name, got, expected))
    # Taps every 0.6 s: 100 bpm.
    tapped = time.monotonic()
    for i in range(8):
        while time.monotonic() < tapped + 0.6 * i:
            time.sleep(0.002)
        stage.click("tapTempo")
    time.sleep(0.8)
    after_tap = 60.0 / beat_interval(stage)[0]
    print("tapped at 100 bpm: the clock plays %.2f bpm" % after_tap)
    if abs(after_tap - 100.0) > 3.0:
        raise Failure("after taps at 100 bpm the clock plays %.2f bpm" % after_tap)


def read_wav(path):
    with wave.open(path, "rb") as f:
        if f.getsampwidth() not in (2, 4):
            raise Failure("%s: %d-byte samples" % (path, f.getsampwidth()))
    return read_capture(path)


def check_record(stage):
    stage.start()
    stage.layout.require("record")
    recordings = os.path.join(stage.world.user_folder, "Recordings")
    column, duration = play_first_loop(stage)
    seconds = max(3.0, duration)
    recorder = stage.recorder(seconds + 3.0)
    time.sleep(0.5)
    stage.click("record")
    time.sleep(seconds + 0.5)
    stage.click("record")
    rate, heard = recorder.finish()

    def written():
        files = []
        for folder, _, names in os.walk(recordings):
            files += [os.path.join(folder, n) for n in names if n.lower().endswith(".wav")]
        return files or None
    files = wait_until(written, 20, "stems in %s" % recordings, step=0.2)
    stems = [read_wav(f) for f in sorted(files)]
    print("recorded %s" % ", ".join(os.path.relpath(f, recordings) for f in sorted(files)))
    length = min(len(s[1][0]) for s in stems)
    if length < rate * (seconds - 1.0):
        raise Failure("the stems hold %.2f s, the recording ran %.2f s" % (length / float(rate), seconds))
    mix = [sum(s[1][0][i] for s in stems) for i in range(length)]
    if stems[0][0] != rate:
        raise Failure("the stems are at %d Hz, the server at %d Hz" % (stems[0][0], rate))
    # What was heard, over a whole loop inside the recording: the same level and spectrum.
    window = int(duration * rate)
    mixed = mix[rate // 2: rate // 2 + window]
    heard_part = heard[0][rate * 2: rate * 2 + window]
    difference = decibels(loudness(mixed) / max(loudness(heard_part), 1e-9))
    print("stems' mix %.4f, heard %.4f: %.2f dB" % (loudness(mixed), loudness(heard_part), difference))
    if abs(difference) > 1.0:
        raise Failure("the stems' mix is %.2f dB from what was heard" % difference)
    mixed_bands, heard_bands = band_levels(mixed, rate), band_levels(heard_part, rate)
    for band in BANDS:
        if heard_bands[band] > 1e-3 and abs(decibels(mixed_bands[band] / max(heard_bands[band], 1e-9))) > 2.0:
            raise Failure("the stems' %s band is %.4f, what was heard %.4f" % (band, mixed_bands[band], heard_bands[band]))


def add_shot_recording(stage):
    """The screenshots' one recording, its file a second of sine in the Recordings folder."""
    folder = os.path.join(stage.world.user_folder, "Recordings")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "evening.wav")
    write_sine(path)
    name, date, duration = SHOT_RECORDING
    db = sqlite3.connect(stage.world.database)
    try:
        db.execute("INSERT INTO sessionRecordings (name, dateAdded, bpm, duration, size, filePath) VALUES (?, ?, 120, ?, ?, ?)",
                   (name, date, duration, os.path.getsize(path), path))
        db.commit()
    finally:
        db.close()


def recording_rows(stage):
    """(id, filePath) of every recording row; only while the program is down."""
    return query(stage.world.database, "SELECT id, filePath FROM sessionRecordings ORDER BY id")


def drawn_row_pixels(stage, name, row=0):
    """How many pixels of the recordings list's row are not its empty background."""
    stage.window.refresh()
    shot = stage.window.photograph(stage.world.path(name + ".png"))
    e = stage.layout.element("recordings-list")
    top = e["rowY"] + row * e["rowHeight"]
    # Every second pixel, clear of the row's border.
    return sum(1 for x in range(e["rowX"] + 2, e["rowX"] + e["rowWidth"] - 2, 2)
               for y in range(top + 2, top + e["rowHeight"] - 2, 2) if not close(shot(x, y), LIST_BACKGROUND, 8))


XDG_OPEN_STUB = """#!/bin/sh
# Stands in for the desktop's opener: notes what it was asked to open.
printf '%%s\n' "$1" >> '%s'
"""


def check_recordings(stage):
    """A recording made from the top bar appears in the REC pane as a drawn row and plays in
    the preview pad: with every grid pad stopped the output sounds once it is played, and
    goes quiet when the preview is stopped while the recording still runs. SHOW FILE opens
    the folder inside Recordings that holds the file; DELETE asks on the page, and its first
    button removes the row and its file (read after a restart: the running program keeps the
    database to itself)."""
    bin_folder = stage.world.path("bin")
    os.makedirs(bin_folder)
    opened = stage.world.path("opened.txt")
    stub = os.path.join(bin_folder, "xdg-open")
    with open(stub, "w") as f:
        f.write(XDG_OPEN_STUB % opened)
    os.chmod(stub, 0o755)
    stage.world.env["PATH"] = bin_folder + os.pathsep + stage.world.env.get("PATH", "")
    stage.start()
    stage.layout.require("record", "stopAllNow", "sideTab-rec", "recordings-list", "recordings-play", "recordings-stop",
                         "recordings-reveal", "recordings-details", "recordings-delete", "dialog-button-1")
    recordings = os.path.realpath(os.path.join(stage.world.user_folder, "Recordings"))
    stage.show_pane("recordings")
    # The pane may take a moment to be drawn in place of the pad editor.
    wait_until(lambda: drawn_row_pixels(stage, "empty-list") <= 20, 10, "the empty recordings list drawn", step=0.5)

    play_first_loop(stage)
    time.sleep(0.5)
    stage.click("record")
    time.sleep(4.0)
    stage.click("record")
    stage.click("stopAllNow")

    def written():
        files = []
        for folder, _, names in os.walk(recordings):
            files += [os.path.join(folder, n) for n in names if n.lower().endswith(".wav")]
        return sorted(files) or None
    files = wait_until(written, 20, "the recording's files in %s" % recordings, step=0.2)
    print("recorded %s" % ", ".join(os.path.relpath(f, recordings) for f in files))
    wait_until(lambda: drawn_row_pixels(stage, "list") > 200, 20, "the recording drawn as the list's first row", step=0.5)
    _, channels = stage.record(1.0)
    if loudness(channels[0]) > SOUND:
        raise Failure("the program still sounds after the stop at once (%.4f)" % loudness(channels[0]))

    # The preview plays the recording once: STOP comes well before its end.
    length = max(len(channels[0]) / float(rate) for rate, channels in (read_wav(f) for f in files))
    if length < 2.5:
        raise Failure("the recording holds %.2f s, it ran 4 s" % length)
    stage.window.click(stage.layout.row_centre("recordings-list", 0))
    time.sleep(0.3)
    recorder = stage.recorder(length + 1.0)
    time.sleep(0.3)
    played = time.monotonic()
    stage.click("recordings-play")
    time.sleep(length / 2)
    stopped = time.monotonic()
    stage.click("recordings-stop")
    rate, channels = recorder.finish()

    # Where the sound lies is read from the recording itself: jack_capture's stamp of its
    # first frame can come a second late, which would put PLAY and STOP in the wrong place.
    size, values = envelope(channels[0], rate, window_ms=20)
    loud = [i for i, v in enumerate(values) if v > SOUND]
    if not loud:
        raise Failure("the output stays silent after PLAY")
    start, end = loud[0] * size / rate, (loud[-1] + 1) * size / rate
    total, asked = len(channels[0]) / rate, stopped - played
    playing = loudness(channels[0][int(start * rate):int(end * rate)])
    print("sound from %.2f s to %.2f s of the %.2f s capture (level %.4f); STOP came %.2f s after PLAY"
          % (start, end, total, playing, asked))
    # The capture runs 0.3 s before PLAY is clicked.
    if start < 0.2:
        raise Failure("the output sounds from the capture's start (%.2f s), before PLAY" % start)
    if playing < SOUND:
        raise Failure("the output stays silent after PLAY (%.4f)" % playing)
    # The preview starts a little after its click (it opens the file); STOP ends it at once.
    if end - start > asked + 0.4 or total - end < 0.3:
        raise Failure("the output still sounds after STOP (%.2f s of sound, STOP after %.2f s)" % (end - start, asked))

    stage.click("recordings-reveal")
    shown = wait_until(lambda: os.path.exists(opened) and open(opened).read().split("\n")[0], 10, "the opener called")
    folder = os.path.realpath(shown)
    print("SHOW FILE opened %s" % shown)
    if not (folder == recordings or folder.startswith(recordings + os.sep)) or not os.path.isdir(folder):
        raise Failure("SHOW FILE opened %s, not a folder in %s" % (shown, recordings))
    if not any(os.path.dirname(os.path.realpath(f)) == folder for f in files):
        raise Failure("SHOW FILE opened %s, which holds none of the recorded files" % shown)

    # DETAILS opens the recording's own dialog over the page; Escape closes it again.
    stage.click("recordings-details")
    dialog = wait_until(lambda: shown_window_titled(stage, "Record"), 10, "the Record dialog shown", step=0.3)
    if dialog[3] < 640 or dialog[4] < 480:
        raise Failure("the Record dialog is %dx%d, smaller than its 640x480 panel" % (dialog[3], dialog[4]))
    time.sleep(0.5)
    shot = photograph(stage.world.env, dialog, os.path.join(stage.folder, "recording-details.png"))
    # The bottom row's third button, "Youtube", is drawn in its red.
    third = int(round((dialog[3] - 20) / 3.0))
    red = shot(2 * third + 20 + (third - 20) // 2, dialog[4] - 45)
    if not (red[0] > 150 and red[1] < 90 and red[2] < 90):
        raise Failure("the Record dialog's Youtube button is drawn %s, not red" % (red,))
    # A click on the facts (no field takes it) gives the dialog the keyboard; Escape is its close.
    run(["xdotool", "mousemove", str(dialog[1] + dialog[3] - 40), str(dialog[2] + 100), "click", "1"], stage.world.env)
    time.sleep(0.3)
    run(["xdotool", "key", "Escape"], stage.world.env)
    wait_until(lambda: not shown_window_titled(stage, "Record"), 10, "the Record dialog closed", step=0.3)

    stage.click("recordings-delete")
    time.sleep(0.5)
    stage.click("dialog-button-1")
    if len(files) == 1:
        wait_until(lambda: drawn_row_pixels(stage, "after-delete") <= 20, 10, "the deleted recording's row gone from the list",
                   step=0.5)
    else:
        time.sleep(1.0)
    found = {}

    def read_rows():
        found["rows"] = recording_rows(stage)
    stage.restart(between=read_rows)
    named = [os.path.realpath(path) for _, path in found["rows"]]
    left = [f for f in files if os.path.exists(f)]
    print("after DELETE: %d rows, %d of %d files" % (len(named), len(left), len(files)))
    if len(left) != len(files) - 1:
        raise Failure("DELETE left %d of the %d recorded files" % (len(left), len(files)))
    gone = [f for f in files if not os.path.exists(f)][0]
    if os.path.realpath(gone) in named:
        raise Failure("a row still names the deleted file %s" % gone)
    if sorted(named) != sorted(os.path.realpath(f) for f in left):
        raise Failure("the rows name %s, the files left are %s" % (named, left))


def shown_window_titled(stage, title):
    """The viewable top-level window of that title, as (id, x, y, width, height), or None."""
    tree = run(["xwininfo", "-root", "-tree"], stage.world.env, check=False)
    for line in tree.splitlines():
        if '"%s":' % title not in line:
            continue
        wid = line.split()[0]
        info = run(["xwininfo", "-id", wid], stage.world.env, check=False)
        if "IsViewable" not in info:
            continue
        values = dict(l.strip().split(":", 1) for l in info.splitlines() if ":" in l)
        return (wid, int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))
    return None


def stable_photograph(stage, path):
    """A photograph taken twice, 0.5 s apart, until the two agree and no other window (the
    splash) lies over the page: the page at rest."""
    wait_until(lambda: not stage.window.others_shown(), 60, "the splash and other windows to go", step=0.5)

    def same():
        stage.window.refresh()
        first = stage.window.photograph(path + ".a.png")
        time.sleep(0.5)
        second = stage.window.photograph(path)
        return all(first(x, y) == second(x, y) for x in range(0, stage.window.width, 37)
                   for y in range(0, stage.window.height, 29))
    wait_until(same, 30, "the page at rest", step=0.2)


def differing_pixels(env, reference, shot):
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", PICTURE_FUZZ, reference, shot, "null:"], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        return float(result.stderr.split()[0])
    except (ValueError, IndexError):
        raise Failure("compare could not read %s and %s: %s" % (reference, shot, result.stderr))


AUTOPILOT_IDS = ("ap-start", "ap-model-0", "ap-model-1", "ap-model-2")
LIGHT_SHOW_IDS = ("ls-start", "ls-model-0", "ls-model-1", "ls-model-2", "ls-model-3")


def face(shot, element):
    """A button's face as drawn: inside its left edge, clear of its text and its border."""
    return shot(element["x"] + 5, element["y"] + element["height"] // 2)


def lit(colour):
    """Whether a button's face is lit: in the playing green (a start button) or the accent
    amber (a chosen model), the pointer over it or not; unlit faces are a dark blue grey."""
    r, g, b = colour
    return (g > r + 60 and g > b + 40) or (r > 200 and r > b + 100)


def lit_buttons(stage, ids, name):
    shot = stage.window.photograph(stage.world.path(name + ".png"))
    return {i: lit(face(shot, stage.layout.element(i))) for i in ids}


def wait_lit(stage, expected, what):
    """Waits until the buttons are drawn lit or unlit as expected ({id: lit})."""
    seen = {}

    def drawn():
        seen.update(lit_buttons(stage, expected, "buttons"))
        return seen == expected
    try:
        wait_until(drawn, 5, what, step=0.2)
    except Failure:
        raise Failure("%s: drawn lit %s, expected %s" % (what, seen, expected))


def check_autopilot(stage):
    """From silence, the autopilot chosen and started on the AUTO pane plays the pack's pads
    by itself; its start button is lit while it runs and only the chosen model's button is
    lit. Stopped, it launches nothing more (the looping pads it started are left playing, to
    the performer): once the pads are stopped the output stays silent over two of its steps.
    The chosen model is still chosen after a restart."""
    stage.start()
    stage.layout.require("stopAllNow", *AUTOPILOT_IDS)
    stage.show_pane("shows")
    model = 1
    _, channels = stage.record(1.0)
    if loudness(channels[0]) > SOUND:
        raise Failure("the program sounds before the autopilot starts")
    stage.click("ap-model-%d" % model)
    wait_lit(stage, {"ap-start": False, "ap-model-0": False, "ap-model-1": True, "ap-model-2": False},
             "the chosen model lit, the autopilot not running")
    stage.click("ap-start")
    started = time.monotonic()
    stage.wait_for_sound(timeout=30)
    print("the autopilot sounded %.1f s after its start" % (time.monotonic() - started))
    wait_lit(stage, {"ap-start": True, "ap-model-%d" % model: True}, "the running autopilot lit")

    stage.click("ap-start")
    wait_lit(stage, {"ap-start": False}, "the stopped autopilot unlit")
    # Its steps are eight beats: a stop that did not take would launch again within one.
    step = 8 * 60.0 / stage.pack.bpm
    stage.click("stopAllNow")
    time.sleep(0.5)
    _, channels = stage.record(2 * step + 1.0)
    quiet = loudness(channels[0])
    print("after the stop and the pads' stop: level %.4f over %.1f s" % (quiet, 2 * step + 1.0))
    if quiet > SOUND:
        raise Failure("the stopped autopilot still launches pads (level %.4f)" % quiet)

    stage.restart()
    stage.show_pane("shows")
    wait_lit(stage, {"ap-start": False, "ap-model-0": False, "ap-model-1": True, "ap-model-2": False},
             "after a restart, the chosen model lit")


def pad_colours(stage, name):
    shot = stage.window.photograph(stage.world.path(name + ".png"))
    colours = {}
    for column in range(1, 11):
        for row in range(1, 11):
            x, y = stage.at(pad_id(column, row))
            colours[(column, row)] = shot(x, y)
    return colours


def changed_pads(rest, now):
    return sorted(pad for pad in rest if not close(rest[pad], now[pad], tolerance=12))


def check_lightshow(stage):
    """A light show started on the AUTO pane changes the pads' drawn colours, row after row
    (the chosen show runs a lit row from the top to the bottom), again and again while it is
    on; stopped, every pad comes back to its colour at rest."""
    stage.start(needs_pack=False)
    stage.layout.require(*LIGHT_SHOW_IDS + tuple(pad_id(c, r) for c in range(1, 11) for r in range(1, 11)))
    stage.show_pane("shows")
    stable_photograph(stage, stage.world.path("rest-page.png"))
    rest = pad_colours(stage, "rest")
    stage.click("ls-model-1")
    wait_lit(stage, {"ls-start": False, "ls-model-0": False, "ls-model-1": True}, "the chosen show lit")
    stage.click("ls-start")
    wait_lit(stage, {"ls-start": True}, "the running show lit")
    # One show lasts well under a second: changes seen over three seconds come from its
    # repeats.
    rows = set()
    changed_at = []
    started = time.monotonic()
    while time.monotonic() < started + 3.0:
        changed = changed_pads(rest, pad_colours(stage, "show"))
        if changed:
            changed_at.append(time.monotonic() - started)
            rows.update(row for _, row in changed)
    print("the show changed the pads of rows %s in photographs at %s s"
          % (sorted(rows), ", ".join("%.2f" % t for t in changed_at)))
    if len(rows) < 3 or not changed_at or changed_at[-1] - changed_at[0] < 2.0:
        raise Failure("the running show changed the pads of rows %s in photographs at %s s"
                      % (sorted(rows), changed_at))

    stage.click("ls-start")
    wait_lit(stage, {"ls-start": False}, "the stopped show unlit")
    time.sleep(1.0)
    stable_photograph(stage, stage.world.path("after-page.png"))
    after = changed_pads(rest, pad_colours(stage, "after"))
    if after:
        raise Failure("after the show, pads %s are not drawn as at rest" % after)


def check_screenshots(stage, make_references):
    stage.layout.require("pad-1-1", "tempo", "strip-1-volume", "master-volume", "padEdit-playMode")
    # The recordings pane lists one fixed recording, its date shown in UTC.
    stage.world.env["TZ"] = "UTC"
    stage.start(needs_pack=False, before_second=lambda: add_shot_recording(stage))
    failures = []
    shots = [("page", size, None) for size in SIZES] + [("pane-" + pane, SIZES[0], pane) for pane in PANE_SHOTS]
    for name, (width, height), pane in shots:
        stage.window.resize(width, height)
        if pane is not None:
            stage.show_pane(pane)
        shot = os.path.join(stage.folder, "%s-%dx%d.png" % (name, width, height))
        stable_photograph(stage, shot)
        reference = os.path.join(REFERENCES, "%s-%dx%d.png" % (name, width, height))
        if make_references:
            shutil.copyfile(shot, reference)
            print("reference %s written" % reference)
            continue
        if not os.path.exists(reference):
            raise Failure("no reference picture %s (run with --make-references)" % reference)
        size = run(["identify", "-format", "%wx%h", reference], stage.world.env).strip()
        if size != "%dx%d" % (width, height):
            failures.append("the reference %s is %s" % (reference, size))
            continue
        share = differing_pixels(stage.world.env, reference, shot) / (width * height)
        print("%s %dx%d: %.3f %% of the pixels differ from the reference (kept as %s)" % (name, width, height, 100 * share, shot))
        if share > PICTURE_TOLERANCE:
            run(["compare", "-fuzz", PICTURE_FUZZ, reference, shot, shot.replace(".png", "-difference.png")],
                stage.world.env, check=False)
            failures.append("%s %dx%d differs from its reference in %.2f %% of its pixels" % (name, width, height, 100 * share))
    if failures:
        raise Failure("; ".join(failures))


# The notices' area of the page at 1280 x 800 (its style sheet places it) and the colour of an
# error notice's bar.
NOTICE_AREA = (0.70, 0.38, 0.99, 0.98)
NOTICE_ERROR_BAR = (0xff, 0x4d, 0x5e)


def notices_logged(program, text):
    """The program's log lines of notices that hold the text."""
    return [line for line in program.output().splitlines() if line.startswith("Notice: ") and text in line]


def notice_bar_pixels(stage, path):
    """How many pixels of the notices' area have an error notice's bar colour."""
    # The program may have put its window anew since it was found.
    stage.window.refresh()
    stable_photograph(stage, path)
    pixels = stage.window.photograph(path)
    left, top, right, bottom = (int(f * n) for f, n in zip(NOTICE_AREA, (stage.window.width, stage.window.height) * 2))
    return sum(1 for x in range(left, right) for y in range(top, bottom) if close(pixels(x, y), NOTICE_ERROR_BAR, 12))


def check_nodevice(stage):
    """Started without any JACK server to play through, the program says so on its page, with
    its advice, as an error notice (and in its log), and opens no message box."""
    # A server name nothing runs under: another test's server must not be found instead.
    stage.world.env["JACK_DEFAULT_SERVER"] = "quelbrane-nodevice-test"
    first_start(stage.exe, stage.world)
    stage.program = Program(stage.exe, stage.world.env, stage.world.path("nodevice.txt"))
    stage.window = Window(stage.program, stage.world.env)
    stage.window.resize(1280, 800)
    wait_settled(stage.program.process)
    wait_until(lambda: notices_logged(stage.program, "Check your audio settings"), 30, "the no-device notice in the log")
    bar = notice_bar_pixels(stage, os.path.join(stage.folder, "nodevice.png"))
    if bar < 150:
        raise Failure("no error notice is drawn at the bottom right (%d pixels of its bar):\n%s" % (bar, stage.program.output()))
    shown = stage.window.others_shown()
    if shown:
        raise Failure("another window shows beside the page: %s" % shown)


def check_baddrop(stage):
    """A text file named like a sound, dragged from the page's files list onto a pad: the
    program logs and draws a notice with the load error's text, shows no other window, and
    the pad keeps its sample in the database."""
    stage.layout.require("collection-files", "collection-tab-files", pad_id(2, 1))
    music = os.path.join(stage.world.env["HOME"], "Music")
    os.makedirs(music, exist_ok=True)
    # A readable sound beside it, sorted before it, so the row dragged is the one named.
    write_sine(os.path.join(music, "a sine.wav"))
    with open(os.path.join(music, "broken.wav"), "w") as f:
        f.write(("not a sound " * 86)[:1024])
    stage.start()
    pad_before = pad_track(stage, 1, 0)
    stage.show_pane("collection")
    click_until_changes(stage, stage.at("collection-tab-files"), "collection-files")
    stage.window.photograph(os.path.join(stage.folder, "baddrop-files.png"))
    rows = sorted(name for name in os.listdir(music) if name.lower().endswith((".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3")))
    stage.window.drag(stage.layout.row_centre("collection-files", rows.index("broken.wav")), stage.at(pad_id(2, 1)))
    wait_until(lambda: notices_logged(stage.program, "Unknown Format"), 30, "the load error's notice in the log")
    bar = notice_bar_pixels(stage, os.path.join(stage.folder, "baddrop.png"))
    if bar < 150:
        raise Failure("no error notice is drawn at the bottom right (%d pixels of its bar)" % bar)
    shown = stage.window.others_shown()
    if shown:
        raise Failure("another window shows beside the page: %s" % shown)
    if pad_track(stage, 1, 0) != pad_before:
        raise Failure("the pad's sample changed: %s, was %s" % (pad_track(stage, 1, 0), pad_before))


def pad_track(stage, column, row):
    """The loaded pack's loop pad (0-based column and row) and its track, as the database holds them."""
    return query(stage.world.database,
                 "SELECT p.sampleTrackId, t.filePath FROM samplePads p JOIN sampleGrids g ON p.sampleGridId = g.id "
                 "JOIN sampleSessions s ON g.sampleSessionId = s.id LEFT JOIN sampleTracks t ON p.sampleTrackId = t.id "
                 "WHERE s.samplePackId = ? AND s.isDefault = 1 AND g.gridType = 0 AND p.columnNo = ? AND p.rowNo = ?",
                 (stage.pack.id, column, row))


def sqlite(stage, sql):
    """The rows the sqlite3 command-line tool reads from the program's database, each a
    list of texts (the program must be down: it keeps its database to itself)."""
    if shutil.which("sqlite3") is None:
        raise Failure("missing sqlite3 (scripts/setup installs it)")
    text = run(["sqlite3", "-readonly", "-batch", "-noheader", "-separator", "\t", stage.world.database, sql], stage.world.env)
    return [line.split("\t") for line in text.splitlines()]


def starter_loop_grid(database, pack):
    """The pack's default session and its loop grid as the collection's lists show them:
    (the pack's row among the packs by name, the session's row, the grid's row, the grid's id)."""
    packs = [r[0] for r in query(database, "SELECT id FROM samplePacks ORDER BY name")]
    sessions = [r[0] for r in query(database, "SELECT id FROM sampleSessions WHERE samplePackId = ? ORDER BY id", (pack,))]
    default = query(database, "SELECT id FROM sampleSessions WHERE samplePackId = ? AND isDefault = 1", (pack,))[0][0]
    grids = query(database, "SELECT id, gridType FROM sampleGrids WHERE sampleSessionId = ? ORDER BY id", (default,))
    loop = [i for i, (_, kind) in enumerate(grids) if kind == 0][0]
    return packs.index(pack), sessions.index(default), loop, grids[loop][0]


def area_pixels(stage, id, path):
    """The pixels of an element's area of the page, every second one."""
    pixels = stage.window.photograph(path)
    e = stage.layout.element(id)
    return [pixels(x, y) for y in range(e["y"], e["y"] + e["height"], 2) for x in range(e["x"], e["x"] + e["width"], 2)]


def click_until_changes(stage, at, id):
    """Clicks at a place until the element's area (a list, the dialog's) shows something
    else: a click that meets the program busy (loading what the click before chose) is lost."""
    path = stage.world.path("list.png")
    stage.window.move(at)
    time.sleep(0.5)
    # The area at rest first: a pane still being drawn in place of another would pass for
    # the click's change.
    shown = area_pixels(stage, id, path)
    for _ in range(20):
        time.sleep(0.5)
        again = area_pixels(stage, id, path)
        if share_differing(shown, again) <= 0.001:
            break
        shown = again
    for _ in range(5):
        stage.window.click(at)
        wait_settled(stage.program.process)
        time.sleep(1.5)
        if share_differing(shown, area_pixels(stage, id, path)) > 0.01:
            return
    raise Failure("%s did not change after a click at %s" % (id, at))


def open_pads_list(stage, rows):
    """PACKS: the pack's row, its session's, its grid's; the list shows the grid's pads."""
    stage.show_pane("collection")
    for row in rows:
        click_until_changes(stage, stage.layout.row_centre("collection-browser", row), "collection-browser")


def check_trackdrop(stage):
    """PACKS: the starter pack, its session, its loop grid; the first row of the grid's pads
    list (sorted by the track's name) dragged onto pad 2-1: after a restart the sqlite3 tool
    reads that track at the pad's place in the loop grid (column 1, row 0)."""
    stage.layout.require("sideTab-packs", "collection-browser", pad_id(2, 1))
    found = {}

    def read_pads():
        pack = DefaultPack(stage.world.database, stage.world.user_folder)
        found["rows"] = starter_loop_grid(stage.world.database, pack.id)
        grid = found["rows"][3]
        # The pads list sorts by the track's name.
        found["pads"] = [(r[0], r[1]) for r in sqlite(stage, "SELECT p.sampleTrackId, t.name FROM samplePads p LEFT JOIN "
                                                       "sampleTracks t ON p.sampleTrackId = t.id WHERE p.sampleGridId = %d "
                                                       "ORDER BY t.name" % grid)]
        found["before"] = sqlite(stage, "SELECT sampleTrackId FROM samplePads WHERE sampleGridId = %d AND columnNo = 1 "
                                        "AND rowNo = 0" % grid)

    stage.start(before_second=read_pads)
    if not found["before"]:
        raise Skip("the starter pack's loop grid has no pad at column 1, row 0")
    before = found["before"][0][0]
    names = [name for _, name in found["pads"]]
    dragged, name = found["pads"][0]
    # Row 0 is known only when its name is the list's alone, and dropped it must change the pad.
    if names.count(name) != 1 or dragged == before:
        raise Skip("the loop grid's first pad by name is not one of its own name and another track than pad 2-1's")
    print("dragging row 0 (track %s, %s) onto pad 2-1 (track %s)" % (dragged, name, before))
    open_pads_list(stage, found["rows"][:3])
    # The list may open scrolled down by a row: the wheel brings its first row back in view.
    row = stage.layout.row_centre("collection-browser", 0)
    stage.window.move(row)
    for _ in range(5):
        stage.window.click(row, button=4)
    time.sleep(1.0)
    stage.window.photograph(os.path.join(stage.folder, "trackdrop-list.png"))
    stage.window.drag(row, stage.at(pad_id(2, 1)))
    # The pad's row is saved a moment after the change.
    time.sleep(6.0)
    held = {}

    def read_back():
        held["pad"] = sqlite(stage, "SELECT sampleTrackId FROM samplePads WHERE sampleGridId = %d AND columnNo = 1 "
                                    "AND rowNo = 0" % found["rows"][3])

    stage.restart(between=read_back)
    if held["pad"] != [[dragged]]:
        raise Failure("after the restart the loop grid's pad (column 1, row 0) holds %s, not track %s (was %s); the "
                      "first pads by name: %s" % (held["pad"], dragged, before, found["pads"][:5]))


def header_name_pixels(stage, path):
    """The pixels of the collection's header line with the loaded pack's name."""
    stage.window.refresh()
    stable_photograph(stage, path)
    pixels = stage.window.photograph(path)
    e = stage.layout.element("collection-packName")
    return [pixels(x, y) for y in range(e["y"], e["y"] + e["height"]) for x in range(e["x"], e["x"] + e["width"])]


def share_differing(a, b):
    return sum(1 for p, q in zip(a, b) if not close(p, q, 12)) / float(max(len(a), 1))


def answer_text_dialog(stage, text):
    """Types the text into the page's dialog field in place of what it holds, and answers
    with the first button."""
    stage.window.click(stage.at("dialog-edit"))
    stage.window.key("ctrl+a")
    stage.window.type_text(text)
    time.sleep(0.3)
    stage.window.click(stage.at("dialog-button-1"))
    time.sleep(1.0)


def check_collectionedit(stage):
    """The loaded pack renamed through the page's dialog: the header shows the new name and
    the sqlite3 tool reads it after a restart. SAVE AS makes a new pack of the session that
    is loaded (the header shows it) and kept. DELETE on it asks twice; answered OK, then
    Keep tracks, the pack is gone after a restart and its tracks stay."""
    stage.layout.require("collection-packName", "collection-rename", "collection-newFromSession", "collection-delete",
                         "dialog-edit", "dialog-button-1", "dialog-button-2", "dialog-button-3")
    stage.start()
    pack = stage.pack.id
    stage.show_pane("collection")
    shown = header_name_pixels(stage, os.path.join(stage.folder, "collectionedit-header-start.png"))

    click_until_changes(stage, stage.at("collection-rename"), "dialog-button-1")
    answer_text_dialog(stage, "Renamed Starter")
    renamed = header_name_pixels(stage, os.path.join(stage.folder, "collectionedit-header-renamed.png"))
    if share_differing(shown, renamed) < 0.01:
        raise Failure("the header shows the same name after the rename")
    names = {}
    stage.restart(between=lambda: names.update(pack=sqlite(stage, "SELECT name FROM samplePacks WHERE id = %d" % pack)))
    if names["pack"] != [["Renamed Starter"]]:
        raise Failure("after the restart the pack is named %s" % names["pack"])
    stage.show_pane("collection")
    if share_differing(renamed, header_name_pixels(stage, os.path.join(stage.folder, "collectionedit-header-restarted.png"))) > 0.01:
        raise Failure("after the restart the header does not show the new name")

    click_until_changes(stage, stage.at("collection-newFromSession"), "dialog-button-1")
    answer_text_dialog(stage, "Dropped Pack")
    time.sleep(2.0)
    made = header_name_pixels(stage, os.path.join(stage.folder, "collectionedit-header-made.png"))
    if share_differing(renamed, made) < 0.01:
        raise Failure("the header still shows the renamed pack after SAVE AS")
    kept = {}

    def read_made():
        kept["pack"] = sqlite(stage, "SELECT id FROM samplePacks WHERE name = 'Dropped Pack'")
        kept["loaded"] = sqlite(stage, "SELECT lastLoadedPackId FROM DBInfo WHERE id = 1")
        kept["packs"] = sqlite(stage, "SELECT count(*) FROM samplePacks")
        kept["tracks"] = sqlite(stage, "SELECT DISTINCT p.sampleTrackId FROM samplePads p JOIN sampleGrids g "
                                       "ON p.sampleGridId = g.id JOIN sampleSessions s ON g.sampleSessionId = s.id "
                                       "JOIN samplePacks k ON s.samplePackId = k.id WHERE k.name = 'Dropped Pack' "
                                       "AND p.sampleTrackId IS NOT NULL ORDER BY 1")

    stage.restart(between=read_made)
    if len(kept["pack"]) != 1 or not kept["tracks"]:
        raise Failure("after the restart %d packs are named Dropped Pack, with %d tracks" % (len(kept["pack"]), len(kept["tracks"])))
    if len(kept["pack"]) != 1:
        raise Failure("after the restart %d packs are named Dropped Pack" % len(kept["pack"]))
    made_id = int(kept["pack"][0][0])
    if kept["loaded"] != [[str(made_id)]]:
        raise Failure("the loaded pack is %s, not the new pack %d" % (kept["loaded"], made_id))
    stage.show_pane("collection")
    if share_differing(made, header_name_pixels(stage, os.path.join(stage.folder, "collectionedit-header-made-restarted.png"))) > 0.01:
        raise Failure("after the restart the header does not show the new pack")

    # The program's question, then the one about the tracks: "Keep tracks" is its last button.
    click_until_changes(stage, stage.at("collection-delete"), "dialog-button-1")
    stage.click("dialog-button-1")
    time.sleep(1.0)
    reset = query(stage.world.database, "SELECT resetFile FROM samplePacks WHERE id = ?", (made_id,))
    installed = bool(reset and reset[0][0] and os.path.join("Samples", "_default packs") in reset[0][0])
    stage.click("dialog-button-2" if installed else "dialog-button-3")
    time.sleep(2.0)
    gone = {}

    def read_gone():
        gone["pack"] = sqlite(stage, "SELECT id FROM samplePacks WHERE id = %d" % made_id)
        gone["packs"] = sqlite(stage, "SELECT count(*) FROM samplePacks")
        gone["renamed"] = sqlite(stage, "SELECT name FROM samplePacks WHERE id = %d" % pack)
        gone["tracks"] = sqlite(stage, "SELECT id FROM sampleTracks WHERE id IN (%s) ORDER BY 1"
                                % ",".join(str(int(t[0])) for t in kept["tracks"]))

    stage.restart(between=read_gone)
    if gone["pack"]:
        raise Failure("after the restart the deleted pack %d is still there" % made_id)
    if int(gone["packs"][0][0]) != int(kept["packs"][0][0]) - 1:
        raise Failure("%s packs after the deletion, %s before" % (gone["packs"], kept["packs"]))
    if gone["renamed"] != [["Renamed Starter"]]:
        raise Failure("the starter pack went with it: %s" % gone["renamed"])
    if gone["tracks"] != kept["tracks"]:
        raise Failure("kept, the pack's tracks %s are %s after the deletion" % (kept["tracks"], gone["tracks"]))


MIDI_CONTROLLER_DOCUMENT = """<?xml version="1.0" encoding="UTF-8"?>
<main>
  <version major="1" minor="0"/>
  <controller kind="midi">
    <id ID="4242"/>
    <properties Model="Check Pads" Manufacturer="Tarnweld" Version="1.0" Publisher="Tarnweld"
                PCDevice="Pads:Pads In" MacDevice="" HiRes="off"/>
    <icon Data=""/>
    <mappings>
      <input-mappings/>
      <output-mappings>
        <mapping>
          <control alias="fam(PadColumn%(column)d)[0x%(row)x].State" value="true"/>
          <midi type="Note" parameter="0x3c" channel="0x1" value="127"/>
        </mapping>
        <mapping>
          <control alias="fam(PadColumn%(column)d)[0x%(row)x].State" value="false"/>
          <midi type="Note" parameter="0x3c" channel="0x1" value="0"/>
        </mapping>
      </output-mappings>
    </mappings>
  </controller>
</main>
"""
PLAYING_LIGHT = "90 3c 7f"
OFF_LIGHT = "90 3c 00"


def check_midi_light(stage):
    """A MIDI controller on the JACK server, whose document in the user's controller folder
    lights one pad: that pad clicked with the mouse plays and its light on the controller
    goes on; clicked again, it stops and its light goes off."""
    tool = os.environ.get("QUELBRANE_JACK_MIDI_CONTROLLER", "")
    if not os.path.exists(tool):
        raise Skip("no JACK MIDI controller tool (QUELBRANE_JACK_MIDI_CONTROLLER)")
    log = stage.world.path("controller.txt")
    state = {}

    def before_second():
        column, row, _, _ = stage.pack.loops()[0]
        state["pad"] = (column, row)
        folder = os.path.join(stage.world.env["HOME"], ".config", MAKER, "Quelbrane", "Controllers", "Midi")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "4242.mappings"), "w") as document:
            document.write(MIDI_CONTROLLER_DOCUMENT % {"column": column, "row": row})
        # Its output port is the program's input "Pads:Pads In"; the program pairs its
        # input port with it, the client's only port the other way.
        state["tool"] = subprocess.Popen([tool, "Pads", "Pads In", "Pads Out", log], env=stage.world.env,
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def lines():
        try:
            with open(log) as received:
                return received.read().split("\n")
        except OSError:
            return []

    try:
        stage.start(before_second=before_second)
        column, row = state["pad"]
        stage.layout.require(pad_id(column, row))
        wait_until(lambda: "connected" in lines(), 30, "the program's MIDI ports connected to the controller's",
                   step=0.2)
        wait_until(lambda: OFF_LIGHT in lines(), 20, "the pad's light off on the controller at start", step=0.2)

        def light_after(click, light, what):
            before = len(lines())
            click()
            try:
                wait_until(lambda: light in lines()[before:], 20, what, step=0.1)
            except Failure as failure:
                raise Failure("%s; the controller received: %s" % (failure, ", ".join(lines()[before:])))

        # A click before the pack's samples were read finds the pad empty and plays
        # nothing (no light either); a pad that sounds without its light is the failure.
        quantum_s = stage.pack.quantize * 60.0 / stage.pack.bpm
        for _ in range(3):
            before = len(lines())
            stage.click(pad_id(column, row))
            time.sleep(quantum_s + 1.0)
            if PLAYING_LIGHT in lines()[before:]:
                break
            _, channels = stage.record(0.5)
            if loudness(channels[0]) > SOUND:
                raise Failure("the clicked pad plays, but the controller received only: %s\n%s"
                              % (", ".join(lines()[before:]), stage.program.output()))
        else:
            raise Failure("three clicks played neither the pad nor its light")
        light_after(lambda: stage.click(pad_id(column, row)), OFF_LIGHT, "the stopped pad's light going off")
        received = [line for line in lines() if line and line != "connected"]
        if received[-1] != OFF_LIGHT:
            raise Failure("the controller's last message is %s, not the light off" % received[-1])
    finally:
        if "tool" in state:
            state["tool"].terminate()
            try:
                state["tool"].wait(10)
            except subprocess.TimeoutExpired:
                state["tool"].kill()


CHECKS = {"pads": check_pads, "keys": check_keys, "fader": check_fader, "kill": check_kill, "tempo": check_tempo,
          "metronome": check_metronome, "record": check_record, "stopnow": check_stop_now, "effect": check_effect,
          "autopilot": check_autopilot, "lightshow": check_lightshow, "packload": check_packload,
          "trackdrop": check_trackdrop, "collectionedit": check_collectionedit, "nodevice": check_nodevice,
          "baddrop": check_baddrop, "recordings": check_recordings, "midilight": check_midi_light}


def main():
    # Room for the larger window on the test display.
    under_display(sys.argv, screen="2600x1600x24", own=True)
    name, exe, desktop_tests, folder = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]), sys.argv[4]
    make_references = "--make-references" in sys.argv[5:]
    os.makedirs(folder, exist_ok=True)
    stage = None
    try:
        check_tools()
        stage = Stage(exe, desktop_tests, folder)
        if name == "screenshots":
            check_screenshots(stage, make_references)
        elif name in CHECKS:
            CHECKS[name](stage)
        else:
            raise Failure("no check named %s (%s, screenshots)" % (name, ", ".join(CHECKS)))
        stage.stop()
        stage = None
        print("%s: passed" % name)
        return 0
    except Skip as skip:
        print("SKIPPED: %s" % skip)
        return SKIPPED
    except (Failure, subprocess.TimeoutExpired) as failure:
        print("FAILED: %s" % failure)
        if stage is not None and stage.program is not None:
            print(stage.program.output()[-4000:])
        return 1
    finally:
        if stage is not None:
            try:
                stage.stop()
            except Failure:
                pass


if __name__ == "__main__":
    sys.exit(main())
