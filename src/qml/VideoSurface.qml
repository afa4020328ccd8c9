import QtQuick
import QtMultimedia
import Pantalla

// A player's picture, fitted inside this item with its aspect ratio kept and
// centred; the bands left over stay transparent. The software scene graph
// draws nothing of a VideoOutput: there the project's own frame item draws.
Item {
    id: surface

    property VideoPlayer player

    // Its components stay unbound: Qt 6.4's Loader refuses a bound component
    // in a view that is itself made by a Loader.
    Loader {
        id: drawing
        anchors.fill: parent
        sourceComponent: {
            switch (surface.GraphicsInfo.api) {
            case GraphicsInfo.Unknown:
                return null;
            case GraphicsInfo.Software:
                return frameItem;
            default:
                return videoOutput;
            }
        }
    }

    Component {
        id: videoOutput
        VideoOutput {
            fillMode: VideoOutput.PreserveAspectFit
        }
    }

    Component {
        id: frameItem
        VideoFrameItem {}
    }

    VideoFrameFeed {
        player: surface.player
        sink: drawing.item ? drawing.item.videoSink : null
    }
}
