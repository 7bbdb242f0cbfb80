"""What the end-to-end scripts share: the program started on the test display with a JACK
server of the test's own (its dummy driver, no sound card), its window found and
photographed, clicks and keys sent to it, what it plays recorded with jack_capture, and the
recording measured in pure Python (the test interpreter has no numpy).
"""

import fcntl
import json
import math
import os
import select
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
SERVER_RATE = 48000
SERVER_PERIOD = 1024
# The test pack's sample (add_sine_pack).
SINE_HZ = 440.0
SINE_AMPLITUDE = 0.5
SINE_RATE = 44100
TOOLS = ("jackd", "jack_capture", "jack_lsp", "xdotool", "xwininfo", "import", "convert", "identify")

# A skip, for ctest's SKIP_RETURN_CODE: what the check needs is not on the page or in the
# library yet, so there is nothing to drive.
SKIPPED = 77


class Skip(Exception):
    pass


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
            # One port a line: a port's name may hold blanks ("Pads:Pads In").
            return [line.strip() for line in run(["jack_lsp"], self.env, check=False).splitlines() if line.strip()]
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


def goertzel(channel, rate, hz):
    """The amplitude of one frequency in the channel (a single bin of the spectrum)."""
    n = len(channel)
    if n == 0:
        return 0.0
    coefficient = 2.0 * math.cos(2.0 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for v in channel:
        s1, s2 = v + coefficient * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
    return 2.0 * math.sqrt(max(power, 0.0)) / n


def decibels(ratio):
    return 20.0 * math.log10(max(ratio, 1e-12))


def envelope(channel, rate, window_ms=5):
    """The RMS of consecutive short windows: (window length in frames, [rms...])."""
    size = max(1, int(rate * window_ms / 1000))
    values = []
    for start in range(0, len(channel) - size + 1, size):
        part = channel[start:start + size]
        values.append(math.sqrt(sum(v * v for v in part) / size))
    return size, values


def onsets(channel, rate, threshold=0.02, quiet_ms=40, window_ms=5):
    """Frames where the sound rises above the threshold after at least quiet_ms below it."""
    size, values = envelope(channel, rate, window_ms)
    quiet_windows = max(1, quiet_ms // window_ms)
    found = []
    below = quiet_windows
    for i, v in enumerate(values):
        if v >= threshold:
            if below >= quiet_windows:
                found.append(i * size)
            below = 0
        else:
            below += 1
    return found


def exact_onsets(channel, rate, threshold=0.02, quiet_ms=40, window_ms=5):
    """onsets() to the frame: each one's first frame at or above the threshold. Periods
    measured on these hold to a frame, where a window's start would err by its length."""
    size = max(1, int(rate * window_ms / 1000))
    exact = []
    for start in onsets(channel, rate, threshold, quiet_ms, window_ms):
        scan = range(max(0, start - size), min(len(channel), start + size))
        exact.append(next((i for i in scan if abs(channel[i]) >= threshold), start))
    return exact


def check_tools():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        raise Failure("missing %s (scripts/setup installs them)" % ", ".join(missing))


def under_display(argv, screen="1600x1200x24", own=False):
    """Runs the script again under xvfb-run when there is no display, or, with `own`, always
    on a display of its own of the given size (the display the caller has may be smaller)."""
    marker = "QUELBRANE_E2E_OWN_DISPLAY"
    if os.environ.get(marker):
        return
    if own or not os.environ.get("DISPLAY"):
        os.environ[marker] = screen
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 %s" % screen, sys.executable] + argv)


class World:
    """A private home, user folder and JACK server name for one run of the program."""

    def __init__(self, prefix):
        self.work = tempfile.mkdtemp(prefix=prefix)
        env = dict(os.environ)
        env["HOME"] = os.path.join(self.work, "home")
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
        # The interface language picks the keyboard layout the key presses are written for.
        env.pop("LC_ALL", None)
        env["LC_MESSAGES"] = "en_US.UTF-8"
        self.env = env
        self.user_folder = os.path.join(env["HOME"], "Music", MAKER)
        self.database = os.path.join(self.user_folder, "quelbrane.quelbranedb")
        self.settings = os.path.join(env["HOME"], ".config", MAKER, "Quelbrane", "Quelbrane.settings")

    def path(self, name):
        return os.path.join(self.work, name)

    def remove(self):
        shutil.rmtree(self.work, ignore_errors=True)


class Recorder:
    """jack_capture on the program's two outputs for a fixed time, in the background, so a
    test can act while it records. Frame 0 of the file is about when `ready` answered."""

    def __init__(self, env, outputs, path, seconds):
        self.path = path
        self.env = env
        for stale in (path, path + ".tme"):
            if os.path.exists(stale):
                os.remove(stale)
        # --timestamp: jack_capture notes the system time of the first frame beside the file.
        args = ["jack_capture", "--timestamp", "--recording-time", str(seconds), "--format", "wav", "--bitdepth", "16"]
        for port in outputs:
            args += ["--port", port]
        self.process = subprocess.Popen(args + [path], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_ready(self, server):
        """Returns once the first frame is on file: its ports alone come earlier, and on a
        loaded machine an action taken then would land before the recording's frame 0."""
        # Generous: on a loaded machine of two cores jack_capture takes long to register.
        wait_until(lambda: any(p.startswith("jack_capture") for p in server.ports()), 60,
                   "jack_capture's ports", step=0.02)
        wait_until(self._stamped, 60, "jack_capture's first frame", step=0.02)

    def _stamped(self):
        try:
            self.first_frame_time()
            return True
        except (OSError, ValueError, IndexError):
            return False

    def finish(self, timeout=60):
        self.process.wait(timeout)
        return read_capture(self.path)

    def first_frame_time(self):
        """jack_capture's stamp of the recording's first frame (time.time()'s clock). Its
        presence tells that the recording runs; as a time it can be a second late, so
        checks time sounds with OnsetClock or by the recording itself."""
        with open(self.path + ".tme") as stamp:
            return float(stamp.readline().split()[0])


class OnsetClock:
    """The tool jack_onset_clock (its path in QUELBRANE_JACK_ONSET_CLOCK) on the program's
    outputs: once armed, it tells the time.monotonic() time of the first frame above the
    threshold. A latency is timed by it, not by a recorder's stamp of its first frame, which
    jack_capture may take a second late."""

    def __init__(self, env, outputs, threshold):
        tool = os.environ.get("QUELBRANE_JACK_ONSET_CLOCK", "")
        if not os.path.exists(tool):
            raise Skip("no JACK onset clock tool (QUELBRANE_JACK_ONSET_CLOCK)")
        self.process = subprocess.Popen([tool, "onset-clock", str(threshold)] + list(outputs), env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, bufsize=1)
        if self._line(20) != "ready":
            self.close()
            raise Failure("the onset clock did not connect to %s" % ", ".join(outputs))

    def _line(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        return self.process.stdout.readline().strip() if ready else None

    def arm(self):
        self.process.stdin.write("arm\n")
        self.process.stdin.flush()

    def onset(self, timeout):
        """The time of the first loud frame since `arm`, or None when none came in time."""
        line = self._line(timeout)
        return float(line.split()[1]) if line and line.startswith("onset ") else None

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def program_outputs(server):
    def found():
        # Audio only: the program's MIDI client and a controller's client have ports too.
        others = ("system:", "jack_capture", "Quelbrane MIDI:", "Pads:")
        ports = [p for p in server.ports() if ":" in p and not p.startswith(others)]
        outs = [p for p in ports if "out" in p.split(":", 1)[1]][:2]
        return outs if len(outs) == 2 else None
    return wait_until(found, 20, "the program's two JACK outputs", step=0.2)


def cpu_seconds(pid):
    """The CPU time a process has used so far (all its threads), in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_settled(process, share=0.4, timeout=40):
    """Waits until the program has finished its start-up work (reading the pack's samples and
    drawing their waveforms): on a machine of two cores that work would starve the audio
    thread while a check listens. Goes on after the timeout anyway: a check's own measure
    then says what it heard."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and process.poll() is None:
        used = cpu_seconds(process.pid)
        time.sleep(0.5)
        if process.poll() is not None or (cpu_seconds(process.pid) - used) / 0.5 < share:
            return


def capture(env, outputs, path, seconds, skip=0.25):
    """A recording of the outputs, without its first cycles."""
    if os.path.exists(path):
        os.remove(path)
    args = ["jack_capture", "--daemon", "--recording-time", str(seconds), "--format", "wav", "--bitdepth", "16"]
    for port in outputs:
        args += ["--port", port]
    run(args + [path], env, timeout=30 + seconds)
    rate, recorded = read_capture(path)
    return rate, [channel[int(rate * skip):] for channel in recorded]


class PageLayout:
    """Where the built-in page puts its named controls at 1280 x 800 and 2560 x 1440, as the
    page's own layout computes them in-process (the desktop test binary writes them)."""

    def __init__(self, desktop_tests, folder):
        path = os.path.join(folder, "page-layout.json")
        env = dict(os.environ)
        env["QUELBRANE_PAGE_LAYOUT_FILE"] = path
        if os.path.exists(path):
            os.remove(path)
        result = subprocess.run([desktop_tests, "--gtest_filter=PageLayout.*"], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        if not os.path.exists(path):
            raise Failure("the page's layout was not written:\n" + result.stdout[-4000:])
        with open(path) as f:
            self.sizes = {(entry["width"], entry["height"]): entry["elements"] for entry in json.load(f)}

    def element(self, id, size=(1280, 800)):
        return self.sizes[size].get(id)

    def has(self, *ids, size=(1280, 800)):
        return all(self.element(i, size) is not None and self.element(i, size)["showing"] for i in ids)

    def require(self, *ids):
        missing = [i for i in ids if not self.has(i)]
        if missing:
            raise Skip("the page shows no %s yet" % ", ".join(missing))

    def centre(self, id, size=(1280, 800)):
        e = self.element(id, size)
        return e["x"] + e["width"] // 2, e["y"] + e["height"] // 2

    def row_centre(self, id, row, size=(1280, 800)):
        """The centre of row `row` (from 0) of a list's current column."""
        e = self.element(id, size)
        if e is None or "rowHeight" not in e:
            raise Failure("the page layout gives no rows for %s" % id)
        return e["rowX"] + e["rowWidth"] // 2, e["rowY"] + row * e["rowHeight"] + e["rowHeight"] // 2


class Window:
    """The program's window: clicks, drags and keys go to it in window coordinates."""

    def __init__(self, program, env):
        self.program = program
        self.env = env
        self.wanted = None
        self.refresh()

    def refresh(self):
        """Finds the window anew; one the program has put back to its stored size is sized
        again to the size the test asked for, so the page's layout stays the one expected."""
        self.id, self.x, self.y, self.width, self.height = self.program.window()
        if self.wanted is not None and (self.width, self.height) != self.wanted:
            self.resize(*self.wanted)

    def resize(self, width, height):
        self.wanted = (width, height)

        def sized():
            self.id, self.x, self.y, self.width, self.height = self.program.window()
            if (self.width, self.height) == self.wanted:
                return True
            # At the display's corner, so that a window as large as the display fits on it.
            run(["xdotool", "windowmove", self.id, "0", "0"], self.env)
            run(["xdotool", "windowsize", self.id, str(width), str(height)], self.env)
            return False
        wait_until(sized, 20, "the window at %dx%d" % (width, height), step=0.3)
        # The page lays itself out again after the resize.
        time.sleep(0.5)

    # The program may put its window anew (its stored place and size) after it shows:
    # each action finds it again.
    def click(self, point, button=1):
        self.refresh()
        run(["xdotool", "mousemove", "--window", self.id, str(point[0]), str(point[1]), "click", str(button)], self.env)

    def move(self, point):
        self.refresh()
        run(["xdotool", "mousemove", "--window", self.id, str(point[0]), str(point[1])], self.env)

    def click_where_pointer_is(self, button=1):
        """A click at the pointer, with nothing looked up first: a timed click starts its
        clock right before it (find the window and move the pointer beforehand)."""
        run(["xdotool", "click", str(button)], self.env)

    def double_click(self, point):
        self.refresh()
        run(["xdotool", "mousemove", "--window", self.id, str(point[0]), str(point[1]), "click", "--repeat", "2",
             "--delay", "80", "1"], self.env)

    def drag(self, start, end, steps=10):
        self.refresh()
        run(["xdotool", "mousemove", "--window", self.id, str(start[0]), str(start[1]), "mousedown", "1"], self.env)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            run(["xdotool", "mousemove", "--window", self.id, str(x), str(y)], self.env)
        run(["xdotool", "mouseup", "1"], self.env)

    def key(self, name):
        self.refresh()
        run(["xdotool", "key", "--window", self.id, name], self.env)

    def type_text(self, text):
        """Types the text into the window's focused field, key by key."""
        self.refresh()
        run(["xdotool", "type", "--window", self.id, "--delay", "40", text], self.env)

    def others_shown(self):
        """The display's other viewable top-level windows (the splash, a dialog)."""
        tree = run(["xwininfo", "-root", "-children"], self.env, check=False)
        shown = []
        for line in tree.splitlines():
            line = line.strip()
            if not line.startswith("0x") or line.split()[0] == self.id:
                continue
            info = run(["xwininfo", "-id", line.split()[0]], self.env, check=False)
            if "IsViewable" in info:
                shown.append(line)
        return shown

    def photograph(self, path):
        self.refresh()
        return photograph(self.env, (self.id, self.x, self.y, self.width, self.height), path)


def first_start(exe, world, name="first"):
    """The program started once on a fresh home and ended: it makes its user folder, its
    sample database and (where it has one) imports its default pack."""
    program = Program(exe, world.env, world.path(name + ".txt"))
    program.window()
    status = program.terminate()
    if status != 0:
        raise Failure("the first run ended with status %d:\n%s" % (status, program.output()))
    if not os.path.isfile(world.database):
        raise Failure("no sample database at %s after the first run" % world.database)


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


def add_sine_pack(database, sine, last_loaded=True):
    """A pack of one session whose loop grid holds the sine on its first pad (column 0,
    row 0), looping at its own speed and started at once (no quantise), named the last
    loaded pack unless told otherwise. Answers the pack's id."""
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
        if last_loaded:
            c.execute("UPDATE DBInfo SET lastLoadedPackId = ? WHERE id = 1", (pack,))
        db.commit()
        return pack
    finally:
        db.close()


def query(database, sql, args=()):
    db = sqlite3.connect("file:%s?mode=ro" % database, uri=True)
    try:
        return db.execute(sql, args).fetchall()
    finally:
        db.close()
