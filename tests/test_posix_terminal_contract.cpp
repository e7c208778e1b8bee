// The terminal's contract (terminal_contract.hpp) against the POSIX
// terminal on a real pseudo-terminal of 80 by 24 cells. Each case runs in
// a child of its own whose controlling terminal is a fresh pseudo-
// terminal; the child keeps its master side, types on it, and answers the
// cursor's question there as a terminal does. A wait that never ends is
// cut short by an alarm.

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "host/posix/posix_host.hpp"
#include "host/posix/terminal.hpp"
#include "terminal_contract.hpp"

namespace tabrix::host::contract {
namespace {

constexpr std::uint16_t kColumns = 80;
constexpr std::uint16_t kRows = 24;

class PtyDriver final : public Driver {
 public:
  PtyDriver(int master, int slave) : master_(master), slave_(slave) {
    screen_ = std::thread([this] { Screen(); });
  }
  ~PtyDriver() override {
    stop_ = true;
    screen_.join();
  }
  PtyDriver(const PtyDriver&) = delete;
  PtyDriver& operator=(const PtyDriver&) = delete;

  Terminal& Tested() override { return terminal_; }

  void Type(std::string_view keys) override {
    int before = Waiting();
    Send(keys);
    Arrive(keys, before);
  }

  void Wake() override { posix::WakeKeyWait(); }

  void TypeSoon(std::string_view keys) override {
    soon_.Run([this, typed = std::string(keys)] { Send(typed); });
  }
  void WakeSoon() override {
    soon_.Run([] { posix::WakeKeyWait(); });
  }

  void PlaceCursor(ScreenCell cell, std::string_view keysAfter) override {
    std::lock_guard<std::mutex> lock(answerMutex_);
    answer_ = "\x1B[" + std::to_string(cell.row + 1) + ";" + std::to_string(cell.column + 1) + "R";
    answer_ += keysAfter;
  }

  std::string Modes() override {
    termios modes{};
    if (tcgetattr(slave_, &modes) != 0) return "no modes";
    std::string text = std::to_string(modes.c_iflag) + " " + std::to_string(modes.c_oflag) + " " +
                       std::to_string(modes.c_cflag) + " " + std::to_string(modes.c_lflag);
    for (cc_t c : modes.c_cc) text.append(" ").append(std::to_string(c));
    return text;
  }

 private:
  void Send(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    while (!bytes.empty()) {
      ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Bytes the terminal can read now. In the normal mode only whole lines
  // count.
  int Waiting() const {
    int n = 0;
    return ioctl(slave_, FIONREAD, &n) == 0 ? n : 0;
  }

  // Waits until the line discipline has taken the keys, which it does
  // after the write returns. A write arrives whole, so in the normal mode
  // its last Enter showing tells that all of it is there; without one
  // there is nothing to see, and a moment has to do.
  void Arrive(std::string_view keys, int before) const {
    termios modes{};
    tcgetattr(slave_, &modes);
    std::size_t want = keys.size();
    if ((modes.c_lflag & ICANON) != 0) {
      std::size_t lineEnd = keys.rfind('\r');
      if (lineEnd == std::string_view::npos) {
        Pause(50);
        return;
      }
      want = lineEnd + 1;
    }
    for (int i = 0; i < 2000 && Waiting() < before + static_cast<int>(want); ++i) Pause(1);
  }

  // What the terminal shows is read and thrown away, so that no write of
  // it blocks; the question where the cursor is gets the answer placed.
  void Screen() {
    std::string seen;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char shown[256];
      ssize_t n = ::read(master_, shown, sizeof shown);
      if (n <= 0) {
        Pause(5);
        continue;
      }
      seen.append(shown, static_cast<std::size_t>(n));
      std::size_t question;
      while ((question = seen.find("\x1B[6n")) != std::string::npos) {
        seen.erase(0, question + 4);
        std::string answer;
        {
          std::lock_guard<std::mutex> lock(answerMutex_);
          answer.swap(answer_);
        }
        Send(answer);
      }
      // Only the tail can be the start of a question cut in two.
      if (seen.size() > 3) seen.erase(0, seen.size() - 3);
    }
  }

  int master_;
  int slave_;
  posix::PosixHost host_;  // its standard handles would serve without a terminal
  posix::PosixTerminal terminal_{host_};
  std::thread screen_;
  std::atomic<bool> stop_{false};
  std::mutex sendMutex_;
  std::mutex answerMutex_;
  std::string answer_;  // what the next question is answered with
  Soon soon_;           // ends before the rest of the driver
};

struct PosixPty {
  template <class Case>
  static void Run(Case&& check) {
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = kRows;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(10);
      setsid();
      if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(100);
      {
        PtyDriver driver(master, slave);
        check(driver);
      }
      std::fflush(nullptr);
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(master);
    ::close(slave);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the case was ended by signal " << WTERMSIG(status);
    int code = WEXITSTATUS(status);
    EXPECT_EQ(code, 0) << "the case failed in its child, above";
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(PosixContract, TerminalContract, PosixPty);

}  // namespace
}  // namespace tabrix::host::contract
