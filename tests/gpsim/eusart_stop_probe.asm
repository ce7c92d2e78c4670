; Probe of gpsim patch 0012: the 16F1788's EUSART transmitter stopped
; mid-byte (TXEN cleared, as a reset clears it) stays stopped, TRMT set.
; The probe sends 0x5A, clears TXEN three bits into the byte and looks at
; TRMT some 1.5 and 3 byte times later; with it set both times it leaves
; 0x5A at 0x7E and 0xA5 at 0x7F and waits at eusart_done. Without the
; patch the stopped byte's bit callback starts the transmitter again, TRMT
; clear with TXEN off, and the probe waits at eusart_failed.
        #include <p16f1788.inc>
        __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF & _MCLRE_ON
        __config _CONFIG2, _LVP_OFF

count   equ     0x70

        org     0x0000
        clrf    0x7E
        clrf    0x7F
        movlb   1
        movlw   0x7A                    ; 16 MHz internal
        movwf   OSCCON
        bcf     TRISC, 6                ; TX an output, RX an input
        bsf     TRISC, 7
        movlb   3
        bcf     ANSELC, 6
        bcf     ANSELC, 7
        movlw   D'51'                   ; 19200 baud with BRGH: 208 cycles a bit
        movwf   SPBRGL
        movlw   (1 << TXEN) | (1 << BRGH)
        movwf   TXSTA
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA
        movlw   0x5A
        movwf   TXREG
        movlw   1                       ; some 770 cycles: the byte's third bit
        call    wait
        bcf     TXSTA, TXEN
        movlw   4                       ; some 3100 cycles, 1.5 byte times
        call    wait
        btfss   TXSTA, TRMT
        goto    eusart_failed
        movlw   4
        call    wait
        btfss   TXSTA, TRMT
        goto    eusart_failed
        movlw   0x5A
        movwf   0x7E
        movlw   0xA5
        movwf   0x7F
eusart_done:
        goto    eusart_done
eusart_failed:
        goto    eusart_failed

; W times 256 rounds of 3 cycles
wait:
        movwf   count + 1
wait_outer:
        clrf    count
wait_inner:
        decfsz  count, f
        goto    wait_inner
        decfsz  count + 1, f
        goto    wait_outer
        return
        end
