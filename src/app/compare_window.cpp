/*
 * Compares the settings panel of the main window's modem with a settings file or with the modem on
 * a second port, and can write the matching fields to that second modem. Either comparison stores
 * the other side in m_other and goes through showComparison, which sets m_comparison and fills the
 * table; makeMatch works from both, so a comparison has to come first. Port work goes through
 * m_main.runOnPort, which opens the second port for one read or write and closes it again. A
 * comparison that cannot be made ends in fail.
 */
#include "compare_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "main_window.h"
#include "procedures/procedures.h"
#include "procedures/safe_commands.h"
#include "registers/settings_file.h"
#include "window_placement.h"

namespace vextan::app {

namespace {

using Json = nlohmann::json;

QString utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CompareWindow::CompareWindow(MainWindow& main, PortNames names, QWidget* parent)
    : QDialog(parent),
      m_main(main),
      m_second(main.portThread(), std::move(names), this, tr("Compare Modems")),
      m_fromFile(new QRadioButton(tr("Settings &file:"), this)),
      m_fromPort(new QRadioButton(tr("Modem on a &second port"), this)),
      m_file(new QLineEdit(this)),
      m_table(new QTableWidget(0, 4, this)),
      m_verdict(new QLabel(this)),
      m_key(new QLineEdit(this)),
      m_makeMatch(new QPushButton(tr("&Make the second modem match"), this)) {
    setObjectName("CompareWindow");
    setWindowTitle(tr("Compare Modems"));
    m_fromFile->setObjectName("compareFromFile");
    m_fromPort->setObjectName("compareFromPort");
    m_file->setObjectName("compareFile");
    m_table->setObjectName("compareTable");
    m_verdict->setObjectName("compareVerdict");
    m_key->setObjectName("pairKey");
    m_makeMatch->setObjectName("makeMatch");
    m_fromPort->setChecked(true);
    m_table->setHorizontalHeaderLabels({"", tr("Field"), tr("This modem (panel)"), tr("Other")});
    // One line a row, each column as wide as its longest text or heading.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The last column takes the width left over instead of fitting its text.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->setWordWrap(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_verdict->setWordWrap(true);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(tr("AES key to write to the second modem (32 hex digits)"));
    // The validator also accepts unfinished input, such as 10 digits, so makeMatch checks the
    // length itself.
    m_key->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,32}"), m_key));
    m_makeMatch->setEnabled(false);

    auto* browse = new QPushButton(tr("Br&owse..."), this);
    auto* compare = new QPushButton(tr("&Compare"), this);
    compare->setObjectName("compareButton");
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fromFile);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(m_fromPort);
    layout->addWidget(m_second.settingsBox());
    layout->addWidget(compare);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_verdict);
    auto* matchRow = new QHBoxLayout;
    auto* keyLabel = new QLabel(tr("AES &key:"), this);
    keyLabel->setBuddy(m_key);
    matchRow->addWidget(keyLabel);
    matchRow->addWidget(m_key, 1);
    matchRow->addWidget(m_makeMatch);
    layout->addLayout(matchRow);
    layout->addWidget(m_second.log());
    resize(640, 720);
    addCloseKeys(this);

    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Compare with Settings"), {},
                                                          tr("Settings (*.json)"));
        if (!path.isEmpty()) {
            m_file->setText(path);
            // Radio buttons with one parent exclude each other, so this also unchecks the second
            // port as the source.
            m_fromFile->setChecked(true);
        }
    });
    connect(compare, &QPushButton::clicked, this, [this] {
        if (m_fromFile->isChecked())
            compareWithFile(m_file->text());
        else
            compareWithModem();
    });
    connect(m_makeMatch, &QPushButton::clicked, this, [this] { makeMatch(); });
}

void CompareWindow::done(int result) {
    m_second.disconnect();
    QDialog::done(result);
}

// Dropping m_comparison is what makes makeMatch return at once afterwards; m_other keeps its old
// value.
void CompareWindow::fail(const QString& message) {
    m_comparison.reset();
    m_table->setRowCount(0);
    m_makeMatch->setEnabled(false);
    m_verdict->setText(message);
}

// An empty result means that fail has already put the reason in the verdict, so callers just
// return. The settings go through text and back, which yields a plain nlohmann::json whatever type
// settingsJson returns.
std::optional<Json> CompareWindow::panel() {
    Core& core = m_main.core();
    if (!isFamily(core.modemFamily)) {
        fail(tr("First read settings!"));
        return std::nullopt;
    }
    return Json::parse(settingsJson(core).dump());
}

bool CompareWindow::compareWithFile(const QString& path) {
    const auto mine = panel();
    if (!mine) return false;
    const std::string file = path.toStdString();
    const Result<std::string> text = readSettingsFile(file);
    if (!text) {
        fail(utf8(text.error()));
        return false;
    }
    Result<SettingsFile> parsed = parseSettingsFile(*text);
    if (!parsed) {
        fail(utf8(file + ": " + parsed.error()));
        return false;
    }
    if (const Result<void> checked = checkSettingsFile(*parsed); !checked) {
        fail(utf8(file + ": " + checked.error()));
        return false;
    }
    // Set only once the file has been read, parsed and checked, so a refused file leaves m_other
    // as it was.
    m_other = parsed->json;
    showComparison(pairing::compareSettings(*mine, m_other), path);
    m_makeMatch->setEnabled(false);  // a file is not written to
    return true;
}

bool CompareWindow::compareWithModem() {
    const auto mine = panel();
    if (!mine) return false;
    // Stays false both when the port does not open and when the work never runs, so it is looked
    // at before the outcome of the read.
    bool opened = false;
    Outcome read = Outcome::refused({}, "The program is ending");
    Json other;
    // The Core passed in belongs to the main port and is ignored; the work uses the second port's
    // own. It fills locals by reference, so they are valid only once runOnPort has returned.
    m_main.runOnPort([this, &opened, &read, &other](Core&) {
        opened = m_second.connect();
        if (!opened) return;
        Core& core = m_second.core();
        read = core.run([&core] { return readSettings(core); });
        // The port is held for the read only, so that another window or program can
        // use it as soon as the comparison is on the screen.
        m_second.disconnect();
        if (read) other = Json::parse(settingsJson(core).dump());
    });
    if (!opened) {
        fail(tr("The second port could not be opened: %1").arg(m_second.lastMessage()));
        return false;
    }
    if (!read) {
        fail(tr("The second modem could not be read: %1").arg(utf8(read.message())));
        return false;
    }
    m_other = other;
    showComparison(pairing::compareSettings(*mine, m_other),
                   QString::fromStdString(m_second.name()));
    // Writing is offered only where it can help: the modems cannot talk as they are set, and both
    // are of the same family.
    m_makeMatch->setEnabled(!m_comparison->canTalk() &&
                            m_other.value("family", 0) == mine->value("family", 0));
    return true;
}

bool CompareWindow::makeMatch() {
    const auto mine = panel();
    if (!mine || !m_comparison) return false;
    // The panel is taken anew here and may have changed since the comparison, so the family is
    // checked again. From here on a refusal sets only the verdict, and the table and m_comparison
    // stay for another try.
    if (m_other.value("family", 0) != mine->value("family", 0)) {
        m_verdict->setText(tr("Modems of two families cannot talk; nothing written."));
        return false;
    }
    const QString key = m_key->text();
    if (!key.isEmpty() && key.size() != 32) {
        m_verdict->setText(tr("The AES key must be 32 hex digits; nothing written."));
        return false;
    }
    // A missing or non-integer ATEE counts as off. The type is tested first because reading a text
    // value as an int would throw.
    const bool aes = mine->value("ATEE", Json()).is_number_integer() && mine->value("ATEE", 0) != 0;
    if (aes && key.isEmpty()) {
        m_verdict->setText(
            tr("AES encryption is on: type the key, since a modem never tells its "
               "key; nothing written."));
        return false;
    }
    Json target = pairing::matchedSettings(*mine, m_other);
    // Without a typed key, nothing is put into ATKY here.
    if (!key.isEmpty()) target["ATKY"] = key.toUpper().toStdString();
    bool opened = false;
    Outcome written = Outcome::refused({}, "The program is ending");
    // A comparison without a series gives 0.
    const int series = m_other.value("series", 0);
    m_main.runOnPort([this, &opened, &written, &target, series](Core&) {
        opened = m_second.connect();
        if (!opened) return;
        Core& core = m_second.core();
        // Loading, checking and writing form one run, and a failure in either of the first two
        // returns before writeSettings is reached.
        written = core.run([&] {
            SettingsFile file;
            file.json = target;
            file.family = core.modemFamily;
            file.series = series;
            if (const Result<void> loaded = loadSettings(file, core); !loaded) {
                return Outcome::refused({}, loaded.error());
            }
            if (Outcome safe = checkCommands(core, false); !safe) return safe;
            return writeSettings(core);
        });
        // Released whatever the outcome, since the comparison at the end opens the port again.
        m_second.disconnect();
    });
    if (!opened) {
        m_verdict->setText(
            tr("The second port could not be opened: %1").arg(m_second.lastMessage()));
        return false;
    }
    if (!written) {
        m_verdict->setText(tr("The second modem was not written: %1").arg(utf8(written.message())));
        return false;
    }
    // The result tells whether the modem could be read back, not whether the two now match;
    // comparison() holds that answer.
    return compareWithModem();
}

void CompareWindow::showComparison(const pairing::Comparison& comparison,
                                   const QString& otherName) {
    m_comparison = comparison;
    m_table->setHorizontalHeaderLabels({"", tr("Field"), tr("This modem (panel)"), otherName});
    m_table->setRowCount(static_cast<int>(comparison.rows.size()));
    // Differences in colours that read on the table's base, light or dark.
    const bool dark = m_table->palette().color(QPalette::Base).lightness() < 128;
    const QColor mustMatch = dark ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB7, 0x1C, 0x1C);
    const QColor mayDiffer = dark ? QColor(0xFF, 0xD5, 0x4F) : QColor(0x80, 0x5B, 0x00);
    int r = 0;
    for (const pairing::CompareRow& row : comparison.rows) {
        // A field that must match and differs is marked "*!", one that must match and is equal
        // "!", and one that may differ and does "*".
        QString mark;
        if (row.differs) mark += '*';
        if (row.mustMatch) mark += '!';
        const QStringList cells{mark, utf8(row.caption), utf8(row.first), utf8(row.second)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (row.differs) item->setForeground(row.mustMatch ? mustMatch : mayDiffer);
            // The table takes ownership of the item and deletes the one it replaces.
            m_table->setItem(r, c, item);
        }
        ++r;
    }
    m_table->resizeColumnsToContents();
    // The first difference that stops the modems talking (else the first of any)
    // is brought into view.
    int first = -1;
    // If row 2 differs harmlessly and row 5 must match but differs, first becomes 2 and then 5,
    // where the loop ends; without row 5 it stays 2.
    for (int i = 0; i < static_cast<int>(comparison.rows.size()); ++i) {
        const pairing::CompareRow& row = comparison.rows[static_cast<std::size_t>(i)];
        if (row.differs && row.mustMatch) {
            first = i;
            break;
        }
        if (row.differs && first < 0) first = i;
    }
    // Still -1 when no row differs, and then the table is not scrolled.
    if (first >= 0)
        m_table->scrollToItem(m_table->item(first, 1), QAbstractItemView::PositionAtCenter);
    m_verdict->setText(utf8(pairing::comparisonVerdict(comparison)).trimmed());
}

}  // namespace vextan::app
