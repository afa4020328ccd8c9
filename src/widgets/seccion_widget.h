#pragma once

#include "widgets/play_report.h"
#include "widgets/playlist_ref.h"
#include "widgets/section_cycle.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

namespace pantalla {

// The section player as placed on the canvas: the item that owns the section's
// cycle and gives it what only an item knows, and what the canvas's row of the
// section carries (its playlist, the media store's address, the orientation). It starts the cycle
// once placed, builds it at the next frame when it asks, hands it the section's size, and disposes
// of it when taken off the screen. SectionPlayer.qml draws `cycle`.
class SeccionWidget : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pantalla::PlaylistRef playlist READ playlistRef WRITE setPlaylistRef NOTIFY
                   playlistChanged FINAL)
    Q_PROPERTY(
        QUrl mediaBaseUrl READ mediaBaseUrl WRITE setMediaBaseUrl NOTIFY mediaBaseUrlChanged FINAL)
    Q_PROPERTY(bool vertical READ isVertical WRITE setVertical NOTIFY verticalChanged FINAL)
    Q_PROPERTY(QString sectionId READ sectionId WRITE setSectionId NOTIFY sectionIdChanged FINAL)
    Q_PROPERTY(pantalla::PlayReport* plays READ plays WRITE setPlays NOTIFY playsChanged FINAL)
    Q_PROPERTY(pantalla::SectionCycle* cycle READ cycle CONSTANT FINAL)

public:
    explicit SeccionWidget(QQuickItem* parent = nullptr);
    ~SeccionWidget() override;
    SeccionWidget(const SeccionWidget&) = delete;
    SeccionWidget& operator=(const SeccionWidget&) = delete;

    [[nodiscard]] PlaylistRef playlistRef() const { return {m_cycle.playlist()}; }
    void setPlaylistRef(const PlaylistRef& playlist) { m_cycle.setPlaylist(playlist.playlist); }
    [[nodiscard]] QUrl mediaBaseUrl() const { return m_cycle.mediaBaseUrl(); }
    void setMediaBaseUrl(const QUrl& url);
    [[nodiscard]] bool isVertical() const { return m_cycle.isVertical(); }
    void setVertical(bool vertical);
    [[nodiscard]] SectionCycle* cycle() { return &m_cycle; }
    [[nodiscard]] QString sectionId() const { return m_cycle.sectionId(); }
    void setSectionId(const QString& id);
    // Where the section's turns are reported; none: nowhere.
    [[nodiscard]] PlayReport* plays() const { return m_plays; }
    void setPlays(PlayReport* plays);

Q_SIGNALS:
    void playlistChanged();
    void mediaBaseUrlChanged();
    void verticalChanged();
    void sectionIdChanged();
    void playsChanged();

protected:
    void componentComplete() override;
    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // Asks for a build at the next frame; several requests give one build.
    void requestBuild();
    void buildForCount();

    SectionCycle m_cycle{this};
    QPointer<PlayReport> m_plays;
    bool m_buildRequested = false;  // a polish is pending: the next frame builds
};

}  // namespace pantalla
