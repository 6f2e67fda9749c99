/*
 * Runs a frame exchange between two modems from a dialog and charts how it went. start() opens the
 * second port, sends a blocking run to the port thread and gets progress calls back on the GUI
 * thread, which fill the labels and the chart. When the run ends, start() writes the report,
 * releases the second port and keeps the frames for saveCsv(). While a test runs, Stop and closing
 * just raise m_stopRequested, which the run polls through a hook. The chart first condenses the
 * frames into one entry per second, and painting takes its points from those entries.
 */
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
#include <cmath>

#include "link_test/report.h"
#include "link_test/runner.h"
#include "main_window.h"
#include "window_placement.h"

namespace vextan::app {

namespace {

// A monotonic clock, so a change of the system time cannot bend a latency. Its values mean
// something only as differences, so the start time and the engine's clock must both come from
// here.
linktest::Micros steadyMicros() {
    return static_cast<linktest::Micros>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
}

}  // namespace

LinkChart::LinkChart(QWidget* parent) : QWidget(parent) {
    setObjectName("linkChart");
    setMinimumSize(480, 220);
}

// The lines and the legend both take their pens here, which keeps them in step.
QPen LinkChart::directionPen(int direction, bool delivery) {
    // Two colours that stay apart for the common colour blindnesses, on light and on
    // dark bases; B to A is dashed as well.
    const QColor colour = direction == 0 ? QColor(0x1E, 0x88, 0xE5) : QColor(0xF5, 0x7C, 0x00);
    QPen pen(colour, delivery ? 2.5 : 1.2);
    if (direction == 1) pen.setStyle(Qt::DashLine);
    return pen;
}

// Rebuilds every second from the whole frame list on each call. A frame still on its way lowers
// the delivery of the second it was sent in, and a later call corrects that once it has arrived.
void LinkChart::setFrames(const std::vector<linktest::FrameRecord>& frames, linktest::Micros start,
                          linktest::Micros now, bool ended) {
    const linktest::Micros elapsed = now > start ? now - start : 0;
    // After 3.4 s this gives 3 whole seconds; with `ended` the rest adds a fourth.
    std::size_t count = static_cast<std::size_t>(elapsed / 1'000'000);
    if (ended && elapsed % 1'000'000 != 0) ++count;
    std::vector<std::uint64_t> sent[2] = {std::vector<std::uint64_t>(count),
                                          std::vector<std::uint64_t>(count)};
    std::vector<std::uint64_t> arrived[2] = {std::vector<std::uint64_t>(count),
                                             std::vector<std::uint64_t>(count)};
    std::vector<std::vector<linktest::Micros>> latencies[2] = {
        std::vector<std::vector<linktest::Micros>>(count),
        std::vector<std::vector<linktest::Micros>>(count)};
    for (const linktest::FrameRecord& f : frames) {
        const int d = static_cast<int>(f.direction);
        const auto s = static_cast<std::size_t>((f.sentAt - start) / 1'000'000);
        // Must come before s is used as an index. The first test is needed as well, because s
        // means nothing for a frame sent before the start.
        if (f.sentAt < start || s >= count) continue;  // the second has not ended yet
        ++sent[d][s];
        // An arrival is booked to the second of sending, not of receiving: sent in second 2 and
        // received in second 3, it counts for second 2. So delivery cannot pass 100%.
        if (f.receivedAt) {
            ++arrived[d][s];
            latencies[d][s].push_back(*f.receivedAt - f.sentAt);
        }
    }
    m_seconds.assign(count, {});
    for (std::size_t s = 0; s < count; ++s) {
        for (int d = 0; d < 2; ++d) {
            // The -1 avoids a division by zero and tells painting to leave the point out, which 0%
            // would not.
            m_seconds[s].deliveredPercent[d] =
                sent[d][s] == 0
                    ? -1.0
                    : 100.0 * static_cast<double>(arrived[d][s]) / static_cast<double>(sent[d][s]);
            auto& l = latencies[d][s];
            if (!l.empty()) {
                // Finds the median without sorting the whole list. For an even count it is the
                // upper of the middle two: of 4 latencies, index 2, the third smallest. An empty
                // list skips this and keeps the default -1.
                std::nth_element(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(l.size() / 2),
                                 l.end());
                m_seconds[s].latencyMs[d] = static_cast<double>(l[l.size() / 2]) / 1000.0;
            }
        }
    }
    update();
}

// Picks the first of 1, 2, 5 or 10 times a power of ten that holds the wanted height. A highest
// latency of 130 ms wants 156, the unit is 100, and the axis ends at 200. With no latencies the
// floor of 10 gives an axis of 10 ms; the -1 entries never win against the initial 0.
double LinkChart::latencyTop() const {
    double highest = 0;
    for (const Second& s : m_seconds) highest = std::max({highest, s.latencyMs[0], s.latencyMs[1]});
    // A fifth of room above the highest point, rounded up to a round number.
    const double wanted = std::max(10.0, highest * 1.2);
    const double unit = std::pow(10.0, std::floor(std::log10(wanted)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * unit >= wanted) return step * unit;
    }
    return 10 * unit;
}

// Draws axes, labels and legend even before the first second has ended, then the four lines on
// top. All places derive from the font's height and text widths, so a larger font shrinks the plot
// area instead of cutting labels.
void LinkChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const int left = metrics.horizontalAdvance(QStringLiteral("100%")) + 10;
    const int right = metrics.horizontalAdvance(QStringLiteral("10000 ms")) + 10;
    // The top latency label is centred on the area's upper edge, so half a line must stay free
    // above it. The three lines below hold the caption and the legend.
    const QRectF area = QRectF(rect()).adjusted(left, line / 2 + 4, -right, -(3 * line + 8));
    const QColor ink = palette().text().color();
    const double latencyMax = latencyTop();
    // The axis ends at 110, so in an area 220 pixels high 100% lies 200 above the bottom, and a
    // perfect link is not hidden by the frame.
    const auto yDelivery = [&](double v) {
        return area.bottom() - area.height() * v / kDeliveryTop;
    };
    const auto yLatency = [&](double v) { return area.bottom() - area.height() * v / latencyMax; };

    // Axes, with 0 at the bottom of both, and a faint line at 100% delivery.
    QColor faint = ink;
    faint.setAlpha(70);
    p.setPen(QPen(faint, 1, Qt::DotLine));
    p.drawLine(QPointF(area.left(), yDelivery(100)), QPointF(area.right(), yDelivery(100)));
    p.drawLine(QPointF(area.left(), yDelivery(50)), QPointF(area.right(), yDelivery(50)));
    p.setPen(ink);
    p.drawRect(area);
    const auto leftLabel = [&](double y, const QString& text) {
        p.drawText(QRectF(0, y - line / 2.0, left - 4, line), Qt::AlignRight | Qt::AlignVCenter,
                   text);
    };
    const auto rightLabel = [&](double y, const QString& text) {
        p.drawText(QRectF(area.right() + 4, y - line / 2.0, right - 4, line),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    leftLabel(yDelivery(100), QStringLiteral("100%"));
    leftLabel(yDelivery(50), QStringLiteral("50%"));
    leftLabel(yDelivery(0), QStringLiteral("0%"));
    rightLabel(yLatency(latencyMax), QString::number(latencyMax, 'f', 0) + QStringLiteral(" ms"));
    rightLabel(yLatency(latencyMax / 2),
               QString::number(latencyMax / 2, 'f', 0) + QStringLiteral(" ms"));
    rightLabel(yLatency(0), QStringLiteral("0 ms"));
    p.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), line), Qt::AlignCenter,
               tr("seconds of the test: %1").arg(m_seconds.size()));

    // The legend: one sample of each line with what it stands for.
    const QString names[2] = {tr("A to B"), tr("B to A")};
    // x moves on by the sample, the gap and the measured text, so translated names of other
    // lengths do not overlap.
    double x = area.left();
    const double y = area.bottom() + 2 + line + line / 2.0 + 4;
    for (int d = 0; d < 2; ++d) {
        for (const bool delivery : {true, false}) {
            p.setPen(directionPen(d, delivery));
            p.drawLine(QPointF(x, y), QPointF(x + 28, y));
            p.setPen(ink);
            const QString text = names[d] + (delivery ? tr(" delivery") : tr(" latency"));
            // This form of drawText takes the baseline, so about half the ascent is added to
            // centre the text on its sample.
            p.drawText(QPointF(x + 32, y + metrics.ascent() / 2.0 - 1), text);
            x += 32 + metrics.horizontalAdvance(text) + 16;
        }
    }
    // Also keeps the division by the number of seconds below from meeting zero.
    if (m_seconds.empty()) return;

    // A point in the middle of each second; one second alone is a short flat line.
    p.setClipRect(area.adjusted(-2, -2, 2, 2));
    // With 10 seconds over 500 pixels a step is 50, and the first point lies 25 from the left
    // edge.
    const double step = area.width() / static_cast<double>(m_seconds.size());
    for (int d = 0; d < 2; ++d) {
        QPainterPath delivery;
        QPainterPath latency;
        bool deliveryStarted = false;
        bool latencyStarted = false;
        for (std::size_t i = 0; i < m_seconds.size(); ++i) {
            const double xs = area.left() + step * (static_cast<double>(i) + 0.5);
            // A second without a value adds no point, and the next value is joined straight to the
            // last one, so the line bridges the gap. The first value has to use moveTo, or the
            // path would start at the widget's corner.
            if (const double v = m_seconds[i].deliveredPercent[d]; v >= 0) {
                const QPointF pt(xs, yDelivery(v));
                deliveryStarted ? delivery.lineTo(pt) : delivery.moveTo(pt);
                // A path with a single point and no line would draw nothing.
                if (m_seconds.size() == 1) delivery.lineTo(pt + QPointF(step / 4, 0));
                deliveryStarted = true;
            }
            if (const double v = m_seconds[i].latencyMs[d]; v >= 0) {
                const QPointF pt(xs, yLatency(v));
                latencyStarted ? latency.lineTo(pt) : latency.moveTo(pt);
                if (m_seconds.size() == 1) latency.lineTo(pt + QPointF(step / 4, 0));
                latencyStarted = true;
            }
        }
        p.setPen(directionPen(d, true));
        p.drawPath(delivery);
        p.setPen(directionPen(d, false));
        p.drawPath(latency);
    }
}

// Serves the live label and the final one. The order of the tests matters: the first return keeps
// "no link" from showing while the first frames are merely under way. Corrupted frames count as
// lost here: 3 failed of 200 sent reads 1.5%, 24 of 200 reads 12%.
QString linkVerdict(const linktest::Report& report) {
    const std::uint64_t sent = report.aToB.sent + report.bToA.sent;
    const std::uint64_t received = report.aToB.received + report.bToA.received;
    // Frames still on their way count neither way until they arrive or are lost.
    const std::uint64_t failed =
        report.aToB.lost + report.bToA.lost + report.aToB.corrupted + report.bToA.corrupted;
    if (sent == 0 || received + failed == 0) return {};
    if (received == 0) return QObject::tr("no link: check Compare Modems");
    if (failed == 0) return QObject::tr("link good");
    const double percent = 100.0 * static_cast<double>(failed) / static_cast<double>(sent);
    return QObject::tr("lossy: %1% lost").arg(QString::number(percent, 'f', percent < 10 ? 1 : 0));
}

// Keeps a reference to the main window and uses its port thread through m_second, so this window
// must go first; the main window's destructor sees to that.
LinkTestWindow::LinkTestWindow(MainWindow& main, PortNames names, QWidget* parent)
    : QDialog(parent),
      m_main(main),
      m_second(main.portThread(), std::move(names), this, tr("Link Test")),
      m_count(new QSpinBox(this)),
      m_size(new QSpinBox(this)),
      m_rate(new QDoubleSpinBox(this)),
      m_start(new QPushButton(tr("&Start"), this)),
      m_stop(new QPushButton(tr("S&top"), this)),
      m_save(new QPushButton(tr("Save as &CSV..."), this)),
      m_counts(new QLabel(this)),
      m_verdict(new QLabel(this)),
      m_chart(new LinkChart(this)),
      m_report(new QPlainTextEdit(this)) {
    setObjectName("LinkTestWindow");
    setWindowTitle(tr("Link Test"));
    m_count->setObjectName("frameCount");
    // 0 is the lowest value, which the spin box shows as the special text; start() passes it on as
    // the count.
    m_count->setRange(0, 10'000'000);
    m_count->setValue(100);
    m_count->setSpecialValueText(tr("until stopped"));
    m_size->setObjectName("frameSize");
    // The engine's own limits, so that no size outside them can be entered.
    m_size->setRange(static_cast<int>(linktest::kMinFrameBytes),
                     static_cast<int>(linktest::kMaxFrameBytes));
    m_size->setValue(32);
    m_rate->setObjectName("frameRate");
    m_rate->setRange(0.1, 1000);
    m_rate->setValue(10);
    m_start->setObjectName("startTest");
    m_stop->setObjectName("stopTest");
    m_save->setObjectName("saveCsv");
    m_counts->setObjectName("liveCounts");
    m_verdict->setObjectName("linkVerdict");
    QFont bold = m_verdict->font();
    bold.setBold(true);
    m_verdict->setFont(bold);
    m_report->setObjectName("linkReport");
    m_report->setReadOnly(true);
    m_stop->setEnabled(false);
    m_save->setEnabled(false);

    auto* settings = new QFormLayout;
    settings->addRow(tr("&Frames each way:"), m_count);
    settings->addRow(tr("Frame si&ze (bytes):"), m_size);
    settings->addRow(tr("R&ate (frames a second):"), m_rate);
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
    layout->addWidget(m_verdict);
    // The only stretch in this column, so the chart takes the height gained when the window grows.
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_report);
    layout->addWidget(m_second.log());
    resize(720, 760);
    addCloseKeys(this);

    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { stop(); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, tr("Save Link Test"), {}, tr("CSV files (*.csv)"));
        // A cancelled dialog gives an empty path.
        if (!path.isEmpty()) saveCsv(path);
    });
}

// Returns only when the run is over, but runOnPort() keeps handling events meanwhile, so clicks
// and close requests reach this object while this call is still on the stack. m_running turns away
// a second start in that time.
bool LinkTestWindow::start() {
    if (m_running) return false;
    Core& core = m_main.core();
    if (!core.connection.Connected()) {
        m_report->setPlainText(tr("First connect to COM Port!"));
        return false;
    }
    // Comes after the check of the first port, so that neither early return leaves the second port
    // open.
    if (!m_second.connect()) {
        m_report->setPlainText(
            tr("The second port could not be opened: %1").arg(m_second.lastMessage()));
        return false;
    }
    linktest::Settings settings;
    settings.count = static_cast<std::uint64_t>(m_count->value());
    settings.frameBytes = static_cast<std::size_t>(m_size->value());
    settings.ratePerSecond = m_rate->value();
    // The line is the port thread's: read there.
    Result<LineSettings> line = fail(std::string());
    std::string nameA;
    // The captured locals are filled by the time runAndWait() returns, so the references hold.
    m_main.portThread().runAndWait([&core, &line, &nameA] {
        line = core.connection.settings();
        nameA = line ? core.connection.line().port : std::string("A");
    });
    // If the line cannot be read, the test goes on with 9600 and the name "A".
    settings.lineBaud = line ? static_cast<std::uint32_t>(line->baudRate) : 9600;
    // One origin for the engine, the chart and the CSV; the frames' times are compared with it.
    m_startedAt = steadyMicros();
    linktest::Engine engine(settings, m_startedAt);
    linktest::Hooks hooks;
    hooks.clock = steadyMicros;
    // Called on the port thread while the GUI thread sets the flag, hence the atomic.
    hooks.stopRequested = [this] { return m_stopRequested.load(); };
    // The frames count for each port's guard silence, as commands do: a Read
    // started right after the test waits the full guard time after the last frame.
    hooks.sentToA = [&core](std::size_t n) { core.channel.bytesSent(n); };
    hooks.sentToB = [this](std::size_t n) { m_second.core().channel.bytesSent(n); };
    // The test runs on the port thread; what it shows is shown on the GUI thread.
    hooks.progress = [this, &engine](const linktest::Report& report) {
        m_main.onGui([this, &engine, &report] {
            m_counts->setText(QString::fromStdString(linktest::progressLine(report)));
            m_verdict->setText(linkVerdict(report));
            m_chart->setFrames(engine.frames(), m_startedAt, steadyMicros());
        });
    };
    // The flags and buttons must be set before runOnPort(), which handles events. Clearing the
    // stop flag drops a request left from an earlier test.
    m_running = true;
    m_stopRequested = false;
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    m_save->setEnabled(false);
    m_report->clear();
    m_verdict->clear();
    QString text;
    linktest::RunResult result;
    // The test holds the main window's exchange, so that Read or Write cannot start
    // on the port while its bytes go to the test.
    Outcome outcome = Outcome::refused({}, "The program is ending");
    m_main.runOnPort([&](Core&) {
        outcome = core.run([&] {
            result = linktest::runLinkTest(
                engine,
                {m_main.serialPort(), core.connection, m_second.port(), m_second.core().connection},
                m_second.pump(), hooks);
            // The outcome says only that the exchange took place; how the test ended is in
            // result.end.
            return Outcome::completed();
        });
    });
    if (outcome.kind() == Outcome::Kind::Refused) {
        text = tr("Another exchange with the modem is running; try again when it has ended.");
    } else if (outcome.kind() == Outcome::Kind::PortFailed) {
        text = tr("The test ended: %1").arg(QString::fromStdString(outcome.message()));
    } else {
        // Shows the final numbers, which the last progress call may not have had.
        m_counts->setText(QString::fromStdString(linktest::progressLine(result.report)));
        m_verdict->setText(linkVerdict(result.report));
        text = QString::fromStdString(linktest::reportText(result.report, nameA, m_second.name()));
        if (result.end == linktest::RunEnd::PortLost) {
            text += tr("The test ended: %1").arg(QString::fromStdString(result.lostReason));
        } else if (result.end == linktest::RunEnd::Stopped) {
            text += tr("Stopped; the report covers the frames sent so far.");
        }
    }
    // The second port is held for the run only.
    m_second.disconnect();
    // The engine ends with this call, so the frames are copied for saveCsv(). A refused run
    // replaces those of the test before as well.
    m_frames = engine.frames();
    // Passing true adds the last, unfinished second, which the live calls leave out.
    m_chart->setFrames(m_frames, m_startedAt, steadyMicros(), true);
    m_report->setPlainText(text);
    m_running = false;
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    m_save->setEnabled(!m_frames.empty());
    return true;
}

// Needs the start time of the same run as the frames, so start() sets both. An existing file is
// overwritten, and a short write counts as a failure just as a failed open does.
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
        // start() is still on the stack and uses this window's members, so it must not go yet.
        event->ignore();
        return;
    }
    // For a visible dialog this leads through reject() to done(), where the second port is
    // released.
    QDialog::closeEvent(event);
}

// Escape arrives here without a close event, so the running test has to be checked here too.
void LinkTestWindow::done(int result) {
    if (m_running) {
        m_stopRequested = true;
        return;
    }
    m_second.disconnect();
    QDialog::done(result);
}

}  // namespace vextan::app
