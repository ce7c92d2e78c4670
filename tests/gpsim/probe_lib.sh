# shellcheck shell=sh
# What the gpsim probe scripts share, sourced by each: their option parsing,
# the skip while the patched gpsim is not built, and running gpsim on a
# script and reading its register dump. A script keeps its own options, its
# gpsim script and its judgement of the dump; gpsim, hex and processor are
# its options, set by probe_options.
# shellcheck disable=SC2154

probe_name=$(basename "$0")

# probe_options "gpsim hex processor ..." "$@": each "--NAME VALUE" pair sets
# the variable NAME; a NAME not in the list is refused.
probe_options() {
    probe_known=" $1 "
    shift
    while [ $# -gt 0 ]; do
        probe_option=${1#--}
        case "$1" in
        --*[!a-z]* | --) probe_option= ;;
        --*) ;;
        *) probe_option= ;;
        esac
        case "$probe_known" in
        *" ${probe_option:-?} "*) ;;
        *) echo "$probe_name: unknown option $1" >&2; exit 2 ;;
        esac
        eval "$probe_option=\$2"
        shift 2
    done
}

# Exit status 77 (the test is skipped) while the patched gpsim is not built.
probe_need_gpsim() {
    if [ ! -x "$gpsim" ]; then
        echo "SKIPPED: no patched gpsim at $gpsim (bash scripts/build-gpsim.sh builds it)"
        exit 77
    fi
}

# The probe's HEX file must exist; hex becomes its absolute name, as gpsim
# reads the script's file names from the script's folder.
probe_need_hex() {
    if [ ! -f "$hex" ]; then
        echo "$probe_name: no probe HEX file $hex" >&2
        exit 2
    fi
    hex=$(cd "$(dirname "$hex")" && pwd)/$(basename "$hex")
}

# dir: a folder of this run's files, removed when the script ends.
probe_workdir() {
    dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-${probe_name%_probe.sh}-probe.XXXXXX")
    trap 'rm -rf "$dir"' EXIT
}

# probe_run NAME: runs gpsim (at most a minute) on the script read from
# stdin, kept as $dir/NAME.stc; all it prints goes to $dir/NAME.log, which
# the caller judges (gpsim's exit status is not).
probe_run() {
    cat >"$dir/$1.stc"
    timeout -k 2 60 "$gpsim" -i -S disable -c "$dir/$1.stc" </dev/null >"$dir/$1.log" 2>&1 || true
}

# probe_run_to ADDRESS CYCLES [COMMANDS]: runs the probe in $hex on
# $processor, with gpsim's COMMANDS (lines, e.g. a wire between two pins)
# after the load, until it waits at ADDRESS or CYCLES have passed (the limit
# ends a probe that never gets there), then dumps the registers to
# $dir/gpsim.log.
probe_run_to() {
    probe_run gpsim <<STC
processor $processor pic
load $hex
${3:-}
break e $1
break c $2
run
dump r
quit
STC
}

# Exit status 77 when gpsim (Debian's, for a chip our patches add) does not
# simulate the processor of the run in $dir/gpsim.log.
probe_skip_unsimulated() {
    if grep -q "Unable to find processor $processor" "$dir/gpsim.log"; then
        echo "SKIPPED: gpsim ($gpsim) does not simulate $processor"
        exit 77
    fi
}

# probe_dump_row ADDRESS: the row of gpsim's register dump in $dir/gpsim.log
# that starts at ADDRESS ("0070:  b0 b1 ... b15  text"), or nothing.
probe_dump_row() {
    grep -m1 "^$1:" "$dir/gpsim.log" || true
}

# line: common RAM (0x70 to 0x7f) as the dump shows it; the script fails,
# with gpsim's output, when there is no dump.
probe_common_ram() {
    line=$(probe_dump_row 0070)
    if [ -z "$line" ]; then
        echo "FAIL: gpsim ($gpsim) printed no register dump; its output:"
        cat "$dir/gpsim.log"
        exit 1
    fi
}
