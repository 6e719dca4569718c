// Names of things other than regular files, made and held by a test.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

// A FIFO that the test holds open for reading and writing, with a few bytes in it. Code that
// opens it is not kept waiting for a writer, so a test sees such code go ahead rather than hang.
class HeldFifo {
public:
    HeldFifo(const std::string& path, std::string_view bytes) {
        if (mkfifo(path.c_str(), 0644) != 0) return;
        m_fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0 && write(m_fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~HeldFifo() {
        if (m_fd >= 0) close(m_fd);
    }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The bytes waiting in the FIFO.
    int Pending() const {
        int bytes = -1;
        return m_fd >= 0 && ioctl(m_fd, FIONREAD, &bytes) == 0 ? bytes : -1;
    }

    // Runs `read` on a thread of its own. Once the bytes are taken (or a minute has passed: a
    // loaded machine may take its time) the test lets go of the FIFO, so that code which reads
    // on to the end gets there instead of waiting for more.
    void ReadAside(const std::function<void()>& read) {
        std::atomic<bool> done{false};
        std::thread reader([&] {
            read();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int left = 1;
        while (!done && left > 0 && std::chrono::steady_clock::now() < deadline) {
            ioctl(m_fd, FIONREAD, &left);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(m_fd);
        m_fd = -1;
        reader.join();
    }

private:
    int m_fd = -1;
};

// A unix socket bound to a path (shorter than 108 bytes) while it exists.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || path.size() >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, path.c_str(), path.size());
        m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (m_fd >= 0) close(m_fd);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    bool IsBound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};
