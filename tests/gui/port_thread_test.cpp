#include "port_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "gui_fields.h"
#include "link/serial_port.h"
#include "main_window_fixture.h"
#include "procedures/procedures.h"
#include "registers/core.h"
#include "serial/qt_event_pump.h"

// A Core on the port thread, over the main window's own widgets through the GUI-thread
// adapters, against a port whose writes the line holds.

namespace vextan::test {
namespace {

/// A port whose writes block, as a line with its flow control held does, until the
/// test releases them; from then on every write passes at once.
class HeldPort : public SerialPort {
public:
    void open(const LineSettings& /*settings*/) override { m_open = true; }
    void close() override { m_open = false; }
    [[nodiscard]] bool isOpen() const override { return m_open; }
    void setRts(bool /*on*/) override {}
    void setDtr(bool /*on*/) override {}
    void clear(bool /*input*/, bool /*output*/) override {}
    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        std::unique_lock lock(m_mutex);
        held = true;
        // Bounded, so that a window that waits for the write itself only freezes.
        m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_released; });
        m_written.append(reinterpret_cast<const char*>(data), count);
        return count;
    }
    std::size_t read(std::uint8_t* /*buffer*/, std::size_t /*max*/) override { return 0; }

    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    std::string written() {
        const std::lock_guard lock(m_mutex);
        return m_written;
    }

    std::atomic<bool> held{false};

private:
    bool m_open = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    std::string m_written;
};

/// What lives on the port thread.
struct PortSide {
    PortSide(Window& window, Fields& fields, PortNames names)
        : core(port, pump, window, fields, std::move(names)) {
        pump.setTickHandler([this] { core.channel.onTick(); });
    }
    HeldPort port;
    QtEventPump pump;
    Core core;
};

/// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

class PortThreadTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        thread = std::make_unique<app::PortThread>();
        gui = std::make_unique<app::GuiFields>(*thread, form->fields());
        window = std::make_unique<app::GuiWindow>(*thread, *form);
        thread->runAndWait([this] {
            side = std::make_unique<PortSide>(*window, gui->fields(),
                                              PortNames(m_ports.path().toStdString()));
        });
    }

    void TearDown() override {
        if (side) side->port.release();
        thread->stopAnswering();
        thread->runAndWait([this] { side.reset(); });
        thread->stop();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<app::PortThread> thread;
    std::unique_ptr<app::GuiFields> gui;
    std::unique_ptr<app::GuiWindow> window;
    std::unique_ptr<PortSide> side;
};

// While the port thread's write is held, the GUI thread goes on: a timer fires, the
// window repaints and a Cancel button is taken, each within 100 ms; once the line lets
// the write through, the exchange ends Cancelled at its next wait, sending nothing
// more.
TEST_F(PortThreadTest, TheWindowStaysLiveAndTakesCancelWhileAWriteIsHeld) {
    form->show();
    PortSide* s = side.get();
    std::atomic<bool> ended{false};
    Outcome::Kind kind = Outcome::Kind::Completed;
    thread->post([this, s, &ended, &kind] {
        s->core.connection.takeLine({"/dev/vextan-held-line", "9600", "NONE", "NONE"});
        s->core.guarded([s] { s->core.connection.open(); });
        const Outcome outcome = s->core.run([s] { return readSettings(s->core); });
        thread->tell([&ended, &kind, k = outcome.kind()] {
            kind = k;
            ended = true;
        });
    });
    // The guard wait before "+++" (about a second), then the first byte is held.
    ASSERT_TRUE(QTest::qWaitFor([s] { return s->port.held.load(); }, 10000));
    EXPECT_FALSE(ended);

    QElapsedTimer clock;
    bool fired = false;
    clock.start();
    QTimer::singleShot(10, form.get(), [&fired] { fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&fired] { return fired; }, 100)) << "the timer did not fire";
    EXPECT_LT(clock.elapsed(), 100);

    PaintCounter counter;
    auto* memo = child<QPlainTextEdit>("communicationLog");
    memo->viewport()->installEventFilter(&counter);
    clock.restart();
    memo->viewport()->update();
    EXPECT_TRUE(QTest::qWaitFor([&counter] { return counter.paints > 0; }, 100))
        << "the window did not repaint";
    EXPECT_LT(clock.elapsed(), 100);
    memo->viewport()->removeEventFilter(&counter);

    // Cancel, as the progress window's button asks it: on the port thread.
    QPushButton cancel(QStringLiteral("Cancel"));
    bool taken = false;
    QObject::connect(&cancel, &QPushButton::clicked, [this, s, &taken] {
        taken = true;
        thread->post([s] { s->core.channel.requestCancel(); });
    });
    cancel.show();
    clock.restart();
    QTest::mouseClick(&cancel, Qt::LeftButton);
    EXPECT_TRUE(taken);
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_TRUE(s->port.held);
    EXPECT_FALSE(ended) << "the write was not held";

    s->port.release();
    ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended.load(); }, 10000));
    EXPECT_EQ(kind, Outcome::Kind::Cancelled);
    const std::string written = s->port.written();
    EXPECT_EQ(written, "+++") << "the modem never answered: nothing after the held write";
    EXPECT_EQ(memoLines().front(), "Reading modem settings...");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The port thread reads and sets the window's fields on the GUI thread, in the order
// it asked; a field the window does not have is the program's fault, thrown back on
// the port thread.
TEST_F(PortThreadTest, FieldsAreReadAndSetOnTheGuiThreadInOrder) {
    PortSide* s = side.get();
    std::string seen;
    bool threw = false;
    thread->runAndWait([s, &seen, &threw] {
        ListField& list = s->core.view->list("channel24List");
        list.setText("typed 7");
        seen = list.text();
        try {
            (void)s->core.view->hex("NoSuchField");
        } catch (const std::logic_error&) {
            threw = true;
        }
    });
    EXPECT_EQ(seen, "typed 7");
    EXPECT_EQ(form->fields().list("channel24List").text(), "typed 7");
    EXPECT_TRUE(threw);
}

// A message box shown by a procedure on the port thread waits for the operator; once
// the window stops answering (the program ending), a job that waits for the GUI thread
// is let go, and the thread is joined.
TEST_F(PortThreadTest, ABoxWaitsForTheOperatorAndTheEndLetsAWaitingJobGo) {
    PortSide* s = side.get();
    std::atomic<int> step{0};
    thread->post([s, &step] {
        s->core.window.messageBox("Reading modem settings complete!");
        step = 1;
        s->core.window.messageBox("second");
        step = 2;
    });
    // The box hook of the fixture answers at once; this one keeps each box open a
    // while, as an operator would, and notes how far the procedure had come meanwhile.
    std::vector<int> stepsWhileOpen;
    form->setBoxHook([&](app::MainWindow::BoxKind, const QString& text) {
        messages.push_back(text.toStdString());
        QTest::qWait(150);
        stepsWhileOpen.push_back(step);
    });
    ASSERT_TRUE(QTest::qWaitFor([&step] { return step == 2; }, 5000));
    EXPECT_EQ(stepsWhileOpen, (std::vector<int>{0, 1})) << "the procedure went on past an open box";
    EXPECT_EQ(messages, (std::vector<std::string>{"Reading modem settings complete!", "second"}));

    std::atomic<bool> let{false};
    thread->post([s, &let] {
        try {
            (void)s->core.view->list("channel24List").text();
        } catch (const app::WindowEnding&) {
            let = true;
        }
    });
    thread->stopAnswering();
    thread->runAndWait([] {});
    EXPECT_TRUE(let) << "the job still waits for the GUI thread";
}

/// The main window over a port whose writes the line holds.
class HeldLineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        guiApp();
        form = std::make_unique<app::MainWindow>(PortNames(m_ports.path().toStdString()), nullptr,
                                                 [this]() -> std::unique_ptr<SerialPort> {
                                                     auto made = std::make_unique<HeldPort>();
                                                     port = made.get();
                                                     return made;
                                                 });
        form->setBoxHook([this](app::MainWindow::BoxKind, const QString& text) {
            boxes.push_back(text.toStdString());
        });
    }
    void TearDown() override {
        if (port != nullptr) port.load()->release();
        form.reset();
    }

    QTemporaryDir m_ports;
    std::unique_ptr<app::MainWindow> form;
    std::atomic<HeldPort*> port{nullptr};
    std::vector<std::string> boxes;
};

// Auto discovery's first "+++" is held by the line: the window goes on, its timer
// fires, the progress window repaints and its Cancel is taken within 100 ms; once the
// write goes through, the search ends cancelled at its next wait and says so.
TEST_F(HeldLineWindowTest, DiscoveryTakesCancelWhileItsWriteIsHeld) {
    ASSERT_NE(port.load(), nullptr);
    HeldPort& line = *port.load();
    pcList(*form, "pcPortList")->setText("/dev/vextan-held-line");
    form->connectClicked();
    ASSERT_TRUE(line.isOpen());

    // The guard wait before "+++" counts ticks: they come fast here.
    QTimer fastTicks;
    QObject::connect(&fastTicks, &QTimer::timeout, form.get(), [this] { form->onTick(); });
    fastTicks.start(1);

    bool checked = false;
    qint64 timerMs = -1;
    qint64 paintMs = -1;
    qint64 cancelMs = -1;
    bool heldAtCancel = false;
    QTimer::singleShot(0, form.get(), [&] {
        if (!QTest::qWaitFor([&line] { return line.held.load(); }, 10000)) return;
        fastTicks.stop();
        auto* dialog = form->findChild<QProgressDialog*>(QStringLiteral("discoveryProgress"));
        if (dialog == nullptr) return;
        QElapsedTimer clock;
        clock.start();
        bool fired = false;
        QTimer::singleShot(10, form.get(), [&fired] { fired = true; });
        if (QTest::qWaitFor([&fired] { return fired; }, 1000)) timerMs = clock.elapsed();

        PaintCounter counter;
        dialog->installEventFilter(&counter);
        clock.restart();
        dialog->update();
        if (QTest::qWaitFor([&counter] { return counter.paints > 0; }, 1000))
            paintMs = clock.elapsed();
        dialog->removeEventFilter(&counter);

        auto* cancel = dialog->findChild<QPushButton*>();
        if (cancel == nullptr) return;
        clock.restart();
        QTest::mouseClick(cancel, Qt::LeftButton);
        cancelMs = clock.elapsed();
        heldAtCancel = line.held && line.written().empty();
        checked = true;
        line.release();
    });
    form->discoverClicked();

    ASSERT_TRUE(checked) << "the write was never held, or the progress window never shown";
    EXPECT_TRUE(heldAtCancel) << "the write was let through before Cancel";
    EXPECT_GE(timerMs, 0);
    EXPECT_LT(timerMs, 100) << "the timer waited for the write";
    EXPECT_GE(paintMs, 0);
    EXPECT_LT(paintMs, 100) << "the progress window did not repaint";
    EXPECT_LT(cancelMs, 100) << "Cancel waited for the write";
    EXPECT_EQ(line.written(), "+++");
    EXPECT_EQ(form->findChild<QProgressDialog*>(QStringLiteral("discoveryProgress")), nullptr);
    const QStringList lines = form->findChild<QPlainTextEdit*>(QStringLiteral("communicationLog"))
                                  ->toPlainText()
                                  .split(QLatin1Char('\n'));
    EXPECT_EQ(lines.back().toStdString(), "Auto discovery cancelled.");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
}  // namespace vextan::test
