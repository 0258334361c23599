/*
 * Shows what a run would change without writing anything, reading one deck at a time on a thread
 * pool and listing the results as they arrive. PreviewModel is a two-level tree in which each
 * index's internal id tells the levels apart: kDeckRow marks a deck row, and a match row carries
 * its deck's row plus one. start() resets the model, bumps m_generation and calls readNext().
 * readNext() sends one deck to a worker for a dry run, and the result is posted back to the
 * window's thread as received(). received() drops results from older generations, appends the
 * deck, updates progress and totals, and calls readNext() again, so at most one deck of the
 * current preview is in work. finishReading() ends the chain on completion or cancel. "Start
 * Replacing" then hands the previewed inputs to m_startRun.
 */
#include "PreviewWindow.h"

#include "WindowKit.h"
#include "common/ErrorReport.h"
#include "common/Paths.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QThreadPool>
#include <QTreeView>
#include <QVBoxLayout>

namespace qm::frame {

namespace {
// A deck's rows carry no parent; a match row carries its deck's index plus one.
constexpr quintptr kDeckRow = 0;
} // namespace

PreviewModel::PreviewModel(QObject* parent)
    : QAbstractItemModel(parent)
{ }

// The pairs are kept so that matchData can turn a match's pair index into find and replacement
// text. Clearing the decks inside the reset brackets makes views drop every index they held.
void PreviewModel::reset(const QList<run::ReportPair>& pairs)
{
    beginResetModel();
    m_pairs = pairs;
    m_decks.clear();
    endResetModel();
}

void PreviewModel::append(DeckPreview deck)
{
    // New decks are always added as the last top-level row, so the rows keep their reading order.
    const int row = int(m_decks.size());
    beginInsertRows({}, row, row);
    m_decks.push_back(std::move(deck));
    endInsertRows();
}

int PreviewModel::childRows(const DeckPreview& deck)
{
    // For example, a deck with 12 replacements but 10 listed matches has 11 rows. A deck with an
    // error has only its listed matches, which readNext clears, so it has none.
    const int listed = int(deck.matches.size());
    return listed + (deck.error.isEmpty() && deck.replacements > listed ? 1 : 0);
}

QModelIndex PreviewModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < int(m_decks.size()) ? createIndex(row, column, kDeckRow) : QModelIndex();
    // Only deck rows have children. A match index given as a parent yields no index.
    if (parent.internalId() != kDeckRow || parent.row() >= int(m_decks.size()))
        return {};
    if (row >= childRows(m_decks[size_t(parent.row())]))
        return {};
    // Storing the deck row plus one means deck 0's matches carry id 1, which can never be mistaken
    // for kDeckRow.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex PreviewModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kDeckRow)
        return {};
    // The deck row is recovered from the id by subtracting one. Column 0 is used because tree
    // views hang children on the first column.
    return createIndex(int(child.internalId() - 1), 0, kDeckRow);
}

int PreviewModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_decks.size());
    // Children belong to column 0 of deck rows only, and every other cell reports none.
    if (parent.internalId() != kDeckRow || parent.column() != 0)
        return 0;
    return childRows(m_decks[size_t(parent.row())]);
}

int PreviewModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case WhereColumn:
        return QStringLiteral("File and place");
    case ContextColumn:
        return QStringLiteral("Found");
    case BecomesColumn:
        return QStringLiteral("Becomes");
    }
    return {};
}

QVariant PreviewModel::deckData(const DeckPreview& deck, int column, int role) const
{
    // The tooltip shows the full path, or the error when the deck could not be read.
    if (role == Qt::ToolTipRole)
        return deck.error.isEmpty() ? deck.source : deck.error;
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case WhereColumn:
        return GetFileName(deck.source);
    case ContextColumn:
        if (!deck.error.isEmpty())
            return QStringLiteral("cannot be opened: ") + deck.error;
        // Deck rows show nothing in the Becomes column, because that case falls through to the
        // empty return.
        return deck.replacements == 1 ? QStringLiteral("1 replacement")
                                      : QStringLiteral("%1 replacements").arg(deck.replacements);
    }
    return {};
}

QVariant PreviewModel::matchData(const DeckPreview& deck, int row, int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // This is the extra row that childRows adds. With 12 replacements and 10 listed matches it
    // reads "2 more, …" in the first column only.
    if (row >= int(deck.matches.size())) {
        if (column != WhereColumn)
            return {};
        return QStringLiteral("%1 more, counted but not listed (a 97-2003 deck edited through LibreOffice)")
            .arg(deck.replacements - int(deck.matches.size()));
    }
    const run::MatchContext& m = deck.matches[size_t(row)];
    // QList::value returns a default-constructed pair for an index out of range, so a bad pair
    // index yields empty texts rather than an out-of-range access.
    const run::ReportPair pair = m_pairs.value(m.pair);
    switch (column) {
    case WhereColumn:
        // The find text is added only when several pairs exist, so the reader can tell which pair
        // matched.
        return m_pairs.size() > 1 ? QStringLiteral("%1, \"%2\"").arg(run::matchPlace(m), pair.find)
                                  : run::matchPlace(m);
    case ContextColumn:
        return m.before + u'\u00AB' + m.match + u'\u00BB' + m.after;
    case BecomesColumn:
        // A match may carry its own replacement text. When it does not, the pair's replacement is
        // shown.
        return m.before + u'\u00AB' + m.becomes.value_or(pair.replacement) + u'\u00BB' + m.after;
    }
    return {};
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == kDeckRow)
        return deckData(m_decks[size_t(index.row())], index.column(), role);
    // For a match row, the deck is found from the internal id minus one, not from the row.
    return matchData(m_decks[size_t(index.internalId() - 1)], index.row(), index.column(), role);
}

PreviewWindow::PreviewWindow(run::Automation& automation, QThreadPool& workers, StartRun startRun, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_automation(automation)
    , m_workers(workers)
    , m_startRun(std::move(startRun))
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Preview"));
    setFont(windowFont(9));
    resize(960, 600);

    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("PreviewTotals"));
    m_totals->setFont(windowFont(11.25));
    m_progress = new CaptionProgressBar(this);
    m_progress->setObjectName(QStringLiteral("PreviewProgress"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(true);
    m_progress->setAccessibleName(QStringLiteral("Reading the files"));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("PreviewCancel"));

    auto* filterLabel = new QLabel(QStringLiteral("Filter:"), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("PreviewFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Show only files and matches containing this text"));
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setClearButtonEnabled(true);
    filterLabel->setBuddy(m_filter);

    m_model = new PreviewModel(this);
    m_filterModel = new QSortFilterProxyModel(this);
    m_filterModel->setSourceModel(m_model);
    // Recursive filtering keeps a deck row visible when any of its matches contains the text.
    // Column -1 searches all three columns.
    m_filterModel->setRecursiveFilteringEnabled(true);
    m_filterModel->setFilterKeyColumn(-1);
    m_filterModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("PreviewTree"));
    m_tree->setAccessibleName(QStringLiteral("What each file would change"));
    m_tree->setModel(m_filterModel);
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->header()->resizeSection(PreviewModel::WhereColumn, 240);
    m_tree->header()->resizeSection(PreviewModel::ContextColumn, 340);
    // The typed text is matched as a fixed string, so characters such as "*" or "." are not
    // treated as patterns.
    connect(m_filter, &QLineEdit::textChanged, m_filterModel, &QSortFilterProxyModel::setFilterFixedString);

    m_startButton = new QPushButton(QStringLiteral("Start Replacing"), this);
    m_startButton->setObjectName(QStringLiteral("PreviewStart"));
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("PreviewClose"));
    for (QPushButton* b : {m_cancelButton, m_startButton, closeButton})
        b->setFont(windowFont(11.25));
    connect(m_cancelButton, &QPushButton::clicked, this, &PreviewWindow::cancel);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_startButton, &QPushButton::clicked, this, [this] {
        // The inputs are copied before close(), so nothing that closing sets off can change what
        // m_startRun receives.
        const RunInputs previewed = m_inputs;
        close();
        m_startRun(previewed);
    });

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_cancelButton);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_startButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_totals);
    layout->addLayout(progressRow);
    layout->addLayout(filterRow);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
}

// This counts decks read so far against every listed file. For example, decks with 3, 0 and 1
// replacements out of 5 listed give "4 replacements in 2 of 5 files".
QString PreviewWindow::totals(const std::vector<DeckPreview>& decks, int listed)
{
    int replacements = 0;
    int changed = 0;
    for (const DeckPreview& d : decks) {
        replacements += d.replacements;
        changed += d.replacements > 0 ? 1 : 0;
    }
    return QStringLiteral("%1 %2 in %3 of %4 files")
        .arg(replacements)
        .arg(replacements == 1 ? QStringLiteral("replacement") : QStringLiteral("replacements"))
        .arg(changed)
        .arg(listed);
}

void PreviewWindow::start(const RunInputs& inputs)
{
    ++m_generation; // results of an earlier preview still on their way are dropped
    m_inputs = inputs;
    // Workers get a shared, const snapshot, so a later start() replacing m_inputs cannot change a
    // deck still being read.
    m_shared = std::make_shared<const RunInputs>(inputs);
    m_model->reset(inputs.pairs);
    m_next = 0;
    m_cancelled = false;
    m_reading = true;
    m_cancelButton->setEnabled(true);
    updateStartButton();
    m_progress->setValue(0);
    updateTotals();
    emit readingChanged(true);
    // With no files listed, readNext finishes at once and the window shows zero totals with
    // reading already ended.
    readNext();
}

void PreviewWindow::cancel()
{
    // Cancelling only stops further decks from starting. The deck already in work finishes and is
    // still appended.
    if (m_reading)
        m_cancelled = true;
}

void PreviewWindow::readNext()
{
    const int listed = int(m_inputs.files.size());
    // The chain ends here either on cancel or once every file has been handed out.
    if (m_cancelled || m_next >= listed)
        return finishReading();
    const int index = m_next++;
    m_progress->setCaption(QStringLiteral("Reading: ") + GetFileName(m_inputs.files.at(index)));
    // The generation is captured so received can tell whether this result belongs to a preview
    // that start() has since replaced.
    m_workers.start([this, inputs = m_shared, index, generation = m_generation] {
        DeckPreview deck;
        deck.source = inputs->files.at(index);
        run::ReplaceOptions options = inputs->options();
        // The dry run reports each match through onMatch into this worker's local deck. No other
        // thread touches it until it is posted.
        options.dryRun = true;
        options.onMatch = [&deck](int pair, const presentation::MatchSeen& seen) {
            deck.matches.push_back(run::matchContext(pair, seen));
        };
        try {
            QString output; // a dry run writes nothing
            deck.replacements = replaceIn(m_automation, *inputs, deck.source, output, options, nullptr);
        } catch (...) {
            deck.error = currentFailureDescription();
            deck.replacements = 0;
            deck.matches.clear();
        }
        // The queued call with the window as context runs received on the window's thread, where
        // the model and widgets may be touched.
        QMetaObject::invokeMethod(
            this, [this, generation, deck = std::move(deck)]() mutable { received(generation, std::move(deck)); },
            Qt::QueuedConnection);
    });
}

void PreviewWindow::received(unsigned generation, DeckPreview deck)
{
    // A stale result is dropped without calling readNext, which ends the older chain. The chain
    // started by the newer start() continues on its own.
    if (generation != m_generation)
        return;
    m_model->append(std::move(deck));
    const int listed = int(m_inputs.files.size());
    // Integer division rounds down, so 3 of 8 files shows 37.
    m_progress->setValue(listed > 0 ? int(m_model->decks().size() * 100 / size_t(listed)) : 100);
    updateTotals();
    readNext();
}

void PreviewWindow::finishReading()
{
    m_reading = false;
    m_cancelButton->setEnabled(false);
    updateStartButton();
    // A cancelled preview reports how far it got, for example "Cancelled after 3 of 8 files".
    m_progress->setCaption(
        m_cancelled
            ? QStringLiteral("Cancelled after %1 of %2 files").arg(m_model->decks().size()).arg(m_inputs.files.size())
            : QStringLiteral("Every file read"));
    updateTotals();
    emit readingChanged(false);
}

void PreviewWindow::setStartAllowed(bool allowed)
{
    m_startAllowed = allowed;
    updateStartButton();
}

void PreviewWindow::updateStartButton()
{
    // Only a preview read to its end is run: what was cancelled was not all seen.
    m_startButton->setEnabled(m_startAllowed && !m_reading && !m_cancelled);
}

void PreviewWindow::updateTotals()
{
    m_totals->setText(totals(m_model->decks(), int(m_inputs.files.size())));
    // The accessible name follows the text, so screen readers announce the current totals.
    m_totals->setAccessibleName(m_totals->text());
}

} // namespace qm::frame
