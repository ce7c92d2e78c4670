; EUSART probe for the enhanced mid-range PIC16 in gpsim: sends one byte
; and waits for it to come back on RX, through a wire from the TX pin to
; the RX pin that the test script (tests/gpsim/uart_probe.sh) lays. The
; EUSART is set up as a user's program does it from reset: the pins made
; digital, the rate, then TXEN and SPEN/CREN; TRIS is left as reset leaves
; it (the EUSART takes the TX pin by itself). With ALTERNATE_PINS, APFCON0
; RXDTSEL and APFCON1 TXCKSEL move RX and TX to their other pins first.
;
; gpasm -p p16f1827 [-D ALTERNATE_PINS] uart_probe.asm
;
; The register addresses are the PIC16F1827's and the PIC16F1847's.

        radix   dec
        errorlevel -302         ; the bank is selected with movlb

Pir1    equ     0x11            ; bank 0
RCIF    equ     5
Apfcon0 equ     0x1d            ; bank 2
Apfcon1 equ     0x1e
RXDTSEL equ     7
TXCKSEL equ     0
Anselb  equ     0x0d            ; bank 3
Rcreg   equ     0x19
Txreg   equ     0x1a
Spbrgl  equ     0x1b
Spbrgh  equ     0x1c
Rcsta   equ     0x1d
Txsta   equ     0x1e
Baudcon equ     0x1f
TXEN    equ     5
BRGH    equ     2
SPEN    equ     7
CREN    equ     4

; Results in common RAM.
Received        equ     0x70    ; the byte read from RCREG
RcstaSeen       equ     0x71    ; RCSTA before RCREG was read (FERR, OERR)
Finished        equ     0x7f    ; 0xa5 once a byte came back

TestByte        equ     0x5a
DoneAddress     equ     0x0100

        __config 0x8007, 0x3fe4 ; internal oscillator, watchdog off
        __config 0x8008, 0x3fff

        org     0
        goto    Start

        org     0x0010
Start:
        clrf    Finished
        clrf    Received
#ifdef ALTERNATE_PINS
        movlb   2
        bsf     Apfcon0, RXDTSEL
        bsf     Apfcon1, TXCKSEL
#endif
        movlb   3
        clrf    Anselb
        movlw   25
        movwf   Spbrgl
        clrf    Spbrgh
        clrf    Baudcon
        movlw   (1 << TXEN) | (1 << BRGH)
        movwf   Txsta
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   Rcsta
        movlw   TestByte
        movwf   Txreg
        movlb   0
WaitByte:
        btfss   Pir1, RCIF
        goto    WaitByte
        movlb   3
        movf    Rcsta, w
        movwf   RcstaSeen
        movf    Rcreg, w
        movwf   Received
        movlw   0xa5
        movwf   Finished
        goto    Done

        org     DoneAddress
Done:
        goto    Done
        end
