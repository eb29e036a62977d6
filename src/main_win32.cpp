#include <windows.h>

#include "game/game.h"

// A program of the graphical subsystem: no console until the first output opens one. The
// command line and the show mode are not used.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  recall::run_game();
}
