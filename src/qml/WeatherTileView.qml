pragma ComponentBehavior: Bound
import QtQuick

// The weather tile: a fixed text, white, 42, centred; not scaled with the section.
Item {
    id: tile

    required property string text

    Text {
        objectName: "weatherText"
        anchors.centerIn: parent
        text: tile.text
        color: "white"
        font.pixelSize: 42
    }
}
