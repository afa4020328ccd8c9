pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// Black, with a spinning indicator in the middle while a display loads.
Rectangle {
    objectName: "loadingView"
    color: "black"

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        running: true
        palette.dark: "#2196f3"
    }
}
