#!/usr/bin/env python3
"""The instrument from the outside, as a musician meets it: the real program starts on the
test display with a JACK server of the test's own (its dummy driver, no sound card), shows
its skin, loads the pack the test put into a fresh sample database, plays the pack's pad when
the pad on the skin is clicked, stops and plays it again from the computer keyboard, and ends
on SIGTERM with status 0 and its settings kept.

The first start makes the sample database with the program's own schema (an empty library);
the test then adds a pack of one pad holding a sine of its own and names it the last loaded
pack, which the second start loads by itself. What the program sends to the server is
recorded with jack_capture and must be the sine: loud enough and at its pitch.

    pad_through_jack.py <quelbrane-demo executable> [<screenshot file>]
"""

import fcntl
import math
import os
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import wave

TITLE = "Quelbrane 2.0.3"
MAKER = "Tarnweld"
SINE_HZ = 440.0
SINE_AMPLITUDE = 0.5
SINE_RATE = 44100
SERVER_RATE = 48000
SERVER_PERIOD = 1024

# The skin's page, in window coordinates: the pad (96 x 96 below the 48-pixel bar, 16 in
# from the grid's edge), its face colour and the page's ground.
PAD_CENTRE = (16 + 48, 48 + 16 + 48)
PAD_FACE = (0xd8, 0x8a, 0x1e)
LOGO_MARK = ((24, 9), (0xf2, 0xa9, 0x3b))
GROUND = (0x10, 0x14, 0x1c)


class Failure(Exception):
    pass


def wait_until(condition, timeout, what, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    raise Failure("timed out after %g s waiting for %s" % (timeout, what))


def run(args, env, timeout=20, check=True):
    result = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=timeout, text=True)
    if check and result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (args[0], result.returncode, result.stdout))
    return result.stdout


class JackServer:
    """jackd with its dummy driver under a name of the test's own. Parallel JACK servers
    disturb each other's client opens, so it runs only while it holds the machine-wide lock
    the C++ JACK tests take too."""

    LOCK = os.path.join(tempfile.gettempdir(), "quelbrane-jack-tests.lock")

    def __init__(self, env):
        self.env = env
        self.process = None
        self.lock = open(self.LOCK, "a+")
        deadline = time.monotonic() + 120
        while True:
            try:
                fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise Failure("another test's JACK server held the lock for two minutes")
                time.sleep(0.05)

    def start(self):
        args = ["jackd", "--name", self.env["JACK_DEFAULT_SERVER"], "--realtime", "--timeout", "5000",
                "-d", "dummy", "--rate", str(SERVER_RATE), "--period", str(SERVER_PERIOD),
                "--capture", "2", "--playback", "2"]
        self.process = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def up():
            if self.process.poll() is not None:
                raise Failure("jackd ended at start (status %d)" % self.process.returncode)
            return "system:playback_1" in self.ports()
        wait_until(up, 20, "the JACK server's system ports", step=0.2)

    def ports(self):
        try:
            return run(["jack_lsp"], self.env, check=False).split()
        except subprocess.TimeoutExpired:
            return []

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        fcntl.flock(self.lock, fcntl.LOCK_UN)
        self.lock.close()


class Program:
    def __init__(self, exe, env, log_path):
        self.log = open(log_path, "w")
        self.log_path = log_path
        self.process = subprocess.Popen([exe], env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.env = env

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def alive(self):
        return self.process.poll() is None

    def window(self):
        """The program's window once it is viewable: (id, x, y, width, height)."""
        def find():
            if not self.alive():
                raise Failure("the program ended before showing its window (status %s):\n%s"
                              % (self.process.returncode, self.output()))
            tree = run(["xwininfo", "-root", "-tree"], self.env, check=False)
            for line in tree.splitlines():
                if '"%s":' % TITLE in line:
                    wid = line.split()[0]
                    info = run(["xwininfo", "-id", wid], self.env, check=False)
                    if "IsViewable" not in info:
                        continue
                    fields = {}
                    for entry in info.splitlines():
                        if ":" in entry:
                            key, _, value = entry.partition(":")
                            fields[key.strip()] = value.strip()
                    return (wid, int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                            int(fields["Width"]), int(fields["Height"]))
            return None
        return wait_until(find, 30, 'a window named "%s"' % TITLE, step=0.1)

    def terminate(self):
        """Ends the program the way a desktop session does; answers its exit status."""
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the program did not end within 60 s of SIGTERM:\n" + self.output())
        finally:
            self.log.close()

    def kill(self):
        if self.alive():
            self.process.kill()
            self.process.wait()


def udp_sockets(pid):
    """The UDP sockets the process holds (what Link's discovery and any other multicast
    would need)."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    found = []
    for table in ("udp", "udp6"):
        try:
            with open("/proc/%d/net/%s" % (pid, table)) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if len(fields) > 9 and fields[9] in inodes:
                        found.append("%s %s" % (table, fields[1]))
        except OSError:
            pass
    return found


def pixel_reader(shot):
    """The screenshot as a function from (x, y) to (r, g, b), read from a binary PPM."""
    with open(shot, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or int(parts[3]) != 255:
        raise Failure("unexpected screenshot format")
    width = int(parts[1])
    pixels = parts[4]
    return lambda x, y: tuple(pixels[3 * (y * width + x): 3 * (y * width + x) + 3])


def photograph(env, window, path):
    """The window's area of the screen as it is now."""
    _, x, y, w, h = window
    run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", path], env)
    run(["convert", path, path + ".ppm"], env)
    return pixel_reader(path + ".ppm")


def close(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def write_sine(path):
    """One second of a stereo sine: a whole number of cycles, so the loop has no seam."""
    frames = SINE_RATE
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(SINE_RATE)
        samples = bytearray()
        for i in range(frames):
            v = int(round(32767 * SINE_AMPLITUDE * math.sin(2 * math.pi * SINE_HZ * i / SINE_RATE)))
            samples += struct.pack("<hh", v, v)
        out.writeframes(bytes(samples))


def add_sine_pack(database, sine):
    """A pack of one session whose loop grid holds the sine on its first pad (column 0,
    row 0), looping at its own speed and started at once (no quantise), named the last
    loaded pack. Answers the pack's id."""
    db = sqlite3.connect(database)
    try:
        c = db.cursor()
        c.execute("INSERT INTO samplePacks (name, bpm, quantize, drumQuantize, isUser, productId) "
                  "VALUES ('Test Sine', 120, 0, 0, 1, 'com.test.sine')")
        pack = c.lastrowid
        c.execute("INSERT INTO sampleSessions (samplePackId, isDefault, columnCount, rowCount) VALUES (?, 1, 2, 2)", (pack,))
        session = c.lastrowid
        c.execute("INSERT INTO sampleGrids (sampleSessionId, gridType) VALUES (?, 0)", (session,))
        loop_grid = c.lastrowid
        c.execute("INSERT INTO sampleGrids (sampleSessionId, gridType) VALUES (?, 1)", (session,))
        for column in range(2):
            c.execute("INSERT INTO samplePackColumns (sampleSessionId, columnNo) VALUES (?, ?)", (session, column))
        c.execute("INSERT INTO sampleTracks (name, filePath, duration, bpm, beats) VALUES ('sine', ?, 1.0, 120, 2)", (sine,))
        track = c.lastrowid
        c.execute("INSERT INTO samplePads (sampleTrackId, sampleGridId, columnNo, rowNo, playModeId, quantize, "
                  "timeStretch, tempoFollow) VALUES (?, ?, 0, 0, 0, 0, 0, 0)", (track, loop_grid))
        c.execute("UPDATE DBInfo SET lastLoadedPackId = ? WHERE id = 1", (pack,))
        db.commit()
        return pack
    finally:
        db.close()


def read_capture(path):
    """The recording as (rate, [left...], [right...]) in -1..1."""
    with wave.open(path, "rb") as f:
        rate, channels, width, frames = f.getframerate(), f.getnchannels(), f.getsampwidth(), f.getnframes()
        raw = f.readframes(frames)
    if width == 2:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(raw) // 2), raw)]
    elif width == 4:
        values = [v / 2147483648.0 for v in struct.unpack("<%di" % (len(raw) // 4), raw)]
    else:
        raise Failure("unexpected capture sample width %d" % width)
    return rate, [values[i::channels] for i in range(channels)]


def loudness(channel):
    return math.sqrt(sum(v * v for v in channel) / max(1, len(channel)))


def frequency(channel, rate):
    """The pitch from the rising zero crossings, interpolated between samples."""
    crossings = []
    for i in range(1, len(channel)):
        a, b = channel[i - 1], channel[i]
        if a < 0.0 <= b:
            crossings.append(i - 1 + (-a / (b - a) if b != a else 0.0))
    if len(crossings) < 3:
        return 0.0
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def main():
    exe = os.path.abspath(sys.argv[1])
    shot = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1600x1200x24", sys.executable] + sys.argv)
    for tool in ("jackd", "jack_capture", "jack_lsp", "xdotool", "xwininfo", "import", "convert", "identify"):
        if shutil.which(tool) is None:
            print("missing %s (scripts/setup installs it)" % tool)
            return 1

    work = tempfile.mkdtemp(prefix="quelbrane-e2e-")
    env = dict(os.environ)
    env["HOME"] = os.path.join(work, "home")
    for inherited in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_MUSIC_DIR"):
        env.pop(inherited, None)
    os.makedirs(env["HOME"])
    # A server of the test's own that nothing else meets; libjack never starts one itself.
    # One name for every run (the machine lock keeps runs apart): JACK keeps a machine-wide
    # table of eight server names and reclaims a dead server's entry only for its own name,
    # so a name per run would fill the table after a few killed runs.
    env["JACK_DEFAULT_SERVER"] = "quelbrane-pad-test"
    env["JACK_NO_START_SERVER"] = "1"
    env["JACK_NO_AUDIO_RESERVATION"] = "1"
    # The interface language picks the keyboard layout the key presses below are written for.
    env.pop("LC_ALL", None)
    env["LC_MESSAGES"] = "en_US.UTF-8"

    user_folder = os.path.join(env["HOME"], "Music", MAKER)
    database = os.path.join(user_folder, "quelbrane.quelbranedb")
    settings = os.path.join(env["HOME"], ".config", MAKER, "Quelbrane", "Quelbrane.settings")

    server = JackServer(env)
    program = None
    try:
        server.start()

        # First start: the program makes its user folder and an empty sample library.
        program = Program(exe, env, os.path.join(work, "first.txt"))
        program.window()
        status = program.terminate()
        if status != 0:
            raise Failure("the first run ended with status %d:\n%s" % (status, program.output()))
        if not os.path.isfile(database):
            raise Failure("no sample database at %s after the first run" % database)
        print("first run: sample database made, clean shutdown")

        sine = os.path.join(user_folder, "Test Sine", "sine.wav")
        os.makedirs(os.path.dirname(sine))
        write_sine(sine)
        pack = add_sine_pack(database, sine)
        print("pack %d with %s added" % (pack, sine))

        # Second start: the pack comes back by itself.
        program = Program(exe, env, os.path.join(work, "second.txt"))
        program.window()

        picture_path = shot or os.path.join(work, "window.png")

        # The window may still be moved to its stored place and size: each look finds it anew.
        def skin_drawn():
            window = program.window()
            pixel = photograph(env, window, picture_path)
            return (window, pixel) if close(pixel(*PAD_CENTRE), PAD_FACE) else None
        window, pixel = wait_until(skin_drawn, 20, "the skin's pad on the window", step=0.2)
        wid, _, _, w, h = window
        checks = [("the pad's face", PAD_CENTRE, PAD_FACE), ("the logo's mark", LOGO_MARK[0], LOGO_MARK[1]),
                  ("the page's ground", (w - 5, h - 5), GROUND)]
        for name, (px, py), expected in checks:
            if not close(pixel(px, py), expected):
                raise Failure("%s at %d,%d is %s, not %s" % (name, px, py, pixel(px, py), expected))
        print("the skin's page is drawn on the %dx%d window: pad, logo and ground" % (w, h))

        def program_ports():
            ports = [p for p in server.ports() if not p.startswith("system:")]
            return ports if len(ports) >= 2 else None
        ports = wait_until(program_ports, 20, "the program's JACK ports", step=0.2)
        outputs = [p for p in ports if "out" in p.split(":", 1)[1]][:2]
        if len(outputs) < 2:
            raise Failure("the program's JACK ports have no two outputs: %s" % ports)
        print("the program's outputs: %s" % ", ".join(outputs))
        # Nothing may multicast outside a network namespace: Link stays off in a test.
        sockets = udp_sockets(program.process.pid)
        if sockets:
            raise Failure("the program holds UDP sockets: %s" % ", ".join(sockets))

        # A click toggles the pad's "Play": the first presses it, the next lets it go (a
        # looping pad keeps playing). A press before the pack's sample has been read finds an
        # empty pad and plays nothing; then the pad is let go and pressed again.
        capture = os.path.join(work, "capture.wav")

        def click():
            run(["xdotool", "mousemove", "--window", wid, str(PAD_CENTRE[0]), str(PAD_CENTRE[1]), "click", "1"], env)

        def record():
            if os.path.exists(capture):
                os.remove(capture)
            args = ["jack_capture", "--daemon", "--recording-time", "1.5", "--format", "wav", "--bitdepth", "16"]
            for port in outputs:
                args += ["--port", port]
            run(args + [capture], env, timeout=30)
            rate, recorded = read_capture(capture)
            # The first cycles after the recorder joined the graph are left out.
            return rate, [channel[rate // 4:] for channel in recorded]

        deadline = time.monotonic() + 30
        presses = 0
        level = pitch = 0.0
        while time.monotonic() < deadline:
            if presses > 0:
                click()
            click()
            presses += 1
            for _ in range(2):
                rate, channels = record()
                level = loudness(channels[0])
                if level > 0.01:
                    break
            if level > 0.01:
                pitch = frequency(channels[0], rate)
                break
        print("%d press(es); recorded level %.3f, pitch %.1f Hz" % (presses, level, pitch))
        if level <= 0.01:
            raise Failure("the program played nothing after the pad was clicked:\n" + program.output())
        expected_level = SINE_AMPLITUDE / math.sqrt(2)
        if not (0.1 * expected_level < level < 2.0 * expected_level):
            raise Failure("the level %.3f is far from the sine's %.3f" % (level, expected_level))
        if abs(pitch - SINE_HZ) > 0.02 * SINE_HZ:
            raise Failure("the pitch %.1f Hz is not the sine's %.0f Hz" % (pitch, SINE_HZ))
        right = loudness(channels[1])
        if abs(right - level) > 0.2 * level:
            raise Failure("the right channel's level %.3f differs from the left's %.3f" % (right, level))

        # The keyboard plays the same pad: the English interface's layout (PC QWERTY) holds
        # the pad's "State" on "1", and each press of a looping pad stops or starts it. The
        # clicks left the pad's "Play" pressed; one more lets it go, and the loop plays on.
        click()

        def key_level(expect_sound):
            run(["xdotool", "key", "--window", wid, "1"], env)
            for _ in range(3):
                _, channels = record()
                if (loudness(channels[0]) > 0.01) == expect_sound:
                    break
            return channels

        stopped = loudness(key_level(False)[0])
        print("key 1 pressed on the playing pad; recorded level %.3f" % stopped)
        if stopped > 0.01:
            raise Failure("the pad played on after the key that stops it:\n" + program.output())
        channels = key_level(True)
        level = loudness(channels[0])
        pitch = frequency(channels[0], rate)
        print("key 1 pressed again; recorded level %.3f, pitch %.1f Hz" % (level, pitch))
        if not (0.1 * expected_level < level < 2.0 * expected_level):
            raise Failure("the key did not play the pad: level %.3f, the sine's %.3f:\n%s"
                          % (level, expected_level, program.output()))
        if abs(pitch - SINE_HZ) > 0.02 * SINE_HZ:
            raise Failure("the pitch %.1f Hz after the key is not the sine's %.0f Hz" % (pitch, SINE_HZ))

        if os.path.exists(settings):
            os.remove(settings)
        status = program.terminate()
        output = program.output()
        program = None
        if status != 0:
            raise Failure("the program ended with status %d:\n%s" % (status, output))
        if not os.path.isfile(settings):
            raise Failure("no settings file at %s after shutdown" % settings)
        print("clean shutdown, settings kept")
        return 0
    except (Failure, subprocess.TimeoutExpired) as failure:
        print("FAILED: %s" % failure)
        if program is not None:
            print(program.output())
        return 1
    finally:
        if program is not None:
            program.kill()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
