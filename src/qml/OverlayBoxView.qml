import QtQuick

// One text overlay: its text in its style, in a box of its background colour
// with rounded corners. Size and place come from the section player.
Rectangle {
    required property var modelData

    x: modelData.x
    y: modelData.y
    width: modelData.width
    height: modelData.height
    radius: 8
    color: modelData.backgroundColor

    Text {
        x: 5
        text: parent.modelData.text
        textFormat: Text.PlainText
        font: parent.modelData.font
        color: parent.modelData.color
    }
}
