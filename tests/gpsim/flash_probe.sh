#!/bin/sh
# Runs the self-programming probe (flash_probe.asm) of one enhanced
# mid-range PIC16 in gpsim and judges one of its results.
#
#   flash_probe.sh --gpsim PROGRAM --hex PROBE.hex --processor p16f1823
#                  --check wr|erased|rows|eeprom|devid|listed [--row 16|32]
#                  [--devid 0x2720]
#
#   wr      WR reads 0 after the row erase and after the row write, and
#           the written word reads back
#   erased  the erased word reads 0x3fff
#   rows    the row erase and the write latches cover --row words
#   eeprom  the data EEPROM holds what the HEX file gives at word 0xf000
#   devid   the device ID (configuration word 0x8006) reads --devid
#   listed  gpsim's "processor list" names the processor (the probe is not
#           run)
#
# Exit status 77 (the test is skipped) when PROGRAM does not exist: the
# patched gpsim is built by scripts/build-gpsim.sh; and, for every check
# but listed, when PROGRAM does not simulate the processor.
set -eu

# shellcheck source-path=SCRIPTDIR source=probe_lib.sh
. "$(dirname "$0")/probe_lib.sh"
gpsim='' hex='' processor='' check='' row=16 devid=''
probe_options "gpsim hex processor check row devid" "$@"
case "$check" in
wr | erased | rows | eeprom | listed) ;;
devid)
    case "$devid" in
    0x[0-9a-f][0-9a-f][0-9a-f][0-9a-f]) ;;
    *) echo "flash_probe.sh: --check devid takes --devid 0xhhhh (lower case)" >&2; exit 2 ;;
    esac
    ;;
*) echo "flash_probe.sh: --check takes wr, erased, rows, eeprom, devid or listed" >&2; exit 2 ;;
esac
case "$row" in
16 | 32) ;;
*) echo "flash_probe.sh: --row takes 16 or 32" >&2; exit 2 ;;
esac
probe_need_gpsim
probe_workdir

if [ "$check" = listed ]; then
    printf 'processor list\nquit\n' | probe_run list
    if tr -s ' \t' '\n' <"$dir/list.log" | grep -qx "pic${processor#p}"; then
        echo "ok: gpsim ($gpsim) simulates $processor"
        exit 0
    fi
    echo "FAIL: $processor is not in the processor list of gpsim ($gpsim)"
    exit 1
fi

probe_need_hex

# The probe waits at word 0x100 once it is done.
probe_run_to 0x100 5000000
# A gpsim without the processor (Debian's, for a chip our patches add)
# cannot run the probe: the "listed" check is the one that fails for it.
probe_skip_unsimulated
probe_common_ram
ram=$(echo "$line" | awk '{ for (i = 2; i <= 17; i++) printf "%s%s", $i, (i < 17 ? " " : "") }')
if [ "$(echo "$ram" | wc -w)" -ne 16 ]; then
    echo "FAIL: could not read common RAM from: $line"
    exit 1
fi
byte() { echo "$ram" | cut -d' ' -f$(($1 + 1)); }
word() { echo "0x$(byte $(($1 + 1)))$(byte "$1")"; }
if [ "$(byte 15)" != a5 ]; then
    echo "FAIL: $processor: the probe did not finish (common RAM: $line)"
    exit 1
fi

erased=$(word 0) con1_erase=0x$(byte 2) erased16=$(word 3) con1_write=0x$(byte 5)
written=$(word 6) written16=$(word 8) eeprom0=0x$(byte 10) eeprom1=0x$(byte 11) beyond32=$(word 12)
fail=0
expect() { # what, seen, wanted
    if [ "$2" = "$3" ]; then
        echo "ok: $processor: $1 is $2"
    else
        echo "FAIL: $processor: $1 is $2, not $3"
        fail=1
    fi
}
case "$check" in
wr)
    expect "WR (bit 1 of PMCON1/EECON1) after the row erase" $(((con1_erase >> 1) & 1)) 0
    expect "WR after the row write" $(((con1_write >> 1) & 1)) 0
    expect "the word 16 past the row start, written 0x0110 and read back" "$written16" 0x0110
    ;;
erased)
    expect "the erased word" "$erased" 0x3fff
    ;;
rows)
    # Words 16 to 31 of the row are erased with word 0 only in a 32-word
    # row; 32 latches loaded from word 0 put word 0's value (0x0100) in
    # place only where there are 32 latches (16 latches keep only the last
    # 16 loads, for words 16 to 31). Word 32 is in the next row either way.
    if [ "$row" = 32 ]; then
        expect "word 16 of the row after the row erase" "$erased16" 0x3fff
        expect "word 0 after 32 latches were loaded and committed" "$written" 0x0100
    else
        expect "word 16 of the row after the row erase (the next row)" "$erased16" 0x2aaa
        expect "word 0 after 32 latches were loaded and committed (left erased)" "$written" "$erased"
    fi
    expect "word 32 (the next 32-word row), neither erased nor written" "$beyond32" 0x2aaa
    ;;
eeprom)
    expect "data EEPROM byte 0" "$eeprom0" 0xa5
    expect "data EEPROM byte 1" "$eeprom1" 0x5a
    ;;
devid)
    # Bank 0 as the dump shows it: "0020:  lo hi ...".
    bank0=$(probe_dump_row 0020)
    seen=$(echo "$bank0" | awk '{ printf "0x%s%s", $3, $2 }')
    expect "the device ID (configuration word 0x8006)" "$seen" "$devid"
    ;;
esac
exit $fail
