; Probe of gpsim patch 0010 (tests/gpsim/marks_probe.sh): on an enhanced mid-range chip with more than
; 8K words (the 16F1788's 16K) GOTO and CALL into the upper 8K take
; PCLATH<6:3>. Word 0 jumps to 0x3F00, which calls 0x3F80; common RAM
; then holds 0x5A at 0x7E (the call came back) and 0xA5 at 0x7F, and the
; probe waits at far_done. A jump that lands 8K words lower runs through
; erased words instead and never gets there.
        #include <p16f1788.inc>
        __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF & _MCLRE_ON
        __config _CONFIG2, _LVP_OFF

        org     0x0000
        clrf    0x7E
        clrf    0x7F
        movlp   high far_code
        goto    far_code

        org     0x3F00
far_code:
        call    far_sub
        movlw   0xA5
        movwf   0x7F
far_done:
        goto    far_done

        org     0x3F80
far_sub:
        movlw   0x5A
        movwf   0x7E
        return
        end
