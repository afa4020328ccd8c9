#pragma once

#include <QLoggingCategory>

// Every line the player writes goes through Qt's logging under one of these
// categories (qCInfo, qCWarning, qCCritical), and from there through the one
// message handler (platform/message_handler.h). QT_LOGGING_RULES can silence a
// category or a level ("pantalla.video.warning=false").
//
// Lines of pantalla.console and of pantalla are written as they are said: the
// former are the console lines of the screen's loops, written at once; the latter
// are the player's own whole sentences. The areas' lines are reports of failures
// that were caught and not shown on screen, so an operator can always see why;
// each starts with its area's name ("pantalla.video: ...").
Q_DECLARE_LOGGING_CATEGORY(lcConsole)   // pantalla.console: the loops' console lines
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)    // pantalla: the player's own sentences
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)   // pantalla.network: the content service and its loads
Q_DECLARE_LOGGING_CATEGORY(lcCache)     // pantalla.cache: media downloads and cached files
Q_DECLARE_LOGGING_CATEGORY(lcPairing)   // pantalla.pairing: pairing a new screen
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)  // pantalla.playback: sections, pictures, overlays
Q_DECLARE_LOGGING_CATEGORY(lcVideo)     // pantalla.video: video players
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)  // pantalla.platform: window, keep-awake, renderer
Q_DECLARE_LOGGING_CATEGORY(
    lcOperator)  // pantalla.operator: play records, status, metrics, screenshots
