// Runs the program once on a new pseudo-terminal as a quick user would: the
// terminal answers the cursor position report at once (or never), the name
// and Enter are typed as soon as the first prompt shows, the count and
// Enter as soon as the second does, and the drive waits for the end.
//
//   tabrix-pty-drive [options] PROGRAM NAME STEPS
//     --until-prompt      stop at the first prompt: the program is killed there
//     --no-cursor-report  never answer the cursor position report
//     --cwd DIR           run the program in DIR
//     --preload LIBRARY   LD_PRELOAD for the program alone
//     --env NAME=VALUE    set in the program's environment (repeatable)
//     --report FILE       append one line of figures to FILE:
//                         prompt_us answer_us maxrss_kb status
//
// prompt_us runs from the fork to the first prompt seen on the terminal;
// answer_us from the write of the count's Enter to the program reaped;
// maxrss_kb is the program's own peak resident size. The drive's exit status
// is the program's, 0 after --until-prompt, and 2 when it cannot run it.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  bool untilPrompt = false;
  bool cursorReport = true;
  const char* cwd = nullptr;
  const char* preload = nullptr;
  const char* report = nullptr;
  std::vector<char*> environment;  // NAME=VALUE strings
  const char* program = nullptr;
  std::string nombre;
  std::string pasos;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: tabrix-pty-drive [--until-prompt] [--no-cursor-report] [--cwd DIR]\n"
               "                        [--preload LIBRARY] [--env NAME=VALUE]... [--report FILE]\n"
               "                        PROGRAM NAME STEPS\n");
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    std::string_view a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--until-prompt") {
      o.untilPrompt = true;
    } else if (a == "--no-cursor-report") {
      o.cursorReport = false;
    } else if (a == "--cwd") {
      o.cwd = value();
    } else if (a == "--preload") {
      o.preload = value();
    } else if (a == "--report") {
      o.report = value();
    } else if (a == "--env") {
      o.environment.push_back(const_cast<char*>(value()));
    } else {
      Usage();
    }
  }
  if (argc - i != 3) Usage();
  o.program = argv[i];
  o.nombre = argv[i + 1];
  o.pasos = argv[i + 2];
  return o;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

long Micros(Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);

  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  int master = -1;
  Clock::time_point start = Clock::now();
  pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return 2;
  }
  if (child == 0) {
    if (o.cwd != nullptr && ::chdir(o.cwd) != 0) _exit(126);
    if (o.preload != nullptr) ::setenv("LD_PRELOAD", o.preload, 1);
    if (std::getenv("TERM") == nullptr) ::setenv("TERM", "xterm", 1);
    for (char* e : o.environment) ::putenv(e);
    char* args[] = {const_cast<char*>(o.program), nullptr};
    ::execv(o.program, args);
    _exit(127);
  }

  enum { kAwaitName, kAwaitSteps, kTyped } phase = kAwaitName;
  bool queryAnswered = !o.cursorReport;
  std::string screen;
  Clock::time_point prompt{};
  Clock::time_point answered{};
  const Clock::time_point deadline = start + std::chrono::seconds(60);
  for (;;) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "tabrix-pty-drive: the program did not end in time\n");
      ::kill(child, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the program closed the terminal: it ended
    // Only the dialogue is looked at; a table shown on the terminal is not.
    if (phase != kTyped) screen.append(buffer, static_cast<std::size_t>(n));
    if (!queryAnswered && screen.find("\x1b[6n") != std::string::npos) {
      WriteAll(master, "\x1b[1;1R");
      queryAnswered = true;
    }
    if (phase == kAwaitName && screen.find("Nombre? --> ") != std::string::npos) {
      prompt = Clock::now();
      if (o.untilPrompt) {
        ::kill(child, SIGKILL);
        break;
      }
      WriteAll(master, o.nombre + "\r");
      phase = kAwaitSteps;
    }
    if (phase == kAwaitSteps && screen.find("Pasos? --> ") != std::string::npos) {
      answered = Clock::now();
      WriteAll(master, o.pasos + "\r");
      phase = kTyped;
    }
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  Clock::time_point end = Clock::now();
  ::close(master);

  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (o.untilPrompt) code = prompt == Clock::time_point{} ? 1 : 0;
  if (o.report != nullptr) {
    if (FILE* f = std::fopen(o.report, "a")) {
      std::fprintf(f, "prompt_us=%ld answer_us=%ld maxrss_kb=%ld status=%d\n",
                   prompt == Clock::time_point{} ? -1L : Micros(prompt - start),
                   answered == Clock::time_point{} ? -1L : Micros(end - answered), usage.ru_maxrss,
                   code);
      std::fclose(f);
    }
  }
  return code;
}
