#include "table/main_flow.hpp"

#include <span>

#include "runtime/text_read.hpp"
#include "table/table_text.hpp"

namespace tabrix::table {

namespace {

using runtime::CheckIo;
using runtime::ErrorLocation;
using runtime::Site;

// Every record is static and lives for the whole run.
ProgramData data;
runtime::RunTime rt;
Arithmetic arith;

// The fixed places of the main flow's checks, one per statement.
constexpr ErrorLocation kStackSite = Site(0x0009);
constexpr ErrorLocation kAskNameSite = Site(0x0043);
constexpr ErrorLocation kNamePromptSite = Site(0x0058);
constexpr ErrorLocation kReadNameSite = Site(0x0075);
constexpr ErrorLocation kAskStepsSite = Site(0x008A);
constexpr ErrorLocation kStepsPromptSite = Site(0x009F);
constexpr ErrorLocation kReadStepsSite = Site(0x00BC);
constexpr ErrorLocation kRewriteSite = Site(0x00E1);
constexpr ErrorLocation kHeaderTitleSite = Site(0x0110);
constexpr ErrorLocation kHeaderCountSite = Site(0x0139);
constexpr ErrorLocation kHeaderScaleSite = Site(0x014E);
constexpr ErrorLocation kHeaderExampleSite = Site(0x0163);
constexpr ErrorLocation kHeaderValuesSite = Site(0x0178);
constexpr ErrorLocation kHeaderEndSite = Site(0x018D);
constexpr ErrorLocation kRowSite = Site(0x0230);
constexpr ErrorLocation kFooterTitleSite = Site(0x025A);
constexpr ErrorLocation kFooterRuleSite = Site(0x026F);
constexpr ErrorLocation kCloseSite = Site(0x027E);
constexpr ErrorLocation kEmptyLineSite = Site(0x0293);
constexpr ErrorLocation kFinishedSite = Site(0x02A8);
constexpr ErrorLocation kNameShownSite = Site(0x02C5);

// The main flow's own scratch storage: the string results of its calls.
constexpr std::uint16_t kScratchStorage = 0x0200;

constexpr std::int16_t kWidth = 0;
constexpr std::uint16_t kMaxName = 255;

// One line of the table file, a whole statement.
void WriteLine(runtime::TextFile& f, const runtime::Str255& text, ErrorLocation site) {
  runtime::WriteText(rt, f, text, kWidth);
  runtime::WriteLineEnd(rt, f);
  CheckIo(rt, site);
}

// The row statement for paso: its value was computed before any of its text.
void WriteRow() {
  RowValue row = ComputeRowValue(arith, data.paso, data.pasos);
  if (row.error != 0) runtime::RaiseRuntimeError(rt, row.error, row.location);
  data.escala = row.escala;
  data.valor = row.valor;
  data.marca = runtime::Str255{};
  if (data.paso == data.mitad) data.marca = kRowMarker;
  runtime::TextFile& f = data.tabla;
  runtime::WriteText(rt, f, kRowStart, kWidth);
  runtime::WriteText(rt, f, HexByte(rt, static_cast<std::int16_t>(data.valor)), kWidth);
  runtime::WriteText(rt, f, data.marca, kWidth);
  runtime::WriteText(rt, f, kRowStep, kWidth);
  runtime::WriteInteger(rt, f, data.paso, kWidth);
  runtime::WriteLineEnd(rt, f);
  CheckIo(rt, kRowSite);
}

}  // namespace

void RunMainFlow(host::Host& host) {
  runtime::StartRuntime(rt, host, std::as_writable_bytes(std::span(&data, 1)));
  StartArithmetic(rt, arith);
  runtime::StartConsole(rt);
  runtime::CheckStack(rt, kStackSite, kScratchStorage);

  runtime::TextFile& out = rt.consoleOut;
  runtime::TextFile& in = rt.consoleIn;

  WriteLine(out, kAskName, kAskNameSite);
  runtime::WriteText(rt, out, kNamePrompt, kWidth);
  runtime::FlushText(rt, out);
  CheckIo(rt, kNamePromptSite);
  runtime::ReadText(rt, in, data.nombre, kMaxName);
  runtime::ReadLineEnd(rt, in);
  CheckIo(rt, kReadNameSite);

  WriteLine(out, kAskSteps, kAskStepsSite);
  runtime::WriteText(rt, out, kStepsPrompt, kWidth);
  runtime::FlushText(rt, out);
  CheckIo(rt, kStepsPromptSite);
  // Only the low 16 bits are kept, as a two's-complement number.
  data.pasos = static_cast<std::int16_t>(runtime::ReadInteger(rt, in));
  runtime::ReadLineEnd(rt, in);
  CheckIo(rt, kReadStepsSite);

  runtime::AssignText(data.tabla, data.nombre);
  runtime::RewriteText(rt, data.tabla);
  CheckIo(rt, kRewriteSite);

  data.mitad = static_cast<std::int16_t>(data.pasos / 2);
  if (data.pasos % 2 == 0) --data.mitad;

  runtime::TextFile& f = data.tabla;
  WriteLine(f, kHeaderTitle, kHeaderTitleSite);
  runtime::WriteText(rt, f, kHeaderCount, kWidth);
  runtime::WriteInteger(rt, f, data.pasos, kWidth);
  runtime::WriteLineEnd(rt, f);
  CheckIo(rt, kHeaderCountSite);
  WriteLine(f, kHeaderScale, kHeaderScaleSite);
  WriteLine(f, kHeaderExample, kHeaderExampleSite);
  WriteLine(f, kHeaderValues, kHeaderValuesSite);
  WriteLine(f, kHeaderEnd, kHeaderEndSite);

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

  WriteLine(f, kFooterTitle, kFooterTitleSite);
  WriteLine(f, kFooterRule, kFooterRuleSite);
  runtime::CloseText(rt, f);
  CheckIo(rt, kCloseSite);

  runtime::WriteLineEnd(rt, out);
  CheckIo(rt, kEmptyLineSite);
  WriteLine(out, kFinished, kFinishedSite);
  runtime::WriteText(rt, out, kNameIndent, kWidth);
  runtime::WriteText(rt, out, data.nombre, kWidth);
  runtime::WriteLineEnd(rt, out);
  CheckIo(rt, kNameShownSite);

  runtime::Terminate(rt, 0);
}

}  // namespace tabrix::table
