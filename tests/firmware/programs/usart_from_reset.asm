; Test program written for a chip fresh from reset: it reads the registers
; the bootloader works with before it touches any, then sets its USART up
; bit by bit from their reset values (BRGH 0, so SPBRG alone sets the rate:
; XTAL / (64 * (SPBRG + 1))) and sends 'R' and what it read, again and
; again, at USER_BAUD. Run under the bootloader it must find what a reset
; leaves and talk at its own rate.
;
;   gpasm -n -p p16f887 -I firmware -D XTAL=20000000 -D USER_BAUD=2400 usart_from_reset.asm
;
; Sent after 'R': TXSTA, RCSTA, SPBRG, TRISC, INTCON, OPTION_REG, SPBRGH and
; BAUDCTL (0 on chips without them), then FSR, EEADR, EEDATA, EECON1, PCLATH
; at the start (what the program finds besides the reset values).

        #include "chip_settings.inc"
        errorlevel -302
        radix   dec

#ifndef XTAL
#define XTAL 20000000
#endif
#ifndef USER_BAUD
#define USER_BAUD 2400
#endif
USER_SPBRG      equ     (XTAL + 32 * USER_BAUD) / (64 * USER_BAUD) - 1

        cblock  0xA0                    ; bank 1: the bootloader uses none of it
        seen:   D'13'
        seen_end:0
        delay_lo
        delay_hi
        endc

        org     0x0000
        goto    main

        org     0x0004
        retfie

main:
        movf    PCLATH, W               ; 0 as after a reset
        bsf     STATUS, RP0
        movwf   seen + 12
        movf    FSR, W
        movwf   seen + 8
        movf    TXSTA, W
        movwf   seen + 0
        movf    SPBRG, W
        movwf   seen + 2
        movf    TRISC, W
        movwf   seen + 3
        movf    INTCON, W
        movwf   seen + 4
        movf    OPTION_REG, W
        movwf   seen + 5
        if CHIP_FAMILY == FAMILY_88X
        movf    SPBRGH, W
        movwf   seen + 6
        bsf     STATUS, RP1
        movf    BAUDCTL, W
        bcf     STATUS, RP1
        movwf   seen + 7
        else
        clrf    seen + 6
        clrf    seen + 7
        endif
        bcf     STATUS, RP0
        movf    RCSTA, W
        bsf     STATUS, RP0
        movwf   seen + 1
        bcf     STATUS, RP0
        bsf     STATUS, RP1             ; bank 2: EEADR, EEDATA
        movf    EEADR, W
        bcf     STATUS, RP1
        bsf     STATUS, RP0
        movwf   seen + 9
        bcf     STATUS, RP0
        bsf     STATUS, RP1
        movf    EEDATA, W
        bsf     STATUS, RP0             ; bank 3: EECON1
        bcf     STATUS, RP1
        movwf   seen + 10
        bsf     STATUS, RP1
        movf    EECON1, W
        bcf     STATUS, RP1
        movwf   seen + 11

        ; The USART from its reset state, bit by bit (bank 1).
        movlw   USER_SPBRG
        movwf   SPBRG
        bcf     TRISC, 6                ; gpsim's USART transmits only with TRISC6 cleared
        bsf     TXSTA, TXEN
        bcf     STATUS, RP0
        bsf     RCSTA, SPEN
report:
        movlw   'R'
        call    send
        movlw   seen
        movwf   FSR
report_next:
        movf    INDF, W
        call    send
        incf    FSR, f
        movlw   seen_end
        xorwf   FSR, W
        btfss   STATUS, Z
        goto    report_next
        call    pause
        goto    report

        #include "send_and_pause.inc"

        end
