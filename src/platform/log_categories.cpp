#include "platform/log_categories.h"

Q_LOGGING_CATEGORY(lcNetwork, "pantalla.network")
Q_LOGGING_CATEGORY(lcCache, "pantalla.cache")
Q_LOGGING_CATEGORY(lcPairing, "pantalla.pairing")
Q_LOGGING_CATEGORY(lcPlayback, "pantalla.playback")
Q_LOGGING_CATEGORY(lcVideo, "pantalla.video")
Q_LOGGING_CATEGORY(lcPlatform, "pantalla.platform")
