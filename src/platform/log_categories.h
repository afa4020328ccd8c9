#pragma once

#include <QLoggingCategory>

// One category per area of the player. A failure that is caught and not shown
// on screen is reported under its area to the diagnostic log
// (DiagnosticLog::report), so an operator can always see why; QT_LOGGING_RULES
// can silence an area ("pantalla.video.warning=false").
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)   // pantalla.network: the content service and its loads
Q_DECLARE_LOGGING_CATEGORY(lcCache)     // pantalla.cache: media downloads and cached files
Q_DECLARE_LOGGING_CATEGORY(lcPairing)   // pantalla.pairing: pairing a new screen
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)  // pantalla.playback: sections, pictures, overlays
Q_DECLARE_LOGGING_CATEGORY(lcVideo)     // pantalla.video: video players
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)  // pantalla.platform: window, keep-awake, renderer
