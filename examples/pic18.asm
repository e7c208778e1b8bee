; The cosine table on a PIC18F452, read by a computed jump. Each "Retlw"
; row is one instruction of two bytes, so row k lies at the table's
; address plus 2k. The routine writes the upper and the high byte of that
; address to PCLATU and PCLATH, then its low byte to PCL, which loads all
; three into the program counter: the table may lie anywhere in program
; memory and cross any 256-byte boundary.
;
; It works on every PIC18: change the processor in the "list" and
; "#include" lines and the configuration, and give the routine's two
; bytes a place in access RAM. The table may take the part's program
; memory up to its end, as gpasm knows it for the part named in "list",
; or up to TAB_CODE_END (a byte address) when the program sets it.
;
; The program plays the whole table once on PORTB (an 8-bit DAC there
; draws half a cosine wave), then stays at "done". A table of N rows takes
; 2N bytes of program memory; the PIC18F452 has 32768, and here the table
; starts at 0x0040, so it may have up to 16352 rows.
;
;   tabrix        (answer TABLA.INC and the number of steps)
;   gpasm pic18.asm
;
; The routine is the text between the two lines "; ---- routine begins"
; and "; ---- routine ends".

        list    p=18f452
        #include <p18f452.inc>
        config  OSC = HS, WDT = OFF, LVP = OFF

        cblock  0x00            ; access RAM: any bank may call
        tab_row_l               ; read_row's two bytes
        tab_row_h
        endc

        org     0
        clrf    TRISB           ; PORTB drives the DAC
        clrf    tab_row_l       ; read_row leaves the row as it is
        clrf    tab_row_h
play
        rcall   read_row        ; W: the value of row tab_row_h:tab_row_l
        movwf   LATB
        infsnz  tab_row_l,f
        incf    tab_row_h,f
        movlw   LOW ROWS
        cpfseq  tab_row_l
        bra     play
        movlw   HIGH ROWS
        cpfseq  tab_row_h
        bra     play
done
        bra     done

; ---- routine begins
; read_row: tab_row_h:tab_row_l = a row of the table (0 to ROWS - 1);
; returns its value in W. The row comes back unchanged; PCLATU and PCLATH
; hold the row's address. Needs tab_row_l and tab_row_h, two bytes of
; access RAM (or of the bank that BSR selects at the call).
read_row
        bcf     STATUS,C
        rlcf    tab_row_l,w     ; twice the row: its bit 7 goes up
        rlcf    tab_row_h,w
        movwf   PCLATH          ; the high byte of twice the row,
        clrf    PCLATU
        rlcf    PCLATU,f        ; and its upper byte
        movlw   HIGH cos_table
        addwf   PCLATH,f        ; plus the table's high and upper bytes
        movlw   UPPER cos_table
        addwfc  PCLATU,f
        bcf     STATUS,C
        rlcf    tab_row_l,w     ; the low byte of twice the row,
        addlw   LOW cos_table   ; plus the table's
        btfsc   STATUS,C
        incf    PCLATH,f        ; with its carry into the high byte,
        btfsc   STATUS,C
        incf    PCLATU,f        ; and on into the upper byte
        movwf   PCL             ; then the jump to the row
cos_table
        #include "TABLA.INC"
cos_table_end   equ     $
ROWS    equ     (cos_table_end - cos_table) / 2
        ifdef   TAB_CODE_END    ; the caller's own end of the table's room
tab_code_end    set     TAB_CODE_END
        else
        ifndef  __CODE_END
        error   "the part's program memory is unknown: set TAB_CODE_END"
        endif
tab_code_end    set     __CODE_END + 1
        endif
        if cos_table_end > tab_code_end
        error   "the table does not fit in program memory"
        endif
; ---- routine ends

        if ROWS == 0
        error   "the table has no rows"
        endif
        end
