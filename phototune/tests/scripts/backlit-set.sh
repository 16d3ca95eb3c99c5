#!/bin/sh
# Backlight correction on the backlit set, as a person would try it: qortool backlight on
# each picture with its face box as the region brings the face up and leaves the bright
# ground bright. Skipped (77) where the data packages are missing.
# usage: backlit-set.sh QORTOOL
set -eu
qortool=$1
cd "$(dirname "$0")/../../.."
for need in /usr/lib/python3/dist-packages/skimage/data/astronaut.png \
  /usr/share/doc/opencv-doc/examples/data/messi5.jpg /usr/lib/python3/dist-packages/PIL; do
  [ -e "$need" ] || { echo "skipped: $need is missing (python3-skimage, opencv-doc, python3-pil)"; exit 77; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
scripts/backlit-set "$dir/set"
status=0
while read -r name l t r b; do
  quad="$l,$t,$r,$t,$l,$b,$r,$b"
  "$qortool" backlight "$dir/set/$name" "$dir/$name" --quad "$quad" --level 8 >/dev/null
  /usr/bin/python3 - "$dir/set/$name" "$dir/$name" "$l" "$t" "$r" "$b" <<'PY' || status=1
import sys
import numpy as np
from PIL import Image
before, after = (np.asarray(Image.open(f).convert("RGB"), dtype=np.float64) for f in sys.argv[1:3])
l, t, r, b = map(int, sys.argv[3:7])
luma = lambda a: a[..., 0] * 0.299 + a[..., 1] * 0.587 + a[..., 2] * 0.114
face0, face1 = luma(before[t:b, l:r]).mean(), luma(after[t:b, l:r]).mean()
ground0, ground1 = luma(before[:8]).mean(), luma(after[:8]).mean()
ok = face1 > face0 * 1.3 and ground1 > ground0 - 8
print("%s: face luma %.0f -> %.0f, top rows %.0f -> %.0f%s" % (sys.argv[1].split("/")[-1], face0, face1, ground0, ground1, "" if ok else "  FAIL"))
sys.exit(0 if ok else 1)
PY
done < "$dir/set/set.txt"
exit $status
