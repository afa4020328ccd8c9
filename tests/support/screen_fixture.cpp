/*
 * Builds QML windows over one shared holder for tests and inspects what they show. A window's
 * source goes through open(), which instantiates it with the holder as an initial property, keeps
 * it and waits until it is exposed on the wanted renderer; show() then changes the holder that the
 * open windows share. The free functions walk the visual item tree or compare pictures, and
 * SolidPictures supplies image files to load.
 */
#include "support/screen_fixture.h"

#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QTest>

#include <cstdlib>

namespace pantalla::test {

using namespace Qt::StringLiterals;

bool drawsWithRendererUnderTest(QQuickWindow* window) {
    const QString wanted = qEnvironmentVariable("PANTALLA_TEST_RENDERER");
    if (wanted.isEmpty()) {
        return true;
    }
    const bool software =
        window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    // Only the exact word software selects the software side: with gpu wanted, the right-hand
    // comparison is false, so any backend but Software passes.
    if (software != (wanted == u"software"_s)) {
        qWarning() << "the run asks for the" << wanted << "scene graph, but the window draws with"
                   << window->rendererInterface()->graphicsApi();
        return false;
    }
    return true;
}

bool drawnAlike(const QImage& one, const QImage& other) {
    // The limit is inclusive: channels of 100 and 108 still match, 100 and 109 do not.
    constexpr int kLevels = 8;
    if (one.size() != other.size()) {
        return false;
    }
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QColor a = one.pixelColor(x, y);
            const QColor b = other.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > kLevels ||
                std::abs(a.green() - b.green()) > kLevels ||
                std::abs(a.blue() - b.blue()) > kLevels ||
                std::abs(a.alpha() - b.alpha()) > kLevels) {
                return false;
            }
        }
    }
    return true;
}

QByteArray canvasScreen(int width, int height) {
    return u"import QtQuick\nimport Pantalla\nWindow { id: root; required property DisplayProvider holder; width: %1; height: %2; visible: true; CanvasView { holder: root.holder } }\n"_s
        .arg(width)
        .arg(height)
        .toUtf8();
}

ScreenFixture::ScreenFixture(MediaStore* media) : m_holder(media) {
    // The holder is a member of this fixture, so the QML engine must not garbage-collect it once a
    // script has touched it.
    QQmlEngine::setObjectOwnership(&m_holder, QQmlEngine::CppOwnership);
    m_engine = std::make_unique<QQmlEngine>();
    // Qt 6.4 does not look for modules in the resources by default.
    m_engine->addImportPath(u"qrc:/qt/qml"_s);
}

ScreenFixture::~ScreenFixture() {
    // Windows hold objects and bindings that live in the engine, so they go first.
    m_windows.clear();
    m_engine.reset();
}

QQuickWindow* ScreenFixture::open(const QByteArray& qml) {
    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl());
    QObject* made = component.createWithInitialProperties(
        {{u"holder"_s, QVariant::fromValue<DisplayProvider*>(&m_holder)}});
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (window == nullptr) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // The fixture owns the window from here on, so it stays open until the fixture ends even when
    // null is returned below.
    m_windows.emplace_back(window);
    return QTest::qWaitForWindowExposed(window) && drawsWithRendererUnderTest(window) ? window
                                                                                      : nullptr;
}

void ScreenFixture::show(std::shared_ptr<Display> display) {
    m_holder.setDisplay(std::move(display));
    m_holder.notify();
}

QString SolidPictures::path(const QString& name, QColor color) {
    const QString file = m_dir.filePath(name + u".png"_s);
    // The name alone decides: a second call with the same name and another colour returns the
    // first picture unchanged.
    if (!QFile::exists(file)) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(color);
        image.save(file);
    }
    return file;
}

QString SolidPictures::missing(const QString& name) const {
    return m_dir.filePath(name + u".missing.png"_s);
}

QQuickItem* findItem(QQuickItem* root, const QString& name, bool visibleOnly) {
    for (QQuickItem* child : root->childItems()) {
        // A hidden match is passed over when visibleOnly is set, but its children are still
        // searched.
        if (child->objectName() == name && (!visibleOnly || child->isVisible())) {
            return child;
        }
        if (QQuickItem* found = findItem(child, name, visibleOnly)) {
            return found;
        }
    }
    return nullptr;
}

QList<SeccionWidget*> sectionPlayers(QQuickItem* root) {
    QList<SeccionWidget*> found;
    for (QQuickItem* child : root->childItems()) {
        auto* player = qobject_cast<SeccionWidget*>(child);
        // The search stops at a player, disposed of or not, so players nested inside another are
        // not listed.
        if (player == nullptr) {
            found += sectionPlayers(child);
        } else if (!player->cycle()->isDisposed()) {
            found.append(player);
        }
    }
    return found;
}

}  // namespace pantalla::test
