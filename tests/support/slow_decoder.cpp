/*
 * Delays decoded video by hooking GStreamer's process-wide element-added signal. Each time a bin
 * gains an element, the hook checks whether it is a video decoder and, if so, puts a probe on its
 * source pad; the probe then sleeps on the streaming thread before each timestamped buffer passes.
 * Removing the hook stops new probes, while those already placed keep working.
 */
#include "support/slow_decoder.h"

#include <gst/gst.h>

#include <cstdint>
#include <thread>

namespace pantalla::test {

namespace {

// The delay a decoder was given: its own copy, since a pipeline may still run
// a moment after the SlowDecoder is gone.
struct DecoderDelay {
    SlowDecoder::Delay delay;
};

GstPadProbeReturn onDecodedFrame(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
    const GstClockTime time = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    // A frame without a timestamp passes at once, as there is no time to ask a delay for.
    if (GST_CLOCK_TIME_IS_VALID(time)) {
        const std::chrono::milliseconds at(static_cast<std::int64_t>(time / GST_MSECOND));
        std::this_thread::sleep_for(static_cast<DecoderDelay*>(data)->delay(at));
    }
    return GST_PAD_PROBE_OK;
}

bool isVideoDecoder(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    const gchar* kind = factory == nullptr
                            ? nullptr
                            : gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    return kind != nullptr && g_strrstr(kind, "Decoder") != nullptr &&
           g_strrstr(kind, "Video") != nullptr;
}

gboolean onElementAdded(GSignalInvocationHint* /*hint*/, guint count, const GValue* values,
                        gpointer delay) {
    // The first value is the bin that emitted the signal, the second the element added.
    auto* element = count >= 2 ? static_cast<GstElement*>(g_value_get_object(&values[1])) : nullptr;
    if (element != nullptr && isVideoDecoder(element)) {
        if (GstPad* pad = gst_element_get_static_pad(element, "src")) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onDecodedFrame,
                              new DecoderDelay{*static_cast<SlowDecoder::Delay*>(delay)},
                              [](gpointer data) { delete static_cast<DecoderDelay*>(data); });
            gst_object_unref(pad);
        }
    }
    // Returning FALSE would remove the hook after its first call.
    return TRUE;
}

guint elementAdded() {
    // The signal is registered when the bin class is initialised, so the lookup needs the class
    // loaded first.
    g_type_class_ref(GST_TYPE_BIN);
    return g_signal_lookup("element-added", GST_TYPE_BIN);
}

}  // namespace

SlowDecoder::SlowDecoder(Delay delay) : m_delay(std::move(delay)) {
    m_hook = g_signal_add_emission_hook(elementAdded(), 0, onElementAdded, &m_delay, nullptr);
}

SlowDecoder::~SlowDecoder() {
    g_signal_remove_emission_hook(elementAdded(), m_hook);
}

}  // namespace pantalla::test
