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
; The routine's five words come right before the table: to hold 256 rows
; it starts five words before a 256-word block ("org 0x100 - 5" below).
; It works on every classic mid-range part (PIC16F84A, PIC12F675,
; PIC16F628A, ...): change the processor in the "list" and "#include"
; lines and the configuration word, and give tab_row a byte of the part's
; RAM.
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

        cblock  __COMMON_RAM_START ; RAM that every bank sees
        row                     ; the row the main loop reads
        tab_row                 ; read_row's own byte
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

        org     0x100 - 5       ; the table starts at 0x100

; ---- routine begins
; read_row: W = a row of the table (0 to ROWS - 1); returns its value in W.
; PCLATH holds HIGH cos_table after the call. Needs tab_row, one byte of
; RAM in the bank selected at the call (or in RAM that every bank sees).
; Its five words come right before the table, which must lie in one
; 256-word block: for 256 rows, read_row starts 5 words before a block.
read_row
        movwf   tab_row
        movlw   HIGH cos_table
        movwf   PCLATH
        movf    tab_row,w
        addwf   PCL,f           ; jumps to row W of the table
cos_table
        #include "TABLA.INC"
cos_table_end   equ     $
ROWS    equ     cos_table_end - cos_table
        if ROWS > 0 && ((cos_table_end - 1) >> 8) != (cos_table >> 8)
        error   "the table crosses a 256-word boundary"
        endif
        ifdef   TAB_CODE_END    ; the caller's own end of the table's room
tab_code_end    set     TAB_CODE_END
        else
        ifndef  __CODE_END
        error   "the part's program memory is unknown: set TAB_CODE_END"
        endif
tab_code_end    set     __CODE_END + 1
        ifdef   OSCCAL          ; the last word calibrates the oscillator
tab_code_end    set     __CODE_END
        endif
        endif
        if cos_table_end > tab_code_end
        error   "the table does not fit in program memory"
        endif
; ---- routine ends

        if ROWS == 0
        error   "the table has no rows"
        endif
        end
