/*
 * Asks the Linux kernel for the user ids of a socket's peer and of this process; on other systems
 * both functions return nothing.
 */
#include "platform/local_peer.h"

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace pantalla {

std::optional<quint32> peerUserId(qintptr descriptor) {
#ifdef Q_OS_LINUX
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    // An answer of another size did not fill the structure as expected, so it counts as none.
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0 ||
        length != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials.uid;
#else
    Q_UNUSED(descriptor);
    return std::nullopt;
#endif
}

std::optional<quint32> ownUserId() {
#ifdef Q_OS_LINUX
    return ::geteuid();
#else
    return std::nullopt;
#endif
}

}  // namespace pantalla
