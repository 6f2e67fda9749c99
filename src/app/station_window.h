#pragma once

#include <QColor>
#include <QWidget>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/port_names.h"
#include "link/serial_ports.h"
#include "station/provision_plan.h"
#include "station/provisioning.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMainWindow;
class QMenu;
class QPushButton;
class QTableWidget;
class QGridLayout;

namespace vextan::station {
class StationRunner;
}

namespace vextan::app {

/// The provisioning station: the template, the units file, the record and the ports
/// to use; a tile per port with its state, coloured so that it is seen from a step
/// away, with Start, Stop and Restart; counters; the last records. Each port runs on
/// a thread of its own, so the window stays live and no port holds up another.
class StationWindow : public QWidget {
    Q_OBJECT

public:
    /// `detected` lists the serial devices present (the machine's, when none).
    explicit StationWindow(PortNames names, QWidget* parent = nullptr,
                           std::shared_ptr<const PortEnumerator> detected = nullptr);
    ~StationWindow() override;
    StationWindow(const StationWindow&) = delete;
    StationWindow& operator=(const StationWindow&) = delete;

    /// The "Tools" menu of `window` after "File" (made when missing) with
    /// "Provision Modems..." as its first action, which opens the station window.
    static void install(QMainWindow& window, PortNames names);

    /// The tile colour of a state: grey waiting, amber at work, green done, red failed.
    static QColor stateColour(station::PortState state);

    /// Shows a port's news on its tile (the runner calls it on this thread).
    void applyEvent(const station::PortEvent& event);
    /// Counts a unit that ended and puts its record at the top of the table.
    void applyUnit(const std::string& port, const station::UnitOutcome& outcome);
    /// Checks the template, the units file and the record given, off the GUI thread
    /// (files, hashing, a PostgreSQL connect), then starts the checked ports; Start
    /// stays disabled meanwhile. False, with the reason shown, when no template or no
    /// port is given or a check runs already; stationStarted tells how the check
    /// ended.
    bool startStation();
    void stopStation();
    /// The message line under the form (what was refused, where the record is).
    [[nodiscard]] QString statusText() const;

signals:
    /// The check that startStation began has ended: the ports started, or the run was
    /// refused with the reason in the status line.
    void stationStarted(bool started);

private:
    struct Tile;
    struct PlanReply;
    /// The end of a check begun by startStation, on the GUI thread.
    void planned(const Result<station::ProvisionPlan>& plan, const std::vector<std::string>& ports,
                 bool loop);
    void refreshPorts();
    void browse(QLineEdit* field, const QString& title, const QString& filter, bool save);
    void updateCounters();
    void portEnded(std::size_t index);
    Tile* tileOf(const std::string& port);
    void buildTiles(const std::vector<std::string>& ports);

    /// The name the station opens a listed port by: the slot of a USB adapter, so
    /// that an adapter plugged in again keeps its tile, else the device or COM name.
    static QString portName(const QListWidgetItem* item);

    PortNames m_names;
    std::shared_ptr<const PortEnumerator> m_detected;
    QLineEdit* m_template;
    QLineEdit* m_units;
    QLineEdit* m_record;
    QCheckBox* m_loop;
    QCheckBox* m_again;
    QListWidget* m_ports;
    QLineEdit* m_addPort;
    QPushButton* m_start;
    QPushButton* m_stop;
    QLabel* m_status;
    QLabel* m_counters;
    QGridLayout* m_tileGrid;
    QWidget* m_tileArea;
    QTableWidget* m_records;
    std::vector<std::unique_ptr<Tile>> m_tiles;
    std::unique_ptr<station::StationRunner> m_runner;
    /// The check of a run under way, and where its thread posts the result.
    std::thread m_planner;
    std::shared_ptr<PlanReply> m_planReply;
    std::vector<bool> m_restart;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
};

}  // namespace vextan::app
