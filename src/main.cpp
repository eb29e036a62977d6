/*
 * Hands control to run_game, which ends the process itself and never returns.
 */
#include "game/game.h"

int main() {
  recall::run_game();
}
