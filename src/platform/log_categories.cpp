#include "platform/log_categories.h"

// Debug lines are for developers: off unless QT_LOGGING_RULES turns them on
// ("pantalla.video.debug=true").

Q_LOGGING_CATEGORY(lcConsole, "pantalla.console", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlayer, "pantalla", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNetwork, "pantalla.network", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCache, "pantalla.cache", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPairing, "pantalla.pairing", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlayback, "pantalla.playback", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVideo, "pantalla.video", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "pantalla.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOperator, "pantalla.operator", QtInfoMsg)
