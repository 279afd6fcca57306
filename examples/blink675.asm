; Blinks a LED on GP0 of a 12F675 (internal 4 MHz oscillator). It calibrates the oscillator
; from the factory value at 0x3FF, which it leaves alone: the programmer keeps that word.
        list    p=12f675
        include <p12f675.inc>

        __config _INTRC_OSC_NOCLKOUT & _WDT_OFF & _PWRTE_ON & _MCLRE_OFF & _CP_OFF & _CPD_OFF & _BODEN_ON
        __idlocs 0x0675

count1  equ     0x20
count2  equ     0x21

        org     0
start   bsf     STATUS, RP0
        call    0x3FF           ; factory calibration value in W
        movwf   OSCCAL
        clrf    ANSEL           ; digital inputs
        movlw   b'111110'
        movwf   TRISIO          ; GP0 an output
        bcf     STATUS, RP0
        movlw   0x07
        movwf   CMCON           ; comparator off
loop    bsf     GPIO, 0
        call    wait
        bcf     GPIO, 0
        call    wait
        goto    loop

wait    movlw   0xFF
        movwf   count2
outer   movlw   0xFF
        movwf   count1
inner   decfsz  count1, f
        goto    inner
        decfsz  count2, f
        goto    outer
        return

        org     0x2100
        de      0x12, 0x34, 0x56
        end
