// A display in front of a test's X server that passes every connection through and, while asked
// to, holds back what arrives on a client's second and later connections. An SDL program talks to
// its display on two: its first carries everything but the wake-ups that other threads' events send
// to one of its windows through the second. Held back, a wake-up sent to a window just before the
// program closes it reaches the server after the window has gone, as one does on a busy machine.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xvfb {

class DelayingProxy {
public:
    // In front of the local display `display` (":N"). Name() is empty when none could be made.
    explicit DelayingProxy(const std::string& display) {
        m_server = "/tmp/.X11-unix/X" + display.substr(1);
        if (pipe2(m_stop, O_CLOEXEC) != 0) return;
        // A display number no X server takes meanwhile: they look for the same lock files.
        for (int number = 200; number < 1000 && m_name.empty(); ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0) continue;
            char pid[16];
            const int length = std::snprintf(pid, sizeof pid, "%10d\n", int(getpid()));
            const bool written = write(fd, pid, size_t(length)) == length;
            close(fd);
            m_lock = lock;
            m_path = "/tmp/.X11-unix/X" + std::to_string(number);
            unlink(m_path.c_str());
            if (written && Listen()) m_name = ":" + std::to_string(number);
        }
        if (!m_name.empty()) m_accepter = std::thread([this] { Accept(); });
    }

    ~DelayingProxy() {
        if (m_stop[1] >= 0 && write(m_stop[1], "x", 1) != 1) std::perror("proxy stop");
        if (m_accepter.joinable()) m_accepter.join();
        for (auto& link : m_links) {
            link->toServer.join();
            link->toClient.join();
            close(link->client);
            close(link->server);
        }
        if (m_listener >= 0) close(m_listener);
        if (!m_path.empty()) unlink(m_path.c_str());
        if (!m_lock.empty()) unlink(m_lock.c_str());
        for (int fd : m_stop)
            if (fd >= 0) close(fd);
    }

    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    // ":N", for DISPLAY.
    const std::string& Name() const { return m_name; }

    // While on, each piece a client's second and later connections send reaches the server this
    // late.
    void HoldBack(bool on) {
        std::lock_guard lock(m_heldMutex);
        m_holdBack = on;
    }
    static constexpr auto kDelay = std::chrono::milliseconds(500);

    // Waits, for `limit` at most, until every piece held back has been passed on to the server;
    // false when the limit came first.
    bool WaitUntilDelivered(std::chrono::seconds limit) {
        std::unique_lock lock(m_heldMutex);
        return m_delivered.wait_for(lock, limit, [this] { return m_held == 0; });
    }

private:
    struct Link {
        int client = -1;
        int server = -1;
        std::thread toServer, toClient;
    };

    bool Listen() {
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        if (m_listener >= 0 &&
            bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            listen(m_listener, 8) == 0)
            return true;
        if (m_listener >= 0) close(m_listener);
        m_listener = -1;
        unlink(m_lock.c_str());
        m_lock.clear();
        m_path.clear();
        return false;
    }

    // False once the proxy stops.
    bool WaitReadable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        while (poll(fds, 2, -1) < 0) {
        }
        return (fds[1].revents & POLLIN) == 0;
    }

    void Accept() {
        while (WaitReadable(m_listener)) {
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            auto link = std::make_unique<Link>();
            link->client = client;
            link->server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, m_server.c_str(), sizeof address.sun_path - 1);
            if (connect(link->server, reinterpret_cast<const sockaddr*>(&address),
                        sizeof address) != 0)
                shutdown(client, SHUT_RDWR);
            // A client's connections are told apart by the order they come in.
            ucred peer = {};
            socklen_t size = sizeof peer;
            getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size);
            const bool holdable = m_connections[peer.pid]++ > 0;
            Link* l = link.get();
            l->toServer =
                std::thread([this, l, holdable] { Pump(l->client, l->server, holdable); });
            l->toClient = std::thread([this, l] { Pump(l->server, l->client, false); });
            m_links.push_back(std::move(link));
        }
    }

    void Pump(int from, int to, bool holdable) {
        char buffer[65536];
        while (WaitReadable(from)) {
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n <= 0) break;
            bool held = false;
            {
                std::lock_guard lock(m_heldMutex);
                held = holdable && m_holdBack;
                if (held) ++m_held;
            }
            if (held) std::this_thread::sleep_for(kDelay);
            ssize_t done = 0;
            while (done < n) {
                // A side that has gone must not end the test with SIGPIPE.
                const ssize_t w = send(to, buffer + done, size_t(n - done), MSG_NOSIGNAL);
                if (w <= 0) break;
                done += w;
            }
            if (held) {
                {
                    std::lock_guard lock(m_heldMutex);
                    --m_held;
                }
                m_delivered.notify_all();
            }
            if (done < n) break;
        }
        // Either side gone: both directions end.
        shutdown(from, SHUT_RDWR);
        shutdown(to, SHUT_RDWR);
    }

    std::string m_server;
    std::string m_name, m_path, m_lock;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::mutex m_heldMutex;
    std::condition_variable m_delivered;
    bool m_holdBack = false;
    int m_held = 0;  // pieces held back and not yet passed on
    std::thread m_accepter;
    // The accepting thread's until it is joined.
    std::vector<std::unique_ptr<Link>> m_links;
    std::map<pid_t, int> m_connections;
};

}  // namespace xvfb
