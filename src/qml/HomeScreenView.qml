import QtQuick
import Pantalla

// The home screen: one of its four views, as its controller (`screen`) chooses.
HomeScreenItem {
    id: home

    required screen
    property PlayReport plays: null

    objectName: "homeScreen"

    // Its components stay unbound: Qt 6.4's Loader refuses a bound component
    // in a view that is not the root of its window. What the Loader makes sees
    // the Loader's own properties first, so "item" could not name this view.
    Loader {
        objectName: "homeScreenView"
        anchors.fill: parent
        sourceComponent: {
            switch (home.screen.view) {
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
        CanvasView {
            holder: home.screen.provider
            plays: home.plays
        }
    }

    Component {
        id: pairingView
        PairingView {
            address: home.screen.pairingAddress
        }
    }
}
