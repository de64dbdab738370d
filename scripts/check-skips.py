#!/usr/bin/env python3
"""Fails when a test skipped itself for a reason that is not allowed.

    check-skips.py <ctest JUnit file> <allowed reasons file>

Reads the JUnit file ctest writes (--output-junit), finds every test that did not run, takes
each skip reason Google Test printed for it ("<file>:<line>: Skipped" and the message lines
after it) and checks it against the allowed reasons (tests/support/allowed-skips.txt: one per
line, "*" at the end for a prefix, "#" for comments). Prints every skipped test with its
reason, marks the ones not allowed, and exits 1 when there are any.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

SKIP_MARK = re.compile(r"^.*:\d+: Skipped$")
SKIP_END = re.compile(r"^\[  SKIPPED \] ")


def allowed_reasons(path):
    exact, prefixes = set(), []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.endswith("*"):
                prefixes.append(line[:-1])
            else:
                exact.add(line)
    return exact, prefixes


def skip_reasons(output):
    """The first line of each message Google Test printed for a skip, in order."""
    reasons = []
    lines = output.splitlines()
    for at, line in enumerate(lines):
        if not SKIP_MARK.match(line):
            continue
        message = []
        for following in lines[at + 1 :]:
            if SKIP_END.match(following) or SKIP_MARK.match(following):
                break
            message.append(following)
        while message and not message[-1].strip():
            message.pop()
        reasons.append(message[0].strip() if message else "")
    return reasons


def first_failure(output):
    """The first failure Google Test printed (its location and message), for a skip that gave
    no reason: a test environment that failed to set up skips every test of its program."""
    lines = output.splitlines()
    for at, line in enumerate(lines):
        if line.endswith(": Failure"):
            message = []
            for following in lines[at + 1 :]:
                if not following.strip() or following.startswith("["):
                    break
                message.append(following.strip())
            return " / ".join([line] + message[-1:])
    return ""


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    junit, allowed_file = sys.argv[1], sys.argv[2]
    exact, prefixes = allowed_reasons(allowed_file)
    tests = ElementTree.parse(junit).getroot().iter("testcase")

    def allowed(reason):
        return reason in exact or any(reason.startswith(prefix) for prefix in prefixes)

    skipped, refused = 0, 0
    for test in tests:
        marker = test.find("skipped")
        if test.get("status") not in ("notrun", "disabled") and marker is None:
            continue
        skipped += 1
        reasons = skip_reasons(test.findtext("system-out") or "")
        if not reasons:
            # Not a skip of the test's own (disabled, or required files missing): ctest's word.
            status = marker.get("message") if marker is not None else test.get("status")
            reasons = [f"not run by ctest ({status})"]
        output = test.findtext("system-out") or ""
        for reason in reasons:
            if not reason:
                failure = first_failure(output)
                reason = "(no reason given" + (f"; it failed first: {failure})" if failure else ")")
            if allowed(reason):
                print(f"check-skips: skipped, allowed: {test.get('name')}: {reason}")
            else:
                refused += 1
                print(f"check-skips: SKIPPED, NOT ALLOWED: {test.get('name')}: {reason}")
    if refused:
        print(
            f"check-skips: {refused} skip(s) for a reason not in {allowed_file}; a skip hides a "
            "test that did not run: fix the machine, or list the reason there if any machine "
            "may have it"
        )
        return 1
    print(f"check-skips: {skipped} test(s) skipped, all for allowed reasons")
    return 0


if __name__ == "__main__":
    sys.exit(main())
