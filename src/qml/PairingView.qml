pragma ComponentBehavior: Bound
import QtQuick
import Pantalla

// The QR code of the pairing page over the background picture, with the brand
// under it.
Rectangle {
    id: view

    required property string address

    objectName: "pairingView"
    color: "black" // shows only where the background picture is missing

    Image {
        anchors.fill: parent
        source: Assets.pairingBackground
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }

    Column {
        objectName: "pairingColumn"
        anchors.centerIn: parent

        Item {
            width: 1
            height: 50
        }

        // Shown once its centre picture has loaded, or failed to: until then the
        // column keeps no room for it.
        QrCode {
            objectName: "qrCode"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.address
            visible: centre.status === Image.Ready || centre.status === Image.Error

            Image {
                id: centre
                anchors.centerIn: parent
                width: 50
                height: 50
                source: Assets.qrCentre
                asynchronous: true
            }
        }

        Text {
            objectName: "brand"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "QUENTO"
            color: "white"
            font.family: "SuisseIntl"
            font.pixelSize: 70
            font.letterSpacing: -4
        }

        Item {
            width: 1
            height: 10
        }

        Text {
            objectName: "credit"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "by Malvo"
            color: "white"
            font.family: "SuisseIntl"
            font.pixelSize: 12
        }
    }
}
