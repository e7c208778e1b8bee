#pragma once
// The texts of the dialogue and of the table file, and HexByte.
//
// The console texts are code page 437: a-acute is 0xA0, the inverted
// question mark 0xA8 and o-acute 0xA2. The table file is pure ASCII.

#include <cstdint>

#include "runtime/run_time.hpp"
#include "runtime/str255.hpp"

namespace tabrix::table {

using runtime::MakeStr255;
using runtime::Str255;

// The dialogue.
inline constexpr Str255 kAskName =
    MakeStr255("Elija nombre de archivo -- v\xA0lido para DOS -- para el coseno desde 0 a PI ");
inline constexpr Str255 kNamePrompt = MakeStr255(
    "\xA8"
    "Nombre? --> ");
inline constexpr Str255 kAskSteps = MakeStr255("Elija cuantos pasos usa ");
inline constexpr Str255 kStepsPrompt = MakeStr255(
    "\xA8"
    "Pasos? --> ");
inline constexpr Str255 kFinished =
    MakeStr255(" Finaliz\xA2 el programa  TABRIX.EXE . Se cre\xA2 el archivo: ");
inline constexpr Str255 kNameIndent = MakeStr255("        ");

// The table file: header, rows, footer.
inline constexpr Str255 kHeaderTitle = MakeStr255("; ** Tabla de cosenos desde 0 hasta PI ***");
inline constexpr Str255 kHeaderCount = MakeStr255(";   Cantidad de pasos: ");
inline constexpr Str255 kHeaderScale = MakeStr255(";   Escala desde 0 a 255 ");
inline constexpr Str255 kHeaderExample = MakeStr255(";   Ejemplo: ");
inline constexpr Str255 kHeaderValues =
    MakeStr255(";   ========  Cos(0) --> 255  ; Cos(PI/2) --> 128  ; Cos(PI) --> 0 ");
inline constexpr Str255 kHeaderEnd = MakeStr255("; ");
inline constexpr Str255 kRowStart = MakeStr255("    Retlw 0x");
inline constexpr Str255 kRowMarker = MakeStr255("  ; *** Mitad de la tabla ");
inline constexpr Str255 kRowStep = MakeStr255("  ;   Paso=");
inline constexpr Str255 kFooterTitle = MakeStr255("; *** Fin de la tabla de cosenos ***");
inline constexpr Str255 kFooterRule = MakeStr255("; --------------------------------------------");

// Two upper-case hexadecimal digits of a value 0 to 255, the high digit
// first. Makes the stack check for its own storage on entry.
Str255 HexByte(runtime::RunTime& rt, std::int16_t value);

}  // namespace tabrix::table
