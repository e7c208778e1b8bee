; The cosine table on a PIC16F1825, an enhanced mid-range part, read by
; the short form of its core: "brw" right in front of the table, with the
; row in W.
;
; brw adds W to the whole program counter, not to PCL alone: the table
; may lie anywhere, across any 256-word boundary and code page, and the
; routine touches neither PCLATH nor RAM. It takes one word in front of
; the table. A W index numbers at most 256 rows; a larger table needs the
; long form (pic16e-long.asm).
;
; It works on every enhanced mid-range part (PIC16F1xxx, PIC12F1xxx):
; change the processor in the "list" and "#include" lines and the
; configuration words. The table may take the part's program memory up to
; its end, as gpasm knows it for the part named in "list", or up to
; TAB_CODE_END when the program sets it.
;
; The program plays the whole table once on PORTC, the value's top six
; bits on its six pins (a 6-bit DAC there draws half a cosine wave), then
; stays at "done".
;
;   tabrix        (answer TABLA.INC and at most 256 steps)
;   gpasm pic16e-short.asm
;
; The routine is the text between the two lines "; ---- routine begins"
; and "; ---- routine ends".

        list    p=16f1825
        #include <p16f1825.inc>
        errorlevel -302         ; TRISC and LATC: banksel sees to it
        __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF & _PWRTE_ON
        __config _CONFIG2, _LVP_OFF

        cblock  __COMMON_RAM_START ; RAM that every bank sees
        row                     ; the row the main loop reads
        endc

        org     0
        banksel TRISC
        clrf    TRISC           ; PORTC drives the DAC
        banksel LATC
        clrf    row
play
        movf    row,w
        call    read_row        ; W: the value of that row
        lsrf    WREG,f
        lsrf    WREG,f          ; its top six bits
        movwf   LATC
        incf    row,f
        movlw   LOW ROWS        ; 256 rows: row comes back to 0
        xorwf   row,w
        btfss   STATUS,Z
        goto    play
done
        goto    done

; ---- routine begins
; read_row: W = a row of the table (0 to ROWS - 1); returns its value in W.
; Needs no RAM and leaves PCLATH as it is.
read_row
        brw                     ; jumps to row W of the table
cos_table
        #include "TABLA.INC"
cos_table_end   equ     $
ROWS    equ     cos_table_end - cos_table
        if ROWS > 0x100
        error   "the table has more rows than W can number"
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
