// The program's entry point: start-up, the main loop and the shut-down.
#include "program/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  int failure = StartUp(instance, commandLine, showCommand);
  if (failure != 0) return failure;
  return RunAndShutDown();
}
