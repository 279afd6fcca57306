; Blinks a LED on every pin of port B of a 16F84A (4 MHz crystal), about twice a second.
; Holds code, a configuration word, ID locations and data EEPROM bytes.
        list    p=16f84a
        include <p16f84a.inc>

        __config _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF
        __idlocs 0x5107

count1  equ     0x0C
count2  equ     0x0D

        org     0
start   bsf     STATUS, RP0
        clrf    TRISB           ; port B all outputs
        bcf     STATUS, RP0
loop    movlw   0xFF
        movwf   PORTB
        call    wait
        clrf    PORTB
        call    wait
        goto    loop

; About 250 ms at 1 us per instruction.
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
        de      "blink", 0
        end
