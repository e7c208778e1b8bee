#pragma once
// Runs the real program as its user does: in a session of its own, with a
// pseudo-terminal as its controlling terminal, its screen kept by libvterm
// and its keys typed into the master side. A second runner starts it with no
// terminal at all, on pipes.
//
// In the terminal the program is the foreground job of a small session
// leader that stands in for the shell. The program's process group is
// therefore not orphaned, and job control behaves as at a real prompt: the
// stop signals stop it, SIGCONT resumes it, and the session leader reports
// each change to the harness.
//
// Nothing here runs on a thread: output is read, and the terminal's answers
// are written back, only while the harness pumps (Pump, the Wait calls).
// Every wait has a deadline; a program still running at its deadline is
// killed with its whole process group.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// Whether the program under test has a terminal to talk to: its host says
// so in its build (tabrix_add_host without NO_TERMINAL). A test that starts
// the program on a pseudo-terminal begins with TABRIX_NEEDS_TERMINAL(), so
// that on a host without one it is skipped, saying why; a PtySession made
// there fails the test that made it without the mark.
#ifndef TABRIX_HOST_HAS_TERMINAL
#define TABRIX_HOST_HAS_TERMINAL 1
#endif
#ifndef TABRIX_HOST_NAME
#define TABRIX_HOST_NAME "the host"
#endif
#define TABRIX_NEEDS_TERMINAL()                                                            \
  if (!::tabrix::e2e::kHostHasTerminal)                                                    \
  GTEST_SKIP() << "the program runs on a pseudo-terminal, and its host (" TABRIX_HOST_NAME \
                  ") has no terminal"

namespace tabrix::e2e {

inline constexpr bool kHostHasTerminal = TABRIX_HOST_HAS_TERMINAL != 0;

// What else the host cannot do or tell, as its tabrix_add_host declares it
// (cmake/host.cmake); a case whose answer depends on it expects the host's
// own answer.
#ifndef TABRIX_HOST_NO_ERROR_REASONS
#define TABRIX_HOST_NO_ERROR_REASONS 0
#endif
#ifndef TABRIX_HOST_NO_WRITE_EVENTS
#define TABRIX_HOST_NO_WRITE_EVENTS 0
#endif
#ifndef TABRIX_HOST_NO_CLOSED_STREAM_GUARD
#define TABRIX_HOST_NO_CLOSED_STREAM_GUARD 0
#endif
#ifndef TABRIX_HOST_NO_INTERRUPT
#define TABRIX_HOST_NO_INTERRUPT 0
#endif
#ifndef TABRIX_HOST_NO_WAIT_FOR_ROOM
#define TABRIX_HOST_NO_WAIT_FOR_ROOM 0
#endif
// The host's errors are the reasons its system gives; without them every
// error is 162, general failure.
inline constexpr bool kHostGivesErrorReasons = TABRIX_HOST_NO_ERROR_REASONS == 0;
// What would end the process in the middle of a write is the write's
// error (160 for a pipe whose reader went away, 101 for a file size
// limit); otherwise the system ends the process its own way, by SIGPIPE
// or SIGXFSZ.
inline constexpr bool kHostCatchesWriteEvents = TABRIX_HOST_NO_WRITE_EVENTS == 0;
// A standard stream closed at the start keeps its number, so the table
// file never takes its place.
inline constexpr bool kHostGuardsClosedStreams = TABRIX_HOST_NO_CLOSED_STREAM_GUARD == 0;
// The interrupt key ends the program with 255, from any wait.
inline constexpr bool kHostTakesInterrupt = TABRIX_HOST_NO_INTERRUPT == 0;
// A write to an output that is full for a moment waits for room.
inline constexpr bool kHostWaitsForRoom = TABRIX_HOST_NO_WAIT_FOR_ROOM == 0;

// The number of an error whose reason is `reason` (3 path not found, 6
// invalid handle, ...): that one where the host gives reasons, 162
// otherwise.
constexpr int HostError(int reason) { return kHostGivesErrorReasons ? reason : 162; }

using Millis = std::chrono::milliseconds;

// How a program ended, or that it did not end in time.
struct ExitStatus {
  enum class How { exited, signalled, timedOut };
  How how = How::timedOut;
  int code = -1;   // the exit status, when it exited
  int signal = 0;  // the signal that ended it, when signalled

  bool Exited(int status) const { return how == How::exited && code == status; }
  bool Signalled(int signo) const { return how == How::signalled && signal == signo; }
  std::string Describe() const;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// The path of the program under test, from the environment variable TABRIX.
// Throws when it is not set.
std::string TabrixPath();

// The command that runs the program under test, put before its path: the
// words of the environment variable TABRIX_LAUNCHER, split at blanks (an
// emulator, for a program built for another machine; its first word an
// absolute path). Empty when the variable is not set.
std::vector<std::string> Launcher();

// A small, fixed environment: PATH, TERM and a UTF-8 locale, nothing else,
// so that nothing from the caller's environment reaches the program.
std::vector<std::string> DefaultEnvironment();

// A resource limit set in the program's process before it starts.
struct Limit {
  int resource;  // RLIMIT_...
  rlim_t value;  // both the soft and the hard limit
};

// What the program is started with, by either runner.
struct ProgramSetup {
  std::string program = TabrixPath();
  // Runs `program`; a test that starts a program of this machine instead
  // (gpasm) clears it.
  std::vector<std::string> launcher = Launcher();
  std::vector<std::string> arguments;      // after argv[0]
  std::filesystem::path workingDirectory;  // empty: the caller's
  std::vector<std::string> environment = DefaultEnvironment();
  std::vector<Limit> limits;
  // Standard descriptors (0, 1, 2) the program starts with closed, as the
  // shell's <&- and >&- leave them.
  std::vector<int> closed;
};

// argv and envp for execve, built before fork: the launcher, the program
// and its arguments; the environment, with the sanitizers' settings of the
// test run, so that a sanitized program's reports land where the run looks.
struct ExecArguments {
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<char*> envp;

  explicit ExecArguments(const ProgramSetup& setup);
};

enum class StandardInput { terminal, devNull };
enum class StandardOutput { terminal, file, pipe };
enum class CursorReport { answer, ignore };

struct SessionOptions {
  ProgramSetup setup;
  int columns = 80;
  int rows = 25;
  StandardInput input = StandardInput::terminal;
  StandardOutput output = StandardOutput::terminal;
  std::filesystem::path outputFile;  // created or truncated, for StandardOutput::file
  // Bytes the screen shows before the program starts, as if an earlier
  // command had written them: the program finds the cursor where they end.
  std::string screenBefore;
  // Keys typed before the program starts: the terminal, still in its
  // normal mode, takes them as it takes any typing (echo, CR made LF).
  std::string typedBefore;
  // Whether the terminal answers the program's queries (the cursor position
  // report, ESC [ 6 n, among them). With ignore it answers nothing.
  CursorReport cursorReport = CursorReport::answer;
};

// A cell position on the screen, from 0.
struct Position {
  int row = 0;
  int column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};
std::ostream& operator<<(std::ostream& out, const Position& p);

class PtySession {
 public:
  // Starts the program; throws std::runtime_error when it cannot.
  explicit PtySession(SessionOptions options);
  // Kills a program that is still running, with its process group.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t ProgramId() const { return program_; }

  // --- Keys -------------------------------------------------------------
  // Writes the bytes to the master side in one write: as if typed at once.
  void Send(std::string_view bytes);
  // Writes the bytes one at a time, pumping output for pause after each.
  void Type(std::string_view bytes, Millis pause);

  // --- Waiting ----------------------------------------------------------
  // Reads the program's output into the screen for the whole duration.
  void Pump(Millis duration);
  // Pumps until done() holds or the timeout passes; says which.
  bool WaitUntil(const std::function<bool()>& done, Millis timeout);
  // Pumps until the screen shows the text (UTF-8) somewhere in one row.
  bool WaitForText(std::string_view text, Millis timeout);
  // Pumps until the program is stopped by a signal.
  bool WaitForStop(Millis timeout);
  // Pumps until the program ends and its last output is on the screen. At
  // the timeout the program is killed and the result says timedOut.
  ExitStatus WaitForExit(Millis timeout);
  bool Running() const { return !ended_; }
  bool Stopped() const { return stopped_; }

  // --- Screen -----------------------------------------------------------
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // One row as UTF-8, empty cells as blanks, trailing blanks removed.
  std::string Line(int row) const;
  std::vector<std::string> Lines() const;
  // Whether one row holds the text; blanks at the end of a row count.
  bool ScreenContains(std::string_view text) const;
  Position Cursor() const;
  // The screen with row numbers and the cursor, for failure messages.
  std::string Dump() const;

  // Every byte the program wrote to the terminal, in order.
  const std::string& TerminalOutput() const { return terminalOutput_; }
  // What reached the pipe, for StandardOutput::pipe.
  const std::string& CapturedOutput() const { return captured_; }

  // --- The terminal and the process -------------------------------------
  // The terminal's settings when the session was made, and now, read
  // through a descriptor of the terminal that the harness keeps open.
  const termios& SettingsAtStart() const { return settingsAtStart_; }
  termios CurrentSettings() const;
  // Sets the terminal's settings, as a shell does when a job stops.
  void SetSettings(const termios& settings);
  // Suspends the terminal's output (tcflow TCOOFF), as a stuck terminal
  // looks: a write of the program's waits until it is resumed (TCOON).
  void SuspendOutput(bool suspended);
  void Signal(int signo);
  // Changes the terminal's size; the kernel tells the foreground job with
  // SIGWINCH.
  void Resize(int columns, int rows);
  // Puts RLIMIT_NOFILE (soft and hard) on the running program.
  void SetOpenFileLimit(rlim_t limit);
  // The lowest descriptor number the running program has free.
  int LowestFreeDescriptor() const;

 private:
  void Start();
  std::string FullLine(int row) const;  // every cell, the blanks at the end too
  void PumpOnce(int timeoutMs);
  void ReadMaster();
  void ReadStatus();
  void Drain();
  void Kill();

  static void OnTerminalOutput(const char* bytes, std::size_t length, void* self);

  SessionOptions options_;
  int columns_;
  int rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  int slave_ = -1;       // kept open: settings can be read after the end
  int status_ = -1;      // the session leader's reports
  int outputPipe_ = -1;  // the read end, for StandardOutput::pipe
  pid_t leader_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  bool stopped_ = false;
  ExitStatus exit_;
  termios settingsAtStart_{};
  std::string replies_;  // the terminal's answers not yet written back
  std::string terminalOutput_;
  std::string captured_;
};

// Runs the program with no terminal: a new session without a controlling
// terminal, the input bytes on a pipe as standard input (closed after
// them), standard output and standard error on pipes.
struct PlainResult {
  ExitStatus status;
  std::string output;
  std::string errors;
};
PlainResult RunWithoutTerminal(const ProgramSetup& setup, std::string_view input, Millis timeout);

// Whether two terminal settings agree in every mode flag, control character
// and speed; DescribeSettings names them for a failure message.
bool SameSettings(const termios& a, const termios& b);
std::string DescribeSettings(const termios& t);

}  // namespace tabrix::e2e
