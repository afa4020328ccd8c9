pragma ComponentBehavior: Bound
import QtQuick
import Pantalla

// One text overlay: its text in its style, in a box of its background colour
// with rounded corners. Size and place come from the section player.
Rectangle {
    id: overlayBox

    required property string text
    required property font font
    required property color textColor
    required property color backgroundColor
    required property rect box

    x: box.x
    y: box.y
    width: box.width
    height: box.height
    radius: OverlayStyle.radius
    color: backgroundColor

    Text {
        x: OverlayStyle.margin
        text: overlayBox.text
        textFormat: Text.PlainText
        font: overlayBox.font
        color: overlayBox.textColor
    }
}
