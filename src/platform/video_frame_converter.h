#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QVideoFrame>

#include <cstdint>
#include <memory>

namespace pantalla {

// Turns one drawing surface's frames into pictures of the size it draws them,
// on Qt's thread pool, and hands each picture back on the owner's thread.
// Only the newest frame waiting is converted: frames that come while one is
// being converted replace each other, so a frame the screen would drop is never
// converted. Each surface has its own converter; several convert side by side.
class VideoFrameConverter : public QObject {
    Q_OBJECT

public:
    explicit VideoFrameConverter(QObject* parent = nullptr);
    // A conversion under way finishes on its thread; its picture is dropped.
    ~VideoFrameConverter() override;
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    // Asks for the picture of `frame` at `size`, in place of any frame still waiting.
    void convert(const QVideoFrame& frame, QSize size);
    // Whether the picture of the last frame asked for is still to come.
    [[nodiscard]] bool isBusy() const { return m_answered != m_asked; }

Q_SIGNALS:
    // The picture of the newest frame asked for; null when it could not be read.
    void converted(const QImage& picture);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared);
    void deliver(const QImage& picture, std::uint64_t request);

    std::shared_ptr<Shared> m_shared;
    std::uint64_t m_asked = 0;     // requests made, numbered from 1
    std::uint64_t m_answered = 0;  // the request the last picture answered
};

}  // namespace pantalla
