"""jalv, Debian's LV2 host for JACK, runs the built LV2 plug-in live on a JACK dummy server of
the test's own: a tone fed to its inputs comes out unchanged while the plug-in passes audio
through before its program runs; the program then starts in jalv's process, jalv keeps
running, and what comes out is the session's output, no longer the host's input.

Usage: jalv_runs_the_plugin_live.py <bundle folder> <plug-in URI> <jack_tone_source>
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shell", "tests"))
import e2e_support as e2e  # noqa: E402

CLIENT = "quelbrane-plugin-jalv"
TONE_HZ = 440.0
TONE_AMPLITUDE = 0.5
# The plug-in makes its program four seconds after it was created.
PROGRAM_STARTS_S = 4.0
RECORD_S = 10


def level(channel, rate, start_s, end_s):
    return e2e.loudness(channel[int(start_s * rate):int(end_s * rate)])


def main(bundle, uri, tone_tool):
    for tool in ("jalv", "jackd", "jack_capture", "jack_lsp", "matchbox-window-manager"):
        if subprocess.run(["which", tool], stdout=subprocess.DEVNULL).returncode != 0:
            raise e2e.Failure("%s is missing (scripts/setup installs it)" % tool)
    world = e2e.World("quelbrane-jalv-")
    os.makedirs(world.path("lv2"))
    os.symlink(bundle, os.path.join(world.path("lv2"), os.path.basename(bundle)))
    env = dict(world.env, LV2_PATH=world.path("lv2"))
    server = e2e.JackServer(env)
    processes = []
    try:
        # The program the plug-in starts opens windows of its own (as on a desktop): the
        # test's display gets a window manager, as a desktop has one.
        processes.append(subprocess.Popen(["matchbox-window-manager", "-use_titlebar", "no"], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        server.start()
        host = subprocess.Popen(["jalv", "-x", "-n", CLIENT, uri], env=env, stdin=subprocess.PIPE,
                                stdout=open(world.path("jalv.log"), "w"), stderr=subprocess.STDOUT, text=True)
        processes.append(host)
        created = time.monotonic()

        def host_ports():
            if host.poll() is not None:
                raise e2e.Failure("jalv ended (%d):\n%s" % (host.returncode, open(world.path("jalv.log")).read()))
            ports = [p for p in server.ports() if p.startswith(CLIENT + ":")]
            return ports if len([p for p in ports if "audio_" in p]) == 4 else None
        ports = e2e.wait_until(host_ports, 60, "jalv's audio ports", step=0.1)
        inputs = sorted(p for p in ports if "audio_in" in p)
        outputs = sorted(p for p in ports if "audio_out" in p)

        tone = subprocess.Popen([tone_tool, "quelbrane-tone", str(TONE_HZ), str(TONE_AMPLITUDE)] + inputs, env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        processes.append(tone)
        if tone.stdout.readline().strip() != "ready":
            raise e2e.Failure("the tone source did not connect to %s" % ", ".join(inputs))

        recorder = e2e.Recorder(env, outputs, world.path("out.wav"), RECORD_S)
        processes.append(recorder.process)
        recorder.wait_ready(server)
        recording_started = time.monotonic()
        # The program starts in the host's process a while after the plug-in was created.
        program_running_at = PROGRAM_STARTS_S + 2.0 - (recording_started - created)
        rate, channels = recorder.finish()

        before_program = PROGRAM_STARTS_S - (recording_started - created) - 0.5
        if before_program > 0.5:
            for channel in channels:
                heard = level(channel, rate, 0.0, before_program)
                expected = TONE_AMPLITUDE / 2 ** 0.5
                if abs(heard - expected) > 0.05 * expected:
                    raise e2e.Failure("before its program the plug-in played %.3f RMS, not the tone's %.3f"
                                      % (heard, expected))
        else:
            raise e2e.Failure("the recording started %.1f s after the plug-in: too late to hear it before its program"
                              % (recording_started - created))
        # The program's session plays nothing of its own here, and never the host's input.
        after = [level(c, rate, program_running_at, RECORD_S - 0.2) for c in channels]
        if max(after) > 0.05 * TONE_AMPLITUDE:
            raise e2e.Failure("with its program running the plug-in still played the input: %s RMS" % after)
        time.sleep(0.5)
        if host.poll() is not None:
            raise e2e.Failure("jalv ended after the program started (%d):\n%s"
                              % (host.returncode, open(world.path("jalv.log"), errors="replace").read()[-4000:]))
        print("jalv ran the plug-in live: the tone passed through before its program, the session's output after")
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                try:
                    if process.stdin:
                        process.stdin.close()
                except OSError:
                    pass
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        server.stop()
        world.remove()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    e2e.under_display(sys.argv, own=True)
    try:
        main(sys.argv[1], sys.argv[2], sys.argv[3])
    except e2e.Failure as failure:
        print("FAIL: %s" % failure)
        sys.exit(1)
