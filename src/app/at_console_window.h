#pragma once

#include <QDialog>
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
    explicit AtConsoleWindow(Core& core, QWidget* parent = nullptr);
    ~AtConsoleWindow() override;

    /// Sends the command in the field, as Return or Send does.
    void sendCommand();
    /// True while the console holds the modem in command mode.
    [[nodiscard]] bool inCommandMode() const { return m_console.inCommandMode(); }

protected:
    void done(int result) override;

private:
    void appendLine(const QString& line);
    /// Leaves command mode, if the console is in it.
    void leaveCommandMode();
    /// Hides the key while an "ATKY" command is typed.
    void maskKeyWhileTyped(const QString& text);

    Core& m_core;
    AtConsole m_console;
    QPlainTextEdit* m_transcript;
    QLineEdit* m_command;
    QPushButton* m_send;
    bool m_sending = false;
};

}  // namespace vextan::app
