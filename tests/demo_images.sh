#!/usr/bin/env bash
# scripts/demo-images SCRIPT TOOL: on a fresh clone, and over a set the demo
# refuses, one line says why the set is (re)generated, and the set then passes
# the check; over a whole set nothing is said or written.
set -euo pipefail
script=$1
tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
expect() {
  local out
  out=$("$script" "$tool" images 2>&1) || fail "$1: status $?"
  [ "$out" = "$2" ] || fail "$1: said [$out], expected [$2]"
  "$tool" --check images || fail "$1: the set is refused afterwards"
}
refused="Regenerating the model and texture in images/, as the demo refuses the set there:"

expect "fresh clone" "No images/ yet: generating the model and texture into it."
before=$(stat -c %Y images/txt3.jpg)
sleep 1
expect "a whole set" ""
[ "$(stat -c %Y images/txt3.jpg)" = "$before" ] || fail "a whole set was written again"
# The end marker in the middle of the data: libjpeg only warns.
head -c 50000 images/txt3.jpg > cut.jpg
printf '\xff\xd9' >> cut.jpg
mv cut.jpg images/txt3.jpg
expect "damaged texture" \
  "$refused \"images/txt3.jpg\" is damaged: Corrupt JPEG data: premature end of data segment"
rm images/sx.jrc
expect "missing model file" "$refused can't open \"images/sx.jrc\" for reading: No such file or directory"
echo "scripts/demo-images: every case passed"
