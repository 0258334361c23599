/*
 * Builds a results window over a QStandardItemModel with one row per deck, filled by setReport
 * from a copy of the run report kept in m_report. Row selection drives showDetails, which rebuilds
 * the same details text that each row's tooltips carry, so the table and the details pane describe
 * the stored copy. Both action buttons go through the Prompts object. One opens the folder given
 * to setReport. The other writes m_report as indented JSON through QSaveFile and reports a failure
 * in a message box titled with the short title.
 */
#include "ResultsWindow.h"

#include "WindowKit.h"
#include "common/ErrorReport.h"
#include "common/Paths.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace qm::frame {

namespace {
// Column positions in the model. They follow the header labels and the order of items in
// appendRow, and name the columns that are sized to their contents.
enum Column { FileColumn, StatusColumn, ReplacementsColumn, OutputColumn };
} // namespace

ResultsWindow::ResultsWindow(Prompts& prompts, const QString& shortTitle, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_prompts(prompts)
    , m_shortTitle(shortTitle)
{
    setObjectName(QStringLiteral("ResultsWindow"));
    setWindowTitle(QStringLiteral("Results"));
    setFont(windowFont(9));
    resize(900, 520);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("ResultsHeading"));
    m_heading->setFont(windowFont(11.25));
    m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("File"), QStringLiteral("Status"), QStringLiteral("Replacements"), QStringLiteral("Output")});
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("ResultsTable"));
    m_table->setAccessibleName(QStringLiteral("Results of each file"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Output, the last column, takes the remaining width instead of being sized to its contents.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);

    auto* detailsLabel = new QLabel(QStringLiteral("Details of the selected file:"), this);
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("ResultsDetails"));
    m_details->setReadOnly(true);
    m_details->setMaximumHeight(140);
    m_details->setAccessibleName(QStringLiteral("Details of the selected file"));
    detailsLabel->setBuddy(m_details);

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(windowFont(11.25));
        return b;
    };
    m_openFolderButton = button("ResultsOpenFolder", QStringLiteral("Open Output Folder"));
    QPushButton* save = button("ResultsSaveReport", QStringLiteral("Save Report..."));
    QPushButton* close = button("ResultsClose", QStringLiteral("Close"));
    connect(m_openFolderButton, &QPushButton::clicked, this, &ResultsWindow::openOutputFolder);
    connect(save, &QPushButton::clicked, this, &ResultsWindow::saveReport);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // A row change from the keyboard or mouse, and the first row chosen by setReport, both reach
    // showDetails. An invalid index has row -1, which clears the pane.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showDetails(current.row()); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_openFolderButton);
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_table, 1);
    layout->addWidget(detailsLabel);
    layout->addWidget(m_details);
    layout->addLayout(buttons);
}

QString ResultsWindow::heading(const run::RunReport& report, int listed, bool stopped)
{
    const int done = int(report.files.size());
    // A stop is reported ahead of failures. With 3 decks done of 10 listed and stopped, the
    // heading is "Stopped after 3 of 10 files."; if not stopped with 2 failures, it is "Done, 2 of
    // 10 files failed.".
    if (stopped)
        return QStringLiteral("Stopped after %1 of %2 files.").arg(done).arg(listed);
    const int failed = report.failed();
    if (failed > 0)
        return QStringLiteral("Done, %1 of %2 files failed.").arg(failed).arg(listed);
    return QStringLiteral("Done.");
}

QString ResultsWindow::details(const run::RunReport& report, const run::DeckResult& deck)
{
    // The first line is always the source path. A failed deck then gets only its error and the
    // advice for it.
    QStringList lines {deck.source};
    if (deck.status == run::DeckStatus::Failed) {
        lines << QStringLiteral("Failed: ") + deck.error
              << QStringLiteral("What to do: ") + run::failureAdvice(deck.error);
        return lines.join(u'\n');
    }
    if (!deck.output.isEmpty())
        lines << QStringLiteral("Saved as: ") + deck.output;
    // Counts are matched to pairs by position, and a count without a matching pair shows with
    // empty find and replacement texts.
    for (size_t k = 0; k < deck.counts.size(); ++k) {
        const QString find = k < size_t(report.pairs.size()) ? report.pairs[qsizetype(k)].find : QString();
        const QString replacement
            = k < size_t(report.pairs.size()) ? report.pairs[qsizetype(k)].replacement : QString();
        QStringList places;
        // Only places with a nonzero count are listed, so a pair that matched nowhere reads
        // "none". One with 3 matches in a single place reads as the quoted pair followed by "3 in"
        // and that place's name.
        for (const presentation::Place p : presentation::kAllPlaces)
            if (deck.counts[k][p] > 0)
                places << QStringLiteral("%1 in %2").arg(deck.counts[k][p]).arg(presentation::placeName(p));
        lines << QStringLiteral("\"%1\" \u2192 \"%2\": %3")
                     .arg(find, replacement, places.isEmpty() ? QStringLiteral("none") : places.join(", "));
    }
    if (!deck.note.isEmpty())
        lines << deck.note;
    return lines.join(u'\n');
}

void ResultsWindow::setReport(const run::RunReport& report, int listed, bool stopped, const QString& outputFolder)
{
    // The copy keeps the rows, the details and the saved report valid after the caller's report is
    // gone.
    m_report = report;
    m_outputFolder = outputFolder;
    m_heading->setText(heading(report, listed, stopped));
    m_heading->setAccessibleName(m_heading->text());
    // Earlier rows are removed, so a second call replaces the table instead of appending to it.
    m_model->removeRows(0, m_model->rowCount());
    for (const run::DeckResult& deck : m_report.files) {
        auto* file = new QStandardItem(GetFileName(deck.source));
        file->setToolTip(deck.source);
        auto* status = new QStandardItem(run::statusName(deck.status));
        // A failed deck shows no replacement count, and its Output cell holds the error instead of
        // a file name.
        auto* count = new QStandardItem(deck.status == run::DeckStatus::Failed ? QString()
                                                                               : QString::number(deck.replacements));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* output = new QStandardItem(deck.status == run::DeckStatus::Failed ? deck.error : deck.output);
        const QString detail = details(m_report, deck);
        // The file cell's tooltip keeps the full path, while the other three cells show the whole
        // details text.
        for (QStandardItem* item : {status, count, output})
            item->setToolTip(detail);
        m_model->appendRow({file, status, count, output});
    }
    m_table->resizeColumnToContents(FileColumn);
    m_table->resizeColumnToContents(StatusColumn);
    m_table->resizeColumnToContents(ReplacementsColumn);
    // With no output folder the button is disabled, and openOutputFolder checks again for a direct
    // call.
    m_openFolderButton->setEnabled(!m_outputFolder.isEmpty());
    // Selecting the first row shows its details through the currentRowChanged connection. An empty
    // report has no row, so the pane is cleared directly.
    if (!m_report.files.empty())
        m_table->setCurrentIndex(m_model->index(0, 0));
    else
        m_details->clear();
}

void ResultsWindow::showDetails(int row)
{
    // Guards against the -1 of an invalid index and any row outside m_report.files.
    if (row < 0 || row >= int(m_report.files.size())) {
        m_details->clear();
        return;
    }
    m_details->setPlainText(details(m_report, m_report.files[size_t(row)]));
}

void ResultsWindow::openOutputFolder()
{
    if (!m_outputFolder.isEmpty())
        m_prompts.openFolder(m_outputFolder);
}

void ResultsWindow::saveReport()
{
    // The filter converts to "JSON report (*.json)", and an empty path means the dialog was
    // cancelled.
    const QString path = m_prompts.saveFile(QStringLiteral("Save Report"), QStringLiteral("JSON report|*.json|"));
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file unchanged.
    QSaveFile file(path);
    const QByteArray json = QJsonDocument(run::reportJson(m_report)).toJson(QJsonDocument::Indented);
    // A short write counts as failure. The steps stop at the first one that fails, and an
    // uncommitted QSaveFile discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        m_prompts.message(m_shortTitle,
                          QStringLiteral("The report could not be saved: %1").arg(describe(path, file.errorString())));
}

} // namespace qm::frame
