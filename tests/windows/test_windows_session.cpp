// tabrix.exe under wine, as its user meets it on a terminal.

#include <gtest/gtest.h>

#include "windows_session.hpp"

namespace tabrix::e2e::windows {
namespace {

TEST(WindowsDialogue, TablaIncWithFiveSteps) {
  TempDir dir;
  PtySession session(WineSession(dir.path()));
  ASSERT_TRUE(AnswerDialogue(session, "TABLA.INC", "5")) << session.Dump();
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), FiveStepTable());
  std::vector<std::string> lines = session.Lines();
  std::vector<std::string> expected = {
      "Elija nombre de archivo -- v\u00e1lido para DOS -- para el coseno desde 0 a PI",
      "\u00bfNombre? --> TABLA.INC",
      "Elija cuantos pasos usa",
      "\u00bfPasos? --> 5",
      "",
      " Finaliz\u00f3 el programa  TABRIX.EXE . Se cre\u00f3 el archivo:",
      "        TABLA.INC",
  };
  expected.resize(25);
  EXPECT_EQ(lines, expected) << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{7, 0}));
  std::cerr << ::testing::PrintToString(session.TerminalOutput()) << "\n";
}

}  // namespace
}  // namespace tabrix::e2e::windows
