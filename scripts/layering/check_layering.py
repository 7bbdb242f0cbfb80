#!/usr/bin/env python3
"""Keeps the tree's layering and its headers honest; run by ctest.

Two checks, one per sub-command:

  links    Every #include of every .h/.cpp in the tree names a header of its own
           target or of a target it links (directly or through what that links).
           The targets, their folders, sources and direct links come from CMake
           itself: cmake/QuelbraneLayering.cmake writes them into the build folder
           at configure time, so this script holds no copy of the graph.

  headers  Every header compiles on its own, as the first thing after the shared
           precompiled header, with its owning target's own compile command (from
           compile_commands.json) and -fsyntax-only. A unity batch puts several
           sources into one translation unit, so a header that forgets an include
           still builds when an earlier source brought it in; alone, it fails.

Which target owns what:
  - a source belongs to the targets whose SOURCES list it;
  - a header belongs to the targets that compile its .cpp twin beside it; failing
    that, to the library declared in the deepest folder above it (the top folder
    only holds the shared build set-up and owns nothing);
  - a header-only helper in a tests/ or benchmarks/ folder belongs to the tests of
    that library. Test code (a test binary, benchmark or test helper program: every
    source of it lies in such a folder) may include the helpers of its own library's
    tests and of the tests of every library it links; nothing else may.
  A test binary counts as its own target: it links its library, that library's
  DEPENDS and the shared test support.

  What the shared precompiled header holds (the standard and JUCE headers it
  lists) every translation unit of ours sees anyway, so leaning on those is not a
  fault here; leaning on one of our own headers is.

Cost of the headers check, and why ctest runs it on a subset:
  Each compiler process maps the shared precompiled header (~240 MB): ~2 s of CPU
  (1.4 user, 0.6 system) before it reads a line of ours. Clang's precompiled
  header is no cheaper here (0.75 s for an empty file, and it needs a second
  compiler), and a header cannot share a translation unit with another without
  seeing what that one included. All 647 headers took 43 minutes of CPU on a
  loaded 8-core machine (647 headers at ~2 s: ~22 minutes on a quiet one), far
  beyond a test suite that must finish in three minutes on two cores. So ctest
  checks the headers changed since a base commit plus every header that includes
  one of them (directly or not), since dropping an include from one header can
  break the headers that leaned on it:
    base = $QUELBRANE_HEADER_BASE if set ("all" checks every header);
           else the merge base with the main branch; on the main branch itself
           (or with no main branch), the first parent of HEAD: what the last merge
           or commit brought in. Outside a git checkout, or in a shallow clone
           with no parent, nothing can say what changed: no header is checked
           and a note says so (the full sweep is then the way to check them).
  A change to a header that most of the tree includes therefore costs its share
  of the full sweep, once: headers that passed are remembered in the build folder
  under a key of their text, everything they include, and the
  compile command, so a re-run compiles only what changed. Uncommitted changes
  count as changed. The full sweep is the build target check_headers
  (QUELBRANE_HEADER_BASE=all, every core), for a nightly run.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c")
HEADER_SUFFIXES = (".h", ".hpp", ".hxx")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LIBRARY_TYPES = ("STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "MODULE_LIBRARY", "INTERFACE_LIBRARY")


class TargetMap:
    """The targets CMake declared: folder, type, sources and direct links.

    The file has one record a line, fields separated by tabs:
        target <name> <type> <folder>
        link   <name> <linked target>
        source <name> <path>
    """

    def __init__(self, path, root):
        self.root = os.path.realpath(root)
        self.folder, self.kind, self.links, self.sources = {}, {}, {}, {}
        with open(path, encoding="utf-8") as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == "target":
                    name, kind, folder = fields[1:4]
                    self.folder[name] = os.path.realpath(folder)
                    self.kind[name] = kind
                    self.links.setdefault(name, set())
                    self.sources.setdefault(name, set())
                elif fields[0] == "link":
                    self.links.setdefault(fields[1], set()).add(fields[2])
                elif fields[0] == "source":
                    path_ = fields[2]
                    if not os.path.isabs(path_):
                        path_ = os.path.join(self.folder[fields[1]], path_)
                    self.sources.setdefault(fields[1], set()).add(os.path.realpath(path_))
        self.owners_of_source = {}
        self.source_dirs = {}
        for name, files in self.sources.items():
            for f in files:
                self.owners_of_source.setdefault(f, set()).add(name)
                self.source_dirs.setdefault(name, set()).add(os.path.dirname(f))
        self._closure = {}

    def closure(self, name):
        """The target itself and everything it links, all the way down."""
        if name not in self._closure:
            seen, todo = {name}, [name]
            while todo:
                for dep in self.links.get(todo.pop(), ()):
                    if dep not in seen:
                        seen.add(dep)
                        todo.append(dep)
            self._closure[name] = seen
        return self._closure[name]

    def owners(self, path):
        """The units a file in the tree belongs to (empty: none of ours).

        A unit is a target's name, or "tests of L" for a header-only helper in a
        tests/ or benchmarks/ folder of library L."""
        path = os.path.realpath(path)
        if path in self.owners_of_source:
            return self.owners_of_source[path]
        stem = os.path.splitext(path)[0]
        for suffix in SOURCE_SUFFIXES:
            if stem + suffix in self.owners_of_source:
                return self.owners_of_source[stem + suffix]
        if path.endswith(SOURCE_SUFFIXES):
            return set()  # a source no target compiles links nothing
        owner = self._owner_by_folder(path)
        if owner and _is_test_side(path, self.folder[owner]):
            return {TESTS_OF + owner}
        return {owner} if owner else set()

    def _owner_by_folder(self, path):
        here = os.path.dirname(path)
        declared = [n for n, d in self.folder.items()
                    if d != self.root and (here == d or here.startswith(d + os.sep))]
        if not declared:
            return None
        deepest = max(len(self.folder[n]) for n in declared)
        candidates = sorted(n for n in declared if len(self.folder[n]) == deepest)
        libraries = [n for n in candidates if self.kind[n] in LIBRARY_TYPES]
        return (libraries or candidates)[0]

    def family_library(self, name):
        """The library declared in the same folder as a test binary, benchmark or tool."""
        same = sorted(n for n, d in self.folder.items()
                      if d == self.folder[name] and self.kind[n] in LIBRARY_TYPES)
        return same[0] if same else None

    def is_test_side(self, name):
        """A test binary, benchmark or test helper program: all its sources are test code."""
        if self.kind.get(name) in LIBRARY_TYPES or not self.sources.get(name):
            return False
        return all(_is_test_side(f, self.folder[name]) for f in self.sources[name])

    def reach(self, unit):
        """(targets whose headers unit may include, libraries whose test helpers it may include)."""
        if unit.startswith(TESTS_OF):
            library = unit[len(TESTS_OF):]
            reach = {library}
            for n in self.folder:
                if self.is_test_side(n) and self.family_library(n) == library:
                    reach |= self.closure(n)
            return reach, reach
        reach = self.closure(unit)
        if not self.is_test_side(unit):
            return reach, set()
        family = self.family_library(unit)
        return reach, reach | ({family} if family else set())


TESTS_OF = "tests of "


def _is_test_side(path, folder):
    parts = os.path.relpath(path, folder).split(os.sep)[:-1]
    return "tests" in parts or "benchmarks" in parts


def tree_files(root, suffixes):
    """Every file with one of the suffixes below root, outside build folders."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "third_party"
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        found.extend(os.path.join(folder, f) for f in sorted(files) if f.endswith(suffixes))
    return found


def includes(path):
    """(line number, text as written, quoted?) of each #include in a file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE_LINE.match(line)
            if m:
                yield number, m.group(2), m.group(1) == '"'


def resolve(root, including, name, quoted):
    """The file in the tree an include names, or None (a system or JUCE header).

    Quoted includes look beside the including file first, as the compiler does;
    every project header is also reachable from the top folder."""
    tries = [os.path.join(os.path.dirname(including), name)] if quoted else []
    tries.append(os.path.join(root, name))
    for t in tries:
        if os.path.isfile(t):
            return os.path.realpath(t)
    return None


def check_links(targets, root):
    problems = []
    root = os.path.realpath(root)
    for path in tree_files(root, SOURCE_SUFFIXES + HEADER_SUFFIXES):
        users = targets.owners(path)
        for number, name, quoted in includes(path):
            header = resolve(root, path, name, quoted)
            where = f"{os.path.relpath(path, root)}:{number}: #include \"{name}\""
            if header is None:
                if quoted and users:
                    problems.append(f"{where} ({', '.join(sorted(users))}) names no file in the tree")
                continue
            owners = sorted(targets.owners(header))
            for user in sorted(users):
                # Linking any one of the targets that compile a header's source will do.
                reasons = [_forbidden(targets, user, owner) for owner in owners]
                if owners and all(reasons):
                    problems.append(f"{where} belongs to {reasons[0]}")
    return problems


def _forbidden(targets, user, owner):
    """Why user may not include a header of owner, or None when it may."""
    reach, test_reach = targets.reach(user)
    if owner.startswith(TESTS_OF):
        library = owner[len(TESTS_OF):]
        if library in test_reach:
            return None
        if not test_reach:
            return f"the {owner}, and {user} is not test code"
        return f"the {owner}, and {user} does not link {library}"
    if owner in reach:
        return None
    return f"target {owner}, which {user} does not link"


# ---------------------------------------------------------------- headers alone

def compile_commands_by_target(path):
    """One compile command (argument list, folder) per target, from compile_commands.json.

    A target's sources share its flags, except those kept out of the precompiled
    header: a command that uses it is preferred."""
    by_target = {}
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        out = args[args.index("-o") + 1] if "-o" in args else ""
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
        if not m:
            continue
        uses_pch = any(a == "-include" and "cmake_pch" in b for a, b in zip(args, args[1:]))
        if m.group(1) not in by_target or (uses_pch and not by_target[m.group(1)][2]):
            by_target[m.group(1)] = (args, e["directory"], uses_pch)
    return {name: (args, folder) for name, (args, folder, _) in by_target.items()}


def syntax_only(args):
    """A compile command turned into a syntax check of standard input."""
    kept, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif a in ("-MD", "-MMD"):
            pass
        else:
            kept.append(a)
    # The last kept argument was the source after -c: skipped with it.
    return kept + ["-fsyntax-only", "-x", "c++", "-"]


def include_closure(root, path, memo):
    """Every tree file a file includes, directly or not (itself included)."""
    if path in memo:
        return memo[path]
    memo[path] = {path}
    found = {path}
    for _, name, quoted in includes(path):
        header = resolve(root, path, name, quoted)
        if header:
            found |= include_closure(root, header, memo)
    memo[path] = found
    return found


def file_digest(path, memo):
    if path not in memo:
        with open(path, "rb") as f:
            memo[path] = hashlib.sha256(f.read()).hexdigest()
    return memo[path]


def unknown_changes():
    # A sweep of every header takes tens of minutes of CPU: far too much to start
    # by surprise inside a test suite on a machine that only lacks history.
    print("headers: no base commit to compare with (not a git checkout, or a shallow one); "
          "no header checked: build the target check_headers to check them all", file=sys.stderr)
    return set()


def changed_files(root, base):
    """Tree files changed since base, or None when every header must be checked."""
    def git(*cmd):
        return subprocess.run(["git", "-C", root, *cmd], capture_output=True, text=True)
    if base == "all":
        return None
    if not base:
        head = git("rev-parse", "HEAD").stdout.strip()
        for main in ("main", "origin/main", "master", "origin/master"):
            r = git("merge-base", "HEAD", main)
            if r.returncode == 0:
                base = r.stdout.strip()
                break
        if not base or base == head:
            parent = git("rev-parse", "--verify", "--quiet", "HEAD~1")
            if parent.returncode != 0:
                return unknown_changes()
            base = parent.stdout.strip()
    diff = git("diff", "--name-only", "--relative", base, "--")
    untracked = git("ls-files", "--others", "--exclude-standard")
    if diff.returncode != 0:
        return unknown_changes()
    names = diff.stdout.split() + untracked.stdout.split()
    return {os.path.realpath(os.path.join(root, n)) for n in names}


def check_headers(targets, root, commands_path, base, cache_path, jobs):
    root = os.path.realpath(root)
    commands = compile_commands_by_target(commands_path)
    headers = [h for h in tree_files(root, HEADER_SUFFIXES) if targets.owners(h)]
    closures, digests = {}, {}
    changed = changed_files(root, base)
    if changed is not None:
        headers = [h for h in headers
                   if include_closure(root, os.path.realpath(h), closures) & changed]

    cached = set()
    if cache_path and os.path.exists(cache_path):
        with open(cache_path, encoding="utf-8") as f:
            cached = set(f.read().split())

    work, problems = [], []
    for h in headers:
        h = os.path.realpath(h)
        owner = sorted(targets.owners(h))[0]
        if owner.startswith(TESTS_OF):
            owner = _test_binary(targets, owner[len(TESTS_OF):], commands)
        if owner not in commands:
            problems.append(f"{os.path.relpath(h, root)}: target {owner} has no compile command to check it with")
            continue
        args, folder = commands[owner]
        command = syntax_only(args)
        key = hashlib.sha256("\0".join(command + [h]).encode()
                             + b"".join(file_digest(p, digests).encode()
                                        for p in sorted(include_closure(root, h, closures)))
                             + _pch_stamp(command).encode()).hexdigest()
        if key not in cached:
            work.append((h, owner, command, folder, key))

    def run(item):
        h, owner, command, folder, key = item
        text = f'#include "{h}"\n'
        r = subprocess.run(command, input=text, cwd=folder, capture_output=True, text=True)
        return item, r

    # Each pass is remembered as it comes, so an interrupted sweep keeps its progress.
    if cache_path:
        os.makedirs(os.path.dirname(os.path.abspath(cache_path)), exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for (h, owner, _, _, key), r in pool.map(run, work):
            if r.returncode == 0:
                if cache_path:
                    with open(cache_path, "a", encoding="utf-8") as f:
                        f.write(key + "\n")
            else:
                errors = [l for l in r.stderr.splitlines() if "error" in l][:5]
                problems.append(f"{os.path.relpath(h, root)} (target {owner}) does not compile on its own:\n    "
                                + "\n    ".join(errors))
    print(f"headers: {len(headers)} to check, {len(work)} compiled, {len(headers) - len(work)} unchanged since they passed")
    return problems


def _test_binary(targets, library, commands):
    """A test binary of library, whose compile command sees the test frameworks."""
    family = sorted((n for n in commands if targets.is_test_side(n) and targets.family_library(n) == library),
                    key=lambda n: (len(n), n))
    tests = [n for n in family if n.endswith("_tests")]
    return (tests or family or [library])[0]


def _pch_stamp(command):
    """The precompiled header's own identity: a rebuilt one may expose new faults."""
    stamp = []
    for i, a in enumerate(command[:-1]):
        if a == "-include":
            for candidate in (command[i + 1] + ".gch", command[i + 1]):
                if os.path.exists(candidate):
                    s = os.stat(candidate)
                    stamp.append(f"{candidate}:{s.st_size}:{s.st_mtime_ns}")
                    break
    return ";".join(stamp)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check", choices=("links", "headers"))
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--targets", required=True, help="the target map CMake wrote")
    parser.add_argument("--compile-commands", help="compile_commands.json (headers)")
    parser.add_argument("--cache", help="where passed headers are remembered (headers)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    opts = parser.parse_args()

    targets = TargetMap(opts.targets, opts.root)
    if opts.check == "links":
        problems = check_links(targets, opts.root)
    else:
        base = os.environ.get("QUELBRANE_HEADER_BASE", "")
        problems = check_headers(targets, opts.root, opts.compile_commands, base, opts.cache, opts.jobs)
    for p in problems:
        print(p)
    if problems:
        print(f"{opts.check}: {len(problems)} fault(s)")
        return 1
    print(f"{opts.check}: no faults")
    return 0


if __name__ == "__main__":
    sys.exit(main())
