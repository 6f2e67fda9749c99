#pragma once

#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <atomic>
#include <vector>

#include "link_test/engine.h"
#include "second_port.h"

namespace vextan::app {

class MainWindow;

/// Delivery (the share of the frames sent in each second that arrived) and the
/// median latency of each second, over the time of the test, both ways, painted:
/// both axes start at 0 and leave room above the highest point; each direction has
/// its colour and its line pattern, delivery is drawn thick and latency thin, and a
/// legend under the chart says which is which.
class LinkChart : public QWidget {
public:
    explicit LinkChart(QWidget* parent = nullptr);

    /// One point a second from `start` on.
    struct Second {
        double deliveredPercent[2] = {0, 0};  ///< A to B, B to A; negative: nothing sent
        double latencyMs[2] = {-1, -1};       ///< negative: nothing arrived
    };
    /// The seconds from `start` that have ended by `now`; with `ended` (the test is
    /// over) the last second counts even if it did not run its full length.
    void setFrames(const std::vector<linktest::FrameRecord>& frames, linktest::Micros start,
                   linktest::Micros now, bool ended = false);
    [[nodiscard]] const std::vector<Second>& seconds() const { return m_seconds; }
    /// The top of the delivery axis (percent) and of the latency axis (ms).
    [[nodiscard]] double deliveryTop() const { return kDeliveryTop; }
    [[nodiscard]] double latencyTop() const;
    /// The colour and pattern of a direction (0 A to B, 1 B to A).
    static QPen directionPen(int direction, bool delivery);

    static constexpr double kDeliveryTop = 110;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Second> m_seconds;
};

/// The one line that sums a link test up: "link good", "lossy: N% lost" or "no
/// link: check Compare Modems"; empty before a frame was sent.
QString linkVerdict(const linktest::Report& report);

/// Tools -> Link Test...: the modem of the main window's port and the modem on a
/// second port, both in data mode, exchange numbered frames; the counts show live,
/// the chart follows delivery and latency, and the frames can be saved as CSV.
class LinkTestWindow : public QDialog {
    Q_OBJECT

public:
    LinkTestWindow(MainWindow& main, PortNames names, QWidget* parent = nullptr);

    /// Runs the test until it ends or Stop; false when it could not start.
    bool start();
    void stop() { m_stopRequested = true; }
    [[nodiscard]] bool running() const { return m_running; }
    /// Saves every frame of the last test; false (and why, in the report) on failure.
    bool saveCsv(const QString& path);

    SecondPort& secondPort() { return m_second; }
    LinkChart* chart() const { return m_chart; }
    [[nodiscard]] QString reportText() const { return m_report->toPlainText(); }
    [[nodiscard]] QString verdictText() const { return m_verdict->text(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    /// Escape, Ctrl+W and the window's close: a running test is stopped first and
    /// the window stays; otherwise the window closes.
    void done(int result) override;

private:
    MainWindow& m_main;
    SecondPort m_second;
    QSpinBox* m_count;
    QSpinBox* m_size;
    QDoubleSpinBox* m_rate;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_save;
    QLabel* m_counts;
    QLabel* m_verdict;
    LinkChart* m_chart;
    QPlainTextEdit* m_report;
    bool m_running = false;
    /// Read on the port thread, where the test runs.
    std::atomic<bool> m_stopRequested{false};
    std::vector<linktest::FrameRecord> m_frames;
    linktest::Micros m_startedAt = 0;
};

}  // namespace vextan::app
