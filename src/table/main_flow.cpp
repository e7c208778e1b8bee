#include "table/main_flow.hpp"

#include <cstring>
#include <span>

#include "arith/row_value.hpp"
#include "runtime/text_read.hpp"
#include "table/sites.hpp"
#include "table/table_text.hpp"

namespace tabrix::table {

namespace {

using runtime::CheckIo;
using runtime::ErrorLocation;

// Every record is static and lives for the whole run.
ProgramData data;
runtime::RunTime rt;
arith::Arithmetic arithmetic;
// For a run answered from the command line: the host it runs on, with the
// answers as its console's keys.
host::AnsweringHost answering;
std::string_view answerTexts[2];

constexpr std::int16_t kWidth = 0;
constexpr std::uint16_t kMaxName = 255;
// The most a row's text after its start can take: the two digits, the
// marker, the step's text and a number's sign and digits.
constexpr std::size_t kRowRestSize = 2 + kRowMarker.length + kRowStep.length + 11;

// One line of the table file, a whole statement.
void WriteLine(runtime::TextFile& f, const runtime::Str255& text, ErrorLocation site) {
  runtime::WriteText(rt, f, text, kWidth);
  runtime::WriteLineEnd(rt, f);
  CheckIo(rt, site);
}

// The row statement for paso: its value was computed before any of its text.
// After its start, the rest of the line (the digits, the marker, the step
// and its number) is laid out in one piece and put at once when it fits in
// the buffer (WriteLineAtOnce): all but the rows whose rest crosses the end
// of a block, about one in six. Those, and any row after a failure, go
// element by element.
// The bytes, the transfers and the errors are the same either way.
void WriteRow() {
  arith::RowValue row = arith::ComputeRowValue(arithmetic, data.paso, data.pasos);
  if (row.error != 0) runtime::RaiseRuntimeError(rt, row.error, row.location);
  data.escala = row.escala;
  data.valor = row.valor;
  // An empty marca is all zeros already: only the row after the marker's
  // needs it cleared.
  if (data.paso == data.mitad) {
    data.marca = kRowMarker;
  } else if (!data.marca.empty()) {
    data.marca = runtime::Str255{};
  }
  runtime::TextFile& f = data.tabla;
  runtime::WriteText(rt, f, kRowStart, kWidth);
  const runtime::Str255 hex = HexByte(rt, static_cast<std::int16_t>(data.valor));

  std::uint8_t rest[kRowRestSize];
  std::size_t n = 0;
  auto put = [&](const runtime::Str255& text) {
    std::memcpy(rest + n, text.chars, text.length);
    n += text.length;
  };
  put(hex);
  put(data.marca);
  put(kRowStep);
  n += runtime::FormatInteger(data.paso, rest + n);
  if (!runtime::WriteLineAtOnce(rt, f, rest, n)) {
    runtime::WriteText(rt, f, hex, kWidth);
    runtime::WriteText(rt, f, data.marca, kWidth);
    runtime::WriteText(rt, f, kRowStep, kWidth);
    runtime::WriteInteger(rt, f, data.paso, kWidth);
    runtime::WriteLineEnd(rt, f);
  }
  CheckIo(rt, sites::kRow);
}

// The name the table file was created under, as the channel keeps it: at
// most 79 characters of nombre. The closing line names that file, never a
// longer typed name under which nothing was made.
runtime::Str255 CreatedName(const runtime::TextFile& f) {
  runtime::Str255 name;
  while (name.length < runtime::kNameSize - 1 && f.name[name.length] != '\0') {
    name.chars[name.length] = static_cast<std::uint8_t>(f.name[name.length]);
    ++name.length;
  }
  return name;
}

}  // namespace

void RunMainFlow(host::Host& host) {
  runtime::StartRuntime(rt, host, std::as_writable_bytes(std::span(&data, 1)));
  arith::StartArithmetic(rt, arithmetic);
  runtime::StartConsole(rt);
  runtime::CheckStack(rt, sites::kStack, runtime::kMainFlowStorage);

  runtime::TextFile& out = rt.consoleOut;
  runtime::TextFile& in = rt.consoleIn;

  WriteLine(out, kAskName, sites::kAskName);
  runtime::WriteText(rt, out, kNamePrompt, kWidth);
  runtime::FlushText(rt, out);
  CheckIo(rt, sites::kNamePrompt);
  runtime::ReadText(rt, in, data.nombre, kMaxName);
  runtime::ReadLineEnd(rt, in);
  CheckIo(rt, sites::kReadName);

  WriteLine(out, kAskSteps, sites::kAskSteps);
  runtime::WriteText(rt, out, kStepsPrompt, kWidth);
  runtime::FlushText(rt, out);
  CheckIo(rt, sites::kStepsPrompt);
  // Only the low 16 bits are kept, as a two's-complement number.
  data.pasos = static_cast<std::int16_t>(runtime::ReadInteger(rt, in));
  runtime::ReadLineEnd(rt, in);
  CheckIo(rt, sites::kReadSteps);

  runtime::AssignText(data.tabla, data.nombre);
  runtime::RewriteText(rt, data.tabla);
  CheckIo(rt, sites::kRewrite);

  data.mitad = static_cast<std::int16_t>(data.pasos / 2);
  if (data.pasos % 2 == 0) --data.mitad;

  runtime::TextFile& f = data.tabla;
  WriteLine(f, kHeaderTitle, sites::kHeaderTitle);
  runtime::WriteText(rt, f, kHeaderCount, kWidth);
  runtime::WriteInteger(rt, f, data.pasos, kWidth);
  runtime::WriteLineEnd(rt, f);
  CheckIo(rt, sites::kHeaderCount);
  WriteLine(f, kHeaderScale, sites::kHeaderScale);
  WriteLine(f, kHeaderExample, sites::kHeaderExample);
  WriteLine(f, kHeaderValues, sites::kHeaderValues);
  WriteLine(f, kHeaderEnd, sites::kHeaderEnd);

  // The last index is computed once, with its exact value: for pasos of
  // -32768 it is -32769, and there are no rows.
  const std::int32_t last = std::int32_t{data.pasos} - 1;
  if (last >= 0) {
    data.paso = 0;
    for (;;) {
      WriteRow();
      if (data.paso == last) break;
      ++data.paso;
    }
  }

  WriteLine(f, kFooterTitle, sites::kFooterTitle);
  WriteLine(f, kFooterRule, sites::kFooterRule);
  runtime::CloseText(rt, f);
  CheckIo(rt, sites::kClose);

  runtime::WriteLineEnd(rt, out);
  CheckIo(rt, sites::kEmptyLine);
  WriteLine(out, kFinished, sites::kFinished);
  runtime::WriteText(rt, out, kNameIndent, kWidth);
  runtime::WriteText(rt, out, CreatedName(data.tabla), kWidth);
  runtime::WriteLineEnd(rt, out);
  CheckIo(rt, sites::kNameShown);

  runtime::Terminate(rt, 0);
}

void RunMainFlow(host::Host& host, const Answers& answers) {
  answerTexts[0] = answers.nombre;
  answerTexts[1] = answers.pasos;
  answering.Bind(host, answerTexts, answers.show);
  RunMainFlow(answering);
}

}  // namespace tabrix::table
