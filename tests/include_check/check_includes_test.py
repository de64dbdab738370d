#!/usr/bin/env python3
"""The include check (scripts/check-includes.py) on a small project of its own.

Each case writes the project into a fresh folder, with one fault planted or none, configures it
with CMake (so that the graph comes from cmake/MistvaleIncludeCheck.cmake, as in the real
build) and runs the check: a clean project passes, and each planted fault fails the check with
a line naming the file, the include and the target or the rule broken.
"""

import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-includes.py")
# The build's own CMake and generator, when CTest runs this.
CMAKE = os.environ.get("MISTVALE_CMAKE", "cmake")
GENERATOR = os.environ.get("MISTVALE_CMAKE_GENERATOR")

# The project: a core library with a public header naming an outside library, a header-only
# core header, a platform library, an application library and a program that compiles a helper
# of the platform's itself. @IMAGE_LINKS@, @DESKTOP_LINKS@ and @TOOL_LINKS@ are each case's link
# items, @EXTRA@ any lines a case adds.
CMAKE_LISTS = """cmake_minimum_required(VERSION 3.25)
project(IncludeCheckFixture LANGUAGES CXX)
include("@ROOT@/cmake/MistvaleIncludeCheck.cmake")

add_library(outside::picture INTERFACE IMPORTED)
set_target_properties(outside::picture PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_SOURCE_DIR}/../outside/include")
add_library(Qt6::Widgets INTERFACE IMPORTED)
set_target_properties(Qt6::Widgets PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_SOURCE_DIR}/../qt/QtWidgets")
add_library(outside::alias_of_picture ALIAS outside::picture)
add_library(outside::picture_main INTERFACE IMPORTED)

add_library(mistvale_core_base STATIC src/core/base/log.cpp)
target_include_directories(mistvale_core_base PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
add_library(mistvale_core_image STATIC src/core/image/picture.cpp)
target_include_directories(mistvale_core_image PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
target_link_libraries(mistvale_core_image @IMAGE_LINKS@)
add_library(mistvale_platform_desktop STATIC src/platform/desktop/screen.cpp
  src/platform/desktop/helper.cpp)
target_link_libraries(mistvale_platform_desktop @DESKTOP_LINKS@)
add_library(mistvale_app_shell STATIC app/shell.cpp)
target_include_directories(mistvale_app_shell PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(mistvale_app_shell PUBLIC mistvale_platform_desktop Qt6::Widgets)
add_executable(tool tool/tool.cpp src/platform/desktop/helper.cpp)
target_link_libraries(tool @TOOL_LINKS@)
@EXTRA@

mistvale_write_include_graph("${CMAKE_CURRENT_BINARY_DIR}/include-graph.json")
"""

FILES = {
    "outside/include/picture/picture.h": "#pragma once\n",
    "qt/QtWidgets/QWidget": "#pragma once\n",
    "project/src/core/base/log.h": "#pragma once\n",
    "project/src/core/base/log.cpp": '#include "core/base/log.h"\n',
    "project/src/core/image/picture.h": "#pragma once\n#include <picture/picture.h>\n",
    "project/src/core/image/colour.h": "#pragma once\n",
    "project/src/core/image/picture.cpp":
        '#include "core/image/picture.h"\n\n#include <vector>\n\n#include "core/base/log.h"\n'
        '#include "colour.h"\n',
    "project/src/platform/desktop/helper.h": "#pragma once\n#include \"core/base/log.h\"\n",
    "project/src/platform/desktop/helper.cpp": '#include "platform/desktop/helper.h"\n',
    "project/src/platform/desktop/screen.cpp": '#include "core/image/picture.h"\n',
    "project/app/shell.cpp": "#include <QWidget>\n\n#include \"platform/desktop/helper.h\"\n",
    "project/tool/tool.cpp": '#include "platform/desktop/helper.h"\n',
}

CLEAN_LINKS = {
    "IMAGE_LINKS": "PUBLIC mistvale_core_base outside::picture",
    "DESKTOP_LINKS": "PUBLIC mistvale_core_image mistvale_core_base",
    "TOOL_LINKS": "PRIVATE mistvale_core_base",
    "EXTRA": "",
}

# A library of its own in the image library's folder, which includes nothing.
SECOND_IMAGE_LIBRARY = "add_library(mistvale_core_image_extra STATIC src/core/image/extra.cpp)"

# name, link items changed, files changed, the lines the check must print (none: it passes).
CASES = [
    ("clean project passes", {}, {}, []),
    ("outside library reached through an alias passes",
     {"IMAGE_LINKS": "PUBLIC mistvale_core_base outside::alias_of_picture"}, {}, []),
    ("outside library linked for its main() alone passes",
     {"TOOL_LINKS": "PRIVATE mistvale_core_base outside::picture_main"}, {}, []),
    ("outside library linked and not included",
     {"TOOL_LINKS": "PRIVATE mistvale_core_base outside::picture"}, {},
     ["target tool links outside::picture, but none of its files includes a header of "
      "outside::picture or of what it links"]),
    ("our library linked and not included",
     {"TOOL_LINKS": "PRIVATE mistvale_core_base mistvale_core_image"}, {},
     ["target tool links mistvale_core_image, but none of its files includes a header of "
      "mistvale_core_image or of what it links"]),
    ("core include of an unlinked library",
     {"IMAGE_LINKS": "PUBLIC outside::picture"}, {},
     ['src/core/image/picture.cpp: #include "core/base/log.h": target mistvale_core_image '
      "does not link mistvale_core_base"]),
    ("public header naming a privately linked outside library",
     {"IMAGE_LINKS": "PUBLIC mistvale_core_base PRIVATE outside::picture"}, {},
     ["src/core/image/picture.h: #include <picture/picture.h>: target mistvale_platform_desktop "
      "does not link outside::picture"]),
    ("header without a source belongs to its folder's library",
     {"DESKTOP_LINKS": "PUBLIC mistvale_core_base"},
     {"project/src/platform/desktop/screen.cpp": '#include "core/image/colour.h"\n'},
     ['src/platform/desktop/screen.cpp: #include "core/image/colour.h": target '
      "mistvale_platform_desktop does not link mistvale_core_image"]),
    ("quoted core include that does not exist",
     {"DESKTOP_LINKS": "PUBLIC mistvale_core_base"}, {"project/src/platform/desktop/screen.cpp": '#include "core/image/missing.h"\n'},
     ['src/platform/desktop/screen.cpp: #include "core/image/missing.h": no such header']),
    ("core includes Qt even when linked",
     {"IMAGE_LINKS": "PUBLIC mistvale_core_base outside::picture Qt6::Widgets"},
     {"project/src/core/image/colour.h": "#pragma once\n#include <QWidget>\n"},
     ["src/core/image/colour.h: #include <QWidget>: a core library includes Qt6::Widgets"]),
    ("core includes xcb, which no target provides",
     {}, {"project/src/core/image/colour.h": "#pragma once\n#include <xcb/xcb.h>\n"},
     ["src/core/image/colour.h: #include <xcb/xcb.h>: a core library includes PkgConfig::xcb",
      "src/core/image/colour.h: #include <xcb/xcb.h>: target mistvale_core_image does not link "
      "PkgConfig::xcb, which no CMake target provides"]),
    ("core includes the platform",
     {}, {"project/src/core/image/colour.h": '#pragma once\n#include "platform/desktop/helper.h"\n'},
     ['src/core/image/colour.h: #include "platform/desktop/helper.h": a core library includes the '
      "platform or the application",
      'src/core/image/colour.h: #include "platform/desktop/helper.h": target mistvale_core_image '
      "does not link mistvale_platform_desktop"]),
    ("platform includes the application",
     {}, {"project/src/platform/desktop/helper.h":
              '#pragma once\n#include "core/base/log.h"\n#include "app/shell.h"\n',
          "project/app/shell.h": "#pragma once\n"},
     ['src/platform/desktop/helper.h: #include "app/shell.h": the platform includes the '
      "application",
      'src/platform/desktop/helper.h: #include "app/shell.h": target mistvale_platform_desktop '
      "does not link mistvale_app_shell",
      'src/platform/desktop/helper.h: #include "app/shell.h": target tool does not link '
      "mistvale_app_shell"]),
    ("includes in comments, raw strings and #if 0 are not read",
     {}, {"project/tool/tool.cpp":
              '#include "platform/desktop/helper.h"\n'
              '// #include "core/image/colour.h"\n'
              '/* Once:\n#include "core/image/colour.h"\n*/\n'
              'const char* kShader = R"(\n#include "core/image/colour.h"\n)";\n'
              '#if 0\n#include "core/image/colour.h"\n#if 1\n#endif\n#endif\n'},
     []),
    ("the other branch of #if 0 is read",
     {}, {"project/tool/tool.cpp":
              '#include "platform/desktop/helper.h"\n'
              '#if 0\n#include "core/base/log.h"\n#else\n#include "core/image/colour.h"\n'
              '#endif\n'},
     ['tool/tool.cpp: #include "core/image/colour.h": target tool does not link '
      "mistvale_core_image"]),
    ("header without a source in a folder two libraries share",
     {"EXTRA": SECOND_IMAGE_LIBRARY},
     {"project/src/core/image/extra.cpp": "int extra() { return 0; }\n"},
     ["src/core/image/colour.h: a header without a source in a folder that mistvale_core_image "
      "and mistvale_core_image_extra share"]),
    ("a shared folder's header in a library's header set has that owner",
     {"EXTRA": SECOND_IMAGE_LIBRARY + "\ntarget_sources(mistvale_core_image PUBLIC FILE_SET "
               "HEADERS BASE_DIRS src FILES src/core/image/colour.h)"},
     {"project/src/core/image/extra.cpp": "int extra() { return 0; }\n",
      "project/src/platform/desktop/screen.cpp":
          '#include "core/image/picture.h"\n#include "core/image/colour.h"\n'},
     []),
]


def write_project(folder, links, changes):
    files = dict(FILES)
    files.update(changes)
    for path, text in files.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    lists = CMAKE_LISTS.replace("@ROOT@", ROOT)
    for key, value in {**CLEAN_LINKS, **links}.items():
        lists = lists.replace("@" + key + "@", value)
    with open(os.path.join(folder, "project", "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write(lists)


def run_case(folder, links, changes):
    """The project's configure and the check's run on it."""
    write_project(folder, links, changes)
    build = os.path.join(folder, "build")
    command = [CMAKE, "-S", os.path.join(folder, "project"), "-B", build]
    if GENERATOR:
        command += ["-G", GENERATOR]
    configure = subprocess.run(command, capture_output=True, text=True, check=False)
    if configure.returncode != 0:
        return configure, None
    return configure, subprocess.run(
        [sys.executable, CHECK, os.path.join(build, "include-graph.json")],
        capture_output=True, text=True, check=False)


class IncludeCheckTest(unittest.TestCase):
    def test_cases(self):
        # The cases' configures, each mostly the compiler's detection, run side by side.
        with tempfile.TemporaryDirectory() as top, \
                concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            runs = [pool.submit(run_case, os.path.join(top, str(i)), links, changes)
                    for i, (_, links, changes, _) in enumerate(CASES)]
            for (name, _, _, expected), run in zip(CASES, runs):
                with self.subTest(name):
                    configure, result = run.result()
                    self.assertIsNotNone(result, configure.stdout + configure.stderr)
                    self.check_result(result, expected)

    def test_graph_keeps_values_as_declared(self):
        # A value CMake reads as false stays as it is, and control characters are escaped, so
        # that the graph is JSON and says what the build declares.
        odd = {"OFF": "OFF", "0": "0", "tab": "a\tb", "bell": "a\x07b", "quote": 'a"b\\c'}
        lines = "string(ASCII 7 bell)\n"
        for name, value in odd.items():
            declared = (value.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t")
                        .replace("\x07", "${bell}"))
            lines += (f"add_library(outside::odd_{name} INTERFACE IMPORTED)\n"
                      f"set_target_properties(outside::odd_{name} PROPERTIES "
                      f'INTERFACE_INCLUDE_DIRECTORIES "{declared}")\n'
                      f"target_link_libraries(mistvale_app_shell PRIVATE outside::odd_{name})\n")
        with tempfile.TemporaryDirectory() as top:
            # The generate step refuses folders that do not exist; the graph is written before.
            configure, _ = run_case(top, {"EXTRA": lines}, {})
            graph = os.path.join(top, "build", "include-graph.json")
            self.assertTrue(os.path.isfile(graph), configure.stdout + configure.stderr)
            with open(graph, encoding="utf-8") as f:
                targets = json.load(f)["targets"]
        for name, value in odd.items():
            with self.subTest(name):
                self.assertEqual(
                    targets[f"outside::odd_{name}"]["INTERFACE_INCLUDE_DIRECTORIES"], value)

    def check_result(self, result, expected):
        printed = [line.removeprefix("check-includes: ") for line in result.stdout.splitlines()
                   if not line.endswith(("include", "includes and links"))]
        if not expected:
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            return
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for line in expected:
            self.assertTrue(any(fault.startswith(line) for fault in printed),
                            f"missing {line!r} in:\n{result.stdout}")
        self.assertEqual(len(printed), len(expected), result.stdout)

if __name__ == "__main__":
    unittest.main()
