// The Puzzle program: the game's application object on the game kit. The
// controller is made through the game's factory, with the program's screens.
#include "app/game_controller_base.h"
#include "app/puzzle_app.h"
#include "game/game_controller.h"
#include "platform/kit/kit.h"
#include "puzzle/puzzle_screens.h"

int main(int argc, char** argv) {
  qel::PuzzleScreens screens;
  qel::GameControllerFactory controllers(&screens);
  qel::SetControllerFactory(&controllers);
  return qel::kit::RunApplication(argc, argv, &qel::CreateApp);
}
