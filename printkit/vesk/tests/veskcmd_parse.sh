#!/bin/sh
# veskcmd parse with answers a device may send: an answer that does not parse
# prints its result alone and fails, a file that is no answer of the kind asked
# for fails, and texts holding bytes that are not UTF-8 are printed with U+FFFD
# in their place.
# usage: veskcmd_parse.sh <veskcmd> <fixture folder>
set -eu
tool="$1"
fixtures="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LC_ALL=C

fail() {
  echo "veskcmd_parse: $1" >&2
  exit 1
}

: >"$dir/empty.xml"
for kind in status configuration; do
  out=$("$tool" parse "$kind" "$dir/empty.xml" 2>/dev/null) && fail "parse $kind of an empty answer exited 0"
  [ "$out" = "$(printf '{\n  "result": -2\n}')" ] || fail "parse $kind of an empty answer printed: $out"
done

# Files that are not the answer the verb reads: a text, and another operation's answer.
echo "not an answer" >"$dir/note.txt"
for line in "capability $dir/note.txt" "status $fixtures/cap_consumer.xml" "configuration $fixtures/status_paperout.xml"; do
  # shellcheck disable=SC2086
  "$tool" parse $line >/dev/null 2>"$dir/err" && fail "parse $line exited 0"
  grep -q "^veskcmd: .* is not a .* answer" "$dir/err" || fail "parse $line said: $(cat "$dir/err")"
done
"$tool" parse capability "$fixtures/cap_refused.xml" >/dev/null || fail "parse capability of a refusing answer failed"

# A job id and an ink colour with a byte that is not UTF-8 (0xFF).
sed -e "s/J0000042/J$(printf '\377')000042/" -e "s/>Cyan</>Cy$(printf '\377')an</" \
  "$fixtures/status_paperout.xml" >"$dir/broken.xml"
out=$("$tool" parse status "$dir/broken.xml") || fail "parse status of texts that are not UTF-8 failed"
replacement=$(printf '\357\277\275')
for text in "\"jobID\": \"J${replacement}000042\"" "\"color\": \"Cy${replacement}an\"" '"result": 0'; do
  case "$out" in
    *"$text"*) ;;
    *) fail "parse status printed no $text: $out" ;;
  esac
done
