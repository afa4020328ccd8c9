import QtQuick
import Pantalla

// One section: the element on show, filling the section, and the visible
// overlays above it. The player decides; this file only draws.
SeccionWidget {
    id: player

    Image {
        objectName: "picture"
        anchors.fill: parent
        visible: player.cycle.contentKind === SectionCycle.Picture
        source: player.cycle.contentKind === SectionCycle.Picture ? player.cycle.pictureSource : ""
        fillMode: Image.Stretch
        asynchronous: true
    }

    // Made with the section's first video and kept from then on, so that the
    // last picture of one video stays on show until the next one has its own.
    // Its components stay unbound: Qt 6.4's Loader refuses a bound component
    // in a view that is itself made by a delegate or a Loader.
    Loader {
        anchors.fill: parent
        active: player.cycle.contentKind === SectionCycle.Video || player.cycle.videoController !== null
        visible: player.cycle.contentKind === SectionCycle.Video
        sourceComponent: VideoContentView {
            cycle: player.cycle
        }
    }

    ClockTileView {
        anchors.fill: parent
        running: player.cycle.contentKind === SectionCycle.Clock
        visible: running
    }

    WeatherTileView {
        anchors.fill: parent
        text: player.cycle.weatherText
        visible: player.cycle.contentKind === SectionCycle.Weather
    }

    Repeater {
        model: player.cycle.overlays
        delegate: OverlayBoxView {}
    }

    // The current and the next local picture, decoded ahead under the same key
    // as the picture above, so a picture is ready in the first frame of its turn.
    Repeater {
        model: 2
        delegate: Image {
            required property int index
            objectName: "precache" + index
            visible: false
            asynchronous: true
            source: index < player.cycle.precacheSources.length ? player.cycle.precacheSources[index] : ""
        }
    }
}
