import QtQuick
import Pantalla

// The root: the rotated home screen in the application's window. The
// application makes the display holder and the home screen's controller, and
// hands them in with the title.
Window {
    id: window

    required property DisplayProvider holder
    required property HomeScreen home
    // Where the sections report their turns (the play records); none: nowhere.
    property PlayReport plays: null

    visible: false // shown by the application, full screen or in a window

    RotatedScreenWrapper {
        anchors.fill: parent
        provider: window.holder

        HomeScreenView {
            screen: window.home
            plays: window.plays
        }
    }
}
