import QtQuick
import Pantalla

// The live clock: the local time, white, 48, bold, centred; not scaled with the section.
Item {
    property alias running: clock.running

    ClockTile {
        id: clock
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
