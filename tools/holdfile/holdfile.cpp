// holdfile: a helper of the fault tests. It holds one file open with no sharing, as another
// program might, answers "held" once it does, and lets go when its standard input ends.
#include <windows.h>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::puts("usage: holdfile <path>");
    return 2;
  }
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("err %lu\n", GetLastError());
    std::fflush(stdout);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char buffer[64];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got != 0) {
  }
  CloseHandle(file);
  return 0;
}
