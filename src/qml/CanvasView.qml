import QtQuick
import Pantalla

// The sections of the current display, stretched to fill this item over a mid
// grey background, each with its own section player; later sections lie on top.
Item {
    id: canvas

    objectName: "canvas"
    anchors.fill: parent
    clip: true

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(158 / 255, 158 / 255, 158 / 255, 1)
    }

    CanvasLayout {
        id: layout
        provider: DisplayProvider
        availableSize: Qt.size(canvas.width, canvas.height)
    }

    Repeater {
        model: layout
        delegate: SectionPlayer {
            x: model.rect.x
            y: model.rect.y
            width: model.rect.width
            height: model.rect.height
            playlist: model.playlist
        }
    }
}
