; Probe of gpsim patch 0011: the 16F1788's EUSART on RC6 (TX) and RC7 (RX).
; The script joins RC6 and RC7 (a loopback); the probe sends 0x5A and keeps
; the byte it receives at 0x7E, then 0xA5 at 0x7F, and waits at eusart_done.
; With the EUSART on other pins nothing comes back.
        #include <p16f1788.inc>
        __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF & _MCLRE_ON
        __config _CONFIG2, _LVP_OFF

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
        movlw   D'51'                   ; 19200 baud with BRGH
        movwf   SPBRGL
        movlw   (1 << TXEN) | (1 << BRGH)
        movwf   TXSTA
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA
        movlw   0x5A
        movwf   TXREG
        movlb   0
wait_rx:
        btfss   PIR1, RCIF
        goto    wait_rx
        movlb   3
        movf    RCREG, W
        movwf   0x7E
        movlw   0xA5
        movwf   0x7F
eusart_done:
        goto    eusart_done
        end
