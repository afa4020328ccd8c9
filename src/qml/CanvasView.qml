import QtQuick
import Pantalla

// The sections of the current display, stretched to fill this item over a mid
// grey background, each with its own section player; later sections lie on top.
Item {
    id: canvas

    required property DisplayProvider holder
    // Where the sections report each turn they end; none: nowhere.
    property PlayReport plays: null

    objectName: "canvas"
    anchors.fill: parent
    clip: true

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(158 / 255, 158 / 255, 158 / 255, 1)
    }

    CanvasLayout {
        id: layout
        provider: canvas.holder
        availableSize: Qt.size(canvas.width, canvas.height)
    }

    // Its delegate stays unbound, like every component made inside the home
    // screen's Loader under Qt 6.4; it takes its row through required properties.
    Repeater {
        model: layout
        delegate: SectionPlayer {
            required property rect rect
            required playlist
            required mediaBaseUrl
            required vertical
            required sectionId

            plays: canvas.plays
            x: rect.x
            y: rect.y
            width: rect.width
            height: rect.height
        }
    }
}
