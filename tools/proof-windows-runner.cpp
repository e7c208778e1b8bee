// Runs tabrix.exe once per step count inside one Windows session, many at
// a time, for tools/proof.py: starting a Windows process from inside
// Windows costs a fraction of starting the Windows session itself.
//
//   proof-windows-runner.exe PROGRAM FOLDER JOBS unit|software
//
// The counts come on the standard input, one a line. Each runs in a folder
// of its own, FOLDER\N (made here), with the program's answers in IN.TXT as
// its standard input, its standard output in OUT.TXT and its standard error
// (the dialogue, as there is no console) discarded. The table goes to T.INC
// there. When a run ends, "N STATUS" is written on the standard output;
// tools/proof.py reads the folder and removes it. "software" sets 87=N for
// the program, "unit" leaves 87 unset. The runner itself has no console
// and starts the program with none, so the program reads its answers from
// its standard input.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Slot {
  HANDLE process = nullptr;
  long count = 0;
};

HANDLE OpenInherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAnswers(const std::string& path, long count) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "T.INC\n%ld\n", count);
  return std::fclose(f) == 0;
}

// Starts the program for one count; false when it could not be started.
bool Start(const std::string& program, const std::string& folder, long count, Slot& slot) {
  std::string dir = folder + "\\" + std::to_string(count);
  CreateDirectoryA(dir.c_str(), nullptr);
  if (!WriteAnswers(dir + "\\IN.TXT", count)) return false;
  HANDLE in = OpenInherited(dir + "\\IN.TXT", false);
  HANDLE out = OpenInherited(dir + "\\OUT.TXT", true);
  HANDLE err = OpenInherited("NUL", true);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION info{};
  std::string line = "\"" + program + "\"";
  std::vector<char> command(line.begin(), line.end());
  command.push_back('\0');
  BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                DETACHED_PROCESS, nullptr, dir.c_str(), &start, &info);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) return false;
  CloseHandle(info.hThread);
  slot.process = info.hProcess;
  slot.count = count;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: proof-windows-runner PROGRAM FOLDER JOBS unit|software\n");
    return 2;
  }
  std::string program = argv[1];
  std::string folder = argv[2];
  int jobs = std::atoi(argv[3]);
  if (jobs < 1) jobs = 1;
  if (jobs > MAXIMUM_WAIT_OBJECTS) jobs = MAXIMUM_WAIT_OBJECTS;
  // The program gets the three handles made for it and no other: not the
  // runner's own, whose pipes would then stay open as long as any run.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  if (std::strcmp(argv[4], "software") == 0) {
    SetEnvironmentVariableA("87", "N");
  } else {
    SetEnvironmentVariableA("87", nullptr);
  }

  std::vector<Slot> running;
  bool more = true;
  char line[64];
  for (;;) {
    while (more && static_cast<int>(running.size()) < jobs) {
      if (std::fgets(line, sizeof line, stdin) == nullptr) {
        more = false;
        break;
      }
      char* end = nullptr;
      long count = std::strtol(line, &end, 10);
      if (end == line) continue;
      // Wine now and then refuses a start with an internal error when
      // many are started at once: the start is tried again a little later.
      Slot slot;
      bool started = Start(program, folder, count, slot);
      for (int again = 0; !started && again < 50; ++again) {
        Sleep(20);
        started = Start(program, folder, count, slot);
      }
      if (!started) {
        std::fprintf(stderr, "proof-windows-runner: cannot start %s for %ld: error %lu\n",
                     program.c_str(), count, GetLastError());
        return 1;
      }
      running.push_back(slot);
    }
    if (running.empty()) break;
    std::vector<HANDLE> handles;
    for (const Slot& s : running) handles.push_back(s.process);
    DWORD woke =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
    if (woke >= WAIT_OBJECT_0 + handles.size()) {
      std::fprintf(stderr, "proof-windows-runner: wait failed: error %lu\n", GetLastError());
      return 1;
    }
    Slot done = running[woke - WAIT_OBJECT_0];
    running.erase(running.begin() + (woke - WAIT_OBJECT_0));
    DWORD status = 0;
    GetExitCodeProcess(done.process, &status);
    CloseHandle(done.process);
    std::printf("%ld %lu\n", done.count, static_cast<unsigned long>(status));
    std::fflush(stdout);
  }
  return 0;
}
