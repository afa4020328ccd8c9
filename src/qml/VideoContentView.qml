pragma ComponentBehavior: Bound
import QtQuick
import Pantalla

// A video element's content, as the section describes it: the failure icon,
// or the current player's picture in a box of the player's natural size that
// is stretched over the whole section. The picture item outlives the element,
// so the last picture of one video stays until the next video has one.
Item {
    id: content

    required property SectionCycle cycle
    readonly property size box: cycle.videoBox

    VideoFailureIcon {
        objectName: "videoFailureIcon"
        anchors.centerIn: parent
        visible: content.cycle.videoContent === SectionCycle.VideoFailureIcon
    }

    VideoSurface {
        objectName: "videoSurface"
        visible: content.cycle.videoContent === SectionCycle.VideoPicture
        player: content.cycle.videoController
        width: content.box.width
        height: content.box.height
        transform: Scale {
            xScale: content.box.width > 0 ? content.width / content.box.width : 0
            yScale: content.box.height > 0 ? content.height / content.box.height : 0
        }
    }
}
