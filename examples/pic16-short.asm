; The cosine table on a PIC16F877A, read by the short form: a jump by
; "addwf PCL,f" right in front of the table, with the row in W.
;
; The jump adds W to PCL, the low byte of the program counter, and takes
; the high part from PCLATH: it reaches only the 256-word block that PCL
; addresses. So this form holds a table of at most 256 rows that does not
; cross a 256-word boundary; the routine sets PCLATH itself, and the
; assembler stops with an error when the table crosses one. A larger
; table, or one placed anywhere, needs the long form (pic16-long.asm).
;
; The program plays the whole table once on PORTB (an 8-bit DAC there
; draws half a cosine wave), then stays at "done".
;
;   tabrix        (answer TABLA.INC and at most 256 steps)
;   gpasm pic16-short.asm
;
; The routine is the text between the two lines "; ---- routine begins"
; and "; ---- routine ends".

        list    p=16f877a
        #include <p16f877a.inc>
        errorlevel -302         ; TRISB is in bank 1: banksel sees to it
        __config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_ON & _LVP_OFF

        cblock  0x20
        row                     ; the row the main loop reads
        endc

        org     0
        banksel TRISB
        clrf    TRISB           ; PORTB drives the DAC
        banksel PORTB
        clrf    row
play
        movf    row,w
        call    read_row        ; W: the value of that row
        movwf   PORTB
        incf    row,f
        movlw   LOW ROWS        ; 256 rows: row comes back to 0
        xorwf   row,w
        btfss   STATUS,Z
        goto    play
done
        goto    done

; The five words in front of the table end at 0x0FF, so the table starts
; at 0x100: its block then holds all of a table of 256 rows.
        org     0x100 - 5

; ---- routine begins
; read_row: W = a row of the table (0 to 255); returns its value in W.
; PCLATH holds HIGH cos_table after the call.
        cblock  0x70            ; shared RAM: any bank may call
        tab_row
        endc
read_row
        movwf   tab_row
        movlw   HIGH cos_table
        movwf   PCLATH
        movf    tab_row,w
        addwf   PCL,f           ; jumps to row W of the table
cos_table
        #include "TABLA.INC"
cos_table_end
ROWS    equ     cos_table_end - cos_table
        if ROWS > 0 && HIGH (cos_table_end - 1) != HIGH cos_table
        error   "the table crosses a 256-word boundary: use the long form"
        endif
; ---- routine ends

        if ROWS == 0
        error   "the table has no rows"
        endif
        end
