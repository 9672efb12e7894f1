// vokdrive: drives VOK the way an automation tool would, only through processes and standard
// window messages. A long-running server: one command per line on stdin, one answer line on
// stdout, so a test pays Wine's start-up once. The command words are listed in
// process_commands.cpp and window_commands.cpp; "timeout <ms>" sets the send timeout,
// "hello" answers "ok vokdrive", "quit" ends the driver.
#include "vokdrive.h"
#include <string>

UINT SendTimeoutMs = 5000;

static bool ReadRequestLine(HANDLE input, std::string* line) {
  static std::string pending;
  for (;;) {
    size_t end = pending.find('\n');
    if (end != std::string::npos) {
      *line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
    pending.append(buffer, got);
  }
}

static void WriteAnswer(HANDLE output, const Answer& answer) {
  std::string line = answer.ok ? "ok" : "err";
  if (!answer.text.empty()) line += " " + answer.text;
  line += "\n";
  DWORD written = 0;
  WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  FlushFileBuffers(output);
}

static Request SplitRequest(const std::string& line) {
  Request request;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    if (end > start) request.args.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return request;
}

static Answer RunRequest(const Request& request) {
  const std::string& word = request.args[0];
  if (word == "hello") return Ok("vokdrive");
  if (word == "timeout") {
    unsigned long long ms = 0;
    if (request.args.size() < 2 || !ParseNumber(request.args[1], &ms)) return Fail("usage");
    SendTimeoutMs = static_cast<UINT>(ms);
    return Ok();
  }
  CommandHandler handler = FindProcessCommand(word);
  if (!handler) handler = FindWindowCommand(word);
  if (!handler) return Fail("unknown command " + word);
  return handler(request);
}

int main() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string line;
  while (ReadRequestLine(input, &line)) {
    Request request = SplitRequest(line);
    if (request.args.empty()) continue;
    if (request.args[0] == "quit") {
      WriteAnswer(output, Ok());
      break;
    }
    WriteAnswer(output, RunRequest(request));
  }
  return 0;
}
