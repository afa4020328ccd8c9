import QtQuick
import QtMultimedia
import Pantalla

// A player's picture, fitted inside this item with its aspect ratio kept and
// centred; the bands left over stay transparent.
VideoOutput {
    id: surface

    property VideoPlayer player

    fillMode: VideoOutput.PreserveAspectFit

    VideoFrameFeed {
        player: surface.player
        sink: surface.videoSink
    }
}
