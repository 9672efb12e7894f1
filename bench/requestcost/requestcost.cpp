// The cost of one wineserver request on this machine, which bounds every row of small files
// under Wine: SetEvent is one request and nothing else. Prints the median of five series
// of 20,000 calls, in microseconds a call.
#include <windows.h>
#include <algorithm>
#include <cstdio>

int main() {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) return 1;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  constexpr int Calls = 20000;
  double series[5];
  for (double& microseconds : series) {
    QueryPerformanceCounter(&start);
    for (int call = 0; call < Calls; ++call) SetEvent(event);
    QueryPerformanceCounter(&end);
    microseconds = double(end.QuadPart - start.QuadPart) * 1e6 / double(frequency.QuadPart) / Calls;
  }
  std::sort(series, series + 5);
  std::printf("%.1f\n", series[2]);
  CloseHandle(event);
  return 0;
}
