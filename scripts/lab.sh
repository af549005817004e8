#!/usr/bin/env bash
# The namespace lab: a private network for "the computer" with any number of camera segments, so that
# nothing we run ever broadcasts on a real network. See --help.
set -u -o pipefail

# ip, nft, setcap, getcap, sysctl and useradd live in the system folders, which an ordinary user's
# PATH on Debian lacks (and keeps through su or sudo -E).
for dir in /usr/sbin /sbin; do [[ :$PATH: == *:$dir:* ]] || PATH=$PATH:$dir; done
export PATH

usage() {
    cat <<'EOF'
Usage: scripts/lab.sh [options] -- COMMAND [ARGS...]

Runs COMMAND in a private network namespace ("the computer", loopback up) joined to camera
segments, and tears everything down when COMMAND ends, fails or is interrupted.

  --seg ADDR/LEN[,ADDR/LEN...]  add a camera segment (numbered 0, 1, ... in order): a veth pair whose
                                computer side (kv<N>) gets these addresses in this order and whose
                                other end (cv<N>) lives in segment N's own namespace
  --cam-addr N ADDR/LEN         the segment side's address (default: the segment's first computer
                                address with its last octet replaced by 250; 251 if that is taken)
  --cam N 'SHELL COMMAND'       start this command in segment N's namespace in the background before
                                COMMAND; output to $KORVANE_LAB_DIR/cam<N>.<k>.log, k counting the
                                --cam options of segment N from 0; ended at teardown
  --lo ADDR/LEN                 an extra address on the computer's loopback (e.g. 127.0.0.2/8)
  --desktop                     set the computer side up as a Debian desktop is: rp_filter 2 (loose)
                                on all interfaces and a default route through segment 0
  --no-default-route            (with --desktop) no default route: a laptop on an isolated switch,
                                where nothing routes back to a camera of a foreign subnet
  --firewall                    a desktop firewall's input ruleset (nftables table inet korvane_lab:
                                policy drop; established/related and loopback accepted)
  --command-as USER             (real root only) build the lab as root, with no user namespace, and
                                run COMMAND (not the --cam commands) as that ordinary user through
                                setpriv: a file capability means there what it means on a desktop
  --as-user USER                (root only) run the whole lab as that ordinary user, in an
                                unprivileged user namespace with the user's real uid outside
                                (inside an ordinary user's lab: the lab stays that user's)
  -h, --help                    this text

Without a root caller the lab runs in an unprivileged user namespace (root inside, the caller's
uid outside). A segment's namespace has its address on cv<N> and an on-link default route, so a
camera can answer any address of the computer on that segment.

COMMAND runs with these variables set:
  KORVANE_LAB_NETNS            the computer namespace (readlink of /proc/self/ns/net)
  KORVANE_LAB_DIR              a temporary folder of the lab, removed at teardown
  KORVANE_LAB_SEGMENTS         the number of segments
  KORVANE_LAB_SEG<N>_IF        computer-side interface of segment N (kv<N>)
  KORVANE_LAB_SEG<N>_NETNS     path of segment N's network namespace (/proc/<pid>/ns/net)
  KORVANE_LAB_SEG<N>_CAMADDR   the segment side's address (no prefix)
  KORVANE_LABEXEC              scripts/labexec.sh: `"$KORVANE_LABEXEC" N CMD...` runs CMD in segment N

The lab ends when COMMAND does (Ctrl-C goes to COMMAND), or on SIGTERM/SIGHUP to the lab. The exit
status is COMMAND's (125 when the lab itself could not be built).
Example:
  scripts/lab.sh --seg 192.168.1.100/24 --seg 10.1.2.3/16 -- ip -br addr
EOF
}

die() {
    echo "lab.sh: $*" >&2
    exit 125
}

SELF=$(readlink -f "${BASH_SOURCE[0]}")
HERE=${SELF%/*}

# ---------------------------------------------------------------------------------------------------
# Options (parsed the same way before and after entering the namespaces).

SEGS=()          # comma lists of computer-side ADDR/LEN, one per segment
declare -A CAMADDR_OPT=()
CAM_SEG=()
CAM_CMD=()
LO_ADDRS=()
DESKTOP=0
NO_DEFAULT_ROUTE=0
FIREWALL=0
COMMAND_AS=""
AS_USER=""
ARGS=("$@")

valid_cidr() {
    local re='^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})/([0-9]{1,2})$'
    [[ $1 =~ $re ]] || return 1
    local i
    for i in 1 2 3 4; do ((BASH_REMATCH[i] <= 255)) || return 1; done
    ((BASH_REMATCH[5] <= 32))
}

need() { (($# >= 2)) || die "$1 needs an argument (see --help)"; }

while (($#)); do
    case $1 in
    --seg)
        need "$@"
        IFS=, read -r -a list <<<"$2"
        ((${#list[@]})) || die "--seg needs at least one ADDR/LEN"
        for a in "${list[@]}"; do valid_cidr "$a" || die "--seg: '$a' is not ADDR/LEN"; done
        SEGS+=("$2")
        shift 2
        ;;
    --cam-addr)
        (($# >= 3)) || die "--cam-addr needs N and ADDR/LEN"
        [[ $2 =~ ^[0-9]+$ ]] || die "--cam-addr: '$2' is not a segment number"
        valid_cidr "$3" || die "--cam-addr: '$3' is not ADDR/LEN"
        CAMADDR_OPT[$2]=$3
        shift 3
        ;;
    --cam)
        (($# >= 3)) || die "--cam needs N and a shell command"
        [[ $2 =~ ^[0-9]+$ ]] || die "--cam: '$2' is not a segment number"
        CAM_SEG+=("$2")
        CAM_CMD+=("$3")
        shift 3
        ;;
    --lo)
        need "$@"
        valid_cidr "$2" || die "--lo: '$2' is not ADDR/LEN"
        LO_ADDRS+=("$2")
        shift 2
        ;;
    --desktop)
        DESKTOP=1
        shift
        ;;
    --no-default-route)
        NO_DEFAULT_ROUTE=1
        shift
        ;;
    --firewall)
        FIREWALL=1
        shift
        ;;
    --command-as)
        need "$@"
        COMMAND_AS=$2
        shift 2
        ;;
    --as-user)
        need "$@"
        AS_USER=$2
        shift 2
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    --)
        shift
        break
        ;;
    *) die "unknown option '$1' (see --help)" ;;
    esac
done
COMMAND=("$@")
if ((${#COMMAND[@]} == 0)); then
    [[ -t 0 ]] || die "no COMMAND given (see --help)"
    COMMAND=("${SHELL:-bash}")
fi

NSEG=${#SEGS[@]}
((NO_DEFAULT_ROUTE && !DESKTOP)) && die "--no-default-route goes with --desktop"
if ((FIREWALL)) && ! command -v nft >/dev/null; then
    die "--firewall needs nft (the nftables package; scripts/deps.sh installs it)"
fi
for n in "${CAM_SEG[@]}" "${!CAMADDR_OPT[@]}"; do
    ((n < NSEG)) || die "there is no segment $n (segments: $NSEG)"
done

# ---------------------------------------------------------------------------------------------------
# Outside: become the computer's namespace (and an unprivileged user namespace when not root), then
# run this script again in there. The marker is our own pid, which exec keeps, so a lab started
# later by COMMAND never mistakes itself for the inner stage.

if [[ ${_KORVANE_LAB_INNER:-} != "$$" ]]; then
    if [[ -n $AS_USER ]]; then
        ((EUID == 0)) || die "--as-user needs root"
        uid=$(id -u "$AS_USER" 2>/dev/null) || die "--as-user: no user '$AS_USER'"
        ((uid != 0)) || die "--as-user: '$AS_USER' is not an ordinary user"
        # Root of a user namespace (a lab already run by an ordinary user) cannot become anyone
        # else; the lab runs as that ordinary user, which is what --as-user asks for.
        read -r _ outside _ </proc/self/uid_map
        if ((outside != 0)); then
            ((outside == uid)) ||
                echo "lab.sh: --as-user $AS_USER: already an ordinary user's lab (uid $outside); running as that user" >&2
            AS_USER=""
        fi
    fi
    if [[ -n $AS_USER ]]; then
        home=$(getent passwd "$AS_USER" | cut -d: -f6)
        rest=()
        set -- "${ARGS[@]}"
        while (($#)); do
            case $1 in
            --as-user) shift 2 ;;
            --) rest+=("$@"); break ;;
            --cam | --cam-addr) rest+=("$1" "$2" "$3"); shift 3 ;;
            --desktop | --no-default-route | --firewall | -h | --help) rest+=("$1"); shift ;;
            *) rest+=("$1" "$2"); shift 2 ;;
            esac
        done
        exec setpriv --reuid="$uid" --regid="$(id -g "$AS_USER")" --init-groups \
            env HOME="${home:-/}" USER="$AS_USER" LOGNAME="$AS_USER" bash "$SELF" "${rest[@]}"
    fi
    if [[ -n $COMMAND_AS ]]; then
        # Inside a user namespace the command would hold every capability over the lab's network,
        # which is exactly what this mode must not give it.
        ((EUID == 0)) || die "--command-as needs root"
        read -r _ outside _ </proc/self/uid_map
        ((outside == 0)) || die "--command-as needs the real root, not root of a user namespace"
        COMMAND_UID=$(id -u "$COMMAND_AS" 2>/dev/null) || die "--command-as: no user '$COMMAND_AS'"
        ((COMMAND_UID != 0)) || die "--command-as: '$COMMAND_AS' is not an ordinary user"
    fi
    export _KORVANE_LAB_INNER=$$
    if ((EUID == 0)); then
        exec unshare --net -- bash "$SELF" "${ARGS[@]}"
    fi
    if ! unshare --user --map-root-user --net true 2>/dev/null; then
        die "cannot create an unprivileged user namespace here (see user.max_user_namespaces" \
            "and kernel.unprivileged_userns_clone); run as root or through sudo instead"
    fi
    exec unshare --user --map-root-user --net -- bash "$SELF" "${ARGS[@]}"
fi
unset _KORVANE_LAB_INNER

# ---------------------------------------------------------------------------------------------------
# Inside: the computer's namespace.

LABDIR=""
HOLDERS=()      # one process per segment that keeps the segment's namespace alive
NSREFS=()       # paths that name the lab's namespaces, for finding what runs in them
CMD_PID=""
PAUSE=""

pause() {
    if [[ -n $PAUSE ]]; then
        read -r -t "$1" -u "$PAUSE" _ || true
    else
        sleep "$1"
    fi
}

# Every process of the lab: our descendants (also those gone into a nested lab's namespaces) and
# whatever else runs in our namespaces; never ourselves, never a segment's holder.
lab_processes() {
    local d p stat rest ppid ref
    local -A kids=() holder=()
    for p in "${HOLDERS[@]}"; do holder[$p]=1; done
    FOUND=()
    for d in /proc/[0-9]*; do
        p=${d#/proc/}
        { read -r stat <"$d/stat"; } 2>/dev/null || continue
        rest=${stat##*) }
        rest=${rest#* }
        ppid=${rest%% *}
        kids[$ppid]+=" $p"
        [[ $p == "$$" || -n ${holder[$p]:-} ]] && continue
        for ref in "${NSREFS[@]}"; do
            if [[ $d/ns/net -ef $ref ]]; then
                FOUND+=("$p")
                break
            fi
        done
    done
    local -a queue=($$)
    local -A seen=()
    for p in "${FOUND[@]}"; do seen[$p]=1; done
    while ((${#queue[@]})); do
        p=${queue[0]}
        queue=("${queue[@]:1}")
        for d in ${kids[$p]:-}; do
            [[ -n ${seen[$d]:-} || -n ${holder[$d]:-} ]] && continue
            seen[$d]=1
            FOUND+=("$d")
            queue+=("$d")
        done
    done
}

teardown() {
    local status=$? i p
    trap '' INT TERM HUP
    lab_processes
    if ((${#FOUND[@]})); then
        kill -TERM "${FOUND[@]}" 2>/dev/null
        local until=$((${EPOCHREALTIME//[!0-9]/} + 2000000))
        while ((${EPOCHREALTIME//[!0-9]/} < until)); do
            pause 0.02
            lab_processes
            ((${#FOUND[@]})) || break
        done
        if ((${#FOUND[@]})); then
            kill -KILL "${FOUND[@]}" 2>/dev/null
        fi
    fi
    ((${#HOLDERS[@]})) && kill -KILL "${HOLDERS[@]}" 2>/dev/null
    wait 2>/dev/null
    [[ -n $LABDIR ]] && rm -rf -- "$LABDIR"
    return "$status"
}
trap teardown EXIT
trap 'exit 129' HUP
trap 'exit 143' TERM
# Ctrl-C reaches COMMAND through the terminal's process group; the lab ends when COMMAND does, so
# an interactive COMMAND (a shell) keeps its lab across a Ctrl-C that it handles itself.
trap ':' INT

# The segments' namespaces start first, so that they come up while the rest is prepared.
for ((n = 0; n < NSEG; n++)); do
    unshare --net -- setpriv --pdeathsig KILL -- sleep infinity &
    HOLDERS+=($!)
done

MYNS=$(readlink /proc/self/ns/net) || die "cannot read /proc/self/ns/net"
NSREFS+=("/proc/$$/ns/net")
LABDIR=$(mktemp -d "${TMPDIR:-/tmp}/korvane-lab.XXXXXX") || die "cannot create a temporary folder"
# Short pauses without a process each time: a read that times out on a FIFO nobody writes to.
mkfifo "$LABDIR/.pause" && exec {PAUSE}<>"$LABDIR/.pause" || die "cannot create $LABDIR/.pause"

for ((n = 0; n < NSEG; n++)); do
    pid=${HOLDERS[n]}
    for ((i = 0; i < 1000; i++)); do
        [[ -e /proc/$pid/ns/net ]] || die "segment $n's namespace did not start"
        [[ /proc/$pid/ns/net -ef /proc/$$/ns/net ]] || break
        pause 0.002
    done
    ((i < 1000)) || die "segment $n's namespace did not start"
    NSREFS+=("/proc/$pid/ns/net")
done

if ((DESKTOP)); then
    for f in all default lo; do
        echo 2 >"/proc/sys/net/ipv4/conf/$f/rp_filter" || die "cannot set rp_filter on $f"
    done
fi

# The computer's side as one batch of `ip` commands, each segment's side as another. Both ends of
# a pair get distinct interface indexes: when they happen to be equal the kernel brings the
# carrier up only in its slow (once a second) pass.
COMPUTER_IP=("link set lo up")
for a in "${LO_ADDRS[@]}"; do COMPUTER_IP+=("addr add $a dev lo"); done
CAMADDRS=()
CAMCIDRS=()
for ((n = 0; n < NSEG; n++)); do
    IFS=, read -r -a list <<<"${SEGS[n]}"
    cam=${CAMADDR_OPT[$n]:-}
    if [[ -z $cam ]]; then
        first=${list[0]}
        base=${first%/*}
        base=${base%.*}
        for last in 250 251; do
            cam=$base.$last/${first#*/}
            for a in "${list[@]}"; do [[ ${a%/*} == "$base.$last" ]] && cam=""; done
            [[ -n $cam ]] && break
        done
        [[ -n $cam ]] || die "segment $n: .250 and .251 are both taken; give --cam-addr $n"
    fi
    CAMCIDRS+=("$cam")
    CAMADDRS+=("${cam%/*}")
    COMPUTER_IP+=("link add kv$n index $((1000 + n)) type veth peer name cv$n index $((2000 + n)) netns ${HOLDERS[n]}")
    for a in "${list[@]}"; do COMPUTER_IP+=("addr add $a brd + dev kv$n"); done
    COMPUTER_IP+=("link set kv$n up")
done
if ((DESKTOP && NSEG && !NO_DEFAULT_ROUTE)); then
    COMPUTER_IP+=("route add default via ${CAMADDRS[0]} dev kv0 onlink")
fi
printf '%s\n' "${COMPUTER_IP[@]}" | ip -b - || die "cannot set up the computer's side"
for ((n = 0; n < NSEG; n++)); do
    printf '%s\n' "link set lo up" "addr add ${CAMCIDRS[n]} brd + dev cv$n" \
        "link set cv$n up" "route add default dev cv$n" |
        nsenter --net="/proc/${HOLDERS[n]}/ns/net" -- ip -b - || die "cannot set up segment $n"
done
if ((DESKTOP)); then
    for ((n = 0; n < NSEG; n++)); do
        echo 2 >"/proc/sys/net/ipv4/conf/kv$n/rp_filter" || die "cannot set rp_filter on kv$n"
    done
fi

if ((FIREWALL)); then
    nft -f - <<'NFT' || die "cannot load the firewall ruleset"
table inet korvane_lab {
    chain input {
        type filter hook input priority filter; policy drop;
        ct state established,related accept
        iif lo accept
    }
}
NFT
fi

# A veth drops what it is given until the kernel has seen its carrier come up.
for ((i = 0; NSEG && i < 1000; i++)); do
    links=$(ip -o link show type veth) || die "cannot list the links"
    [[ $links =~ state\ (DOWN|LOWERLAYERDOWN|UNKNOWN) ]] || break
    pause 0.002
done

# An outer lab's segments are not ours.
for v in $(compgen -v KORVANE_LAB_SEG); do [[ $v =~ ^KORVANE_LAB_SEG[0-9]+_ ]] && unset "$v"; done
export KORVANE_LAB_NETNS=$MYNS
export KORVANE_LAB_DIR=$LABDIR
export KORVANE_LAB_SEGMENTS=$NSEG
export KORVANE_LABEXEC=$HERE/labexec.sh
for ((n = 0; n < NSEG; n++)); do
    export "KORVANE_LAB_SEG${n}_IF=kv$n"
    export "KORVANE_LAB_SEG${n}_NETNS=/proc/${HOLDERS[n]}/ns/net"
    export "KORVANE_LAB_SEG${n}_CAMADDR=${CAMADDRS[n]}"
done

declare -A camcount=()
for ((c = 0; c < ${#CAM_SEG[@]}; c++)); do
    n=${CAM_SEG[c]}
    k=${camcount[$n]:-0}
    camcount[$n]=$((k + 1))
    ns=/proc/${HOLDERS[n]}/ns/net
    KORVANE_LAB_NETNS=$(readlink "$ns") setsid nsenter --net="$ns" -- \
        setpriv --pdeathsig TERM -- bash -c "${CAM_CMD[c]}" >"$LABDIR/cam$n.$k.log" 2>&1 </dev/null &
done

# COMMAND runs as a child so that a signal to the lab still tears everything down. A background
# job would lose our standard input and ignore SIGINT: it gets both back. If the lab is killed
# outright, COMMAND is told by a SIGTERM.
AS_COMMAND_USER=()
if [[ -n $COMMAND_AS ]]; then
    home=$(getent passwd "$COMMAND_AS" | cut -d: -f6)
    chmod 1777 "$LABDIR"
    AS_COMMAND_USER=(setpriv --reuid="$(id -u "$COMMAND_AS")" --regid="$(id -g "$COMMAND_AS")" --init-groups
        env HOME="${home:-/}" USER="$COMMAND_AS" LOGNAME="$COMMAND_AS")
fi
env --default-signal=INT,QUIT "${AS_COMMAND_USER[@]}" setpriv --pdeathsig TERM -- "${COMMAND[@]}" <&0 &
CMD_PID=$!
while :; do
    status=0
    wait "$CMD_PID" || status=$?
    # A status above 128 may only mean that a trapped signal interrupted the wait.
    ((status > 128)) && kill -0 "$CMD_PID" 2>/dev/null && continue
    break
done
exit "$status"
