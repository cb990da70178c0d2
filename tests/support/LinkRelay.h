#pragma once

// A network link between the program and a Firebird server, on loopback: a relay that takes each
// connection made to its own port and carries it to the server's, and that can make the link what
// a workstation's link is at its worst: slow, stalled, cut. It also counts the client's round trips,
// the number that makes an action slow across a network.
//
//   LinkRelay link(server.port());          // QVERIFY(link.ok()); settings name link.port()
//   link.setDelay(15);                      // every piece of data held 15 ms each way
//   const long before = link.roundTrips();  // ... an action ... link.roundTrips() - before
//   link.setStalled(true);                  // nothing passes, both ways, until setStalled(false)
//   link.cutAll();                          // every connection cut at once
//   link.cutAll(true);                      // the same, but the server is never told (below)
//   link.letServersGo();                    // the server's ends of such connections closed now
//   link.setDown(true);                     // and every new one refused until setDown(false)
//   link.cutAfterNextAnswer();              // the next request reaches the server; its answer is
//                                           // thrown away and the connection cut
//   link.cutAtNextRequest();                // the next request is thrown away and the connection cut
//   link.cutAtNextRequest(true);            // the same, but the server is never told: its end of
//                                           // the connection stays open and silent, as when a
//                                           // network drops a link without a word
//
// A round trip is counted each time the client sends after it has heard from the server (and for
// its first sending on a connection): the client then waits for an answer before it goes on, so
// that across a network each one costs the link's delay there and back. Data that the client sends
// in several pieces before the answer comes counts once.
//
// The relay runs in a thread of its own; every call here may come from any thread, and takes
// effect within a few milliseconds.

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace uc::test {

class LinkRelay {
public:
    // Listens on a free loopback port and carries every connection to that port of the loopback.
    explicit LinkRelay(int serverPort);
    // Cuts every connection and stops.
    ~LinkRelay();
    LinkRelay(const LinkRelay&) = delete;
    LinkRelay& operator=(const LinkRelay&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }

    // Every piece of data is passed on that many milliseconds after it arrived, in each direction.
    void setDelay(int milliseconds);
    // While stalled, data is held in both directions; it passes, in order, once the stall ends.
    void setStalled(bool stalled);
    // Cuts every connection now: the data held for it is lost, and both ends see it closed. With
    // serverNeverTold, only the client's ends are closed; the server's stay open and silent, as when
    // a network drops a link without a word, until letServersGo() or the relay ends.
    void cutAll(bool serverNeverTold = false);
    // Closes the server's ends that cuts left open and silent: the server sees those connections go.
    // Takes effect before this returns.
    void letServersGo();
    // While down, nothing listens on the relay's port: a new connection is refused, as when the
    // server cannot be reached (connections already made go on; cutAll() ends them). Takes effect
    // before this returns.
    void setDown(bool down);
    // The next request on any connection open now is passed on; the server's answer to it is
    // thrown away, and once the server has been quiet for a moment the connection is cut: the
    // request was carried out and the client never hears so. Armed when this returns.
    void cutAfterNextAnswer();
    // The next request on any connection open now is thrown away and its connection cut: the
    // request never reaches the server. With serverNeverTold, only the client's end is closed; the
    // server's stays open, and nothing more reaches it, until the relay ends. Armed when this
    // returns.
    void cutAtNextRequest(bool serverNeverTold = false);
    // Whether an armed cut has happened since it was armed.
    bool armedCutDone() const { return m_armedCutDone.load(); }

    // Round trips of the client on every connection so far, and connections made.
    long roundTrips() const { return m_roundTrips.load(); }
    int connections() const { return m_connections.load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point due;
        std::string bytes;
    };
    struct Direction {
        long long from = -1;    // the socket read from
        long long to = -1;      // the socket written to
        std::deque<Piece> held; // read, not yet due
        std::string ready;      // due, not yet all written
    };
    enum class Armed { None, CutAfterAnswer, AwaitingAnswer, Quieting, CutAtRequest, CutClientAtRequest };
    struct Pipe {
        Direction toServer;
        Direction toClient;
        bool clientSpokeLast = false;
        bool closed = false;
        Armed armed = Armed::None;
        Clock::time_point quietUntil;
    };

    void loop();
    // A listening socket on that loopback port (0: a free one, written to *bound); -1 on failure.
    static long long listenOn(int port, int* bound);
    void accept();
    // Reads what a socket has; false when its end closed the connection.
    bool readInto(Pipe& pipe, Direction& direction, bool fromClient);
    bool writeReady(Direction& direction);
    void release(Direction& direction, Clock::time_point now);
    void close(Pipe& pipe);
    void arm(Armed kind);

    long long m_listener = -1;
    int m_port = 0;
    int m_serverPort = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_delayMs{0};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_down{false};
    std::atomic<bool> m_downApplied{false};
    std::atomic<int> m_cutRequests{0};
    std::atomic<bool> m_cutSilently{false};
    std::atomic<int> m_letGoRequests{0};
    std::atomic<int> m_armRequests{0};
    std::atomic<int> m_armsApplied{0};
    std::atomic<Armed> m_armKind{Armed::None};
    std::atomic<bool> m_armedCutDone{false};
    std::atomic<long> m_roundTrips{0};
    std::atomic<int> m_connections{0};
    std::vector<std::unique_ptr<Pipe>> m_pipes; // the relay's thread alone touches these
    std::vector<long long> m_silentServerEnds;  // server ends of connections cut without a word
    std::thread m_thread;
};

} // namespace uc::test
