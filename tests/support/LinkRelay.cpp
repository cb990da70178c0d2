#include "LinkRelay.h"

#include <algorithm>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace uc::test {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
int pollSockets(pollfd* fds, std::size_t n, int timeout) {
    return WSAPoll(fds, ULONG(n), timeout);
}
void closeSocket(long long s) {
    closesocket(Socket(s));
}
void setNonBlocking(Socket s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}
bool wouldBlock() {
    return WSAGetLastError() == WSAEWOULDBLOCK;
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
int pollSockets(pollfd* fds, std::size_t n, int timeout) {
    return ::poll(fds, nfds_t(n), timeout);
}
void closeSocket(long long s) {
    ::close(int(s));
}
void setNonBlocking(Socket s) {
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
}
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}
#endif

// A cut is abrupt on both sides, as when the link goes away: whatever was not read is dropped.
void cutSocket(long long s) {
    if (s < 0)
        return;
    linger abrupt{};
    abrupt.l_onoff = 1;
    abrupt.l_linger = 0;
    ::setsockopt(Socket(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abrupt), sizeof abrupt);
    closeSocket(s);
}

void noDelay(Socket s) {
    int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    return address;
}

// How long the server must have been quiet after its answer before a cut that throws the answer
// away: by then it has answered everything the request asked.
constexpr std::chrono::milliseconds kQuietBeforeCut{300};
// How often the thread looks at what it is told when nothing else wakes it.
constexpr int kPollMs = 5;

} // namespace

LinkRelay::LinkRelay(int serverPort) : m_serverPort(serverPort) {
#ifdef _WIN32
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    m_listener = listenOn(0, &m_port);
    if (m_listener >= 0)
        m_thread = std::thread([this] { loop(); });
}

long long LinkRelay::listenOn(int port, int* bound) {
    const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == kNoSocket)
        return -1;
    // The same port again once the link is back, whatever connections it had before.
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address = loopback(port);
    socklen_t length = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closeSocket(s);
        return -1;
    }
    setNonBlocking(s);
    if (bound)
        *bound = ntohs(address.sin_port);
    return s;
}

LinkRelay::~LinkRelay() {
    if (m_port <= 0)
        return;
    m_stop = true;
    m_thread.join();
    for (auto& pipe : m_pipes)
        close(*pipe);
    for (long long s : m_silentServerEnds)
        cutSocket(s);
    if (m_listener >= 0)
        closeSocket(m_listener);
}

void LinkRelay::setDelay(int milliseconds) {
    m_delayMs = std::max(0, milliseconds);
}

void LinkRelay::setStalled(bool stalled) {
    m_stalled = stalled;
}

void LinkRelay::cutAll(bool serverNeverTold) {
    m_cutSilently = serverNeverTold;
    ++m_cutRequests;
    // Returns once the thread has cut them: the caller may rely on it at once.
    while (m_cutRequests.load() != 0 && !m_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LinkRelay::letServersGo() {
    ++m_letGoRequests;
    while (m_letGoRequests.load() != 0 && !m_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LinkRelay::setDown(bool down) {
    m_down = down;
    // Returns once the port refuses connections, or takes them again.
    while (m_downApplied.load() != down && !m_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LinkRelay::arm(Armed kind) {
    m_armedCutDone = false;
    m_armKind = kind;
    const int request = ++m_armRequests;
    // The request that follows may be sent at once: the thread must have armed the connections.
    while (m_armsApplied.load() < request && !m_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LinkRelay::cutAfterNextAnswer() {
    arm(Armed::CutAfterAnswer);
}

void LinkRelay::cutAtNextRequest(bool serverNeverTold) {
    arm(serverNeverTold ? Armed::CutClientAtRequest : Armed::CutAtRequest);
}

void LinkRelay::close(Pipe& pipe) {
    if (pipe.closed)
        return;
    cutSocket(pipe.toServer.from);
    cutSocket(pipe.toServer.to);
    pipe.closed = true;
    pipe.toServer.held.clear();
    pipe.toClient.held.clear();
    pipe.toServer.ready.clear();
    pipe.toClient.ready.clear();
}

void LinkRelay::accept() {
    for (;;) {
        const Socket client = ::accept(Socket(m_listener), nullptr, nullptr);
        if (client == kNoSocket)
            return;
        const Socket server = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(m_serverPort);
        if (server == kNoSocket ||
            ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (server != kNoSocket)
                closeSocket(server);
            cutSocket(client);
            continue;
        }
        noDelay(client);
        noDelay(server);
        setNonBlocking(client);
        setNonBlocking(server);
        auto pipe = std::make_unique<Pipe>();
        pipe->toServer.from = client;
        pipe->toServer.to = server;
        pipe->toClient.from = server;
        pipe->toClient.to = client;
        m_pipes.push_back(std::move(pipe));
        ++m_connections;
    }
}

bool LinkRelay::readInto(Pipe& pipe, Direction& direction, bool fromClient) {
    char buffer[65536];
    for (;;) {
        const auto got = ::recv(Socket(direction.from), buffer, int(sizeof buffer), 0);
        if (got == 0)
            return false;
        if (got < 0)
            return wouldBlock();
        const auto now = Clock::now();
        std::string bytes(buffer, std::size_t(got));
        if (fromClient) {
            if (!pipe.clientSpokeLast) {
                ++m_roundTrips;
                pipe.clientSpokeLast = true;
            }
            if (pipe.armed == Armed::CutAtRequest) {
                m_armedCutDone = true;
                return false;
            }
            if (pipe.armed == Armed::CutClientAtRequest) {
                // The server's end is kept open and never read or written again.
                m_silentServerEnds.push_back(pipe.toServer.to);
                pipe.toServer.to = -1;
                pipe.toClient.from = -1;
                m_armedCutDone = true;
                return false;
            }
            if (pipe.armed == Armed::CutAfterAnswer)
                pipe.armed = Armed::AwaitingAnswer;
        } else {
            pipe.clientSpokeLast = false;
            if (pipe.armed == Armed::AwaitingAnswer || pipe.armed == Armed::Quieting) {
                // The answer goes nowhere; the cut waits until the server has said all it had to.
                pipe.armed = Armed::Quieting;
                pipe.quietUntil = now + kQuietBeforeCut;
                continue;
            }
        }
        direction.held.push_back({now + std::chrono::milliseconds(m_delayMs.load()), std::move(bytes)});
    }
}

void LinkRelay::release(Direction& direction, Clock::time_point now) {
    if (m_stalled)
        return;
    while (!direction.held.empty() && direction.held.front().due <= now) {
        direction.ready += direction.held.front().bytes;
        direction.held.pop_front();
    }
}

bool LinkRelay::writeReady(Direction& direction) {
    while (!direction.ready.empty()) {
        const auto sent = ::send(Socket(direction.to), direction.ready.data(), int(direction.ready.size()), 0);
        if (sent < 0)
            return wouldBlock();
        direction.ready.erase(0, std::size_t(sent));
    }
    return true;
}

void LinkRelay::loop() {
    int armsSeen = 0;
    std::vector<pollfd> fds;
    // For each polled socket: its pipe and whether it is the client's side (none for the listener and
    // for a socket polled only to be written to).
    std::vector<std::pair<Pipe*, bool>> owners;
    while (!m_stop) {
        if (m_cutRequests.load() != 0) {
            for (auto& pipe : m_pipes) {
                if (m_cutSilently && !pipe->closed) {
                    // The server's end is kept open and never read or written again.
                    m_silentServerEnds.push_back(pipe->toServer.to);
                    pipe->toServer.to = -1;
                    pipe->toClient.from = -1;
                }
                close(*pipe);
            }
            m_cutRequests = 0;
        }
        if (m_letGoRequests.load() != 0) {
            for (long long s : m_silentServerEnds)
                cutSocket(s);
            m_silentServerEnds.clear();
            m_letGoRequests = 0;
        }
        if (const int arms = m_armRequests.load(); arms != armsSeen) {
            armsSeen = arms;
            for (auto& pipe : m_pipes) {
                if (!pipe->closed)
                    pipe->armed = m_armKind.load();
            }
            m_armsApplied = arms;
        }
        m_pipes.erase(std::remove_if(m_pipes.begin(), m_pipes.end(), [](const auto& p) { return p->closed; }),
                      m_pipes.end());
        // A link that is down refuses connections as a closed port does: nothing listens.
        if (m_down && m_listener >= 0) {
            closeSocket(m_listener);
            m_listener = -1;
        } else if (!m_down && m_listener < 0) {
            m_listener = listenOn(m_port, nullptr);
        }
        m_downApplied = m_listener < 0;

        const auto now = Clock::now();
        auto wake = now + std::chrono::milliseconds(kPollMs);
        fds.clear();
        owners.clear();
        if (m_listener >= 0) {
            fds.push_back(pollfd{Socket(m_listener), POLLIN, 0});
            owners.emplace_back(nullptr, false);
        }
        for (auto& pipe : m_pipes) {
            if (pipe->armed == Armed::Quieting && pipe->quietUntil <= now) {
                m_armedCutDone = true;
                close(*pipe);
                continue;
            }
            for (const bool fromClient : {true, false}) {
                Direction& d = fromClient ? pipe->toServer : pipe->toClient;
                release(d, now);
                if (!writeReady(d)) {
                    close(*pipe);
                    break;
                }
                if (!m_stalled && !d.held.empty())
                    wake = std::min(wake, d.held.front().due);
                fds.push_back(pollfd{Socket(d.from), POLLIN, 0});
                owners.emplace_back(pipe.get(), fromClient);
                // What could not all be written wakes the thread when the socket takes more.
                if (!d.ready.empty()) {
                    fds.push_back(pollfd{Socket(d.to), POLLOUT, 0});
                    owners.emplace_back(nullptr, fromClient);
                }
            }
        }
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        const int timeout = int(std::clamp<long long>(waitMs, 0, kPollMs));
        if (fds.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
            continue;
        }
        const int ready = pollSockets(fds.data(), fds.size(), timeout);
        if (ready <= 0)
            continue;
        std::size_t first = 0;
        if (m_listener >= 0) {
            first = 1;
            if (fds[0].revents & POLLIN)
                accept();
        }
        for (std::size_t i = first; i < fds.size(); ++i) {
            auto [pipe, fromClient] = owners[i];
            if (!pipe || pipe->closed || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Direction& d = fromClient ? pipe->toServer : pipe->toClient;
            if (!readInto(*pipe, d, fromClient))
                close(*pipe);
        }
    }
}

} // namespace uc::test
