pragma ComponentBehavior: Bound
import QtQuick

// Black, with a spinning indicator in the middle while a display loads.
Rectangle {
    objectName: "loadingView"
    color: "black"

    // Eight dots on a ring, turning, brighter towards the head.
    Item {
        id: indicator
        objectName: "loadingIndicator"
        property bool running: true
        anchors.centerIn: parent
        width: 48
        height: 48

        Repeater {
            model: 8
            delegate: Rectangle {
                required property int index
                x: indicator.width / 2 - width / 2 + Math.cos(index * Math.PI / 4) * 18
                y: indicator.height / 2 - height / 2 + Math.sin(index * Math.PI / 4) * 18
                width: 8
                height: 8
                radius: 4
                color: "#2196f3"
                opacity: 0.25 + 0.75 * index / 7
            }
        }

        RotationAnimator on rotation {
            running: indicator.running
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
