// The driver's process commands: start, kill, alive, exitcode, handles, memory, windows,
// messagebox and dismiss. Processes started here keep their handle so that their exit code
// stays readable after they end.
#include "vokdrive.h"
#include <psapi.h>
#include <cstdio>
#include <map>

// Runs the commands that act on whole processes: it starts them, ends them, reads their state and
// finds their top-level windows. Apart from start, the handlers take a pid as first argument and
// turn it into a process handle or a window list. The handles are shared through this map, filled
// both by start and by the first command that opens a foreign pid, and they stay open while the
// driver runs. Control enters through the lookup at the end, which gives the main loop the handler
// for a command word.
static std::map<DWORD, HANDLE> Started;

static bool PidArgument(const Request& request, DWORD* pid) {
  unsigned long long value = 0;
  if (request.args.size() < 2 || !ParseNumber(request.args[1], &value)) return false;
  *pid = static_cast<DWORD>(value);
  return true;
}

static HANDLE ProcessHandle(DWORD pid) {
  // An open handle also keeps Windows from giving the pid to another process, so a cached entry
  // still means the same process after it has ended. Failed opens are not cached and are tried
  // again next time.
  auto found = Started.find(pid);
  if (found != Started.end()) return found->second;
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  if (process) Started[pid] = process;
  return process;
}

// Reads the calling thread's last error, so call it directly after the failing function, before
// another API call can overwrite the code. A refused open gives "OpenProcess 5".
static std::string LastErrorText(const char* what) {
  char text[64];
  snprintf(text, sizeof text, "%s %lu", what, GetLastError());
  return text;
}

// setenv x<name> [x<value>]: the environment of the programs started from now on (no value:
// the variable is removed), for the settings a test gives VOK through its environment.
static Answer SetEnvCommand(const Request& request) {
  std::string name, value;
  if (request.args.size() < 2 || !ParseHexText(request.args[1], &name)) return Fail("usage");
  bool has = request.args.size() >= 3 && ParseHexText(request.args[2], &value);
  if (!SetEnvironmentVariableA(name.c_str(), has ? value.c_str() : nullptr) && has) return Fail("setenv");
  return Ok("");
}

// start x<exe path> [x<argument text>]: the working folder is the exe's folder.
static Answer StartCommand(const Request& request) {
  std::string exe, arguments;
  if (request.args.size() < 2 || !ParseHexText(request.args[1], &exe)) return Fail("usage");
  if (request.args.size() >= 3 && !ParseHexText(request.args[2], &arguments)) return Fail("usage");
  // "C:\vok\vok.exe" gives "C:\vok". A bare file name gives an empty folder, which is passed as
  // null below, so the child inherits the driver's own folder.
  std::string folder = exe.substr(0, exe.find_last_of("\\/") == std::string::npos ? 0 : exe.find_last_of("\\/"));
  // The quotes keep a path with spaces together as the first word of the command line.
  std::string commandLine = "\"" + exe + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // On a loaded machine Wine now and then fails to start a process with ERROR_INTERNAL_ERROR
  // (seen once in a full test run at a load of 60 on 15 cores); it starts when asked again.
  bool started = false;
  // At most three attempts with 200 ms before the second and the third. Any other error ends the
  // loop at once, and its code is still the last error when the answer is built.
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt != 0) Sleep(200);
    started = CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                             folder.empty() ? nullptr : folder.c_str(), &startup, &info) != 0;
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!started) return Fail(LastErrorText("CreateProcess"));
  // Closing the thread handle does not affect the running thread; the process handle is kept for
  // the later commands.
  CloseHandle(info.hThread);
  Started[info.dwProcessId] = info.hProcess;
  return Ok(std::to_string(info.dwProcessId));
}

static Answer KillCommand(const Request& request) {
  DWORD pid = 0;
  if (!PidArgument(request, &pid)) return Fail("usage");
  HANDLE process = ProcessHandle(pid);
  if (!process) return Fail(LastErrorText("OpenProcess"));
  // A wait of zero only polls. A process that has already ended keeps its own exit code and is not
  // terminated again.
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return Ok("ended");
  // 99 becomes the exit code that a later exitcode command reports.
  if (!TerminateProcess(process, 99)) return Fail(LastErrorText("TerminateProcess"));
  // TerminateProcess returns before the process is gone, so this gives it up to five seconds to
  // end.
  WaitForSingleObject(process, 5000);
  return Ok("killed");
}

static Answer AliveCommand(const Request& request) {
  DWORD pid = 0;
  if (!PidArgument(request, &pid)) return Fail("usage");
  HANDLE process = ProcessHandle(pid);
  // A pid that cannot be opened counts as not alive instead of as an error.
  if (!process) return Ok("0");
  return Ok(WaitForSingleObject(process, 0) == WAIT_TIMEOUT ? "1" : "0");
}

// exitcode <pid> [timeout ms]: waits for the end; "err running" when it did not end in time.
static Answer ExitCodeCommand(const Request& request) {
  DWORD pid = 0;
  unsigned long long timeout = 0;
  if (!PidArgument(request, &pid)) return Fail("usage");
  if (request.args.size() >= 3 && !ParseNumber(request.args[2], &timeout)) return Fail("usage");
  HANDLE process = ProcessHandle(pid);
  if (!process) return Fail(LastErrorText("OpenProcess"));
  // Without a timeout argument this is a poll. The wait has to come first because
  // GetExitCodeProcess also succeeds for a running process and then yields 259, STILL_ACTIVE.
  if (WaitForSingleObject(process, static_cast<DWORD>(timeout)) != WAIT_OBJECT_0) return Fail("running");
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return Fail(LastErrorText("GetExitCodeProcess"));
  return Ok(std::to_string(code));
}

static Answer HandlesCommand(const Request& request) {
  DWORD pid = 0;
  if (!PidArgument(request, &pid)) return Fail("usage");
  HANDLE process = ProcessHandle(pid);
  DWORD count = 0;
  if (!process || !GetProcessHandleCount(process, &count)) return Fail(LastErrorText("GetProcessHandleCount"));
  return Ok(std::to_string(count));
}

// memory <pid>: working set, peak working set and private bytes.
static Answer MemoryCommand(const Request& request) {
  DWORD pid = 0;
  if (!PidArgument(request, &pid)) return Fail("usage");
  HANDLE process = ProcessHandle(pid);
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!process || !GetProcessMemoryInfo(process, &counters, sizeof counters))
    return Fail(LastErrorText("GetProcessMemoryInfo"));
  return Ok(std::to_string(counters.WorkingSetSize) + " " + std::to_string(counters.PeakWorkingSetSize) +
            " " + std::to_string(counters.PagefileUsage));
}

// Carries the wanted pid in and the matches out through the single parameter of EnumWindows.
struct WindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};

static BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->pid) search->found.push_back(window);
  // FALSE would stop the enumeration at this window.
  return TRUE;
}

static std::vector<HWND> TopWindowsOf(DWORD pid) {
  WindowSearch search = {pid, {}};
  // EnumWindows returns only after the last callback, so the address of a local is valid
  // throughout.
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

static std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// windows <pid>: hwnd,class,visible,enabled,title for every top-level window.
static Answer WindowsCommand(const Request& request) {
  DWORD pid = 0;
  if (!PidArgument(request, &pid)) return Fail("usage");
  std::string fields;
  for (HWND window : TopWindowsOf(pid)) {
    std::string title;
    // On failure the title stays empty, so a window that does not answer is still listed, with "x"
    // as its title.
    WindowTextOf(window, &title);
    if (!fields.empty()) fields += " ";
    // Hex texts contain neither commas nor spaces, so both can separate fields: class "Edit" with
    // title "A" ends up as "50132,x45646974,1,1,x41".
    fields += HwndText(window) + "," + HexText(ClassOf(window)) + "," +
              (IsWindowVisible(window) ? "1" : "0") + "," + (IsWindowEnabled(window) ? "1" : "0") + "," +
              HexText(title);
  }
  return Ok(fields);
}

// The class is that of standard dialogs in general, so another visible dialog of the process
// matches too; the first one enumerated wins.
static HWND VisibleMessageBox(DWORD pid) {
  for (HWND window : TopWindowsOf(pid))
    if (ClassOf(window) == "#32770" && IsWindowVisible(window)) return window;
  return nullptr;
}

// messagebox <pid>: hwnd, title and text of a visible message box, "ok none" when there is none.
static Answer MessageBoxCommand(const Request& request) {
  DWORD pid = 0;
  if (!PidArgument(request, &pid)) return Fail("usage");
  HWND box = VisibleMessageBox(pid);
  if (!box) return Ok("none");
  std::string title, text;
  WindowTextOf(box, &title);
  HWND label = GetDlgItem(box, 0xFFFF);
  if (label) WindowTextOf(label, &text);
  return Ok(HwndText(box) + " " + HexText(title) + " " + HexText(text));
}

// dismiss <pid>: presses OK of the visible message box.
static Answer DismissCommand(const Request& request) {
  DWORD pid = 0;
  if (!PidArgument(request, &pid)) return Fail("usage");
  HWND box = VisibleMessageBox(pid);
  if (!box) return Fail("none");
  HWND button = GetDlgItem(box, IDOK);
  // Posted, so the driver does not wait for the box to close: "ok" means the click is queued.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return Ok();
}

struct NamedCommand {
  const char* word;
  CommandHandler handler;
};

static const NamedCommand ProcessCommands[] = {
    {"start", StartCommand},       {"kill", KillCommand},       {"alive", AliveCommand},
    {"exitcode", ExitCodeCommand}, {"handles", HandlesCommand}, {"memory", MemoryCommand},
    {"windows", WindowsCommand},   {"messagebox", MessageBoxCommand}, {"dismiss", DismissCommand},
    {"setenv", SetEnvCommand},
};

// Words match exactly, case included. Null lets the caller try the window commands next.
CommandHandler FindProcessCommand(const std::string& word) {
  for (const NamedCommand& command : ProcessCommands)
    if (word == command.word) return command.handler;
  return nullptr;
}
