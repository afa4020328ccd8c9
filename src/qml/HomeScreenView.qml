import QtQuick
import Pantalla

// The home screen: one of its four views, as the screen's state chooses.
HomeScreen {
    id: screen

    objectName: "homeScreen"
    provider: DisplayProvider

    Loader {
        objectName: "homeScreenView"
        anchors.fill: parent
        sourceComponent: {
            switch (screen.view) {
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
            address: screen.pairingAddress
        }
    }
}
