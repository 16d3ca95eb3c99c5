#!/usr/bin/env bash
# Every program of the given folders (bin/ and testbed/bin/ of a build) keeps
# the tools' conventions: -h and --help print the usage on standard output and
# exit 0; a bad argument says what was wrong on standard error as "tool: ..."
# and exits 2; an input that is missing (or an output that cannot be written)
# says why as "tool: ..." and exits 1. A new program needs its row below.
# usage: tool-conventions.sh FOLDER...
set -u
[ $# -gt 0 ] || { echo "usage: tool-conventions.sh FOLDER..." >&2; exit 2; }
folders=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing a tool does here may reach the user's own files.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"
none="$work/none"   # a path that is not there
failures=0
fail() { echo "tool-conventions: $*"; failures=$((failures + 1)); }

# tool | a bad argument line | a line whose input is missing; "-" where the
# tool's answers are fixed otherwise (tourlaunch always exits 0), or it
# reads no file (colourcheck, beaconcall)
table="
beaconcall             | --no-such-option             | -
clcall                 | only-one                     | $none/lib.so Initialize
cupsbed                | --no-such-option             | -- $none/cmd
cupsdemo               | only-one                     | $work/out $none/p.jpg
collagedraw            | out.png 8 1 -3000 2000 10x10 | $work/o.png 8 1 3000 2000 $none/p.jpg
colourcheck            | 0                            | -
fdtrain                | --no-such-option             | --config $none/c --data $none/d --model $work/m.cpp --manifest $work/m.txt
fillcalendarpage       | a b 2026 13 en out.svg       | $none/p.svg $none/l.xml 2026 1 en_US $work/o.svg
hostilehttp            | --no-such-option             | --tls $none/c.pem $none/k.pem
imaging_fixture_tool   | a b                          | /proc/$none/x
photomake              | out.jpg -1 5                 | $none/o.jpg 10 10
phototool              | only-one                     | $none/in.ppm $work/o.ppm copy8
pkcall                 | only-one                     | $none/lib.so getVersion
preset_images          | a b                          | $none/res
printerprobe           | probe                        | probe no-such-printer
printkit_photo_tool    | out.jpg 0 5                  | $none/o.jpg 10 10
qortool                | only-one                     | $none/in.jpg $work/o.jpg
simservices            | --no-such-option             | --tls $none/c.pem $none/k.pem
simprinter             | --no-such-option             | --model $none/model --socket $work/s.sock
simport                | only-one                     | 1 user title 1 opts $none/job
tourlaunch             | -                            | -
veskcmd                | build                        | parse status $none/a.xml
workshelf_fixture_tool | a b                          | /proc/$none/x
"

trim() { local s="$1"; s="${s#"${s%%[![:space:]]*}"}"; echo "${s%"${s##*[![:space:]]}"}"; }

# The folder that holds `tool`, empty when none does.
home_of() {
  local folder
  for folder in "${folders[@]}"; do
    [ -x "$folder/$1" ] && { echo "$folder"; return; }
  done
}

run() { # expected-code tool args...
  local want=$1 tool=$2
  shift 2
  "${where[$tool]}/$tool" "$@" >"$work/out" 2>"$work/err" </dev/null
  local got=$?
  if [ "$got" -ne "$want" ]; then
    fail "$tool $*: exit $got, not $want: $(head -c 300 "$work/err")"
  elif [ "$want" -eq 0 ]; then
    head -n 1 "$work/out" | grep -q '^usage: ' || fail "$tool $*: no usage on standard output"
  else
    head -n 1 "$work/err" | grep -q "^$tool: ." ||
      fail "$tool $*: standard error does not start with \"$tool: \": $(head -c 300 "$work/err")"
  fi
}

declare -A listed=() where=()
while IFS='|' read -r tool bad missing; do
  tool=$(trim "$tool")
  [ -n "$tool" ] || continue
  listed[$tool]=1
  where[$tool]=$(home_of "$tool")
  [ -n "${where[$tool]}" ] || { fail "$tool is in none of ${folders[*]}"; continue; }
  run 0 "$tool" --help
  run 0 "$tool" -h
  bad=$(trim "$bad")
  missing=$(trim "$missing")
  # shellcheck disable=SC2086
  [ "$bad" = "-" ] || run 2 "$tool" $bad
  # shellcheck disable=SC2086
  [ "$missing" = "-" ] || run 1 "$tool" $missing
done <<<"$table"

for folder in "${folders[@]}"; do
  for program in "$folder"/*; do
    name=$(basename "$program")
    [ -f "$program" ] || continue
    case "$name" in
      *.so) ;;  # the printer utility stand-ins beside the programs that link the SDK
      *) [ -n "${listed[$name]+set}" ] || fail "$name (in $folder) has no row in the table of tool conventions" ;;
    esac
  done
done

[ "$failures" -eq 0 ] || { echo "tool-conventions: $failures breaks of the conventions"; exit 1; }
echo "tool-conventions: every tool keeps the conventions"
