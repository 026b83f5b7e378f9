#pragma once

class MMControl;

/** The game's tune files and the rule that makes a tune loop. */
namespace Tunes {

inline constexpr const char *menu = "schumann20.mid";
inline constexpr const char *wrongAnswer = "entreating.mid";
inline constexpr const char *rightAnswer = "schumann10.mid";
inline constexpr const char *turn = "schumann18.mid";

/** "Stop", then "Close": silences `player` and lets its file go. */
void stopAndClose(MMControl &player);
/** "Open", then "Play": starts `player`'s tune from its beginning. */
void openAndPlay(MMControl &player);

/** The looping rule, run on each notification of a looping player: a tune that has
    played to its end starts again from its beginning. */
void restartAtEnd(MMControl &player);

}  // namespace Tunes
