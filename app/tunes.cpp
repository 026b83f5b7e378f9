/*
 * Sends an MMControl its command strings in the fixed pairs the game uses, and restarts a tune
 * that has reached its end.
 */
#include "app/tunes.h"

#include "sound/mmcontrol.h"

namespace Tunes {

void stopAndClose(MMControl &player)
{
    player.setCommand(QStringLiteral("Stop"));
    player.setCommand(QStringLiteral("Close"));
}

void openAndPlay(MMControl &player)
{
    player.setCommand(QStringLiteral("Open"));
    player.setCommand(QStringLiteral("Play"));
}

void restartAtEnd(MMControl &player)
{
    // Fires only when position equals length exactly; the rewind through setFrom(0) precedes Play,
    // so the tune starts again at zero.
    if (player.position() == player.length()) {
        player.setFrom(0);
        player.setCommand(QStringLiteral("Play"));
    }
}

}  // namespace Tunes
