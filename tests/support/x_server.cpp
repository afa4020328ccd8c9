/*
 * Starts a private Xvfb or Xvnc, learns its display number from its standard output, and opens an
 * xcb connection that the queries share. A query sends its requests and blocks until the server
 * answers, so it shows the state at that moment; a missing answer becomes an empty or false
 * result. Clients run as separate processes, pointed at the server through environment(). The
 * queries need the open connection, so failure() must be empty first.
 */
#include "support/x_server.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace pantalla::test {

using namespace Qt::StringLiterals;

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// For 1280x720, Xvfb gets the depth in the same word, 1280x720x24, while Xvnc takes it as an
// option of its own. grab() relies on depth 24. An rfbport of -1 keeps Xvnc from listening for VNC
// viewers.
QStringList serverArguments(XServer::Kind kind, QSize size) {
    // -displayfd 1: the server picks a free display and writes its number on stdout.
    const QString geometry = QString::number(size.width()) + u'x' + QString::number(size.height());
    if (kind == XServer::Kind::Xvfb) {
        return {u"-displayfd"_s,     u"1"_s,         u"-screen"_s, u"0"_s,
                geometry + u"x24"_s, u"-nolisten"_s, u"tcp"_s};
    }
    return {u"-displayfd"_s,     u"1"_s,    u"-geometry"_s, geometry, u"-depth"_s,    u"24"_s,
            u"-SecurityTypes"_s, u"None"_s, u"-rfbport"_s,  u"-1"_s,  u"-nolisten"_s, u"tcp"_s};
}

}  // namespace

XServer::XServer(Kind kind, QSize size) {
    const QString program = kind == Kind::Xvfb ? u"Xvfb"_s : u"Xvnc"_s;
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        m_failure = program + u" is not installed"_s;
        return;
    }
    // Standard output carries the display number, so the server's messages must not mix with it.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(program, serverArguments(kind, size));
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    // Waits for a whole line, so that a number arriving in parts is not cut short, and stops early
    // if the server ends.
    while (!m_server.canReadLine() && !deadline.hasExpired() &&
           m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    }
    const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
    if (number.isEmpty()) {
        m_failure = program + u" did not start"_s;
        return;
    }
    m_display = u':' + number;
    m_connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
    // xcb_connect() gives a connection object even when it fails, and that object too needs
    // xcb_disconnect(), which the destructor calls.
    if (xcb_connection_has_error(m_connection) != 0) {
        m_failure = u"cannot connect to "_s + program + u" on "_s + m_display;
    }
}

XServer::~XServer() {
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

QProcessEnvironment XServer::environment(QProcessEnvironment base) const {
    base.insert(u"DISPLAY"_s, m_display);
    base.remove(u"WAYLAND_DISPLAY"_s);
    base.remove(u"QT_QPA_PLATFORM"_s);
    return base;
}

unsigned XServer::rootWindow() const {
    return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

// Asks the server each time: the size in the connection's setup data dates from connecting and
// would miss a later RandR change.
QSize XServer::rootSize() const {
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
        m_connection, xcb_get_geometry(m_connection, rootWindow()), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

// The server lists the root's children from the lowest to the topmost, and the result keeps that
// order. Each window takes three more requests, and a window may vanish between them.
QList<XServer::TopLevel> XServer::topLevels() const {
    QList<TopLevel> found;
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, rootWindow()), nullptr));
    if (!tree) {
        return found;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        const ReplyPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        // The length counts units of four bytes, so 256 reads at most 1024 bytes of the title.
        const ReplyPtr<xcb_get_property_reply_t> name(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr));
        if (!geometry || !attributes) {
            continue;  // gone meanwhile
        }
        TopLevel topLevel;
        topLevel.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        topLevel.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (name) {
            topLevel.title =
                QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                  xcb_get_property_value_length(name.get()));
        }
        found.append(topLevel);
    }
    return found;
}

// Reads the whole root in one request. The QImage built at the end only points into the reply,
// which is freed on return, so copy() has to give it pixels of its own.
QImage XServer::grab() const {
    const QSize size = rootSize();
    const ReplyPtr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, rootWindow(), 0,
                                          0, static_cast<uint16_t>(size.width()),
                                          static_cast<uint16_t>(size.height()), ~0U),
                            nullptr));
    // A 1280x720 root needs 1280 * 720 * 4 = 3686400 bytes; with a shorter reply QImage would read
    // past its end.
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) < size.width() * size.height() * 4) {
        return {};
    }
    // Depth 24 comes as 32 bits a pixel, blue first: Qt's RGB32 on a little-endian machine.
    return QImage(xcb_get_image_data(image.get()), size.width(), size.height(),
                  QImage::Format_RGB32)
        .copy();
}

// xcb_request_check() waits until the server has handled the request, so a query that follows sees
// its effect; an error is freed and dropped. A timeout of 0 turns the saver off, and 32767 is the
// largest that fits.
void XServer::setScreenSaverTimeout(int seconds) {
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_set_screen_saver_checked(m_connection, static_cast<int16_t>(seconds), 0,
                                                   XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED));
    std::free(error);
}

void XServer::resetScreenSaver() {
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_force_screen_saver_checked(m_connection, XCB_SCREEN_SAVER_RESET));
    std::free(error);
}

// The screen saver extension answers on, off or disabled; only the first counts, and no answer
// reads as not on.
bool XServer::screenSaverIsOn() const {
    const ReplyPtr<xcb_screensaver_query_info_reply_t> info(xcb_screensaver_query_info_reply(
        m_connection, xcb_screensaver_query_info(m_connection, rootWindow()), nullptr));
    return info && info->state == XCB_SCREENSAVER_STATE_ON;
}

bool XServer::pointerIsInvisible() const {
    // XFixes answers only clients that said which version they speak.
    std::free(xcb_xfixes_query_version_reply(
        m_connection, xcb_xfixes_query_version(m_connection, 4, 0), nullptr));
    const ReplyPtr<xcb_xfixes_get_cursor_image_reply_t> cursor(xcb_xfixes_get_cursor_image_reply(
        m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr));
    if (!cursor) {
        return false;
    }
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get());
    // The top byte is alpha: 0x00FFFFFF counts as invisible, 0x01000000 does not. An image with no
    // pixels passes too.
    return std::all_of(pixels, pixels + count, [](uint32_t argb) { return (argb >> 24) == 0; });
}

// Blocks until the client ends, with its output passed on to the test's. A client that cannot
// start, crashes, or runs past the timeout and is killed gives -1.
int XServer::runClient(const QString& program, const QStringList& arguments,
                       std::chrono::milliseconds timeout) const {
    QProcess client;
    client.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(program, arguments);
    if (!client.waitForFinished(static_cast<int>(timeout.count()))) {
        client.kill();
        client.waitForFinished();
        return -1;
    }
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

}  // namespace pantalla::test
