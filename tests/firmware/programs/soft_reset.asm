; Test program that restarts itself with a jump to 0 (a "soft reset") and
; leaves behind what a program may leave: banks 3 and IRP selected, PCLATH
; low bits set, RX (RC7) an output, the USART in 9-bit mode, and on the
; 16F88x SPBRGH set and BAUDCTL with SCKP (TX inverted) and BRG16. The
; bootloader it jumps into must still answer the search and write.
;
;   gpasm -n -p p16f887 -I firmware soft_reset.asm

        #include "chip_settings.inc"
        errorlevel -302

        org     0x0000
        goto    main

        org     0x0004
        retfie

main:                                   ; 40 ms (at 20 MHz) first: the bootloader's last
        clrf    0x20                    ; answer leaves before TX is inverted
        clrf    0x21
pause:
        decfsz  0x20, f
        goto    pause
        decfsz  0x21, f
        goto    pause
        bsf     STATUS, RP0
        bcf     TRISC, 7
        movlw   (1 << TX9) | (1 << TXEN)
        movwf   TXSTA
        if CHIP_FAMILY == FAMILY_88X
        movlw   0x12
        movwf   SPBRGH
        bsf     STATUS, RP1
        movlw   (1 << SCKP) | (1 << BRG16)
        movwf   BAUDCTL
        bcf     STATUS, RP1
        endif
        bcf     STATUS, RP0
        movlw   (1 << SPEN) | (1 << RX9) | (1 << CREN)
        movwf   RCSTA
        bsf     STATUS, IRP
        bsf     STATUS, RP0
        bsf     STATUS, RP1
        movlw   0x07
        movwf   PCLATH
        goto    0x0000

        end
