pragma ComponentBehavior: Bound
import QtQuick
import Pantalla

// Shown when the display could not be loaded: the splash picture stretched over
// the whole screen. The error text itself is not shown.
Rectangle {
    objectName: "errorSplash"
    color: "black"

    Image {
        anchors.fill: parent
        source: Assets.errorSplash
        fillMode: Image.Stretch
        asynchronous: true
    }
}
