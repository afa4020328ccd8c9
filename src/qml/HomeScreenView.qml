import QtQuick
import Pantalla

// The home screen: one of its four views, as the screen's state chooses.
HomeScreenItem {
    id: item

    required property url pairingBaseUrl

    objectName: "homeScreen"
    screen: controller

    HomeScreen {
        id: controller
        provider: DisplayProvider
        pairingBaseUrl: item.pairingBaseUrl
    }

    // Its components stay unbound: Qt 6.4's Loader refuses a bound component
    // in a view that is not the root of its window.
    Loader {
        objectName: "homeScreenView"
        anchors.fill: parent
        sourceComponent: {
            switch (controller.view) {
            case HomeScreen.Loading:
                return loadingView;
            case HomeScreen.ErrorSplash:
                return errorSplash;
            case HomeScreen.Canvas:
                return canvas;
            default:
                return pairingView;
            }
        }
    }

    Component {
        id: loadingView
        LoadingView {}
    }

    Component {
        id: errorSplash
        ErrorSplash {}
    }

    Component {
        id: canvas
        CanvasView {}
    }

    Component {
        id: pairingView
        PairingView {
            address: controller.pairingAddress
        }
    }
}
