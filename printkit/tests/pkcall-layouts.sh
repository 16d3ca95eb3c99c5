#!/bin/sh
# The saved-layout requests tried from a shell, as a new user would, through pkcall.
# usage: pkcall-layouts.sh PKCALL LIBPRINTKIT
set -eu
export LC_ALL=C
pkcall=$1
lib=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
base=$dir/sdk
printf '\377\330\377\340JFIF' > "$dir/thumb.jpg"
printf 'not an image' > "$dir/notes.jpg"

layout() { # name thumbnail
  printf '{"name":"%s","content":"<svg/>","metaData":{"k":1},"imageIdList":["x","y"],"thumbnailPath":"%s"}' "$1" "$2"
}
loaded() { # name thumbnail path
  printf '{"content":"<svg/>","imageIdList":["x","y"],"metaData":{"k":1},"name":"%s","thumbnailPath":"%s"}' "$1" "$2"
}
status=0
check() { # label got want
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  got:  %s\n  want: %s\n' "$1" "$2" "$3"
    status=1
  fi
}

"$pkcall" "$lib" \
  saveSVG "$(layout a "$dir/thumb.jpg")" getSavedSVGList '{"offset":0,"count":5}' \
  loadSVG '{"name":"a"}' deleteSavedSVG '{"name":"a"}' \
  initSdk "{\"basePath\":\"$base\"}" \
  saveSVG "$(layout a "$dir/thumb.jpg")" saveSVG "$(layout b "$dir/notes.jpg")" saveSVG "$(layout c "$dir/thumb.jpg")" \
  saveSVG "$(layout ../x "$dir/thumb.jpg")" saveSVG "$(layout /abs "$dir/thumb.jpg")" \
  getSavedSVGList '{"offset":0,"count":2}' getSavedSVGList '{"offset":2,"count":2}' \
  loadSVG '{"name":"a"}' loadSVG '{"name":"b"}' loadSVG '{"name":"../x"}' \
  deleteSavedSVG '{"name":"a"}' deleteSavedSVG '{"name":"a"}' deleteSavedSVG '{"name":".."}' \
  termSDK > "$dir/out"
line() { sed -n "$1p" "$dir/out"; }

check "saveSVG before initSdk" "$(line 1)" "0"
check "getSavedSVGList before initSdk" "$(line 2)" \
  '{"code":2001,"count":0,"items":[],"message":"Init error","offset":0,"result":"false","totalCount":0}'
check "loadSVG before initSdk" "$(line 3)" "svg doesn't exist"
check "deleteSavedSVG before initSdk" "$(line 4)" "svg doesn't exist"
check "initSdk" "$(line 5)" "true"
check "saveSVG" "$(line 6)$(line 7)$(line 8)" "111"
check "saveSVG of names that leave the store" "$(line 9)$(line 10)" "00"
check "first page" "$(line 11 | grep -o '"totalCount":[0-9]*')" '"totalCount":2'
check "second page" "$(line 12 | grep -o '"totalCount":[0-9]*')" '"totalCount":1'
check "pages" "$({ line 11; line 12; } | grep -o '"name":"[a-z]"' | sort | tr -d '\n')" \
  '"name":"a""name":"b""name":"c"'
check "loadSVG" "$(line 13)" "$(loaded a "$base/svgs/a/thumbnail.jpg")"
check "loadSVG without a JPEG thumbnail" "$(line 14)" "$(loaded b "")"
check "loadSVG of a name that leaves the store" "$(line 15)" "svg doesn't exist"
check "deleteSavedSVG twice" "$(line 16) / $(line 17)" "1 / svg doesn't exist"
check "deleteSavedSVG of .." "$(line 18)" "svg doesn't exist"
check "termSDK" "$(line 19)" "true"

check "the files of a layout" "$(cd "$base/svgs/c" && ls | tr '\n' ' ')" \
  "content.svg image_id_list.txt metadata.json thumbnail.jpg "
check "image_id_list.txt" "$(cat "$base/svgs/c/image_id_list.txt")" "x,y"
check "thumbnail.jpg" "$(cmp "$dir/thumb.jpg" "$base/svgs/c/thumbnail.jpg" && echo same)" "same"
check "no thumbnail from a file that is no JPEG" "$(ls "$base/svgs/b")" \
  "$(printf 'content.svg\nimage_id_list.txt\nmetadata.json')"
check "the layouts left" "$(ls "$base/svgs" | tr '\n' ' ')" "b c "
check "nothing beside the base folder" "$(ls "$dir" | tr '\n' ' ')" "notes.jpg out sdk thumb.jpg "
exit $status
