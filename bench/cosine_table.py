#!/usr/bin/env python3
"""The table a user would otherwise write by hand: the same bytes as tabrix
for a count of steps, written with Python's own buffered file.

    cosine_table.py FILE STEPS
"""
import math
import sys


def main() -> None:
    name, pasos = sys.argv[1], int(sys.argv[2])
    mitad = pasos // 2 - (1 if pasos % 2 == 0 else 0)
    lines = [
        "; ** Tabla de cosenos desde 0 hasta PI ***",
        f";   Cantidad de pasos: {pasos}",
        ";   Escala desde 0 a 255 ",
        ";   Ejemplo: ",
        ";   ========  Cos(0) --> 255  ; Cos(PI/2) --> 128  ; Cos(PI) --> 0 ",
        "; ",
    ]
    for paso in range(pasos):
        valor = round((math.cos(paso * math.pi / (pasos - 1)) + 1) / 2 * 255)
        marca = "  ; *** Mitad de la tabla " if paso == mitad else ""
        lines.append(f"    Retlw 0x{valor:02X}{marca}  ;   Paso={paso}")
    lines.append("; *** Fin de la tabla de cosenos ***")
    lines.append("; " + "-" * 44)
    with open(name, "w", newline="\r\n", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
