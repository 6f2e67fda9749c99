/*
 * Turns each line typed into the command field into one AT exchange and shows what came of it in a
 * read-only transcript. The real text lives in m_typed and its masked form in m_shown; takeEdit
 * and setTyped change the two together, so they keep the same length. sendCommand checks the typed
 * text, records a history entry, and runs m_console.send inside Core::run through m_runOnPort.
 * m_sending marks an exchange under way, and closing the window takes the console out of command
 * mode when none is.
 */
#include "at_console_window.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "registers/core.h"
#include "text_codec.h"
#include "window_placement.h"

namespace vextan::app {

namespace {

constexpr QSize kStartSize(520, 340);

}  // namespace

AtConsoleWindow::AtConsoleWindow(Core& core, PortRunner runOnPort, QWidget* parent)
    : QDialog(parent),
      m_core(core),
      m_runOnPort(std::move(runOnPort)),
      m_console(core),
      m_transcript(new QPlainTextEdit(this)),
      m_command(new QLineEdit(this)),
      m_send(new QPushButton(QStringLiteral("&Send"), this)) {
    setObjectName(QStringLiteral("AtConsoleWindow"));
    setWindowTitle(QStringLiteral("AT Console"));
    setModal(false);
    // CustomizeWindowHint turns off the default title bar buttons, so the ones wanted have to be
    // named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    m_transcript->setObjectName(QStringLiteral("transcript"));
    m_transcript->setReadOnly(true);
    m_transcript->setTabChangesFocus(true);
    m_command->setObjectName(QStringLiteral("command"));
    m_command->setToolTip(QStringLiteral("One AT command, such as ATID or ATPL4; Return sends it"));
    m_send->setObjectName(QStringLiteral("send"));
    // Return in the command field presses Send, the default button; Close is not one.
    m_send->setDefault(true);
    auto* label = new QLabel(QStringLiteral("&Command:"), this);
    label->setBuddy(m_command);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);

    auto* line = new QHBoxLayout;
    line->addWidget(label);
    line->addWidget(m_command, 1);
    line->addWidget(m_send);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_transcript, 1);
    layout->addLayout(line);
    layout->addWidget(buttons);
    // Qt's default Tab order follows creation, and the transcript was created first; these calls
    // put it after the field and Send.
    setTabOrder(m_command, m_send);
    setTabOrder(m_send, m_transcript);
    resize(kStartSize);
    addCloseKeys(this);

    connect(m_send, &QPushButton::clicked, this, &AtConsoleWindow::sendCommand);
    // textEdited fires for the user's edits and not for setText, so takeEdit and setTyped can
    // rewrite the field without calling takeEdit again.
    connect(m_command, &QLineEdit::textEdited, this, &AtConsoleWindow::takeEdit);
    m_command->installEventFilter(this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    appendLine(QStringLiteral(
        "Each line is sent as one command; the first enters command mode, ATCN leaves it."));
    m_command->setFocus();
}

AtConsoleWindow::~AtConsoleWindow() = default;

void AtConsoleWindow::appendLine(const QString& line) { m_transcript->appendPlainText(line); }

namespace {

constexpr QChar kMask(0x2022);  // the bullet a password field shows

/// The field's text for `typed`: an "ATKY" command shows its command and masks
/// every character after it.
QString shownText(const QString& typed) {
    // Case and leading blanks do not matter, but other text before the match does: "  atky12"
    // gives start 2 and keep 6, so two bullets follow "  atky", while "ATIDATKY" is shown as
    // typed.
    const qsizetype start = typed.indexOf(QStringLiteral("ATKY"), 0, Qt::CaseInsensitive);
    if (start < 0 || !typed.left(start).trimmed().isEmpty()) return typed;
    const qsizetype keep = start + 4;
    return typed.left(keep) + QString(typed.size() - keep, kMask);
}

}  // namespace

// With "ATKY12" typed and shown as "ATKY" and two bullets, adding a 3 at the end gives head 6 and
// tail 0, so the typed text becomes "ATKY12" + "3" and the field is set again with three bullets.
void AtConsoleWindow::takeEdit(const QString& shown) {
    // What changed is what lies between the parts the old and new texts share at
    // both ends; masked characters outside it keep the characters they stand for.
    qsizetype head = 0;
    while (head < shown.size() && head < m_shown.size() && shown[head] == m_shown[head]) ++head;
    qsizetype tail = 0;
    // The tail may not reach into the head, or repeated characters would count twice: going from
    // "AA" to "AAA" gives head 2 and tail 0, which leaves one new "A" between them.
    while (tail < shown.size() - head && tail < m_shown.size() - head &&
           shown[shown.size() - 1 - tail] == m_shown[m_shown.size() - 1 - tail]) {
        ++tail;
    }
    const QString typed =
        m_typed.left(head) + shown.mid(head, shown.size() - head - tail) + m_typed.right(tail);
    // Read before setText, which moves the cursor to the end. Masking keeps the length, so the
    // position still fits.
    const int cursor = m_command->cursorPosition();
    m_typed = typed;
    m_shown = shownText(m_typed);
    if (m_shown != shown) {
        m_command->setText(m_shown);
        m_command->setCursorPosition(cursor);
    }
}

void AtConsoleWindow::setTyped(const QString& command) {
    m_typed = command;
    m_shown = shownText(command);
    m_command->setText(m_shown);
}

// Positions run from 0, the oldest command, to the history's size, the empty new line. With two
// entries, Up from 2 shows entry 1, and Down from 2 would give 3 and is ignored.
void AtConsoleWindow::recall(int step) {
    const qsizetype at = m_historyAt + step;
    if (at < 0 || at > m_history.size()) return;
    m_historyAt = at;
    setTyped(at == m_history.size() ? QString() : m_history[at]);
}

bool AtConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_command && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            recall(key == Qt::Key_Up ? -1 : 1);
            // The key stops here and does not reach the line edit.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AtConsoleWindow::sendCommand() {
    if (m_sending) return;
    // A copy, because setTyped below clears m_typed while this text is still needed.
    const QString typed = m_typed;
    // Both checks return before the field is cleared, so a refused line stays there to be
    // corrected.
    if (!fitsCp1252(typed)) {
        appendLine(QStringLiteral(
            "The command holds a character the modem cannot take; nothing was sent."));
        return;
    }
    const std::string command = toCp1252(typed);
    if (const std::string refused = AtConsole::refusal(command); !refused.empty()) {
        appendLine(QString::fromStdString(refused));
        return;
    }
    // The history keeps no key: an "ATKY" command comes back without its digits.
    const QString remembered =
        shownText(typed) == typed
            ? typed.trimmed()
            : typed.left(typed.indexOf(QStringLiteral("ATKY"), 0, Qt::CaseInsensitive) + 4)
                  .trimmed();
    // Only a repeat of the newest entry is dropped: ATID, ATID keeps one, while ATID, ATPL4, ATID
    // keeps three.
    if (!remembered.isEmpty() && (m_history.isEmpty() || m_history.back() != remembered)) {
        m_history.push_back(remembered);
    }
    m_historyAt = m_history.size();
    setTyped(QString());
    m_sending = true;
    m_send->setEnabled(false);
    ConsoleExchange exchange;
    // This refusal stands, and is shown, if the runner returns without having run the work.
    Outcome outcome = Outcome::refused({}, "The program is ending");
    // The work refers to locals of this method, so the runner must not return before the work has
    // ended.
    m_runOnPort([&] { outcome = m_core.run([&] { return m_console.send(command, exchange); }); });
    m_sending = false;
    m_send->setEnabled(true);

    if (outcome.kind() != Outcome::Kind::Refused) {
        appendLine(QStringLiteral("> ") + fromCp1252(exchange.command));
    }
    if (exchange.reply) appendLine(fromCp1252(*exchange.reply));
    // When a failed command did bring a reply, the reply alone is shown.
    if (outcome.kind() == Outcome::Kind::ModemFailed && !exchange.reply) {
        QString line = fromCp1252(AtConsole::failure(outcome));
        if (!line.isEmpty()) line[0] = line[0].toUpper();
        appendLine(line + QLatin1Char('.'));
    } else if (outcome.kind() == Outcome::Kind::Refused ||
               outcome.kind() == Outcome::Kind::PortFailed) {
        appendLine(fromCp1252(outcome.message()));
    }
    // The window can be closed while an exchange runs, so focus is taken only if it still shows.
    if (isVisible()) m_command->setFocus();
}

void AtConsoleWindow::leaveCommandMode() {
    if (!m_console.inCommandMode()) return;
    // Starting as refused keeps "> ATCN" out of the transcript when the work never ran.
    Outcome left = Outcome::refused({}, "The program is ending");
    m_runOnPort([this, &left] { left = m_core.run([this] { return m_console.leave(); }); });
    if (left.kind() != Outcome::Kind::Refused) appendLine(QStringLiteral("> ATCN"));
}

void AtConsoleWindow::done(int result) {
    // A console closed in command mode does not leave the modem there.
    if (!m_sending) leaveCommandMode();
    QDialog::done(result);
}

}  // namespace vextan::app
