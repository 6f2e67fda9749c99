#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <nlohmann/json.hpp>
#include <optional>

#include "pairing/compare.h"
#include "second_port.h"

namespace vextan::app {

class MainWindow;

/// Tools -> Compare Modems...: the panel of the modem read last beside a settings
/// file or the modem on a second port, in the table vextan-cli compare prints, and
/// "Make the second modem match", which writes the fields that must match (and the
/// AES key typed, to the second modem) and compares again.
class CompareWindow : public QDialog {
    Q_OBJECT

public:
    CompareWindow(MainWindow& main, PortNames names, QWidget* parent = nullptr);

    /// Compares the panel with the settings file at `path`; false (and why, in the
    /// verdict) when the panel has not been read or the file is refused.
    bool compareWithFile(const QString& path);
    /// Reads the modem on the second port and compares the panel with it.
    bool compareWithModem();
    /// Writes the fields that must match into the second modem, then compares again.
    bool makeMatch();

    [[nodiscard]] const std::optional<pairing::Comparison>& comparison() const {
        return m_comparison;
    }
    SecondPort& secondPort() { return m_second; }

protected:
    /// Closing the window gives up the second port.
    void done(int result) override;

private:
    std::optional<nlohmann::json> panel();
    void showComparison(const pairing::Comparison& comparison, const QString& otherName);
    void fail(const QString& message);

    MainWindow& m_main;
    SecondPort m_second;
    QRadioButton* m_fromFile;
    QRadioButton* m_fromPort;
    QLineEdit* m_file;
    QTableWidget* m_table;
    QLabel* m_verdict;
    QLineEdit* m_key;
    QPushButton* m_makeMatch;
    std::optional<pairing::Comparison> m_comparison;
    nlohmann::json m_other;
};

}  // namespace vextan::app
