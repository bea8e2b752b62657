#!/usr/bin/env bash
# Runs the main program on the shipped example: query 1 of examples/quick/kelvaris.ini backs up
# examples/quick/data/Documents to a simulated 1.44 MB removable drive A:. Everything happens in
# a throw-away folder (its own drive table, XDG folders and journal); the real desktop is untouched.
#   bash scripts/run-example.sh [--keep]
# The throw-away folder ($TMPDIR or /tmp, kelvaris-example.*) is removed at the end unless
# --keep is given or KVR_KEEP=1 is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=${KVR_KEEP:-0}
for argument in "$@"; do
    case "$argument" in
    --keep) keep=1 ;;
    -h|--help) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "run-example.sh: unknown argument \"$argument\" (only --keep)" >&2; exit 2 ;;
    esac
done

# Only what the example's run uses: the main program and the data files beside it (icons,
# sounds, the cipher's keys). The build's progress and its errors go to the terminal, apart
# from the example's own output.
echo "Building the main program and its data files into $root/build (the first time takes a few minutes on a fresh machine)..." >&2
if ! bash "$root/scripts/bootstrap.sh" kelvaris kvr_resources >&2; then
    echo "The build failed: its errors are above." >&2
    exit 1
fi

machine=$(mktemp -d "${TMPDIR:-/tmp}/kelvaris-example.XXXXXX")
if [ "$keep" != 1 ]; then
    trap 'rm -rf "$machine"' EXIT
fi
mkdir -p "$machine/prog" "$machine/c/KvrExample" "$machine/a" "$machine/config" "$machine/data" "$machine/state"
mkdir -m 700 "$machine/runtime"
cp -r "$root/build/bin/." "$machine/prog/"
cp "$root/examples/quick/kelvaris.ini" "$machine/prog/kelvaris.ini"
cp -r "$root/examples/quick/data/Documents" "$machine/c/KvrExample/"
cat > "$machine/drives.ini" <<INI
[C]
path=$machine/c
type=fixed
[A]
path=$machine/a
type=removable
capacity=1457664
[P]
path=$machine/prog
type=fixed
INI

export KVR_DRIVES="$machine/drives.ini" KVR_JOURNAL="$machine/journal.txt"
export XDG_CONFIG_HOME="$machine/config" XDG_DATA_HOME="$machine/data" XDG_STATE_HOME="$machine/state"
export XDG_RUNTIME_DIR="$machine/runtime"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Questions the run may ask are answered here (see the README); none are expected for this query.
export KVR_ANSWERS=${KVR_ANSWERS:-}

status=0
"$machine/prog/kelvaris" 1 || status=$?
echo "exit status: $status"
for z in "$machine"/a/*.zip; do
    [ -e "$z" ] && echo "archive written to A:\\$(basename "$z")  ->  $z"
done
echo "--- medium A: ($machine/a)"
ls -l "$machine/a"
for z in "$machine"/a/*.zip; do
    [ -e "$z" ] && unzip -l "$z"
done
if [ -f "$machine/prog/KVRLogrun.txt" ]; then
    echo "--- log"
    cat "$machine/prog/KVRLogrun.txt"
fi
if [ "$keep" = 1 ]; then
    echo "(machine kept in $machine)"
else
    echo "(the throw-away machine $machine is removed; --keep or KVR_KEEP=1 keeps it)"
fi
exit $status
