"""The instrument from the outside, as a musician meets it: the real program starts on the
test display with a JACK server of the test's own (its dummy driver, no sound card), shows
its page, loads the pack the test put into a fresh sample database, plays the pack's pad when
the pad on the page is clicked and stops it on the next click, plays and stops it again from
the computer keyboard, and ends on SIGTERM with status 0 and its settings kept.

The first start makes the sample database with the program's own schema; the test then adds
a pack of one pad holding a sine of its own and names it the last loaded pack, which the
second start loads by itself. What the program sends to the server is recorded with
jack_capture and must be the sine: loud enough and at its pitch. Where the pad is on the
window comes from the page's own layout (the desktop test binary writes it).

    pad_through_jack.py <quelbrane-demo> <quelbrane_shell_desktop_tests> [<screenshot file>]
"""

import math
import os
import subprocess
import sys
import time

from e2e_support import (SINE_AMPLITUDE, SINE_HZ, Failure, JackServer, PageLayout, Program, Window, World, add_sine_pack,
                         capture, check_tools, first_start, frequency, loudness, program_outputs, udp_sockets,
                         under_display, wait_until, write_sine)

PAD = "pad-1-1"
# The page's ground and a pure black (nothing drawn).
GROUND = (0x10, 0x14, 0x1c)
BLACK = (0, 0, 0)


def distinct(colour, others, tolerance=12):
    return all(any(abs(a - b) > tolerance for a, b in zip(colour, other)) for other in others)


def main():
    under_display(sys.argv)
    exe = os.path.abspath(sys.argv[1])
    desktop_tests = os.path.abspath(sys.argv[2])
    shot = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    world = World("quelbrane-e2e-")
    server = None
    program = None
    try:
        check_tools()
        layout = PageLayout(desktop_tests, world.work)
        pad = layout.element(PAD)
        if pad is None or not pad["showing"]:
            raise Failure("the page shows no %s" % PAD)
        # A holder binding presses the pad's "State" on the way down and lets it go on the
        # way up, as the keyboard's key does: each click then starts or stops the loop.
        if not pad["leftDown"] or pad["leftDown"] != pad["leftUp"]:
            raise Failure("%s holds no address on the left button (down %r, up %r)" % (PAD, pad["leftDown"], pad["leftUp"]))
        pad_centre = layout.centre(PAD)

        server = JackServer(world.env)
        server.start()

        first_start(exe, world)
        print("first run: sample database made, clean shutdown")

        sine = os.path.join(world.user_folder, "Test Sine", "sine.wav")
        os.makedirs(os.path.dirname(sine))
        write_sine(sine)
        pack = add_sine_pack(world.database, sine)
        print("pack %d with %s added" % (pack, sine))

        # Second start: the pack comes back by itself.
        program = Program(exe, world.env, world.path("second.txt"))
        window = Window(program, world.env)
        window.resize(1280, 800)
        picture_path = shot or world.path("window.png")

        def page_drawn():
            window.refresh()
            pixel = window.photograph(picture_path)
            return pixel if distinct(pixel(*pad_centre), [BLACK]) else None
        pixel = wait_until(page_drawn, 20, "the page drawn on the window", step=0.2)
        corner = (pad["x"] + 2, pad["y"] + 2)
        if not distinct(pixel(*pad_centre), [GROUND, BLACK]) and not distinct(pixel(*corner), [GROUND, BLACK]):
            raise Failure("%s is drawn as the page's ground: %s" % (PAD, pixel(*pad_centre)))
        print("the page is drawn on the %dx%d window, %s at %d,%d" % (window.width, window.height, PAD, *pad_centre))

        outputs = program_outputs(server)
        print("the program's outputs: %s" % ", ".join(outputs))
        # Nothing may multicast outside a network namespace: Link stays off in a test.
        sockets = udp_sockets(program.process.pid)
        if sockets:
            raise Failure("the program holds UDP sockets: %s" % ", ".join(sockets))

        expected_level = SINE_AMPLITUDE / math.sqrt(2)

        def recorded():
            return capture(world.env, outputs, world.path("capture.wav"), 1.5)

        def check_sine(rate, channels, what):
            level = loudness(channels[0])
            pitch = frequency(channels[0], rate)
            print("%s: recorded level %.3f, pitch %.1f Hz" % (what, level, pitch))
            if not (0.1 * expected_level < level < 2.0 * expected_level):
                raise Failure("%s: the level %.3f is far from the sine's %.3f:\n%s"
                              % (what, level, expected_level, program.output()))
            if abs(pitch - SINE_HZ) > 0.02 * SINE_HZ:
                raise Failure("%s: the pitch %.1f Hz is not the sine's %.0f Hz" % (what, pitch, SINE_HZ))
            right = loudness(channels[1])
            if abs(right - level) > 0.2 * level:
                raise Failure("%s: the right channel's level %.3f differs from the left's %.3f" % (what, right, level))

        def check_silent(what):
            for _ in range(3):
                _, channels = recorded()
                level = loudness(channels[0])
                if level <= 0.01:
                    print("%s: recorded level %.3f" % (what, level))
                    return
            raise Failure("%s: the pad played on (level %.3f):\n%s" % (what, level, program.output()))

        # A press before the pack's sample has been read finds an empty pad and plays
        # nothing; the pad is then pressed again.
        deadline = time.monotonic() + 30
        presses = 0
        while True:
            window.click(pad_centre)
            presses += 1
            rate, channels = recorded()
            if loudness(channels[0]) > 0.01 or time.monotonic() > deadline:
                break
        check_sine(rate, channels, "%d click(s) on %s" % (presses, PAD))
        window.click(pad_centre)
        check_silent("the next click on %s" % PAD)

        # The keyboard plays the same pad: the English interface's layout (PC QWERTY) holds
        # the pad's "State" on "1".
        window.key("1")
        for _ in range(3):
            rate, channels = recorded()
            if loudness(channels[0]) > 0.01:
                break
        check_sine(rate, channels, "key 1 on the stopped pad")
        window.key("1")
        check_silent("key 1 on the playing pad")

        if os.path.exists(world.settings):
            os.remove(world.settings)
        status = program.terminate()
        output = program.output()
        program = None
        if status != 0:
            raise Failure("the program ended with status %d:\n%s" % (status, output))
        if not os.path.isfile(world.settings):
            raise Failure("no settings file at %s after shutdown" % world.settings)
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
        if server is not None:
            server.stop()
        world.remove()


if __name__ == "__main__":
    sys.exit(main())
