#!/usr/bin/env bash
# Checks Mistvale's copyright file as a package or an installation ships it
# (share/doc/mistvale/copyright): the machine-readable Debian format, with both licences and
# their terms, Mistvale's MIT (Expat) terms for everything and the Apache-2.0 terms for the
# hand-pose networks. Says what is missing and exits 1, or exits 0.
#
#   check-copyright.sh <copyright file>
set -euo pipefail

copyright="$1"
failed=0
fail() {
  echo "check-copyright: $copyright: $*" >&2
  failed=1
}
[ -f "$copyright" ] || {
  fail "no such file"
  exit 1
}
head -n 1 "$copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "not in the machine-readable format"
for pattern in '^Files: \*$' '^License: Expat$' 'MIT licence' '^ Permission is hereby granted' \
  '^Files: usr/share/mistvale/models/\*$' '^License: Apache-2.0$' \
  '/usr/share/common-licenses/Apache-2.0'; do
  grep -q -- "$pattern" "$copyright" || fail "no line matching '$pattern'"
done
# Each licence is named by its files' paragraph and given by a paragraph of its own.
for licence in Expat Apache-2.0; do
  [ "$(grep -c "^License: $licence\$" "$copyright")" = 2 ] ||
    fail "the $licence licence is not both named for its files and given once"
done
[ "$(grep -c '^License: ' "$copyright")" = 4 ] || fail "licences other than the two"
exit "$failed"
