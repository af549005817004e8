#!/usr/bin/env bash
# Installs what is missing, builds, and starts Korvane.
#
#   scripts/run.sh [-- ARGS...]        on this computer's real network: the window, or `korvane-cli
#                                      scan` where the window is not built; ARGS go to the program
#   scripts/run.sh --lab [-- ARGS...]  the same inside the namespace lab, against simulated cameras
#                                      (no real network is touched): a segment 192.168.1.100/24 with
#                                      cameras of both protocols, one of them in the foreign subnet
#                                      10.0.0.0/24, answering by broadcast
#
# Either way it builds what the README's examples use: the window (where Qt is there), korvane-cli,
# the capture helper and korvane-camsim.
#
#   KORVANE_JOBS=N     parallel compiles (default 2)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
JOBS=${KORVANE_JOBS:-2}
if [[ ! $JOBS =~ ^[1-9][0-9]*$ ]]; then
    echo "run.sh: KORVANE_JOBS must be a positive number, not '$JOBS'" >&2
    exit 2
fi
LAB=0
ARGS=()
while (($#)); do
    case $1 in
    --lab) LAB=1 ;;
    -h | --help)
        sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
        exit 0
        ;;
    --)
        shift
        ARGS=("$@")
        break
        ;;
    *)
        echo "run.sh: unknown option '$1' (see --help)" >&2
        exit 2
        ;;
    esac
    shift
done

scripts/deps.sh
cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
TARGETS=$(cmake --build "$ROOT/build" --target help)
has_target() { grep -q "^$1:" <<<"$TARGETS"; }

WINDOW=0
if has_target korvane; then
    if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
        WINDOW=1
    elif has_target korvane-cli; then
        echo "run.sh: no display (DISPLAY is not set): the window needs one, so this shows what" >&2
        echo "        korvane-cli scan finds instead." >&2
    else
        echo "run.sh: the window needs a display, and DISPLAY is not set." >&2
        exit 1
    fi
fi
if ((WINDOW)); then
    PROGRAM=("$ROOT/build/app/window/korvane")
else
    has_target korvane-cli || {
        echo "run.sh: neither the window nor korvane-cli is built by this tree yet." >&2
        exit 1
    }
    PROGRAM=("$ROOT/build/app/cli/korvane-cli")
    ((${#ARGS[@]})) || ARGS=(scan)
fi
targets=()
for target in korvane korvane-cli korvane-listen korvane-camsim; do
    if has_target "$target"; then targets+=("$target"); fi
done
cmake --build "$ROOT/build" -j "$JOBS" --target "${targets[@]}"

if ((!LAB)); then
    exec "${PROGRAM[@]}" "${ARGS[@]}"
fi

# The simulated cameras: both protocols on the computer's subnet, and one DH camera in a foreign
# subnet that can only answer by broadcast. The file lives in the lab's folder, gone with the lab.
CAMERAS='[
  {"protocol": "DH", "ip": "192.168.1.108", "name": "Front door", "httpPort": 80},
  {"protocol": "MO_I", "ip": "192.168.1.109", "name": "Garage", "httpPort": 8080},
  {"protocol": "DH", "ip": "192.168.1.110", "name": "Back yard", "dhcp": true},
  {"protocol": "DH", "ip": "10.0.0.5", "mask": "255.255.255.0", "gateway": "10.0.0.1",
   "name": "Warehouse", "reply": "broadcast"}
]'
printf -v CAMSIM 'printf %%s %q >"$KORVANE_LAB_DIR/cameras.json" && exec %q --cameras "$KORVANE_LAB_DIR/cameras.json" --ready-file "$KORVANE_LAB_DIR/camsim.ready"' \
    "$CAMERAS" "$ROOT/build/tools/korvane-camsim"

echo "run.sh: lab with a segment 192.168.1.100/24 and four simulated cameras" \
    "(one at 10.0.0.5, outside the computer's subnet)." >&2
exec scripts/lab.sh --seg 192.168.1.100/24 --cam 0 "$CAMSIM" \
    -- bash -c 'for ((i = 0; i < 500; i++)); do
                    [[ -e $KORVANE_LAB_DIR/camsim.ready ]] && exec "$@"
                    sleep 0.02
                done
                echo "run.sh: the simulated cameras did not start:" >&2
                cat "$KORVANE_LAB_DIR"/cam0.*.log >&2
                exit 1' run.sh "${PROGRAM[@]}" "${ARGS[@]}"
