#pragma once
// The one seam between the system and the platform it runs on.
//
// Everything the run-time services ask of the operating system goes through
// a Host: files, the standard streams, the console's terminal, the events
// taken over for the life of the process, the environment, and the end of
// the process. Each platform is a folder below src/host/ with its own Host
// (posix/, windows/, web/, plain/); tests give their own Host that records
// the calls and fails the one they choose.
//
// Error numbers crossing the seam are already those of the system (3 path
// not found, 4 no free handle, 5 access denied, 101 the disk is full,
// 150 + n device errors, ...): each host owns the translation from its own
// error codes, and reports only what its system said. What the system did
// not say is the run-time's to judge: a write that took fewer bytes than
// it was handed, without an error, is a short count, which the run-time
// alone makes 101 on a file and takes as read on a device (see Write).
// A system that says a call failed but not why (ISO C's stdio sets no
// errno) gives the host nothing to translate: every such failure is 162,
// general failure, the number of every error without one of its own.
//
// What a system cannot tell. Some promises below need the system to say
// something (what kind of file a name opens, why a call failed, whether a
// standard stream was closed at the start) or to let the host catch
// something (the interrupt key, a closed pipe). Where it cannot, the host
// does the plain thing each promise names, says so in its own header, and
// declares it in its CMakeLists.txt (cmake/host.cmake) so that the
// end-to-end tests expect its answer: NO_TERMINAL, NO_ERROR_REASONS,
// NO_WRITE_EVENTS, NO_CLOSED_STREAM_GUARD. The ISO C host (plain/)
// cannot tell any of them.
//
// Threads and waits. Every call below comes from the program's own thread,
// one at a time. A host may block that thread in Terminal::ReadKeys and
// Terminal::CursorPosition for as long as their time limits say, and in the
// writes (to files, the terminal, the standard output) until the system
// takes the bytes; a file call that waits for someone else (a FIFO's
// reader) ends when the interrupt key comes, with kInterruptedCall. A
// platform whose main thread must never block (a web page) runs the
// program where it may wait: on a thread of its own, or suspended and
// resumed around each wait, and it may also pause the program in those
// writes so that the page can draw.
//
// What runs elsewhere. A host's interrupt source (a signal handler, a console
// control handler on another thread, a key event of a page) may do exactly
// two things: InterruptFlag::Raise, and wake the host's own wait for keys (a
// pipe, an event, a promise), which is the host's business; where it cannot
// reach the program's memory at that moment (a page's key event while the
// program is suspended), it may only wake the wait, and the host raises the
// flag on the program's thread as the wait returns. The flag alone says that
// the key came: a wake means "look at the flag", nothing more, and the
// run-time looks at it before every wait for keys and after every wait that
// ends without keys. The source never calls into the run-time: the break
// request and the end sequence run only on the program's thread, at the
// points where the run-time looks at the flag. Apart from that, a host gives
// its terminal back by itself on the ways out that never reach the end
// sequence (a signal that ends or stops the process, a console window being
// closed), using its own state only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tabrix::host {

// A handle of the host's own (a descriptor, a Win32 handle, an entry of an
// in-memory file system), opaque above the seam. Only what Standard and
// Create give is a handle: no value stands for "none" (the value-initialised
// one is the standard input's descriptor on POSIX). A host whose system
// hands out pointers (a FILE*) keeps them in a small table of its own and
// gives out the index: the program holds at most one file open besides the
// three standard streams.
enum class Handle : std::uintptr_t {};

// The process's standard streams, asked for by name.
enum class Stream : std::uint8_t { input, output, error };

// The interrupt key's report. The host's interrupt source raises it from
// wherever it runs; the program's thread looks at it and clears it. Lock
// free, so a signal handler may raise it.
class InterruptFlag {
 public:
  InterruptFlag() = default;
  // A record that holds one is reset by assigning it a fresh record, so a
  // copy takes the state over.
  InterruptFlag(const InterruptFlag& other) noexcept : raised_(other.Raised()) {}
  InterruptFlag& operator=(const InterruptFlag& other) noexcept {
    raised_.store(other.Raised(), std::memory_order_release);
    return *this;
  }
  ~InterruptFlag() = default;

  void Raise() noexcept { raised_.store(true, std::memory_order_release); }
  bool Raised() const noexcept { return raised_.load(std::memory_order_acquire); }
  // Returns whether it was raised, and lowers it.
  bool Take() noexcept { return raised_.exchange(false, std::memory_order_acq_rel); }

 private:
  std::atomic<bool> raised_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "raised from signal handlers");
};

// A processor's integer division fault (division by zero or overflow), at
// offset bytes from the start of the program's image. It comes on the
// program's own thread, synchronously with the faulting instruction, and
// the handler does not return: it raises the run-time error.
struct DivisionFault {
  void* context = nullptr;
  void (*handler)(void* context, std::uintptr_t offset) = nullptr;
};

// What the platform can do beyond the calls every host makes.
struct Capabilities {
  // The floating-point unit with its 80-bit format (arith/unit.hpp)
  // can carry out the arithmetic. Without it the software arithmetic runs,
  // whatever the environment asks for.
  bool unit = false;
};

// ---- The console's terminal ---------------------------------------------

// A character in the terminal's encoding: up to four bytes; length 0 when
// the encoding has no such character.
struct EncodedChar {
  std::uint8_t length = 0;
  std::uint8_t bytes[4] = {};
};

// How the terminal writes characters. utf8: as UTF-8, which the console
// makes itself; table: the bytes the terminal reported for each character.
enum class TextEncoding : std::uint8_t { utf8, table };

// What the console is talking to: a screen and keyboard (an interactive
// terminal in raw mode), or plain streams (the standard input, and the
// standard error for what is shown, when there is no terminal at all).
enum class TerminalKind : std::uint8_t { screen, streams };

// The size in character cells; 0 where the terminal tells none.
struct TerminalSize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
};

// A cell of the screen, counted from 0 at the top left.
struct ScreenCell {
  std::uint16_t column = 0;
  std::uint16_t row = 0;
};

// The outcome of one wait for keys. At most one of the flags is set, and
// only when count is 0. A read with no keys and neither flag was woken:
// by the interrupt source (the InterruptFlag says so) or by an event of
// the terminal (TakeEvents says which).
struct KeyRead {
  std::size_t count = 0;  // bytes of keys read
  bool timedOut = false;  // the wait's time ran out with nothing to read
  bool ended = false;     // no key will ever come: the input ended or hung up
};

// Events the terminal saw since the last TakeEvents, one bit each.
constexpr unsigned kTerminalResized = 1;  // a new size can be read
constexpr unsigned kTerminalResumed = 2;  // the process was stopped and goes on

// The keyboard and the screen of the console. One per process; the console
// opens it at its start and closes it at the end of the process.
class Terminal {
 public:
  virtual ~Terminal() = default;

  // Reaches the terminal and puts it in its raw mode, or falls back to the
  // standard streams when there is none; each host's header says where it
  // finds its terminal (on POSIX the controlling terminal, on Windows the
  // process's console, even when the standard handles are redirected).
  // Whatever ends or stops the process from outside gives the terminal
  // back first.
  virtual TerminalKind Open() = 0;

  // Gives back everything Open took, keys typed ahead left in place; safe
  // to call again and without Open.
  virtual void Close() = 0;

  virtual TerminalSize Size() = 0;

  // Where the cursor stands, when the terminal can say within a short
  // wait. Keys that come meanwhile are kept, in order, for ReadKeys.
  virtual std::optional<ScreenCell> CursorPosition() = 0;

  // The kTerminal... bits of what happened since the last call.
  virtual unsigned TakeEvents() = 0;

  // Waits at most timeoutMs milliseconds (a negative one: without limit)
  // for keys, and reads at most capacity bytes of them. The host's wake
  // (its interrupt source, a resize) ends the wait with no keys.
  virtual KeyRead ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) = 0;

  // Shows the bytes, continued when the terminal takes only some of them;
  // failures are ignored.
  virtual void Write(const std::uint8_t* data, std::size_t count) = 0;

  // Throws away the keys typed ahead and not yet read.
  virtual void DiscardTypeAhead() = 0;

  // A clock in milliseconds, for timing the waits; it may wrap.
  virtual std::uint32_t Milliseconds() = 0;

  // The terminal's encoding of characters. For table, out[i] is set to the
  // bytes of codePoints[i] (Unicode) for each of the count characters.
  virtual TextEncoding Encoding(const std::uint32_t* codePoints, std::size_t count,
                                EncodedChar* out) = 0;
};

// ---- The host --------------------------------------------------------------

// Returned instead of an error number by a call that waited (the open of
// a FIFO nobody reads, a write to a reader that stopped reading, a read of
// an input that gives nothing) when the interrupt key ended the wait: the
// key noticed by the operating system during one of its services. Not an
// error of the system's: the run-time ends the process as that key does,
// with 255 and no error line.
constexpr std::uint16_t kInterruptedCall = 0xFFFF;

class Host {
 public:
  virtual ~Host() = default;

  virtual Capabilities Has() = 0;

  // The handle of a standard stream. It stays open for the whole process.
  // A standard stream that was closed when the process started stays
  // closed to the program (its writes fail, its reads end): where the
  // system would give its number to the next file opened, the host keeps
  // the number taken before anything else opens (the POSIX host opens
  // /dev/null there, for reading), so the table file never takes the place
  // of the standard output. A host that can neither tell that a stream was
  // closed nor take its number hands out the stream as it is (its writes
  // fail as the system fails them) and declares NO_CLOSED_STREAM_GUARD:
  // there the table file may take the output's number, and the error line
  // then goes into the table.
  virtual Handle Standard(Stream stream) = 0;

  // Creates the named file as a normal file, or truncates it if it exists,
  // open for writing. The name is UTF-8; the host encodes it for its file
  // system, and says in its own header what becomes of a name the system
  // cannot take, and which names it refuses (a disk itself is never
  // opened: 5). A host that cannot tell what a name opens (a disk, a
  // device, a file) refuses nothing of its own and opens what the system
  // opens; its header says so. Returns 0 and sets handle, an error number
  // (162 for a failure the system gives no reason for), or
  // kInterruptedCall.
  virtual std::uint16_t Create(const char* name, Handle& handle) = 0;

  // Hands count bytes to the operating system. A call interrupted by
  // anything but the interrupt key is retried, and a cut-short transfer is
  // continued until every byte is taken (host/write_all.hpp is that loop
  // over the system's single write). A file that can take no more and
  // says so (no room left on the disk, a quota, a file size limit) is the
  // system's error, 101 in its numbering. Returns 0, an error number or
  // kInterruptedCall; written says how many bytes were accepted either
  // way. A short write, 0 with written less than count, happens only when
  // the system took nothing more and said nothing (a write that returns 0);
  // the host never turns it into an error itself: the run-time makes it
  // 101 on a file, and on a device or a pipe (IsUnbufferedDevice) takes
  // it as the reader having read what it wanted, losing nothing a file
  // would keep. A transfer of 0 bytes is still handed to the system. A
  // pipe whose reader went away is 160, device write fault, and a file
  // size limit 101, where the host can keep the system from ending the
  // process (InstallEventHandlers).
  virtual std::uint16_t Write(Handle handle, const std::uint8_t* data, std::uint16_t count,
                              std::uint16_t& written) = 0;

  // Reads at most count bytes; got is 0 at the end of the input, and only
  // there. A read may give fewer bytes than asked for without the input
  // having ended, and on a live input (a terminal, a pipe) it must: it
  // returns what has come, at the latest at a line end, rather than wait
  // to fill count; the run-time reads again for the rest. Returns 0, an
  // error number or kInterruptedCall.
  virtual std::uint16_t Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                             std::uint16_t& got) = 0;

  // Closes what Create gave. The run-time never hands it a standard
  // stream (they stay open for the process, the standard output that took
  // the table of an empty name included), so a host need not tell them
  // apart; one that does (plain/) leaves a standard stream open and
  // returns 0.
  virtual std::uint16_t Close(Handle handle) = 0;

  // True when the handle takes text as it comes, statement by statement (a
  // character device, a console, a pipe or a socket: someone may be reading
  // it now); false for a file, which takes it in whole blocks, and for a
  // pipe whose every write is dear to the host (Windows'). A host that
  // cannot tell answers true for the standard streams and false for the
  // files it created.
  virtual bool IsUnbufferedDevice(Handle handle) = 0;

  // Writes straight to the process's standard output, past every channel;
  // failures are ignored. Used for the error line only, which the run-time
  // hands over a character at a time in the end sequence, after
  // RestoreEventHandlers: a closed pipe must lose the line here, not end the
  // process by a signal, so the host keeps that from happening itself
  // where its system lets it (see InstallEventHandlers).
  virtual void WriteStandardOutput(const std::uint8_t* data, std::size_t count) = 0;

  // Takes over, until RestoreEventHandlers restores what was there before: the
  // interrupt key (and an interrupt sent from outside), which from now on
  // only raises interrupt and ends a wait for keys; the division fault,
  // where the host has it; and whatever would end the process in the
  // middle of a write (a closed pipe, a file size limit), which becomes the
  // write's error number instead. interrupt lives as long as the process.
  // What the host's system gives it no way to catch (no interrupt source,
  // no way to keep the signal of a closed pipe or a file size limit away)
  // it leaves to the system, which ends the process its own way instead of
  // with 255, 160 or 101; the host's header says so, and the writes' events
  // left so are declared NO_WRITE_EVENTS. A host that takes over nothing
  // does nothing here.
  virtual void InstallEventHandlers(InterruptFlag& interrupt, const DivisionFault& fault) = 0;
  virtual void RestoreEventHandlers() = 0;

  // The value of the environment variable, the first one of that name, or
  // null when there is none (always null on a system without an
  // environment). The run-time may keep the pointer: it must
  // stay valid, unchanged, until the process ends (the environment is
  // never changed while the program runs).
  virtual const char* Variable(const char* name) = 0;

  // Bytes of stack left below the caller's frame. A host that cannot know
  // returns the largest std::size_t, and the stack checks then always pass;
  // it never guesses a smaller figure, which could fail a check wrongly.
  virtual std::size_t StackRoom() = 0;

  // Ends the process with the status at once, as _exit does: the run-time
  // has closed what it must, and nothing of the process runs after it.
  // Never returns.
  [[noreturn]] virtual void EndProcess(std::uint8_t status) = 0;

  // The console's terminal. Where a platform may have no terminal at all,
  // its terminal falls back to the StreamTerminal of stream_terminal.hpp,
  // given the host's own wait for its standard input. A host without a
  // terminal returns null, and the console then uses a StreamTerminal over
  // this interface, without a wait; it declares NO_TERMINAL.
  virtual Terminal* ConsoleTerminal() { return nullptr; }
};

}  // namespace tabrix::host
