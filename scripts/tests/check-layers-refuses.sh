#!/bin/sh
# The layer check fails on an include that runs upward or sideways, names each,
# and passes the same tree once they are gone.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/platform/fs" "$tree/platform/text" "$tree/platform/crypto" "$tree/platform/folders" \
         "$tree/workshelf/base" "$tree/workshelf/works" "$tree/printkit/images" "$tree/printkit/correction" \
         "$tree/printkit/printer/device" "$tree/printkit/printer/registry"
echo '#include "platform/folders/KnownFolders.h"' >"$tree/platform/fs/Up.h"
echo '#include "platform/crypto/Md5.h"' >"$tree/platform/text/Beside.h"
echo '#include "workshelf/works/Works.h"' >"$tree/workshelf/base/Up.h"
echo '#include "printkit/correction/TQWrapper.h"' >"$tree/printkit/images/Up.h"
echo '#include "printkit/printer/registry/PrinterManager.h"' >"$tree/printkit/printer/device/Up.h"
echo '#include "platform/text/Utf.h"' >"$tree/platform/fs/Down.h"
echo '#include "printkit/printer/device/PrinterDevice.h"' >"$tree/printkit/printer/registry/Down.h"
echo '#include "printkit/images/PrintImage.h"' >"$tree/printkit/correction/Down.h"
if out=$("$here/check-layers" "$tree" 2>&1); then
  echo "check-layers passed a tree with wrong includes:"; echo "$out"; exit 1
fi
for want in "platform/fs/Up.h" "platform/text/Beside.h" "workshelf/base/Up.h" "printkit/images/Up.h" \
            "printkit/printer/device/Up.h"; do
  echo "$out" | grep -q "$want" || { echo "check-layers did not name $want:"; echo "$out"; exit 1; }
done
echo "$out" | grep -q "Down.h" && { echo "check-layers refused a downward include:"; echo "$out"; exit 1; }
rm "$tree/platform/fs/Up.h" "$tree/platform/text/Beside.h" "$tree/workshelf/base/Up.h" "$tree/printkit/images/Up.h" \
   "$tree/printkit/printer/device/Up.h"
"$here/check-layers" "$tree" >/dev/null
