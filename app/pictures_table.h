#pragma once

/** The game's pictures: their table, and the files built into the program. */
namespace GamePictures {

/** Installs the table of the game's pictures in the window kit. */
void install();

}  // namespace GamePictures
