; Test program whose interrupt routine at 0x0004 must never run as the
; program: it sends 'V' (its words 0-3 did not run) and stops there. Its
; main program greets with 'K' like the greeter. Used with its words 0-3
; left erased, as a write of them that breaks off leaves them.
;
;   gpasm -n -p p16f877a -I firmware -D XTAL=20000000 -D BAUD=19200 isr_in_front.asm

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

        org     0x0000
        goto    main

        org     0x0004                  ; run as the program: announces itself
        call    usart_on
        movlw   'V'
        call    send
        goto    $

main:
        call    usart_on
greet:
        movlw   'K'
        call    send
        goto    greet

usart_on:
        #include "usart_on.inc"
        return

send:
        btfss   PIR1, TXIF
        goto    send
        movwf   TXREG
        return

        end
