"""jalv, Debian's LV2 host for JACK, runs the built LV2 plug-in live on a JACK dummy server of
the test's own: a tone fed to its inputs comes out while the plug-in passes audio through
before its program runs, and once the program runs, a change of "Master Volume" typed at
jalv's control input is heard at its outputs.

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
RECORD_S = 12
CHANGE_AT_S = 8.0
QUIET_VOLUME = 0.2


def level(channel, rate, start_s, end_s):
    return e2e.loudness(channel[int(start_s * rate):int(end_s * rate)])


def main(bundle, uri, tone_tool):
    for tool in ("jalv", "jackd", "jack_capture", "jack_lsp"):
        if subprocess.run(["which", tool], stdout=subprocess.DEVNULL).returncode != 0:
            raise e2e.Failure("%s is missing (scripts/setup installs it)" % tool)
    world = e2e.World("quelbrane-jalv-")
    os.symlink(bundle, world.path(os.path.basename(bundle)))
    env = dict(world.env, LV2_PATH=world.work)
    server = e2e.JackServer(env)
    processes = []
    try:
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
        time.sleep(max(0.0, CHANGE_AT_S - (recording_started - created)))
        changed_at = time.monotonic() - recording_started
        host.stdin.write("tarnweld_quelbrane_demo_masterVolume = %g\n" % QUIET_VOLUME)
        host.stdin.flush()
        rate, channels = recorder.finish()

        before_program = PROGRAM_STARTS_S - (recording_started - created) - 0.5
        if before_program > 0.5:
            for channel in channels:
                heard = level(channel, rate, 0.0, before_program)
                expected = TONE_AMPLITUDE / 2 ** 0.5
                if abs(heard - expected) > 0.05 * expected:
                    raise e2e.Failure("before its program the plug-in played %.3f RMS, not the tone's %.3f"
                                      % (heard, expected))
        before = [level(c, rate, changed_at - 1.5, changed_at - 0.2) for c in channels]
        after = [level(c, rate, changed_at + 0.8, RECORD_S - 0.2) for c in channels]
        if min(before) < 1e-3:
            raise e2e.Failure("the plug-in played nothing before the change: %s" % before)
        for b, a in zip(before, after):
            if a > 0.7 * b:
                raise e2e.Failure("Master Volume at %g was not heard: %.4f RMS before, %.4f after" % (QUIET_VOLUME, b, a))
        print("jalv ran the plug-in live; the change of Master Volume took the output from %s to %s RMS"
              % (["%.4f" % v for v in before], ["%.4f" % v for v in after]))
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
    try:
        main(sys.argv[1], sys.argv[2], sys.argv[3])
    except e2e.Failure as failure:
        print("FAIL: %s" % failure)
        sys.exit(1)
