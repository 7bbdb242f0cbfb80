"""The layering checker run on a tiny tree of its own with a target map to match.

Two libraries, lower and upper (upper links lower), each with a test binary beside
it; faults are added one at a time and the checker must name each of them.
"""

import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_layering  # noqa: E402

TREE = {
    "lower/Lower.h": "#pragma once\nstruct Lower { int value = 1; };\n",
    "lower/Lower.cpp": '#include "lower/Lower.h"\nint lowerValue() { return Lower{}.value; }\n',
    "lower/Mid.h": '#pragma once\n#include "lower/Lower.h"\nstruct Mid { int n = 2; };\n',
    "lower/tests/LowerTest.cpp": '#include "lower/Lower.h"\nint lowerTest() { return Lower{}.value; }\n',
    "lower/tests/LowerProbe.h": "#pragma once\nint lowerProbe();\n",
    "lower/tests/LowerProbe.cpp": '#include "lower/tests/LowerProbe.h"\nint lowerProbe() { return 3; }\n',
    "upper/Upper.h": '#pragma once\n#include "lower/Lower.h"\nstruct Upper { Lower lower; };\n',
    "upper/Upper.cpp": '#include "upper/Upper.h"\nint upperValue() { return Upper{}.lower.value; }\n',
    "upper/tests/Support.h": '#pragma once\n#include "upper/Upper.h"\ninline Upper makeUpper() { return {}; }\n',
    "upper/tests/UpperTest.cpp": '#include "upper/tests/Support.h"\nint upperTest() { return makeUpper().lower.value; }\n',
}

TARGETS = [
    # name, type, folder, links, sources
    ("lower", "STATIC_LIBRARY", "lower", [], ["lower/Lower.cpp"]),
    ("lower_tests", "EXECUTABLE", "lower", ["lower"], ["lower/tests/LowerTest.cpp", "lower/tests/LowerProbe.cpp"]),
    ("upper", "STATIC_LIBRARY", "upper", ["lower"], ["upper/Upper.cpp"]),
    ("upper_tests", "EXECUTABLE", "upper", ["upper"], ["upper/tests/UpperTest.cpp"]),
]


class FixtureTree:
    """The tree above in a temporary folder, with its target map and compile commands."""

    def __init__(self, targets=TARGETS):
        self.root = tempfile.mkdtemp(prefix="layering-")
        self.build = os.path.join(self.root, "build")
        os.makedirs(self.build)
        open(os.path.join(self.build, "CMakeCache.txt"), "w").close()
        for path, text in TREE.items():
            self.write(path, text)
        self.targets_file = os.path.join(self.build, "targets.tsv")
        self.commands_file = os.path.join(self.build, "compile_commands.json")
        self.cache_file = os.path.join(self.build, "headers-passed.txt")
        lines, commands = [], []
        for name, kind, folder, links, sources in targets:
            lines.append(f"target\t{name}\t{kind}\t{os.path.join(self.root, folder)}")
            lines += [f"link\t{name}\t{l}" for l in links]
            lines += [f"source\t{name}\t{os.path.join(self.root, s)}" for s in sources]
            commands.append({"directory": self.build, "file": os.path.join(self.root, sources[0]),
                             "command": f"c++ -std=c++17 -Wall -I{self.root} -o CMakeFiles/{name}.dir/x.o "
                                        f"-c {os.path.join(self.root, sources[0])}"})
        with open(self.targets_file, "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(self.commands_file, "w") as f:
            json.dump(commands, f)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def add_include(self, path, include):
        full = os.path.join(self.root, path)
        with open(full) as f:
            text = f.read()
        with open(full, "w") as f:
            f.write(f'#include "{include}"\n' + text)

    def target_map(self):
        return check_layering.TargetMap(self.targets_file, self.root)

    def links(self):
        return check_layering.check_links(self.target_map(), self.root)

    def headers(self, base="all"):
        out = io.StringIO()
        with redirect_stdout(out):
            problems = check_layering.check_headers(self.target_map(), self.root, self.commands_file,
                                                    base, self.cache_file, 2)
        return problems, out.getvalue()

    def git(self, *args):
        subprocess.run(["git", "-C", self.root, "-c", "user.name=t", "-c", "user.email=t@t",
                        "-c", "commit.gpgsign=false", *args],
                       check=True, capture_output=True)

    def remove(self):
        shutil.rmtree(self.root)


class Tree(unittest.TestCase):
    def setUp(self):
        self.tree = FixtureTree()
        self.addCleanup(self.tree.remove)


# name, file that gains the include, the include, what the fault says (None: allowed)
LINK_CASES = [
    ("LibraryIncludesTheLibraryAboveIt", "lower/Lower.h", "upper/Upper.h",
     "lower/Lower.h:1: #include \"upper/Upper.h\" belongs to target upper, which lower does not link"),
    ("SourceIncludesTheLibraryAboveIt", "lower/Lower.cpp", "upper/Upper.h",
     "belongs to target upper, which lower does not link"),
    ("LibraryIncludesItsOwnTestHelper", "upper/Upper.cpp", "upper/tests/Support.h",
     "belongs to the tests of upper, and upper is not test code"),
    ("LowerTestsIncludeUpperTestHelper", "lower/tests/LowerTest.cpp", "upper/tests/Support.h",
     "belongs to the tests of upper, and lower_tests does not link upper"),
    ("TestsIncludeHelperCompiledIntoOtherBinary", "upper/tests/UpperTest.cpp", "lower/tests/LowerProbe.h",
     "belongs to target lower_tests, which upper_tests does not link"),
    ("IncludeNamesNoFile", "upper/Upper.cpp", "upper/Gone.h", "names no file in the tree"),
    ("UpperIncludesLowerDirectly", "upper/Upper.cpp", "lower/Mid.h", None),
    ("TestsIncludeWhatTheirLibraryLinks", "upper/tests/UpperTest.cpp", "lower/Mid.h", None),
    ("TestHelperIncludedBesideIt", "lower/tests/LowerTest.cpp", "LowerProbe.h", None),
]


class IncludesFollowLinks(Tree):
    def test_the_tree_as_written_has_no_faults(self):
        self.assertEqual(self.tree.links(), [])

    def test_each_case(self):
        for name, path, include, fault in LINK_CASES:
            with self.subTest(name):
                tree = FixtureTree()
                self.addCleanup(tree.remove)
                tree.add_include(path, include)
                problems = tree.links()
                if fault is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn(fault, problems[0])
                    self.assertTrue(problems[0].startswith(f"{path}:1:"), problems[0])

    def test_header_compiled_into_several_targets_needs_one_of_them(self):
        both = [(n, k, f, l, s + ["lower/tests/LowerProbe.cpp"] if n == "upper_tests" else s)
                for n, k, f, l, s in TARGETS]
        tree = FixtureTree(both)
        self.addCleanup(tree.remove)
        tree.add_include("upper/tests/UpperTest.cpp", "lower/tests/LowerProbe.h")
        self.assertEqual(tree.links(), [])
        tree.add_include("upper/Upper.cpp", "lower/tests/LowerProbe.h")
        problems = tree.links()
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("upper/Upper.cpp:1:", problems[0])
        self.assertIn("which upper does not link", problems[0])

    def test_command_line_fails_and_names_the_fault(self):
        self.tree.add_include("lower/Lower.h", "upper/Upper.h")
        r = subprocess.run([sys.executable, check_layering.__file__, "links", "--root", self.tree.root,
                            "--targets", self.tree.targets_file], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("lower/Lower.h:1:", r.stdout)


LEANING_HEADER = "#pragma once\nstruct Leaning { Lower lower; };\n"


class HeadersCompileAlone(Tree):
    def test_self_contained_headers_pass(self):
        problems, _ = self.tree.headers()
        self.assertEqual(problems, [])

    def test_header_that_leans_on_an_earlier_include_fails(self):
        self.tree.write("upper/Leaning.h", LEANING_HEADER)
        # As a unity batch would: the source before it brought Lower in, so this compiles.
        self.tree.write("upper/Batch.cpp", '#include "lower/Lower.h"\n#include "upper/Leaning.h"\n')
        batch = subprocess.run(["c++", "-std=c++17", f"-I{self.tree.root}", "-fsyntax-only",
                                os.path.join(self.tree.root, "upper/Batch.cpp")], capture_output=True)
        self.assertEqual(batch.returncode, 0, batch.stderr)
        problems, _ = self.tree.headers()
        self.assertEqual(len(problems), 1, problems)
        self.assertTrue(problems[0].startswith("upper/Leaning.h (target upper) does not compile on its own"))
        self.assertIn("Lower", problems[0])

    def test_dropped_include_fails_the_headers_that_leaned_on_it(self):
        # Top leans on Mid for Lower; Mid then stops including Lower.
        self.tree.write("upper/Top.h", '#pragma once\n#include "lower/Mid.h"\nstruct Top { Lower lower; };\n')
        self.tree.git("init", "-q")
        self.tree.git("add", "-A")
        self.tree.git("commit", "-q", "-m", "tree")
        self.tree.write("lower/Mid.h", "#pragma once\nstruct Mid { int n = 2; };\n")
        problems, out = self.tree.headers(base="HEAD")
        self.assertIn("headers: 2 to check", out)
        self.assertEqual(len(problems), 1, problems)
        self.assertTrue(problems[0].startswith("upper/Top.h (target upper)"))

    def test_default_base_finds_the_dropped_include(self):
        # name, where HEAD is when the check runs
        cases = [("OnABranchOffMain", ["checkout", "-q", "-b", "topic"]),
                 ("OnMainAfterTheChange", [])]
        for name, branch in cases:
            with self.subTest(name):
                tree = FixtureTree()
                self.addCleanup(tree.remove)
                tree.write("upper/Top.h", '#pragma once\n#include "lower/Mid.h"\nstruct Top { Lower lower; };\n')
                tree.git("init", "-q", "-b", "main")
                tree.git("add", "-A")
                tree.git("commit", "-q", "-m", "tree")
                if branch:
                    tree.git(*branch)
                tree.write("lower/Mid.h", "#pragma once\nstruct Mid { int n = 2; };\n")
                tree.git("commit", "-q", "-am", "Mid stops including Lower")
                if branch:
                    # The branch's last commit is not the one that broke Top.
                    tree.git("commit", "-q", "--allow-empty", "-m", "later")
                problems, out = tree.headers(base="")
                self.assertIn("headers: 2 to check", out)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith("upper/Top.h (target upper)"))

    def test_without_history_no_header_is_checked_and_a_note_says_so(self):
        # A shallow clone's only commit has no parent: a sweep of every header would
        # start by surprise, so nothing is checked and the note names the full sweep.
        self.tree.write("upper/Top.h", '#pragma once\n#include "lower/Mid.h"\nstruct Top { Lower lower; };\n')
        self.tree.write("lower/Mid.h", "#pragma once\nstruct Mid { int n = 2; };\n")
        self.tree.git("init", "-q", "-b", "main")
        self.tree.git("add", "-A")
        self.tree.git("commit", "-q", "-m", "tree")
        err = io.StringIO()
        with redirect_stderr(err):
            problems, out = self.tree.headers(base="")
        self.assertEqual(problems, [])
        self.assertIn("headers: 0 to check", out)
        self.assertIn("check_headers", err.getvalue())

    def test_passed_headers_are_not_compiled_again_until_they_change(self):
        _, first = self.tree.headers()
        _, second = self.tree.headers()
        self.tree.write("lower/Lower.h", LEANING_HEADER.replace("Leaning", "Lower").replace("Lower lower", "int lower"))
        _, third = self.tree.headers()
        self.assertIn("5 to check, 5 compiled", first)
        self.assertIn("5 to check, 0 compiled", second)
        # Lower changed, and Mid, Upper and the test helper include it.
        self.assertIn("5 to check, 4 compiled", third)

    def test_test_helpers_compile_with_their_test_binary_command(self):
        self.tree.write("upper/tests/Leaning.h", LEANING_HEADER)
        problems, _ = self.tree.headers()
        self.assertEqual(len(problems), 1, problems)
        self.assertTrue(problems[0].startswith("upper/tests/Leaning.h (target upper_tests)"), problems[0])


if __name__ == "__main__":
    unittest.main()
