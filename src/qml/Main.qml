import QtQuick
import QtQuick.Controls
import Pantalla

ApplicationWindow {
    id: window

    title: "Pantalla de Sala de Espera"
    visible: false // shown by the application, full screen or in a window

    RotatedScreenWrapper {
        anchors.fill: parent
        provider: DisplayProvider

        HomeScreenView {}
    }
}
