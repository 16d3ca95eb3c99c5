#!/bin/sh
# The print engine of the test bed's IPP Everywhere printer: ippeveprinter
# runs it with each document's file. It keeps a copy in the printer's record
# folder, with the job's attributes beside it, and fails as the mode file
# beside the folder says: "jam" (a paper jam, the job aborted), "refuse"
# (the printer refuses the job), "slow" (takes far longer than any bound).
record="$ENGINE_RECORD"
mode=$(cat "$record.mode" 2>/dev/null)
case "$mode" in
  jam)
    echo "STATE: +media-jam" >&2
    echo "ERROR: Paper jam in the rear tray" >&2
    exit 1 ;;
  refuse)
    echo "ERROR: The printer refused the job" >&2
    exit 1 ;;
  slow)
    sleep 60 ;;
esac
n=$(ls "$record" | grep -c '\.doc$')
n=$((n + 1))
cp "$1" "$record/$n.tmp" && mv "$record/$n.tmp" "$record/$n.doc"
env | grep '^IPP_\|^CONTENT_TYPE=' | sort > "$record/$n.env"
exit 0
