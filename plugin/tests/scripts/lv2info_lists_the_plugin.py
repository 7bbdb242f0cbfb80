"""lv2info, Debian's LV2 host tool, finds the built LV2 bundle and lists the plug-in with its
name and vendor; the description it writes (-p) names the 51 automation parameters, and the
bundle gives each its label and default, in host order.

Usage: lv2info_lists_the_plugin.py <bundle folder> <plug-in URI>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

COLUMNS = 10
PER_COLUMN = (("Volume ", "volume", 0.7), ("Eq Hi ", "eqHi", 0.5), ("Eq Mid ", "eqMid", 0.5),
              ("Eq Low ", "eqLow", 0.5), ("Filter ", "filter", 0.5))


def expected_parameters():
    table = [("Master Volume", "masterVolume", 1.0)]
    for n in range(1, COLUMNS + 1):
        table += [(name + str(n), symbol + str(n), default) for name, symbol, default in PER_COLUMN]
    return table


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main(bundle, uri):
    if shutil.which("lv2info") is None:
        fail("lv2info is missing (scripts/setup installs lilv-utils)")
    work = tempfile.mkdtemp(prefix="quelbrane-lv2info-")
    try:
        # A search path holding only this bundle: nothing installed on the machine answers.
        os.symlink(bundle, os.path.join(work, os.path.basename(bundle)))
        env = dict(os.environ, LV2_PATH=work)
        description = os.path.join(work, "description.ttl")
        def lv2info(*options):
            result = subprocess.run(["lv2info"] + list(options) + [uri], env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, timeout=120)
            if result.returncode != 0:
                fail("lv2info failed (%d):\n%s" % (result.returncode, result.stdout))
            return result.stdout

        listing = lv2info()
        lv2info("-p", description)
        for label, value in (("Name", "Quelbrane Demo"), ("Author", "Tarnweld"), ("Class", "Plugin")):
            if not re.search(r"^\s*%s:\s+%s\s*$" % (label, re.escape(value)), listing, re.M):
                fail("lv2info does not list %s %r:\n%s" % (label, value, listing))
        for port in ("audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2"):
            if not re.search(r"Symbol:\s+%s$" % port, listing, re.M):
                fail("no port %s in:\n%s" % (port, listing))
        with open(description) as f:
            written = f.read()

        expected = expected_parameters()
        for name, symbol, default in expected:
            if "<%s:%s>" % (uri, symbol) not in written:
                fail("lv2info's description names no parameter %s" % symbol)
        # Labels, defaults and order as the plug-in's own data in the bundle gives them.
        with open(os.path.join(bundle, "dsp.ttl")) as f:
            dsp = f.read()
        found = re.findall(r"^plug:(\w+)\n\ta lv2:Parameter ;\n\trdfs:label \"([^\"]*)\" ;\n"
                           r"\trdfs:range atom:Float ;\n\tlv2:default ([-0-9.e]+) ;\n"
                           r"\tlv2:minimum ([-0-9.e]+) ;\n\tlv2:maximum ([-0-9.e]+) \.", dsp, re.M)
        if len(found) != 51:
            fail("the bundle describes %d parameters, not 51" % len(found))
        for (symbol, label, default, low, high), (name, want_symbol, want_default) in zip(found, expected):
            if (symbol, label) != (want_symbol, name):
                fail("parameter %s (%r) where %s (%r) was expected" % (symbol, label, want_symbol, name))
            if abs(float(default) - want_default) > 1e-6 or float(low) != 0.0 or float(high) != 1.0:
                fail("%s: default %s, range %s to %s" % (symbol, default, low, high))
        print("lv2info lists %s by Tarnweld with its 51 parameters" % uri)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        fail(__doc__)
    main(sys.argv[1], sys.argv[2])
