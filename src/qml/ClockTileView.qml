pragma ComponentBehavior: Bound
import QtQuick
import Pantalla

// The live clock: the local time, white, 48, bold, centred; not scaled with the section.
Item {
    id: tile

    required property bool running

    ClockTile {
        id: clock
        running: tile.running
    }

    Text {
        objectName: "clockText"
        anchors.centerIn: parent
        text: clock.text
        color: "white"
        font.pixelSize: 48
        font.weight: Font.Bold
    }
}
