#pragma once

#include "support/test_environment.h"
#include "widgets/seccion_widget.h"

#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace pantalla::test {

// The canvas's background where no section covers it.
inline const QColor kCanvasGrey(158, 158, 158);

// Whether `window` draws with the scene graph this run of the test asks for in
// PANTALLA_TEST_RENDERER (gpu or software); with none asked, any will do.
[[nodiscard]] bool drawsWithRendererUnderTest(QQuickWindow* window);

// Whether two pictures of a screen show the same: same size, and no channel of any
// pixel apart by more than a few levels. llvmpipe draws the same text a few levels
// apart at a handful of edge pixels from one frame to another; another text, another
// colour or a shifted edge is far beyond that.
[[nodiscard]] bool drawnAlike(const QImage& one, const QImage& other);

// A window of the given size showing the canvas alone, over the holder it is given.
[[nodiscard]] QByteArray canvasScreen(int width, int height);

// Windows made from QML in a test, over a holder the test fills: a
// ScriptedDisplayProvider with `media`, handed to each window as its required
// property `holder`.
class ScreenFixture {
public:
    explicit ScreenFixture(MediaStore* media = nullptr);
    ~ScreenFixture();
    ScreenFixture(const ScreenFixture&) = delete;
    ScreenFixture& operator=(const ScreenFixture&) = delete;

    // Makes and exposes a window; none (and a warning) when it fails.
    [[nodiscard]] QQuickWindow* open(const QByteArray& qml);
    // Installs `display` in the holder and tells its listeners.
    void show(std::shared_ptr<Display> display);
    [[nodiscard]] ScriptedDisplayProvider& holder() { return m_holder; }

private:
    ScriptedDisplayProvider m_holder;
    std::unique_ptr<QQmlEngine> m_engine;
    std::vector<std::unique_ptr<QQuickWindow>> m_windows;
};

// Picture files of one colour each, in a temporary directory.
class SolidPictures {
public:
    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    // The path of a picture named `name`, filled with `color` (made on first use).
    [[nodiscard]] QString path(const QString& name, QColor color);
    // A path in the directory where no file exists.
    [[nodiscard]] QString missing(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

// The first item below `root` named `name`, depth first.
[[nodiscard]] QQuickItem* findItem(QQuickItem* root, const QString& name, bool visibleOnly = false);
// The section players below `root` that are not disposed of, in stacking order.
[[nodiscard]] QList<SeccionWidget*> sectionPlayers(QQuickItem* root);

// Every item of type T in the visual tree under `root`, in tree order.
template <typename T>
[[nodiscard]] QList<T*> itemsOfType(QQuickItem* root) {
    QList<T*> found;
    for (QQuickItem* child : root->childItems()) {
        if (auto* item = qobject_cast<T*>(child)) {
            found.append(item);
        }
        found += itemsOfType<T>(child);
    }
    return found;
}

}  // namespace pantalla::test
