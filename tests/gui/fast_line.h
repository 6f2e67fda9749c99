#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "main_window.h"

// A pseudo-terminal as the window's line, for the window tests that drive it.

namespace vextan::test {

/// A pseudo-terminal pair; the test opens its far end as the PC's port.
class Pty {
public:
    Pty() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            m_path = ptsname(m_master);
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty() {
        if (m_master >= 0) close(m_master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    [[nodiscard]] const std::string& path() const { return m_path; }
    /// Sends `bytes` to the program, as a modem on the line would.
    void answer(const std::string& bytes) const {
        EXPECT_EQ(::write(m_master, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    /// Everything the program has written to the port and the test has not read yet.
    /// A read of the master first lets the kernel finish handing over what the port
    /// wrote (poll alone may not see it yet); bytes left unread could be discarded by
    /// the program's next clear of its port, which on a pseudo-terminal reaches here.
    std::string written() {
        std::string bytes;
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0) return bytes;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int m_master = -1;
    std::string m_path;
};

/// A pseudo-terminal as the line, with the 100 ms tick driven every millisecond so that
/// the waits take milliseconds. Each tick first takes in what the program has sent, then
/// lets `onTick` answer or act on it.
class FastLine {
public:
    explicit FastLine(vextan::app::MainWindow& form) {
        QObject::connect(&m_ticks, &QTimer::timeout, &form, [this, &form] {
            sent += pty.written();
            if (onTick) onTick();
            form.onTick();
        });
        m_ticks.start(1);
    }

    Pty pty;
    std::string sent;
    std::function<void()> onTick;

private:
    QTimer m_ticks;
};

}  // namespace vextan::test
