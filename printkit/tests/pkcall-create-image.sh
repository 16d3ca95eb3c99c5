#!/bin/sh
# createImage tried from a shell, as a new user would, through pkcall: before
# initSdk it answers the init error, right after initSdk (while the first
# clean-up may still run) it answers the print image, which the same run then
# corrects by its id ("{id}"): the automatic fix on, and the getter, which
# reads nothing back, answers by the id too.
# usage: pkcall-create-image.sh PKCALL LIBPRINTKIT PHOTO_TOOL
set -eu
export LC_ALL=C
pkcall=$1
lib=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$3" "$dir/photo.jpg" 4000 3000 >/dev/null
request='{"url":"'"$dir"'/photo.jpg","shortSize":400}'
fix='{"print-image-id":"{id}","processType":1001,"autoRedEyeFlag":false,"expWBFlag":false,"crFlag":true,"sceneManualSetting":-1}'
out=$("$pkcall" "$lib" createImage "$request" initSdk '{"basePath":"'"$dir"'/sdk"}' createImage "$request" \
  setAutoImageFixParam "$fix" imageProcessingExecNormal '{"print-image-id":"{id}"}' getAutoImageFixParam '{"print-image-id":"{id}"}')
first=$(printf '%s\n' "$out" | sed -n 1p)
third=$(printf '%s\n' "$out" | sed -n 3p)
status=0
[ "$first" = '{"code":2001,"message":"Init error","result":"false"}' ] || { echo "FAIL before initSdk: $first"; status=1; }
case "$third" in
  '{"height":2449,"id":"'*'","imageData":"data:image/jpeg;base64,/9j/'*'","width":3265}') ;;
  *) echo "FAIL after initSdk: $(printf '%s' "$third" | cut -c1-200)"; status=1 ;;
esac
id=$(printf '%s' "$third" | sed 's/.*"id":"\([^"]*\)".*/\1/')
size=$(wc -c < "$dir/sdk/image/${id}_orig.tmp")
[ "$size" -eq $((3265 * 2449 * 3)) ] || { echo "FAIL raw print image of $size bytes"; status=1; }
fixed=$(printf '%s\n' "$out" | sed -n 4p)
[ "$fixed" = '{"ret":"OK"}' ] || { echo "FAIL setAutoImageFixParam by {id}: $fixed"; status=1; }
read=$(printf '%s\n' "$out" | sed -n 6p)
case "$read" in
  *'{"code":2003,"message":"Getting values error","result":"false"}') ;;
  *) echo "FAIL getAutoImageFixParam by {id}: $read"; status=1 ;;
esac
exit $status
