// The process entry.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "core/error.h"
#include "dxdraw/surface_table.h"
#include "frame/main_window.h"
#include "platform/single_instance.h"
#include "scene/sprite_node.h"

namespace {
std::string g_command_line;
std::string g_program_path_host;
}  // namespace

void SetSystemCommandLine(const std::string& cp932_command_line) {
  g_command_line = cp932_command_line;
  g_program_path_host.clear();
}

void SetProgramPathHost(const std::string& utf8_path) {
  g_program_path_host = utf8_path;
}

const std::string& ProgramPathHost() {
  return g_program_path_host;
}

const char* SystemCommandLine() {
  return g_command_line.c_str();
}

std::string ProgramPathFromArgv0(const char* argv0, const char* path_variable,
                                 const std::string& current_directory) {
  std::string name = argv0 ? argv0 : "";
  auto absolute = [&](const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    std::string base = current_directory;
    std::string rest = p;
    while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
    if (base.empty() || base.back() != '/') base += '/';
    return base + rest;
  };
  if (name.find('/') != std::string::npos) return absolute(name);
  // A bare name was found along PATH: the first entry holding an executable of that name.
  if (!name.empty() && path_variable) {
    std::string path = path_variable;
    size_t start = 0;
    for (;;) {
      size_t end = path.find(':', start);
      std::string dir =
          path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (dir.empty()) dir.push_back('.');
      std::string candidate = dir;
      candidate += '/';
      candidate += name;
      if (access(candidate.c_str(), X_OK) == 0) return absolute(candidate);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  // Last resort: the executable itself (links resolved).
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  return absolute(name);
}

int WinMain(void* instance, void*, const char* command_line, int show) {
  // 1. Another copy runs: nothing else is done, but the player who started this one learns
  //    why nothing appears.
  if (!platform::ClaimSingleInstance("VELORA03")) {
    const bool asked = platform::AskRunningCopyToShow("VELORA03");
    std::fputs(
        "velora03: another copy of the game is already running for this user; this copy ends.\n",
        stderr);
    std::fputs(asked ? "velora03: the running copy was asked to bring its window to the front.\n"
                     : "velora03: switch to the running game's window, or end that copy first.\n",
               stderr);
    std::fflush(stderr);
    return 0;
  }
  // 2.
  SetAppInstance(instance);
  // 3. The matrix stack; the surface table starts with every slot free.
  MatrixStack::Alloc(128);
  ClearSurfaceTable();
  // 4. The multimedia timer period of 1 ms: this platform's clock has millisecond resolution
  //    already.
  // 5.
  MainWindow* main_window = new MainWindow();
  int code = 1;
  try {
    code = main_window->Run(command_line, show);
  } catch (const ExceptionHandle& e) {
    // 6. The window goes first, so that the report stands alone on the desktop.
    delete main_window;
    main_window = nullptr;
    ReportException(e);  // nothing for the quit record
    // The quit record "Quit" is the player's own end (F12, a confirmed close or 終了, a
    // desktop's quit signal): a normal end, as quitting from the title is. An error, or a quit
    // record that reports a failure of its own (a missing switches file), ends with 1.
    code = e.type == 1 && std::strcmp(e.message, "Quit") == 0 ? 0 : 1;
  }
  // 7.
  delete main_window;
  MatrixStack::Free();
  platform::ReleaseSingleInstance();
  return code;
}
