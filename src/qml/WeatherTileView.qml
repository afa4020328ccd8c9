import QtQuick

// The weather tile: a fixed text, white, 42, centred; not scaled with the section.
Item {
    property alias text: label.text

    Text {
        id: label
        objectName: "weatherText"
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 42
    }
}
