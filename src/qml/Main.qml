pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Pantalla

// The root: the rotated home screen in the application's window. The
// application sets the title and the pairing page's address.
ApplicationWindow {
    id: window

    required property url pairingBaseUrl

    visible: false // shown by the application, full screen or in a window

    RotatedScreenWrapper {
        anchors.fill: parent
        provider: DisplayProvider

        HomeScreenView {
            pairingBaseUrl: window.pairingBaseUrl
        }
    }
}
