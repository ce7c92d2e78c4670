; Probe of the simulated USART at one crystal and rate: sets the USART up
; exactly as the bootloader does (clock_settings.inc decides the generator
; and its divisor), sends a known run of bytes once, then sends back every
; byte it receives, with 0xEE in front of a byte that came with a framing
; error. Built for any chip the bootloader supports:
;
;   gpasm -n -p p16f887 -I firmware -D XTAL=20000000 -D BAUD=115200 usart_echo.asm
;
; WIDE_DIVISOR=D (16F88x) sets the 16-bit generator to divisor D instead
; (SPBRG D - 1, BRG16 and BRGH), whatever clock_settings.inc chose.

        #include "chip_settings.inc"
        errorlevel -302
        radix   dec

#ifndef BAUD
#define BAUD 19200
#endif
#ifndef XTAL
#define XTAL 20000000
#endif
        #include "clock_settings.inc"
#ifdef WIDE_DIVISOR
USE_BRG16       set     1
TXSTA_BRGH      set     1 << BRGH
PROBE_SPBRG     equ     WIDE_DIVISOR - 1
#else
PROBE_SPBRG     equ     SPBRG_VALUE
#endif

        if CHIP_FAMILY == FAMILY_88X
        __config _CONFIG1, _HS_OSC & _WDT_OFF & _PWRTE_OFF & _BOR_OFF & _LVP_OFF & _CP_OFF
        __config _CONFIG2, _WRT_OFF
        else
        __config _HS_OSC & _WDT_OFF & _PWRTE_OFF & _BOREN_OFF & _LVP_OFF & _CP_OFF
        endif

        cblock  0x20
        held
        endc

        org     0x0000
        goto    main

        org     0x0004
        retfie

main:
        bsf     PORTC, 6
        bsf     STATUS, RP0
        bcf     TRISC, 6
        if USE_BRG16
        bsf     STATUS, RP1
        bsf     BAUDCTL, BRG16
        bcf     STATUS, RP1
        endif
        movlw   PROBE_SPBRG
        movwf   SPBRG
        movlw   (1 << TXEN) | TXSTA_BRGH
        movwf   TXSTA
        bcf     STATUS, RP0
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA

        movlw   0x55                    ; the known run
        call    send
        movlw   0x00
        call    send
        movlw   0xFF
        call    send
        movlw   0x0F
        call    send
        movlw   0xF0
        call    send
        movlw   0xA5
        call    send

echo:
        btfss   PIR1, RCIF
        goto    echo
        btfsc   RCSTA, OERR
        bcf     RCSTA, CREN
        bsf     RCSTA, CREN
        movlw   0xEE
        btfsc   RCSTA, FERR             ; FERR belongs to the byte on top
        call    send
        movf    RCREG, W
        call    send
        goto    echo

send:
        btfss   PIR1, TXIF
        goto    send
        movwf   TXREG
        return

        end
