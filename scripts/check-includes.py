#!/usr/bin/env python3
"""Fails when a target's files include a header that the target does not declare.

Reads the graph of targets CMake writes at configure time (cmake/MistvaleIncludeCheck.cmake,
include-graph.json in the build folder). Every file a target compiles is followed through the
project's headers it includes, as the compiler reads them for that target; each header met
needs its provider among the targets the target sees: itself, what it links, and what those
link PUBLIC or INTERFACE, transitively. A project header's provider is the library that lists
it or its source file (or, for a header without a source, the only library of its folder: one
in a folder that several libraries share belongs to none, and is reported, since no link to it
could be checked); an outside header's is the outside target whose include folders hold it, or
for the libraries installed in the compiler's own folders, the target the table below names.
Includes inside comments, raw strings and the branches that `#if 0` leaves out are not read.
Two layer rules hold whatever is linked: nothing under src/core includes Qt, xcb, Xlib,
PulseAudio or GIO (and so D-Bus), the platform or the application,
and nothing under src/platform includes the application. And no target links one of the
program's libraries or an outside library when none of its files includes a header of it, or
of what reaches the target through that link alone: such a link is an arrow in the graph that
nothing needs. (A library linked for its main() alone, a *_main, is exempt.)

Usage: check-includes.py <include-graph.json> [--unused]
--unused also lists, without failing, every other direct link item that none of the target's
includes needs (the tests' helpers, and links for symbols alone, such as a main()).
"""

import fnmatch
import json
import os
import re
import sys

# The outside headers that live in the compiler's own include folders, where no target's
# include folders tell them apart: pattern -> the targets that provide them.
SYSTEM_FOLDER_HEADERS = [
    ("xcb/xcb.h", ["PkgConfig::xcb"]),
    ("xcb/xproto.h", ["PkgConfig::xcb"]),
    ("xcb/bigreq.h", ["PkgConfig::xcb"]),
    ("xcb/xc_misc.h", ["PkgConfig::xcb"]),
    ("xcb/*.h", ["PkgConfig::xcb-{stem}"]),
    ("pulse/*", ["PkgConfig::libpulse"]),
    ("epoxy/*", ["PkgConfig::epoxy"]),
    ("EGL/*", ["PkgConfig::egl"]),
    ("X11/keysym.h", ["PkgConfig::xproto"]),
    ("X11/keysymdef.h", ["PkgConfig::xproto"]),
    ("X11/*", ["PkgConfig::x11"]),
    ("nlohmann/*", ["nlohmann_json::nlohmann_json"]),
    ("jpeglib.h", ["JPEG::JPEG"]),
    ("unicode/*", ["ICU::uc"]),
    ("gtest/*", ["GTest::gtest", "GTest::gtest_main", "GTest::gmock", "GTest::gmock_main"]),
    ("gmock/*", ["GTest::gmock", "GTest::gmock_main"]),
    ("benchmark/*", ["benchmark::benchmark", "benchmark::benchmark_main"]),
]

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx")
HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
# The start of a raw string literal, R"delimiter(, with any encoding prefix.
RAW_STRING = re.compile(r'(?<![A-Za-z0-9_])(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')
CONDITIONAL = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)$")
TARGET_NAME = re.compile(r"[A-Za-z0-9_.+:-]+")
LINK_ONLY = re.compile(r"\$<LINK_ONLY:[^>]*>")
# What the portable core never includes: the toolkit and the desktop's own services.
CORE_FORBIDDEN = ("Qt6::", "Qt::", "PkgConfig::xcb", "PkgConfig::x11", "PkgConfig::xproto",
                  "PkgConfig::libpulse", "PkgConfig::gio")
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY",
                 "MODULE_LIBRARY"}


def split_list(value):
    """Splits a CMake list at the semicolons outside generator expressions."""
    items, item, depth, i = [], "", 0, 0
    while i < len(value):
        if value.startswith("$<", i):
            depth += 1
            item += "$<"
            i += 2
            continue
        c = value[i]
        if c == ">" and depth:
            depth -= 1
        if c == ";" and not depth:
            if item:
                items.append(item)
            item = ""
        else:
            item += c
        i += 1
    if item:
        items.append(item)
    return items


def strip_comments(text):
    """The text with its comments blanked (their line breaks kept) and its raw strings' contents
    dropped, so that an include written inside either is not read as one."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(" " + "\n" * text.count("\n", i, end))
            i = end
            continue
        raw = RAW_STRING.match(text, i)
        if raw:
            close = ")" + raw.group(1) + '"'
            end = text.find(close, raw.end())
            end = n if end < 0 else end + len(close)
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
            continue
        c = text[i]
        if c == '"' or (c == "'" and not (i and (text[i - 1].isalnum() or text[i - 1] == "_"))):
            # A string or character literal, to its closing quote or the line's end (a quote
            # after a digit or a name is a digit separator).
            j = i + 1
            while j < n and text[j] not in (c, "\n"):
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n) if j < n and text[j] == c else j
            out.append(text[i:end])
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)


def live_lines(text):
    """The text without the lines that `#if 0` leaves out (up to its #else, #elif or #endif)."""
    kept, depth = [], 0
    for line in text.split("\n"):
        match = CONDITIONAL.match(line)
        word = match.group(1) if match else None
        if depth == 0:
            if word == "if" and re.fullmatch(r"\s*0\s*", match.group(2)):
                depth = 1
            else:
                kept.append(line)
            continue
        if word in ("if", "ifdef", "ifndef"):
            depth += 1
        elif word == "endif":
            depth -= 1
        elif word in ("else", "elif") and depth == 1:
            # The other branch may be compiled (an #elif is taken to be).
            depth = 0
    return "\n".join(kept)


def include_folders(value):
    """The plain folders of an include-directories value; build-tree ones unwrapped."""
    folders = []
    for item in split_list(value):
        match = re.fullmatch(r"\$<BUILD_INTERFACE:(.*)>", item)
        if match:
            item = match.group(1)
        if "$<" not in item and item:
            folders.extend(split_list(item))
    return folders


class Graph:
    def __init__(self, model):
        self.source_dir = os.path.realpath(model["source_dir"])
        self.binary_dir = os.path.realpath(model["binary_dir"])
        self.implicit = {os.path.realpath(d)
                         for d in split_list(model.get("implicit_include_directories", ""))}
        self.implicit.update({"/usr/include", "/usr/local/include"})
        self.targets = model["targets"]
        self.aliases = {name: t["alias_of"] for name, t in self.targets.items() if "alias_of" in t}
        self._closures = {}
        self._files = {}
        self._includes = {}
        self._outside = {}
        # The headers met that have no source of their own in a folder several libraries share.
        self.unowned = {}
        self.own = [n for n, t in self.targets.items()
                    if not t.get("imported", True) and "alias_of" not in t]
        self._index_headers()

    def canonical(self, name):
        while name in self.aliases:
            name = self.aliases[name]
        return name

    def names_in(self, value):
        """The targets a link-items value names for compiling (not those only linked)."""
        found = []
        for item in split_list(value):
            item = LINK_ONLY.sub("", item)
            for token in TARGET_NAME.findall(item):
                if token in self.targets:
                    found.append(self.canonical(token))
        return found

    def direct(self, name):
        t = self.targets[name]
        if t.get("imported") or t["type"] == "INTERFACE_LIBRARY":
            return self.names_in(t.get("INTERFACE_LINK_LIBRARIES", ""))
        return self.names_in(t.get("LINK_LIBRARIES", ""))

    def interface_closure(self, name):
        """The target and everything it hands on to its users' compiles."""
        if name not in self._closures:
            seen, stack = {name}, [name]
            while stack:
                for dep in self.names_in(self.targets[stack.pop()].get(
                        "INTERFACE_LINK_LIBRARIES", "")):
                    if dep not in seen:
                        seen.add(dep)
                        stack.append(dep)
            self._closures[name] = seen
        return self._closures[name]

    def visible(self, name):
        """What the target's own compiles see: itself, its links, and what those hand on."""
        seen = {name}
        for dep in self.direct(name):
            seen |= self.interface_closure(dep)
        return seen

    def files(self, name):
        """The target's own sources and declared headers, as real paths inside the project."""
        if name not in self._files:
            t = self.targets[name]
            paths = []
            for key in ("SOURCES", "headers"):
                for item in split_list(t.get(key, "")):
                    if "$<" in item:
                        continue
                    path = os.path.realpath(os.path.join(t["SOURCE_DIR"], item))
                    if (path.endswith(SOURCE_SUFFIXES + HEADER_SUFFIXES) and os.path.isfile(path)
                            and self.inside_project(path)):
                        paths.append(path)
            self._files[name] = paths
        return self._files[name]

    def inside_project(self, path):
        return (path.startswith(self.source_dir + os.sep)
                and not path.startswith(self.binary_dir + os.sep))

    def _index_headers(self):
        """Which libraries provide each project header."""
        self.owners = {}
        libraries_in_folder = {}
        for name in self.own:
            if self.targets[name]["type"] not in LIBRARY_TYPES:
                continue
            for path in self.files(name):
                libraries_in_folder.setdefault(os.path.dirname(path), set()).add(name)
                if path.endswith(HEADER_SUFFIXES):
                    self.owners.setdefault(path, set()).add(name)
                else:
                    stem = os.path.splitext(path)[0]
                    for suffix in HEADER_SUFFIXES:
                        if os.path.isfile(stem + suffix):
                            self.owners.setdefault(stem + suffix, set()).add(name)
        self.libraries_in_folder = libraries_in_folder
        # The program's libraries (not the tests' helpers) that have headers of their own.
        tests = os.path.join(self.source_dir, "tests") + os.sep
        self.header_libraries = {owner for path, owners in self.owners.items()
                                 if not path.startswith(tests) for owner in owners}
        # The project's include folders, for the quoted includes.
        roots = set()
        for name in self.own:
            t = self.targets[name]
            for key in ("INCLUDE_DIRECTORIES", "INTERFACE_INCLUDE_DIRECTORIES"):
                for folder in include_folders(t.get(key, "")):
                    folder = os.path.realpath(folder)
                    if self.inside_project(folder + os.sep) or folder == self.source_dir:
                        roots.add(folder)
        self.roots = sorted(roots)
        # The outside targets' include folders, for the angle-bracket includes.
        self.outside_folders = []
        for name, t in self.targets.items():
            if t.get("imported"):
                for folder in include_folders(t.get("INTERFACE_INCLUDE_DIRECTORIES", "")):
                    folder = os.path.realpath(folder)
                    if folder not in self.implicit:
                        self.outside_folders.append((folder, name))

    def header_owners(self, path):
        if path in self.owners:
            return self.owners[path]
        libraries = self.libraries_in_folder.get(os.path.dirname(path), set())
        if len(libraries) > 1:
            # No library owns it, so no link to it could be checked: said, not passed over.
            self.unowned[path] = libraries
        return libraries if len(libraries) == 1 else set()

    def includes(self, path):
        if path not in self._includes:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError:
                text = ""
            self._includes[path] = INCLUDE.findall(live_lines(strip_comments(text)))
        return self._includes[path]

    def resolve_quoted(self, including, header):
        for folder in [os.path.dirname(including)] + self.roots:
            candidate = os.path.realpath(os.path.join(folder, header))
            if os.path.isfile(candidate) and self.inside_project(candidate):
                return candidate
        return None

    def outside_providers(self, header):
        """The outside targets providing <header>; None for the compiler's and system's own."""
        if header not in self._outside:
            providers = None
            for pattern, names in SYSTEM_FOLDER_HEADERS:
                if fnmatch.fnmatchcase(header, pattern):
                    stem = os.path.splitext(os.path.basename(header))[0]
                    providers = {n.format(stem=stem) for n in names}
                    break
            if providers is None:
                found = {name for folder, name in self.outside_folders
                         if os.path.isfile(os.path.join(folder, header))}
                providers = found or None
            self._outside[header] = providers
        return self._outside[header]

    def relative(self, path):
        return os.path.relpath(path, self.source_dir)


def layer_fault(graph, path, header_path, providers):
    """The layer rule a file breaks by its include, if any."""
    where = graph.relative(path)
    what = graph.relative(header_path) if header_path else ""
    if where.startswith("src/core/"):
        forbidden = sorted(p for p in providers or () if p.startswith(CORE_FORBIDDEN))
        if forbidden:
            return "a core library includes " + forbidden[0]
        if what.startswith(("src/platform/", "app/")):
            return "a core library includes the platform or the application"
    if where.startswith("src/platform/") and what.startswith("app/"):
        return "the platform includes the application"
    return None


def check(graph, report_unused=False):
    faults = []
    layer_faults = set()
    unused = []
    for name in sorted(graph.own):
        visible = graph.visible(name)
        # The headers of the target's own sources need no link: it compiles them itself.
        compiled_here = {os.path.splitext(f)[0] for f in graph.files(name)}
        needed = []  # The provider sets this target's includes need.
        pending = list(graph.files(name))
        walked = set(pending)
        while pending:
            path = pending.pop()
            for kind, header in graph.includes(path):
                providers = None
                target_path = None
                if kind == '"':
                    target_path = graph.resolve_quoted(path, header)
                if target_path:
                    providers = graph.header_owners(target_path)
                    if target_path not in walked:
                        walked.add(target_path)
                        pending.append(target_path)
                elif kind == '"' and header.startswith(("core/", "platform/", "app/")):
                    faults.append(f"{graph.relative(path)}: #include \"{header}\": no such header "
                                  f"in the project (compiled for {name})")
                    continue
                else:
                    providers = graph.outside_providers(header)
                rule = layer_fault(graph, path, target_path, providers)
                if rule:
                    layer_faults.add(f"{graph.relative(path)}: #include {kind}{header}"
                                     f"{'>' if kind == '<' else kind}: {rule}")
                if not providers:
                    continue
                providers = {graph.canonical(p) for p in providers}
                needed.append(providers)
                if target_path and os.path.splitext(target_path)[0] in compiled_here:
                    continue
                if not providers & visible:
                    shown = "\"" + header + "\"" if kind == '"' else "<" + header + ">"
                    known = sorted(p for p in providers if p in graph.targets)
                    what = " or ".join(known) if known else (
                        " or ".join(sorted(providers)) + ", which no CMake target provides")
                    faults.append(f"{graph.relative(path)}: #include {shown}: target {name} "
                                  f"does not link {what}")
        direct = sorted(set(graph.direct(name)))
        for dep in direct:
            # A link is needed for what reaches the target through it alone, or for itself.
            others = set().union(*(graph.interface_closure(d) for d in direct if d != dep))
            reach = graph.interface_closure(dep) - (others - {dep})
            if any(providers & reach for providers in needed):
                continue
            outside = graph.targets[dep].get("imported") and not dep.endswith("_main")
            if graph.files(name) and (dep in graph.header_libraries or outside):
                faults.append(f"target {name} links {dep}, but none of its files includes a "
                              f"header of {dep} or of what it links")
            elif report_unused:
                unused.append(f"{name}: links {dep}, whose headers none of its files include")
    for path, libraries in graph.unowned.items():
        names = sorted(libraries)
        shared = ", ".join(names[:-1]) + " and " + names[-1]
        faults.append(f"{graph.relative(path)}: a header without a source in a folder that "
                      f"{shared} share: list it in one library's header set, or give it a source")
    faults = sorted(set(faults)) + sorted(layer_faults)
    return faults, unused


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        graph = Graph(json.load(f))
    faults, unused = check(graph, report_unused="--unused" in argv[2:])
    for line in unused:
        print("check-includes: unused: " + line)
    for line in faults:
        print("check-includes: " + line)
    if faults:
        print(f"check-includes: {len(faults)} undeclared, forbidden or unneeded includes and links")
        return 1
    print(f"check-includes: {len(graph.own)} targets declare every header they include")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
