#include "platform/video_start_grace.h"

#include <gst/gst.h>

namespace pantalla {

namespace {

// Stream time after a sink's first frame during which late frames are shown,
// and how late they may be: a frame later than that is still dropped, so that
// a stream which fell far behind catches up.
constexpr GstClockTime kGrace = 2 * GST_SECOND;
constexpr gint64 kGraceLateness = 300 * GST_MSECOND;

// What a sink had before its grace, given back after it.
struct SinkSettings {
    gint64 maxLateness = 0;
    GstClockTime firstFrame = GST_CLOCK_TIME_NONE;
};

// Runs on the sink's streaming thread for each frame until the grace is over.
GstPadProbeReturn onFrame(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* settings = static_cast<SinkSettings*>(data);
    const GstClockTime time = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    if (!GST_CLOCK_TIME_IS_VALID(time)) {
        return GST_PAD_PROBE_OK;
    }
    if (!GST_CLOCK_TIME_IS_VALID(settings->firstFrame)) {
        settings->firstFrame = time;
    }
    if (time < settings->firstFrame + kGrace) {
        return GST_PAD_PROBE_OK;
    }
    GstElement* sink = gst_pad_get_parent_element(pad);
    if (sink != nullptr) {
        g_object_set(sink, "qos", TRUE, "max-lateness", settings->maxLateness, nullptr);
        gst_object_unref(sink);
    }
    return GST_PAD_PROBE_REMOVE;
}

void beginGrace(GstElement* sink) {
    gboolean qos = FALSE;
    gint64 maxLateness = 0;
    g_object_get(sink, "qos", &qos, "max-lateness", &maxLateness, nullptr);
    if (!qos) {
        return;  // it drops nothing for lateness anyway
    }
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (pad == nullptr) {
        return;
    }
    g_object_set(sink, "qos", FALSE, "max-lateness", kGraceLateness, nullptr);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onFrame, new SinkSettings{maxLateness},
                      [](gpointer data) { delete static_cast<SinkSettings*>(data); });
    gst_object_unref(pad);
}

// Called for every element added to any bin of the process: QtMultimedia
// builds its pipelines itself, and this is where their video sinks show up.
gboolean onElementAdded(GSignalInvocationHint* /*hint*/, guint count, const GValue* values,
                        gpointer /*data*/) {
    // The base class of video sinks, registered once a video plugin is loaded.
    const GType videoSink = g_type_from_name("GstVideoSink");
    if (count >= 2 && videoSink != 0) {
        auto* element = static_cast<GObject*>(g_value_get_object(&values[1]));
        if (element != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(element, videoSink)) {
            beginGrace(GST_ELEMENT(element));
        }
    }
    return TRUE;  // stays installed
}

}  // namespace

void installVideoStartGrace() {
    static bool installed = false;
    if (installed || !gst_is_initialized()) {
        return;
    }
    installed = true;
    // An emission hook needs the class; it is kept for the life of the process.
    g_type_class_ref(GST_TYPE_BIN);
    g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0, onElementAdded,
                               nullptr, nullptr);
}

}  // namespace pantalla
