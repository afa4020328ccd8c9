pragma ComponentBehavior: Bound
import QtQuick

// The sign of a video that could not start: a red exclamation mark in a circle
// outline, drawn on a 24-unit grid scaled to the icon's size.
Item {
    id: icon

    readonly property real unit: width / 24
    property color color: "#f44336"

    width: 50
    height: 50

    Rectangle {
        anchors.centerIn: parent
        width: 20 * icon.unit
        height: width
        radius: width / 2
        color: "transparent"
        border.color: icon.color
        border.width: 2 * icon.unit
    }

    Rectangle {
        x: 11 * icon.unit
        y: 7 * icon.unit
        width: 2 * icon.unit
        height: 6 * icon.unit
        color: icon.color
    }

    Rectangle {
        x: 11 * icon.unit
        y: 15 * icon.unit
        width: 2 * icon.unit
        height: 2 * icon.unit
        color: icon.color
    }
}
