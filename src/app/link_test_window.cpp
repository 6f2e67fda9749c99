#include "link_test_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "link_test/report.h"
#include "link_test/runner.h"
#include "main_window.h"

namespace vextan::app {

namespace {

linktest::Micros steadyMicros() {
    return static_cast<linktest::Micros>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
}

}  // namespace

LinkChart::LinkChart(QWidget* parent) : QWidget(parent) {
    setObjectName("LinkChart");
    setMinimumSize(480, 200);
}

void LinkChart::setFrames(const std::vector<linktest::FrameRecord>& frames, linktest::Micros start,
                          linktest::Micros now) {
    const std::size_t count =
        now > start ? static_cast<std::size_t>((now - start) / 1'000'000) + 1 : 1;
    std::vector<std::uint64_t> sent[2] = {std::vector<std::uint64_t>(count),
                                          std::vector<std::uint64_t>(count)};
    std::vector<std::uint64_t> arrived[2] = {std::vector<std::uint64_t>(count),
                                             std::vector<std::uint64_t>(count)};
    std::vector<std::vector<linktest::Micros>> latencies[2] = {
        std::vector<std::vector<linktest::Micros>>(count),
        std::vector<std::vector<linktest::Micros>>(count)};
    for (const linktest::FrameRecord& f : frames) {
        const int d = static_cast<int>(f.direction);
        const std::size_t s =
            std::min(count - 1, static_cast<std::size_t>((f.sentAt - start) / 1'000'000));
        ++sent[d][s];
        if (f.receivedAt) {
            ++arrived[d][s];
            latencies[d][s].push_back(*f.receivedAt - f.sentAt);
        }
    }
    m_seconds.assign(count, {});
    for (std::size_t s = 0; s < count; ++s) {
        for (int d = 0; d < 2; ++d) {
            m_seconds[s].deliveredPercent[d] =
                sent[d][s] == 0
                    ? -1.0
                    : 100.0 * static_cast<double>(arrived[d][s]) / static_cast<double>(sent[d][s]);
            auto& l = latencies[d][s];
            if (!l.empty()) {
                std::nth_element(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(l.size() / 2),
                                 l.end());
                m_seconds[s].latencyMs[d] = static_cast<double>(l[l.size() / 2]) / 1000.0;
            }
        }
    }
    update();
}

void LinkChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QRectF area = QRectF(rect()).adjusted(48, 12, -56, -24);
    p.setPen(palette().text().color());
    p.drawRect(area);
    p.drawText(QRectF(0, area.top() - 6, 44, 14), Qt::AlignRight, "100%");
    p.drawText(QRectF(0, area.bottom() - 8, 44, 14), Qt::AlignRight, "0%");
    double maxLatency = 10;
    for (const Second& s : m_seconds) {
        maxLatency = std::max({maxLatency, s.latencyMs[0], s.latencyMs[1]});
    }
    p.drawText(QRectF(area.right() + 4, area.top() - 6, 52, 14), Qt::AlignLeft,
               QString::number(maxLatency, 'f', 0) + " ms");
    p.drawText(
        QRectF(area.left(), area.bottom() + 4, area.width(), 16), Qt::AlignCenter,
        tr("delivery (solid) and median latency (dashed) per second, %1 s").arg(m_seconds.size()));
    if (m_seconds.empty()) return;
    const double step =
        area.width() / static_cast<double>(std::max<std::size_t>(1, m_seconds.size() - 1));
    const QColor colours[2] = {QColor(0, 128, 0), QColor(0, 64, 192)};
    for (int d = 0; d < 2; ++d) {
        QPainterPath delivery;
        QPainterPath latency;
        bool deliveryStarted = false;
        bool latencyStarted = false;
        for (std::size_t i = 0; i < m_seconds.size(); ++i) {
            const double x = area.left() + step * static_cast<double>(i);
            if (const double v = m_seconds[i].deliveredPercent[d]; v >= 0) {
                const QPointF pt(x, area.bottom() - area.height() * v / 100.0);
                deliveryStarted ? delivery.lineTo(pt) : delivery.moveTo(pt);
                deliveryStarted = true;
            }
            if (const double v = m_seconds[i].latencyMs[d]; v >= 0) {
                const QPointF pt(x, area.bottom() - area.height() * v / maxLatency);
                latencyStarted ? latency.lineTo(pt) : latency.moveTo(pt);
                latencyStarted = true;
            }
        }
        p.setPen(QPen(colours[d], 2));
        p.drawPath(delivery);
        p.setPen(QPen(colours[d], 1, Qt::DashLine));
        p.drawPath(latency);
    }
    p.setPen(colours[0]);
    p.drawText(QPointF(area.left() + 6, area.top() + 14), tr("A to B"));
    p.setPen(colours[1]);
    p.drawText(QPointF(area.left() + 60, area.top() + 14), tr("B to A"));
}

LinkTestWindow::LinkTestWindow(TForm1& main, PortNames names, QWidget* parent)
    : QDialog(parent),
      m_main(main),
      m_second(std::move(names), this),
      m_count(new QSpinBox(this)),
      m_size(new QSpinBox(this)),
      m_rate(new QDoubleSpinBox(this)),
      m_start(new QPushButton(tr("&Start"), this)),
      m_stop(new QPushButton(tr("S&top"), this)),
      m_save(new QPushButton(tr("Save as &CSV..."), this)),
      m_counts(new QLabel(this)),
      m_chart(new LinkChart(this)),
      m_report(new QPlainTextEdit(this)) {
    setObjectName("LinkTestWindow");
    setWindowTitle(tr("Link Test"));
    m_count->setObjectName("FrameCount");
    m_count->setRange(0, 10'000'000);
    m_count->setValue(100);
    m_count->setSpecialValueText(tr("until stopped"));
    m_size->setObjectName("FrameSize");
    m_size->setRange(static_cast<int>(linktest::kMinFrameBytes),
                     static_cast<int>(linktest::kMaxFrameBytes));
    m_size->setValue(32);
    m_rate->setObjectName("FrameRate");
    m_rate->setRange(0.1, 1000);
    m_rate->setValue(10);
    m_start->setObjectName("StartTest");
    m_stop->setObjectName("StopTest");
    m_save->setObjectName("SaveCsv");
    m_counts->setObjectName("LiveCounts");
    m_report->setObjectName("LinkReport");
    m_report->setReadOnly(true);
    m_stop->setEnabled(false);
    m_save->setEnabled(false);

    auto* settings = new QFormLayout;
    settings->addRow(tr("&Frames each way:"), m_count);
    settings->addRow(tr("Frame si&ze (bytes):"), m_size);
    settings->addRow(tr("&Rate (frames a second):"), m_rate);
    auto* top = new QHBoxLayout;
    top->addWidget(m_second.settingsBox());
    top->addLayout(settings);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("A is the modem on the main window's port, B the modem on "
                                    "the second port. Both stay in data mode."),
                                 this));
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(m_counts);
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_report);
    layout->addWidget(m_second.log());
    resize(720, 760);

    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { stop(); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, tr("Save Link Test"), {}, tr("CSV files (*.csv)"));
        if (!path.isEmpty()) saveCsv(path);
    });
}

bool LinkTestWindow::start() {
    if (m_running) return false;
    Core& core = m_main.core();
    if (!core.connection.Connected()) {
        m_report->setPlainText(tr("First connect to COM Port!"));
        return false;
    }
    if (!m_second.connect()) {
        m_report->setPlainText(
            tr("The second port could not be opened: %1").arg(m_second.lastMessage()));
        return false;
    }
    linktest::Settings settings;
    settings.count = static_cast<std::uint64_t>(m_count->value());
    settings.frameBytes = static_cast<std::size_t>(m_size->value());
    settings.ratePerSecond = m_rate->value();
    const auto line = core.connection.settingsFromLists();
    settings.lineBaud = line ? static_cast<std::uint32_t>(line->baudRate) : 9600;
    m_startedAt = steadyMicros();
    linktest::Engine engine(settings, m_startedAt);
    linktest::Hooks hooks;
    hooks.clock = steadyMicros;
    hooks.stopRequested = [this] { return m_stopRequested; };
    hooks.progress = [this, &engine](const linktest::Report& report) {
        m_counts->setText(QString::fromStdString(linktest::progressLine(report)));
        m_chart->setFrames(engine.frames(), m_startedAt, steadyMicros());
    };
    m_running = true;
    m_stopRequested = false;
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    m_save->setEnabled(false);
    m_report->clear();
    const std::string nameA = line ? core.fields.pc().ComboBox16.text() : std::string("A");
    QString text;
    linktest::RunResult result;
    // The test holds the main window's exchange, so that Read or Write cannot start
    // on the port while its bytes go to the test.
    const Outcome outcome = core.run([&] {
        result = linktest::runLinkTest(
            engine,
            {m_main.serialPort(), core.connection, m_second.port(), m_second.core().connection},
            m_second.pump(), hooks);
        return Outcome::completed();
    });
    if (outcome.kind() == Outcome::Kind::Refused) {
        text = tr("Another exchange with the modem is running; try again when it has ended.");
    } else if (outcome.kind() == Outcome::Kind::PortFailed) {
        text = tr("The test ended: %1").arg(QString::fromStdString(outcome.message()));
    } else {
        m_counts->setText(QString::fromStdString(linktest::progressLine(result.report)));
        text = QString::fromStdString(linktest::reportText(result.report, nameA, m_second.name()));
        if (result.end == linktest::RunEnd::PortLost) {
            text += tr("The test ended: %1").arg(QString::fromStdString(result.lostReason));
        } else if (result.end == linktest::RunEnd::Stopped) {
            text += tr("Stopped; the report covers the frames sent so far.");
        }
    }
    m_frames = engine.frames();
    m_chart->setFrames(m_frames, m_startedAt, steadyMicros());
    m_report->setPlainText(text);
    m_running = false;
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    m_save->setEnabled(!m_frames.empty());
    return true;
}

bool LinkTestWindow::saveCsv(const QString& path) {
    QFile file(path);
    const std::string csv = linktest::framesCsv(m_frames, m_startedAt);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) !=
            static_cast<qint64>(csv.size())) {
        m_report->appendPlainText(tr("Not saved: %1").arg(file.errorString()));
        return false;
    }
    m_report->appendPlainText(tr("Saved to %1.").arg(path));
    return true;
}

void LinkTestWindow::closeEvent(QCloseEvent* event) {
    if (m_running) {
        // The test ends at its next wait; the window closes after it.
        m_stopRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace vextan::app
