#!/usr/bin/env bash
# Every program of the given folders (bin/ and testbed/bin/ of a build) keeps
# the tools' conventions: -h and --help print the usage on standard output and
# exit 0; a bad argument says what was wrong on standard error as "tool: ..."
# and exits 2; an input that is missing (or an output that cannot be written)
# says why as "tool: ..." and exits 1; a call as a user would make it exits 0;
# a number outside its range is a bad argument too, named on standard error,
# and exits 2 before any file is read. A new program needs its rows below.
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

# Small inputs for the calls that must succeed, made here by the test bed's own tools.
lib="${folders[0]}/../lib"
export BEACONCALL_API_SECRET=conventions
printf 'P6\n4 3\n255\n%036d' 0 >"$work/p.ppm"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"/>\n' >"$work/page.svg"
printf '<WorkSettings><PageSettings><Page calendartype="grid"/></PageSettings></WorkSettings>\n' >"$work/layout.xml"

# tool | a bad argument line | a line whose input is missing; "-" where the
# tool's answers are fixed otherwise (tourlaunch always exits 0), or it
# reads no file (colourcheck, beaconcall)
table="
beaconcall             | --no-such-option             | -
clcall                 | only-one                     | $none/lib.so GetServiceList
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

# tool | a call that succeeds | a number out of its range; "-" where the tool
# serves until its parent ends or needs a printer, CUPS or training data to
# succeed (their suites run them so), or works for long (colourcheck proves
# every colour, preset_images draws every preset), or takes no number. The number in braces
# is the bad one, which standard error must name; inputs named $none there
# show that the number is checked before they are read.
calls="
beaconcall             | --root $work/beacon --dry-run pageview start | --log-level {99} pageview start
clcall                 | $lib/libcloudlink.so SealValue        | $none/lib.so --wait {3600001} Cancel
cupsbed                | -                                     | -
cupsdemo               | -                                     | -
collagedraw            | $work/c.png 8 1 3000 2000 100x100     | $work/c.png 8 1 3000 {100001} 100x100
colourcheck            | -                                     | {257}
fdtrain                | -                                     | --config $none/c --data $none/d --model $work/m.cpp --manifest $work/m.txt --threads {257}
fillcalendarpage       | $work/page.svg $work/layout.xml 2026 1 en_US $work/cal.svg | $none/p.svg $none/l.xml 2026 1 en_US $work/o.svg --first-day {2}
hostilehttp            | -                                     | --port {65536}
imaging_fixture_tool   | $work/imaging                         | -
photomake              | $work/p.jpg 64 48                     | $work/o.jpg {20001} 5
phototool              | $work/p.ppm $work/o.ppm nn 8 6        | $work/p.ppm $work/o.ppm nn {0} 6
pkcall                 | $lib/libprintkit.so getVersion        | -
preset_images          | -                                     | -
printerprobe           | -                                     | -
printkit_photo_tool    | $work/q.jpg 64 48                     | $work/o.jpg 5 {20001}
qortool                | $work/p.jpg $work/o.jpg --brightness 20 --fisheye 1,10,10 | $none/in.jpg $work/o.jpg --brightness {500}
simservices            | -                                     | --port {65536}
simprinter             | -                                     | -
simport                | -                                     | -
tourlaunch             | $work/page.svg /q                     | -
veskcmd                | build GetStatus                       | build StartJob jobID=J1 bidi=on box={65536}
workshelf_fixture_tool | $work/fixtures                        | -
"
trim() { local s="$1"; s="${s#"${s%%[![:space:]]*}"}"; echo "${s%"${s##*[![:space:]]}"}"; }

# The folder that holds `tool`, empty when none does.
home_of() {
  local folder
  for folder in "${folders[@]}"; do
    [ -x "$folder/$1" ] && { echo "$folder"; return; }
  done
}

run() { # expected-code tool args...; a "call" of code 0 need print no usage
  local want=$1 tool=$2
  shift 2
  # A server that took a bad number for a good one would serve until stopped.
  timeout -k 5 30 "${where[$tool]}/$tool" "$@" >"$work/out" 2>"$work/err" <"${input:-/dev/null}"
  local got=$?
  if [ "$got" -ne "$want" ]; then
    fail "$tool $*: exit $got, not $want: $(head -c 300 "$work/err")"
  elif [ -n "${calling:-}" ] && [ "$want" -eq 0 ]; then
    :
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

# The calls run after the table's rows: photomake has made $work/p.jpg for qortool.
declare -A called=()
calling=1
input="$work/line"  # what a call reads from standard input (clcall's SealValue)
echo conventions >"$input"
while IFS='|' read -r tool good range; do
  tool=$(trim "$tool")
  [ -n "$tool" ] || continue
  called[$tool]=1
  [ -n "${where[$tool]:-}" ] || { fail "$tool has a call but no row of conventions"; continue; }
  good=$(trim "$good")
  range=$(trim "$range")
  # shellcheck disable=SC2086
  [ "$good" = "-" ] || run 0 "$tool" $good
  [ "$range" = "-" ] && continue
  number=${range#*\{}
  number=${number%%\}*}
  # shellcheck disable=SC2086
  run 2 "$tool" ${range//[\{\}]/}
  head -n 1 "$work/err" | grep -qF -- "$number" || fail "$tool ${range//[\{\}]/}: standard error does not name $number"
done <<<"$calls"
calling= input=
for tool in "${!listed[@]}"; do
  [ -n "${called[$tool]+set}" ] || fail "$tool has no row in the table of calls"
done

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
