#pragma once

#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <vector>

#include "link_test/engine.h"
#include "second_port.h"

namespace vextan::app {

class TForm1;

/// Delivery (the share of the frames sent in each second that arrived) and the
/// median latency of each second, over the time of the test, both ways, painted.
class LinkChart : public QWidget {
public:
    explicit LinkChart(QWidget* parent = nullptr);

    /// One point a second from `start` to `now`.
    struct Second {
        double deliveredPercent[2] = {0, 0};  ///< A to B, B to A; negative: nothing sent
        double latencyMs[2] = {-1, -1};       ///< negative: nothing arrived
    };
    void setFrames(const std::vector<linktest::FrameRecord>& frames, linktest::Micros start,
                   linktest::Micros now);
    [[nodiscard]] const std::vector<Second>& seconds() const { return m_seconds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Second> m_seconds;
};

/// Tools -> Link Test...: the modem of the main window's port and the modem on a
/// second port, both in data mode, exchange numbered frames; the counts show live,
/// the chart follows delivery and latency, and the frames can be saved as CSV.
class LinkTestWindow : public QDialog {
    Q_OBJECT

public:
    LinkTestWindow(TForm1& main, PortNames names, QWidget* parent = nullptr);

    /// Runs the test until it ends or Stop; false when it could not start.
    bool start();
    void stop() { m_stopRequested = true; }
    [[nodiscard]] bool running() const { return m_running; }
    /// Saves every frame of the last test; false (and why, in the report) on failure.
    bool saveCsv(const QString& path);

    SecondPort& secondPort() { return m_second; }
    LinkChart* chart() const { return m_chart; }
    [[nodiscard]] QString reportText() const { return m_report->toPlainText(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TForm1& m_main;
    SecondPort m_second;
    QSpinBox* m_count;
    QSpinBox* m_size;
    QDoubleSpinBox* m_rate;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_save;
    QLabel* m_counts;
    LinkChart* m_chart;
    QPlainTextEdit* m_report;
    bool m_running = false;
    bool m_stopRequested = false;
    std::vector<linktest::FrameRecord> m_frames;
    linktest::Micros m_startedAt = 0;
};

}  // namespace vextan::app
