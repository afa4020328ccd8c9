#pragma once

#include <chrono>
#include <functional>

namespace pantalla::test {

// While it lives, every GStreamer video decoder made in this process hands
// over its frames late: the frame to be shown at `time` into the video waits
// `delay(time)` before it leaves the decoder, as on a busy machine. The
// decoders are found as they are added to their pipelines, so make this
// before the player.
class SlowDecoder {
public:
    using Delay = std::function<std::chrono::milliseconds(std::chrono::milliseconds time)>;

    explicit SlowDecoder(Delay delay);
    ~SlowDecoder();
    SlowDecoder(const SlowDecoder&) = delete;
    SlowDecoder& operator=(const SlowDecoder&) = delete;

private:
    Delay m_delay;
    unsigned long m_hook = 0;
};

}  // namespace pantalla::test
