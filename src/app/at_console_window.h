#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "procedures/at_console.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vextan {
class Core;
}

namespace vextan::app {

/// Tools → AT Console: the operator types one AT command a line and reads its reply,
/// for what the settings panels do not cover. The first command enters command mode
/// ("+++" after the guard wait); "ATCN" leaves it, and so does closing the window.
/// Each command is one exchange through Core::run, never at the same time as
/// another; the AES key of an "ATKY" command is masked in the field while typed, in
/// the console's lines and in the communication window. Not modal.
class AtConsoleWindow : public QDialog {
    Q_OBJECT

public:
    /// Runs work on the thread that the Core's port lives on and waits for it.
    using PortRunner = std::function<void(const std::function<void()>& work)>;

    AtConsoleWindow(Core& core, PortRunner runOnPort, QWidget* parent = nullptr);
    ~AtConsoleWindow() override;

    /// Sends the command in the field, as Return or Send does.
    void sendCommand();
    /// The command as typed, the key digits of an "ATKY" command included (the field
    /// shows them masked).
    [[nodiscard]] QString typedCommand() const { return m_typed; }
    /// True while the console holds the modem in command mode.
    [[nodiscard]] bool inCommandMode() const { return m_console.inCommandMode(); }

protected:
    void done(int result) override;
    /// Up and Down in the command field walk the commands sent.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appendLine(const QString& line);
    /// Leaves command mode, if the console is in it.
    void leaveCommandMode();
    /// Takes an edit of the field into the typed command and shows it again, the key
    /// digits of an "ATKY" command masked.
    void takeEdit(const QString& shown);
    /// Puts `command` into the field as if typed.
    void setTyped(const QString& command);
    /// Moves through the history by `step` (-1 older, +1 newer).
    void recall(int step);

    Core& m_core;
    PortRunner m_runOnPort;
    AtConsole m_console;
    QPlainTextEdit* m_transcript;
    QLineEdit* m_command;
    QPushButton* m_send;
    bool m_sending = false;
    QString m_typed;
    QString m_shown;
    QStringList m_history;
    /// Where Up and Down stand in the history: its size when at the new line.
    qsizetype m_historyAt = 0;
};

}  // namespace vextan::app
