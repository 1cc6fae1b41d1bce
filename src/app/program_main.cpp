// The process entry of velora03: the system command line is the program's absolute path
// (links kept, so that a link in a game's folder runs that game) and the arguments.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/settings.h"
#include "frame/pump.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  // Before any other thread exists, so that every thread leaves the signals to their own.
  platform::StartQuitSignalThread();
  char cwd[4096];
  std::string here = getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
  std::vector<std::string> words(argv, argv + argc);
  if (words.empty()) words.emplace_back("velora03");
  words[0] = ProgramPathFromArgv0(argc > 0 ? argv[0] : "velora03", std::getenv("PATH"), here);
  std::vector<const char*> pointers;
  for (const std::string& w : words) pointers.push_back(w.c_str());
  SetSystemCommandLine(BuildCommandLine(static_cast<int>(pointers.size()), pointers.data()));
  SetProgramPathHost(words[0]);
  SetFramePacing(true);
  return WinMain(nullptr, nullptr, SystemCommandLine(), 1);
}
